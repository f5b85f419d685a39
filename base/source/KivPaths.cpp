#include "base/source/KivPaths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string_view>

#include "base/source/KivString.h"
#include "platform/os/PlatformFileSpec.h"
#include "platform/os/PlatformFolders.h"

namespace {

char gCommonFolderBinariesText[kKivCommonFolderBytes] = {};
char gDocumentsFolderText[kKivPathBufferBytes] = {};
char gCookieFilePathText[kKivPathBufferBytes] = {};
int gRawDumpCounter = 0;

constexpr std::string_view kRunningMarkerSuffix = ".running";
constexpr std::string_view kRunningMarkerText = "Running!\r\n";

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

File OpenFile(const std::string& path, const char* mode) {
    return File(std::fopen(path.c_str(), mode));
}

// Copies text, cut to fit, and terminates; nothing happens when size is 0.
void CopyCut(char* out, size_t size, std::string_view text) {
    if (out == nullptr || size == 0) return;
    const size_t length = std::min(text.size(), size - 1);
    std::copy_n(text.data(), length, out);
    out[length] = '\0';
}

// Copies a folder text whole, or writes an empty text when it does not fit: a cut folder
// would name another folder.
void CopyWholeOrEmpty(char* out, size_t size, std::string_view text) {
    if (out == nullptr || size == 0) return;
    CopyCut(out, size, text.size() < size ? text : std::string_view());
}

bool IsSeparator(unsigned int unit) {
    return unit == '/' || unit == '\\';
}

template <typename Unit>
size_t TextLength(const Unit* text) {
    size_t length = 0;
    while (text[length] != 0)
        ++length;
    return length;
}

template <typename Unit>
void DirectoryNameFromPath(Unit* out, const Unit* path, unsigned int size) {
    if (out == nullptr || path == nullptr || size == 0) return;
    const size_t length = TextLength(path);
    size_t lastSeparator = 0;
    for (size_t i = 0; i < length; ++i)
        if (IsSeparator(path[i])) lastSeparator = i;
    if (lastSeparator == 0) return;  // no separator, or only a leading one
    const size_t copied = std::min<size_t>(lastSeparator, size - 1);
    std::copy(path, path + copied, out);
    out[copied] = 0;
}

template <typename Unit>
const Unit* ExtensionFromPath(const Unit* path) {
    if (path == nullptr || path[0] == 0) return nullptr;
    for (size_t i = TextLength(path) - 1; i >= 1; --i)
        if (path[i] == '.') return path + i;
    return path;
}

bool NameFitsMarkerPath(const char* name) {
    return name != nullptr && strnlen(name, kKivMaxMarkerPathLength + 1) <= kKivMaxMarkerPathLength;
}

// The marker's path beside the host application, or nothing when it would be longer than
// a path buffer holds.
std::optional<std::string> MarkerPath(const char* name) {
    if (!NameFitsMarkerPath(name)) return std::nullopt;
    std::string path = PlatformApplicationFolder() + name;
    if (path.size() > kKivMaxMarkerPathLength) return std::nullopt;
    return path;
}

std::string CommonFolderText() {
    return std::string(gCommonFolderBinaries,
                       strnlen(gCommonFolderBinaries, kKivCommonFolderBytes - 1));
}

enum class RunningMarker { Located, NoFolder, TooLong };

// The ".running" marker's path in the host's common folder.
RunningMarker RunningMarkerPath(const char* name, std::string& path) {
    std::string folder = CommonFolderText();
    if (folder.empty()) return RunningMarker::NoFolder;
    if (name == nullptr) return RunningMarker::TooLong;
    if (folder.back() != '/') folder += '/';
    path = folder + name + std::string(kRunningMarkerSuffix);
    return path.size() <= kKivMaxRunningMarkerPathLength ? RunningMarker::Located
                                                         : RunningMarker::TooLong;
}

bool PathExists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// The size of an open regular file; nothing for anything else (a folder, a pipe).
std::optional<long> RegularFileSize(FILE* file) {
    struct stat info {};
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return static_cast<long>(info.st_size);
}

bool IsPlainText(std::string_view bytes) {
    return std::none_of(bytes.begin(), bytes.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte == 0 || byte >= 0x80;
    });
}

}  // namespace

