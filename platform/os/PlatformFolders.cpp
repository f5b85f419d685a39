/*
 * Works out folder paths from the environment, the user database and the link to the running
 * executable. Each folder function tries its redirection variable first and then its own fallback,
 * and the frameworks folder builds on the application folder. Failure travels as an empty string
 * through the helpers, so each step that appends text checks for it first.
 */
#include "platform/os/PlatformFolders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <vector>

namespace {

std::string WithTrailingSeparator(std::string folder) {
    // An empty path stays empty; adding the separator would turn "not found" into the root folder.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

std::optional<std::string> Redirection(const char* variable) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return WithTrailingSeparator(value);
}

bool IsDirectory(const std::string& path) {
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    long bufferSize = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when there is no fixed limit, and then 16384 bytes are used.
    std::vector<char> buffer(bufferSize > 0 ? static_cast<size_t>(bufferSize) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_dir == nullptr)
        return {};
    // pw_dir points into the local buffer, so the conversion to std::string has to copy it before
    // the buffer goes.
    return found->pw_dir;
}

// The value of XDG_DOCUMENTS_DIR in user-dirs.dirs, a shell fragment whose values are
// either "$HOME/relative" or an absolute path, in double quotes.
std::optional<std::string> XdgDocumentsFolder(const std::string& home) {
    std::string configHome;
    // A relative XDG_CONFIG_HOME is passed over as if it were unset.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/')
        configHome = config;
    else if (!home.empty())
        configHome = home + "/.config";
    else
        return std::nullopt;

    std::ifstream dirs(configHome + "/user-dirs.dirs");
    const std::string key = "XDG_DOCUMENTS_DIR=\"";
    std::string line;
    while (std::getline(dirs, line)) {
        const size_t start = line.find_first_not_of(" \t");
        // The key must be the first thing after blanks, so a line commented out with "#" does not
        // match.
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
        const size_t valueStart = start + key.size();
        const size_t valueEnd = line.find('"', valueStart);
        if (valueEnd == std::string::npos) continue;
        std::string value = line.substr(valueStart, valueEnd - valueStart);
        const std::string homeVariable = "$HOME";
        if (value.compare(0, homeVariable.size(), homeVariable) == 0) {
            if (home.empty()) continue;
            // With home "/home/u", the value "$HOME/Papers" becomes "/home/u/Papers".
            value = home + value.substr(homeVariable.size());
        }
        // The first absolute value wins; a relative or empty one is skipped and the search goes
        // on.
        if (!value.empty() && value.front() == '/') return value;
    }
    return std::nullopt;
}

}  // namespace

std::string PlatformExecutablePath() {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return {};
        // readlink reports no truncation and adds no terminator. A result that fills all 4096
        // bytes may be cut, so only a shorter one is accepted; otherwise the next try has 8192.
        if (static_cast<size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<size_t>(length));
        buffer.resize(buffer.size() * 2);  // the link may have been cut: read it again
    }
}

std::string PlatformApplicationFolder() {
    if (auto redirected = Redirection(kPlatformAppDirVariable)) return *redirected;
    const std::string executable = PlatformExecutablePath();
    const size_t lastSeparator = executable.rfind('/');
    if (lastSeparator == std::string::npos) return {};
    return executable.substr(0, lastSeparator + 1);
}

std::string PlatformFrameworksFolder() {
    if (auto redirected = Redirection(kPlatformFrameworksDirVariable)) return *redirected;
    const std::string application = PlatformApplicationFolder();
    // Without this check an unknown application folder would give the relative path "Frameworks/".
    if (application.empty()) return {};
    return application + "Frameworks/";
}

std::string PlatformDocumentsFolder() {
    std::string folder;
    if (auto redirected = Redirection(kPlatformDocumentsDirVariable)) {
        folder = *redirected;
    } else {
        const std::string home = HomeFolder();
        if (auto xdg = XdgDocumentsFolder(home))
            folder = WithTrailingSeparator(*xdg);
        else if (!home.empty())
            folder = WithTrailingSeparator(home) + "Documents/";
    }
    // The check covers all three sources, and a failure does not move on to the next: a
    // redirection to a missing folder gives an empty result even if ~/Documents exists.
    return IsDirectory(folder) ? folder : std::string();
}
