#pragma once
// Test helpers: environment variables and temporary folders that are put back when the
// scope ends, marker files in a private application folder, and whole-file reads and writes.

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/PlatformFolders.h"

// Sets (or, with nullopt, removes) an environment variable for the scope's life.
class ScopedEnvironmentVariable {
  public:
    ScopedEnvironmentVariable(const char* name, std::optional<std::string> value) : mName(name) {
        if (const char* old = getenv(name)) mOld = old;
        Apply(value);
    }
    ~ScopedEnvironmentVariable() { Apply(mOld); }
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

  private:
    void Apply(const std::optional<std::string>& value) {
        if (value)
            setenv(mName.c_str(), value->c_str(), 1);
        else
            unsetenv(mName.c_str());
    }
    std::string mName;
    std::optional<std::string> mOld;
};

// A fresh folder under the system's temporary folder, removed with its contents.
class ScopedTempFolder {
  public:
    ScopedTempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "marvane-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) mPath = pattern;
    }
    ~ScopedTempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(mPath, ignored);
    }
    ScopedTempFolder(const ScopedTempFolder&) = delete;
    ScopedTempFolder& operator=(const ScopedTempFolder&) = delete;

    // The folder without a trailing "/".
    const std::string& Path() const { return mPath; }
    // The folder with a trailing "/", as the engine's folder texts are.
    std::string Folder() const { return mPath + "/"; }
    std::string File(const std::string& name) const { return mPath + "/" + name; }
    // Writes the bytes into the named file of the folder; the file's path.
    std::string Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(File(name), std::ios::binary) << bytes;
        return File(name);
    }

  private:
    std::string mPath;
};

// Changes the working folder for the scope's life.
class ScopedWorkingFolder {
  public:
    explicit ScopedWorkingFolder(const std::string& folder)
        : mOld(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~ScopedWorkingFolder() {
        std::error_code ignored;
        std::filesystem::current_path(mOld, ignored);
    }
    ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
    ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;

  private:
    std::filesystem::path mOld;
};

inline void WriteWholeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::optional<std::string> ReadWholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The names of the entries of a folder.
inline std::vector<std::string> EntriesOf(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    return names;
}

// This test process's own application folder, where the engine looks for marker files. Test
// programs run side by side from one build folder, and a marker beside their shared binaries
// would switch behaviour in all of them. Made on first use and named in the application-folder
// variable for the rest of the process.
inline const ScopedTempFolder& PrivateAppFolder() {
    static const ScopedTempFolder folder;
    static const ScopedEnvironmentVariable redirection(kPlatformAppDirVariable, folder.Folder());
    return folder;
}

// A marker file in the private application folder for the guard's life.
class ScopedMarkerFile {
  public:
    explicit ScopedMarkerFile(const std::string& name, const std::string& text = "\n")
        : mPath(PrivateAppFolder().File(name)) {
        WriteWholeFile(mPath, text);
    }
    ~ScopedMarkerFile() {
        std::error_code ignored;
        std::filesystem::remove(mPath, ignored);
    }
    ScopedMarkerFile(const ScopedMarkerFile&) = delete;
    ScopedMarkerFile& operator=(const ScopedMarkerFile&) = delete;

    const std::string& Path() const { return mPath; }

  private:
    std::string mPath;
};
