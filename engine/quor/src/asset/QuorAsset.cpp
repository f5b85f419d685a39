#include "engine/quor/src/asset/QuorAsset.h"

#include <ostream>

namespace Quor {

constinit const AssetType Asset::mType;

const char* AssetType::name() const {
    return "Asset";
}

const AssetType& AssetType::parent() const {
    return *this;
}

Asset* AssetType::create() const {
    return nullptr;
}

void printDerivationHeirarchy(std::ostream& os, const AssetType& type) {
    const AssetType& parent = type.parent();
    // A descriptor that is its own parent is a root; only Asset::mType should be one.
    if (&type != &Asset::mType && &parent != &type) {
        printDerivationHeirarchy(os, parent);
        os << "::";
    }
    if (const char* name = type.name()) {
        os << name;
    } else {
        os.setstate(std::ios_base::badbit);
    }
}

}  // namespace Quor
