#pragma once
// Folders, paths and marker files.
//
// Paths are UTF-8 POSIX paths in zero-terminated byte strings, except where a function
// says it works on UTF-16 text (unsigned short units). Folder texts end in "/", or are
// empty when the folder cannot be found; a path built on an empty folder is a bare name,
// relative to the process's working folder.
//
// Marker (cookie) files are small files that a developer or support person places in the
// folder that holds the host application; their presence, and for a few their text,
// switches debug behaviour on. Every marker name includes its extension ("no_gl.txt").
// ".running" markers live in the folder the host writes into gCommonFolderBinaries.
//
// Threads: the host's calling thread only. The folder, cookie-path and feature caches are
// process-wide and unguarded. No function throws, apart from allocation failures.
// The folders themselves come from platform/os/PlatformFolders.h, where tests redirect them.

#include <string>

struct PlatformFileSpecW;

inline constexpr unsigned int kKivPathBufferBytes = 4096;
inline constexpr unsigned int kKivMaxMarkerPathLength = kKivPathBufferBytes - 1;
inline constexpr unsigned int kKivCommonFolderBytes = 2048;
inline constexpr unsigned int kKivMaxRunningMarkerPathLength = kKivCommonFolderBytes - 1;
inline constexpr unsigned int kKivMaxFolderPathLength = 2047;  // plus a trailing "/"
inline constexpr unsigned int kKivMaxFeatureNameLength = 255;
inline constexpr long kKivMaxFullMarkerBytes = 1 << 20;
inline constexpr unsigned int kKivSpecPathUnits = 2048;

// The folder of the ".running" markers, filled by the host (2,048 bytes, empty at load).
extern char* gCommonFolderBinaries;

// Folders. Each writes at most size bytes including the terminator (nothing when size is
// 0). The documents folder keeps the last text found: a later failed lookup returns it
// again (empty before the first success).
void KivGetCurrentAppPath(char* out, unsigned long size);
void KivGetCurrentFrameworksPath(char* out, unsigned long size);
char* KivGetCurrentUserDocFolder(char* out, unsigned int size);
// The documents folder, a "/" when it lacks one, then name; the bare name when no
// documents folder is known; cut to size bytes with the terminator.
void KivGetFileNameInCurrentUserDocFolder(char* out, const char* name, int size);

// Marker files beside the host application. A name whose path exceeds 4,095 characters
// is refused without touching the file system (false, -1 or an empty text).
bool KivAskForCookieFile(const char* name);
// The marker's full path (cut to 4,095 characters), in a buffer the next call overwrites.
const char* KivAskForCookieFilePath(const char* name);
// Appends text and a line feed, creating the file; true when it could be opened.
bool KivAppendToCookieFile(const char* name, const char* text);
// Creates the marker or truncates it to empty; true when it could be opened.
bool KivClearCookieFile(const char* name);
// The first decimal integer of the file; 0 when it holds none; -1 when refused or missing.
int KivGetNumberFromCookieFile(const char* name);
// The first line without its line feed; empty when missing, empty or unreadable.
std::string KivGetStringFromCookieFile(const char* name);
// The whole file, when it holds 1 to 1,048,576 bytes, all of them 7-bit and none NUL;
// otherwise empty.
std::string KivGetFullCookieFile(const char* name);
// True when the marker "<feature>.txt" exists (and for a null feature). The first answer
// for a feature is kept for the life of the process.
bool KivIs3DFeatureAllowed(const char* feature);

// ".running" markers: gCommonFolderBinaries, a "/" when it lacks one, name, ".running".
// With an empty folder no marker exists and none is created.
bool KivCheckIfAppCookieFileExists(const char* name);
// False when the marker exists already or cannot be created; it holds "Running!\r\n".
bool KivCreateAppCookieFile(const char* name);
// True when no such marker is left afterwards; false when it could not be removed.
bool KivDeleteAppCookieFile(const char* name);

// Path pieces. "/" and "\\" both count as separators.
// The text after the last separator (empty when the path ends in one; the whole path
// when it has none).
const char* KivGetFileNameFromPathC(const char* path);
// The text before the last separator, without it, cut to size units with the
// terminator; out is untouched when the path has no separator or only a leading one.
void KivGetDirectoryNameFromPathC(char* out, const char* path, unsigned int size);
void KivGetDirectoryNameFromPath16(unsigned short* out, const unsigned short* path,
                                   unsigned int size);
// The last "." at or after the second character, or else the whole path; null for a null
// or empty path.
const char* KivGetExtensionFromPathC(const char* path);
const unsigned short* KivGetExtensionFromPath16(const unsigned short* path);
// Appends "/" unless the text ends in one; the caller's buffer has room.
void KivAppendFolderSeparator(char* path);

// Files and folders. No shell is involved: the path is taken exactly as given.
// Removes the file, or the folder with everything in it (symbolic links are removed, not
// followed); 0 when nothing is left at the path, non-zero on failure or a null or empty
// path.
int KivDeleteFile(const char* path);
// Creates the folder and its missing parents; true when it exists afterwards. Paths of
// more than 2,047 characters (not counting a trailing "/") are refused.
bool KivEnsureDirectoryExists(const char* path);
// The whole file read into a new array of its size plus a terminator, released by the
// caller with delete[]; null for a null path, a missing or an empty file.
char* KivSharedTextFileRead(const char* path);
// Creates or truncates the file and writes the text; true when every byte was written.
bool KivSharedTextFileWrite(const char* path, const char* text);
// The POSIX path of the host's file specification as UTF-16 text of at most 2,048 units
// with the terminator; an empty text when no path can be made from it; nothing at all
// when spec or out is null.
void KivGetPathFromSpec(const PlatformFileSpecW* spec, unsigned short* out);
// Writes count bytes to "<application folder>/tplugin_<id>_<n>.raw", n counting the
// calls from 0 (also those whose file could not be created).
void WriteRawFileFromChunky(long long id, unsigned char* bytes, int count);
