#pragma once
// A small store of named assets, in the byte order of their names. It holds plain pointers and
// takes no references: whoever files an asset keeps it alive.

#include <iosfwd>
#include <map>
#include <string>

#include "engine/quor/src/asset/QuorAsset.h"

namespace Quor {

class AssetLibrary {
  public:
    // Names the asset in every case; files it only when the name is not taken yet. A null
    // asset is refused.
    bool insert(Asset* asset, const std::string& name);
    Asset* find(const std::string& name) const;
    // Takes the entry out and returns its asset; null, changing nothing, when absent.
    Asset* remove(const std::string& name);

    // Lists nothing; kept for symmetry with the factory's listing.
    friend std::ostream& operator<<(std::ostream& os, const AssetLibrary& library);

  private:
    std::map<std::string, Asset*> mAssets;
};

}  // namespace Quor
