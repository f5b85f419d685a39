#pragma once
// The base of every class that the object factory can create. An asset carries a name, empty
// until an AssetLibrary files it, and answers its class's type descriptor (QuorAssetType.h).
//
// Assets take their memory from the application's allocator with the aligned placement
// (GlobalAlignedObject); a class placed elsewhere declares its own operators.

#include <string>

#include "engine/quor/src/asset/QuorAlignedPlacement.h"
#include "engine/quor/src/asset/QuorAssetType.h"
#include "engine/quor/src/asset/QuorRefCountedObject.h"

namespace Quor {

class Asset : public virtual RefCountedObject, public GlobalAlignedObject<> {
  public:
    using type_t = AssetType;
    static const AssetType mType;

    // The descriptor of the most-derived registered class.
    virtual const AssetType& getType() const = 0;

    ~Asset() override = default;

    const std::string& getName() const { return name; }
    void setName(const std::string& newName) { name = newName; }

  protected:
    Asset() = default;
    Asset(const Asset&) = default;
    Asset& operator=(const Asset&) = default;

  private:
    std::string name;
};

}  // namespace Quor
