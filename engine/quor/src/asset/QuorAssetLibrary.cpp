/*
 * Files assets under unique names in a map of plain pointers.
 */
#include "engine/quor/src/asset/QuorAssetLibrary.h"

#include <ostream>

namespace Quor {

bool AssetLibrary::insert(Asset* asset, const std::string& name) {
    if (asset == nullptr) return false;
    asset->setName(name);
    // The key is a copy separate from the asset's own name, so a later setName does not refile it.
    return mAssets.emplace(name, asset).second;
}

Asset* AssetLibrary::find(const std::string& name) const {
    const auto entry = mAssets.find(name);
    return entry == mAssets.end() ? nullptr : entry->second;
}

Asset* AssetLibrary::remove(const std::string& name) {
    const auto entry = mAssets.find(name);
    if (entry == mAssets.end()) return nullptr;
    // Read before the erase, which invalidates entry.
    Asset* asset = entry->second;
    mAssets.erase(entry);
    return asset;
}

std::ostream& operator<<(std::ostream& os, const AssetLibrary&) {
    return os;
}

}  // namespace Quor