char* gCommonFolderBinaries = gCommonFolderBinariesText;

void KivGetCurrentAppPath(char* out, unsigned long size) {
    CopyWholeOrEmpty(out, size, PlatformApplicationFolder());
}

void KivGetCurrentFrameworksPath(char* out, unsigned long size) {
    CopyWholeOrEmpty(out, size, PlatformFrameworksFolder());
}

char* KivGetCurrentUserDocFolder(char* out, unsigned int size) {
    const std::string found = PlatformDocumentsFolder();
    if (!found.empty() && found.size() < sizeof(gDocumentsFolderText))
        CopyCut(gDocumentsFolderText, sizeof(gDocumentsFolderText), found);
    CopyCut(out, size, gDocumentsFolderText);
    return out;
}

void KivGetFileNameInCurrentUserDocFolder(char* out, const char* name, int size) {
    if (out == nullptr || size <= 0) return;
    char folder[kKivPathBufferBytes];
    std::string path = KivGetCurrentUserDocFolder(folder, sizeof(folder));
    if (!path.empty() && path.back() != '/') path += '/';
    if (name != nullptr) path += name;
    CopyCut(out, static_cast<size_t>(size), path);
}

bool KivAskForCookieFile(const char* name) {
    const auto path = MarkerPath(name);
    return path && OpenFile(*path, "r") != nullptr;
}

const char* KivAskForCookieFilePath(const char* name) {
    const std::string path = PlatformApplicationFolder() + (name != nullptr ? name : "");
    CopyCut(gCookieFilePathText, kKivMaxMarkerPathLength + 1, path);
    return gCookieFilePathText;
}

bool KivAppendToCookieFile(const char* name, const char* text) {
    const auto path = MarkerPath(name);
    if (!path) return false;
    File file = OpenFile(*path, "a");
    if (!file) return false;
    if (text != nullptr) std::fputs(text, file.get());
    std::fputc('\n', file.get());
    return true;
}

bool KivClearCookieFile(const char* name) {
    const auto path = MarkerPath(name);
    return path && OpenFile(*path, "w") != nullptr;
}

int KivGetNumberFromCookieFile(const char* name) {
    const auto path = MarkerPath(name);
    if (!path) return -1;
    File file = OpenFile(*path, "r");
    if (!file) return -1;
    int number = 0;
    return std::fscanf(file.get(), "%d", &number) == 1 ? number : 0;
}

std::string KivGetStringFromCookieFile(const char* name) {
    const auto path = MarkerPath(name);
    if (!path) return {};
    std::ifstream file(*path);
    std::string line;
    if (!file || !std::getline(file, line)) return {};
    return line;
}

std::string KivGetFullCookieFile(const char* name) {
    const auto path = MarkerPath(name);
    if (!path) return {};
    std::optional<long> size;
    if (File file = OpenFile(*path, "rb")) size = RegularFileSize(file.get());
    if (!size || *size < 1 || *size > kKivMaxFullMarkerBytes) return {};

    std::string text;
    try {
        text.assign(static_cast<size_t>(*size), '\0');
    } catch (const std::bad_alloc&) {
        return {};
    }
    File file = OpenFile(*path, "r");
    if (!file || std::fread(text.data(), 1, text.size(), file.get()) != text.size()) return {};
    return IsPlainText(text) ? text : std::string();
}

bool KivIs3DFeatureAllowed(const char* feature) {
    if (feature == nullptr) return true;
    if (strnlen(feature, kKivMaxFeatureNameLength + 1) > kKivMaxFeatureNameLength) return false;
    static std::map<std::string, bool> answers;
    const auto known = answers.find(feature);
    if (known != answers.end()) return known->second;
    const bool allowed = KivAskForCookieFile((std::string(feature) + ".txt").c_str());
    answers.emplace(feature, allowed);
    return allowed;
}

bool KivCheckIfAppCookieFileExists(const char* name) {
    std::string path;
    return RunningMarkerPath(name, path) == RunningMarker::Located && PathExists(path);
}

