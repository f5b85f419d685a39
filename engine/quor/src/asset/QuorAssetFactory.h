#pragma once
// The registry of creatable classes by type name, and creation by name. Look-ups are exact and
// case-sensitive; entries are kept in the byte order of their names, which is also the order of
// the listing. The factory neither owns nor counts the descriptors: they are static.
//
// ObjectFactory is the counted form that the context holds. Nothing locks: the factory belongs
// to the application's thread.

#include <iosfwd>
#include <map>
#include <string>

#include "engine/quor/src/asset/QuorAsset.h"
#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/asset/QuorRefCountedObject.h"

namespace Quor {

class AssetFactory {
  public:
    // False, changing nothing, when the type's name is already registered.
    bool registerType(const AssetType& type);
    // Removes the entry of the type's name, whatever descriptor it holds; false when absent.
    bool unRegisterType(const AssetType& type);

    const AssetType* findType(const std::string& name) const;

    // A new object of the class in a reference (count 1), or null.
    Ref<Asset> create(const AssetType& type) const;
    // Null when the name is not registered or its class is abstract.
    Ref<Asset> create(const std::string& name) const;
    // As create(name), but only an object that is a base or derives from it; an object of
    // another kind is destroyed again and the result is null.
    Ref<Asset> createOfType(const std::string& name, const AssetType& base) const;

    friend std::ostream& operator<<(std::ostream& os, const AssetFactory& factory);

  private:
    std::map<std::string, const AssetType*> mTypes;
};

class ObjectFactory : public RefCountedObject, public AssetFactory {};

}  // namespace Quor
