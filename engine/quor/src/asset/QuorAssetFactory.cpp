/*
 * Maps type names to descriptors and creates objects through them. Creation by name looks up the
 * descriptor and asks it for an object; the typed form then tests that object's own descriptor
 * chain.
 */
#include "engine/quor/src/asset/QuorAssetFactory.h"

#include <ostream>

namespace Quor {

namespace {

bool IsOrDerivesFrom(const AssetType& type, const AssetType& base) {
    // The match is tested before the root, so the root itself counts when it is the base. The walk
    // ends only at a descriptor that is its own parent.
    for (const AssetType* t = &type;; t = &t->parent()) {
        if (t == &base) return true;
        if (&t->parent() == t) return false;
    }
}

}  // namespace

bool AssetFactory::registerType(const AssetType& type) {
    const char* name = type.name();
    // Null is tested first because the std::string key cannot be built from it. An existing entry
    // wins over a later one.
    return name != nullptr && mTypes.emplace(name, &type).second;
}

bool AssetFactory::unRegisterType(const AssetType& type) {
    const char* name = type.name();
    return name != nullptr && mTypes.erase(name) != 0;
}

const AssetType* AssetFactory::findType(const std::string& name) const {
    const auto entry = mTypes.find(name);
    return entry == mTypes.end() ? nullptr : entry->second;
}

Ref<Asset> AssetFactory::create(const AssetType& type) const {
    return Ref<Asset>(type.create());
}

Ref<Asset> AssetFactory::create(const std::string& name) const {
    const AssetType* type = findType(name);
    return type == nullptr ? Ref<Asset>() : create(*type);
}

Ref<Asset> AssetFactory::createOfType(const std::string& name, const AssetType& base) const {
    Ref<Asset> object = create(name);
    if (!object || !IsOrDerivesFrom(object->getType(), base)) return nullptr;
    return object;
}

std::ostream& operator<<(std::ostream& os, const AssetFactory& factory) {
    os << "Factory Registered Types:\n";
    for (const auto& [name, type] : factory.mTypes) {
        os << '\t';
        printDerivationHeirarchy(os, *type);
        os << '\n';
    }
    return os;
}

}  // namespace Quor
