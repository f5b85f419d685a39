#pragma once
// A resource provider for tests that serves the repository's resources/ folder, as a host
// serves its bundle's resources: the text of the named file, at most the capacity. Names
// are plain file names; anything with a separator or "..", or a missing file, is refused.

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace kivtest {

inline constexpr int16_t kResourceNotFound = -43;

// The repository root: MARVANE_SOURCE_DIR, or else the root above this header.
inline std::string RepositoryRoot() {
    if (const char* root = std::getenv("MARVANE_SOURCE_DIR"); root != nullptr && root[0] != '\0')
        return std::string(root) + "/";
    const std::string header = __FILE__;
    return header.substr(0, header.rfind("tests/opengl_core/"));
}

inline int16_t ServeResourceFolder(const char* name, char* buffer, int32_t size) {
    const std::string plain = name != nullptr ? name : "";
    if (plain.empty() || plain.find('/') != std::string::npos ||
        plain.find("..") != std::string::npos || size < 0)
        return kResourceNotFound;
    std::ifstream file(RepositoryRoot() + "resources/" + plain, std::ios::binary);
    if (!file) return kResourceNotFound;
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    std::memcpy(buffer, text.data(), std::min(text.size(), static_cast<std::size_t>(size)));
    return 0;
}

}  // namespace kivtest
