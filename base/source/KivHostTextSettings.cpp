/*
 * Defines the storage behind the header's declarations: fixed arrays, zero-filled at load, so each
 * reads as empty text until something is written to it.
 */
#include "base/source/KivHostTextSettings.h"

char gCacheFolder3DFilesUTF8[kKivHostTextSettingBytes] = {};
char gCacheFolderImagesUTF8[kKivHostTextSettingBytes] = {};
char gCacheFolderLogsUTF8[kKivHostTextSettingBytes] = {};
char gCacheFolderScriptsUTF8[kKivHostTextSettingBytes] = {};
char gMarvaneExePath[kKivHostTextSettingBytes] = {};
char gMarvaneExeName[kKivHostTextSettingBytes] = {};
char gAnvixMasterIPAddress[kKivHostTextSettingBytes] = {};
char gAnvixMasterUploaderURL[kKivHostTextSettingBytes] = {};