bool KivCreateAppCookieFile(const char* name) {
    std::string path;
    if (RunningMarkerPath(name, path) != RunningMarker::Located) return false;
    // Exclusive creation: of two callers racing for one marker only one succeeds.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    const bool written = write(fd, kRunningMarkerText.data(), kRunningMarkerText.size()) ==
                         static_cast<ssize_t>(kRunningMarkerText.size());
    const bool closed = close(fd) == 0;
    if (written && closed) return true;
    unlink(path.c_str());
    return false;
}

bool KivDeleteAppCookieFile(const char* name) {
    std::string path;
    switch (RunningMarkerPath(name, path)) {
        case RunningMarker::NoFolder:
            return true;  // markers are never placed at the file-system root
        case RunningMarker::TooLong:
            return false;
        case RunningMarker::Located:
            break;
    }
    return unlink(path.c_str()) == 0 || errno == ENOENT;
}

const char* KivGetFileNameFromPathC(const char* path) {
    if (path == nullptr) return nullptr;
    const char* name = path;
    for (const char* c = path; *c != '\0'; ++c)
        if (IsSeparator(static_cast<unsigned char>(*c))) name = c + 1;
    return name;
}

void KivGetDirectoryNameFromPathC(char* out, const char* path, unsigned int size) {
    DirectoryNameFromPath(out, path, size);
}

void KivGetDirectoryNameFromPath16(unsigned short* out, const unsigned short* path,
                                   unsigned int size) {
    DirectoryNameFromPath(out, path, size);
}

const char* KivGetExtensionFromPathC(const char* path) {
    return ExtensionFromPath(path);
}

const unsigned short* KivGetExtensionFromPath16(const unsigned short* path) {
    return ExtensionFromPath(path);
}

void KivAppendFolderSeparator(char* path) {
    if (path == nullptr) return;
    const size_t length = std::strlen(path);
    if (length == 0 || path[length - 1] != '/') {
        path[length] = '/';
        path[length + 1] = '\0';
    }
}

int KivDeleteFile(const char* path) {
    if (path == nullptr || *path == '\0') return 1;
    std::error_code error;
    std::filesystem::remove_all(path, error);
    if (error) return 1;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error)) ? 1 : 0;
}

bool KivEnsureDirectoryExists(const char* path) {
    if (path == nullptr || *path == '\0') return false;
    std::string_view folder(path);
    if (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
    if (folder.size() > kKivMaxFolderPathLength) return false;
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(folder), error);
    return std::filesystem::is_directory(std::filesystem::path(folder), error);
}

char* KivSharedTextFileRead(const char* path) {
    if (path == nullptr) return nullptr;
    File file = OpenFile(path, "r");
    if (!file) return nullptr;
    const std::optional<long> size = RegularFileSize(file.get());
    if (!size || *size < 1) return nullptr;
    char* text = new char[static_cast<size_t>(*size) + 1];
    const size_t read = std::fread(text, 1, static_cast<size_t>(*size), file.get());
    text[read] = '\0';
    return text;
}

bool KivSharedTextFileWrite(const char* path, const char* text) {
    if (path == nullptr) return false;
    FILE* file = std::fopen(path, "w");
    if (file == nullptr) return false;
    const std::string_view bytes = text != nullptr ? text : "";
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

void KivGetPathFromSpec(const PlatformFileSpecW* spec, unsigned short* out) {
    if (spec == nullptr || out == nullptr) return;
    char path[kKivPathBufferBytes];
    if (!PlatformFileRefMakePath(spec->reference, path, sizeof(path))) {
        out[0] = 0;
        return;
    }
    KivStringCopyC16(out, kKivSpecPathUnits, path);
}

void WriteRawFileFromChunky(long long id, unsigned char* bytes, int count) {
    char name[64];
    std::snprintf(name, sizeof(name), "tplugin_%lld_%d.raw", id, gRawDumpCounter++);
    File file = OpenFile(PlatformApplicationFolder() + name, "wb");
    if (file && bytes != nullptr && count > 0)
        std::fwrite(bytes, 1, static_cast<size_t>(count), file.get());
}
