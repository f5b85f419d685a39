#include "host/TextureFileSearch.h"

#include <algorithm>
#include <cctype>
#include <system_error>
#include <vector>

namespace marvane_host {

namespace {

namespace fs = std::filesystem;

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The folders and the file that a written name walks from the model's folder: split at
// either slash, without the root, a drive letter, empty parts or ".".
std::vector<std::string> PathParts(std::string written) {
    std::replace(written.begin(), written.end(), '\\', '/');
    if (written.size() >= 2 && std::isalpha(static_cast<unsigned char>(written[0])) != 0 &&
        written[1] == ':')
        written.erase(0, 2);
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= written.size()) {
        const std::size_t end = std::min(written.find('/', start), written.size());
        std::string part = written.substr(start, end - start);
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
        start = end + 1;
    }
    return parts;
}

// The entry of the folder with this name in any letter case: the exact name first, else the
// first in name order. Empty when there is none.
fs::path EntryInAnyCase(const fs::path& folder, const std::string& name) {
    std::error_code code;
    if (name == "..") return folder / name;
    if (fs::exists(folder / name, code)) return folder / name;
    const std::string wanted = Lower(name);
    fs::path found;
    fs::directory_iterator entry(folder, code);
    for (; !code && entry != fs::directory_iterator(); entry.increment(code)) {
        const fs::path& path = entry->path();
        if (Lower(path.filename().string()) == wanted &&
            (found.empty() || path.filename() < found.filename()))
            found = path;
    }
    return found;
}

fs::path AsWritten(const fs::path& folder, const std::vector<std::string>& parts) {
    fs::path path = folder;
    for (const std::string& part : parts)
        path /= part;
    return path;
}

fs::path InAnyCase(const fs::path& folder, const std::vector<std::string>& parts) {
    fs::path path = folder;
    for (const std::string& part : parts)
        if ((path = EntryInAnyCase(path, part)).empty()) return {};
    return path;
}

}  // namespace

fs::path FindTextureFile(const fs::path& modelFolder, const std::string& written) {
    const std::vector<std::string> parts = PathParts(written);
    if (parts.empty()) return {};
    std::error_code code;
    for (const fs::path& candidate : {AsWritten(modelFolder, parts), InAnyCase(modelFolder, parts),
                                      InAnyCase(modelFolder, {parts.back()})})
        if (!candidate.empty() && fs::is_regular_file(candidate, code)) return candidate;
    return {};
}

}  // namespace marvane_host
