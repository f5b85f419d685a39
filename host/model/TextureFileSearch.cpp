#include "host/model/TextureFileSearch.h"

#include <algorithm>
#include <cctype>
#include <system_error>
#include <vector>

#include "host/model/LowerCase.h"

namespace marvane_host {

namespace fs = std::filesystem;

namespace {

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

fs::path AsWritten(const fs::path& folder, const std::vector<std::string>& parts) {
    fs::path path = folder;
    for (const std::string& part : parts)
        path /= part;
    return path;
}

// Each folder on the way is resolved before the next part is looked up in it, so that the
// path stays as short as the folder's own however many "X/.." the name walks through, and
// the listings know a folder by one name.
fs::path InAnyCase(const fs::path& folder, const std::vector<std::string>& parts,
                   FolderListings& listings) {
    fs::path path = listings.Canonical(folder);
    if (path.empty()) return {};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if ((path = listings.EntryInAnyCase(path, parts[i])).empty()) return {};
        if (i + 1 < parts.size() && (path = listings.Canonical(path)).empty()) return {};
    }
    return path;
}

}  // namespace

const FolderListings::Listing& FolderListings::ListingOf(const fs::path& canonicalFolder) {
    const auto [known, added] = mByFolder.try_emplace(canonicalFolder.string());
    Listing& listing = known->second;
    if (!added) return listing;
    std::error_code code;
    fs::directory_iterator entry(canonicalFolder, code);
    for (; !code && entry != fs::directory_iterator(); entry.increment(code)) {
        std::string name = entry->path().filename().string();
        const auto [first, isNew] = listing.byLowerCase.try_emplace(Lower(name), name);
        if (!isNew && name < first->second) first->second = std::move(name);
    }
    listing.whole = !code;
    return listing;
}

fs::path FolderListings::Canonical(const fs::path& folder) {
    const auto [known, added] = mCanonical.try_emplace(folder.string());
    if (added) {
        std::error_code code;
        fs::path canonical = fs::canonical(folder, code);
        if (!code) known->second = std::move(canonical);
    }
    return known->second;
}

fs::path FolderListings::EntryInAnyCase(const fs::path& folder, const std::string& name) {
    std::error_code code;
    if (name == "..") return folder / name;
    if (fs::exists(folder / name, code)) return folder / name;
    const Listing& listing = ListingOf(folder);
    const auto found = listing.byLowerCase.find(Lower(name));
    return found != listing.byLowerCase.end() ? folder / found->second : fs::path();
}

bool FolderListings::ListsNoEntry(const fs::path& folder, const std::string& name) {
    const fs::path canonical = Canonical(folder);
    if (canonical.empty()) return false;
    const Listing& listing = ListingOf(canonical);
    return listing.whole && listing.byLowerCase.count(Lower(name)) == 0;
}

fs::path FindTextureFile(const fs::path& modelFolder, const std::string& written,
                         FolderListings& listings) {
    const std::vector<std::string> parts = PathParts(written);
    if (parts.empty()) return {};
    // A model of thousands of missing textures then costs no call to the system for each.
    if (parts.size() == 1 && listings.ListsNoEntry(modelFolder, parts.front())) return {};
    std::error_code code;
    const fs::path asWritten = AsWritten(modelFolder, parts);
    if (fs::is_regular_file(asWritten, code)) return asWritten;
    if (const fs::path inAnyCase = InAnyCase(modelFolder, parts, listings);
        !inAnyCase.empty() && fs::is_regular_file(inAnyCase, code))
        return inAnyCase;
    // A file name alone was looked for so already.
    if (parts.size() == 1) return {};
    const fs::path besideModel = InAnyCase(modelFolder, {parts.back()}, listings);
    return !besideModel.empty() && fs::is_regular_file(besideModel, code) ? besideModel
                                                                          : fs::path();
}

fs::path FindTextureFile(const fs::path& modelFolder, const std::string& written) {
    FolderListings listings;
    return FindTextureFile(modelFolder, written, listings);
}

}  // namespace marvane_host
