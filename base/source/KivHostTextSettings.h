#pragma once
// Text settings that the engine exports for the host to fill. Nothing in the engine reads
// them; they keep the plug-in's exported interface whole. Each is a zero-terminated UTF-8
// text of at most kKivHostTextSettingBytes - 1 bytes, empty at load.

#include <cstddef>

inline constexpr size_t kKivHostTextSettingBytes = 2048;

// Cache folders for 3D files, images, logs and scripts.
extern char gCacheFolder3DFilesUTF8[kKivHostTextSettingBytes];
extern char gCacheFolderImagesUTF8[kKivHostTextSettingBytes];
extern char gCacheFolderLogsUTF8[kKivHostTextSettingBytes];
extern char gCacheFolderScriptsUTF8[kKivHostTextSettingBytes];

// The host application's path and name.
extern char gMarvaneExePath[kKivHostTextSettingBytes];
extern char gMarvaneExeName[kKivHostTextSettingBytes];

// An upload server's address and the path of its upload page.
extern char gAnvixMasterIPAddress[kKivHostTextSettingBytes];
extern char gAnvixMasterUploaderURL[kKivHostTextSettingBytes];
