#pragma once
// The three folders the engine asks its platform for: the folder that holds the host
// application, the host's frameworks folder and the user's documents folder.
//
// Every result is a UTF-8 POSIX path that ends in "/", or an empty text when the folder
// cannot be found. Nothing is cached: each call looks again, so a changed environment
// takes effect at once. The functions only read the environment and the file system and
// may be called from any thread, as long as no thread changes the environment meanwhile.
//
// Each folder can be redirected, for tests and for hosts laid out differently, by an
// environment variable holding the folder (with or without its trailing "/"; taken as
// it stands, not normalised):
//   MARVANE_APP_DIR         the host application folder (marker files lie there)
//   MARVANE_FRAMEWORKS_DIR  the frameworks folder
//   MARVANE_DOCUMENTS_DIR   the documents folder (logs and reports are written there)
// An empty variable counts as unset.

#include <string>

inline constexpr const char* kPlatformAppDirVariable = "MARVANE_APP_DIR";
inline constexpr const char* kPlatformFrameworksDirVariable = "MARVANE_FRAMEWORKS_DIR";
inline constexpr const char* kPlatformDocumentsDirVariable = "MARVANE_DOCUMENTS_DIR";

// The absolute path of the running executable (the host, when the engine is loaded into
// it as a plug-in), with symbolic links resolved; empty when it cannot be read.
std::string PlatformExecutablePath();

// The folder that holds the host application: MARVANE_APP_DIR, or else the folder of the
// running executable. Being absolute, it names the same folder from any working folder.
std::string PlatformApplicationFolder();

// The host's frameworks folder: MARVANE_FRAMEWORKS_DIR, or else the folder "Frameworks/"
// inside the application folder. Its existence is not checked.
std::string PlatformFrameworksFolder();

// The user's documents folder, looked up without creating it: MARVANE_DOCUMENTS_DIR, or
// else the XDG documents folder (XDG_DOCUMENTS_DIR in the user-dirs.dirs file of
// $XDG_CONFIG_HOME, by default ~/.config), or else ~/Documents. Empty when the chosen
// folder is not an existing directory.
std::string PlatformDocumentsFolder();
