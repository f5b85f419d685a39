#pragma once
// What the context needs of the texture tile cache, which lives with the textures: the context
// owns the one cache of its textures, passes the byte budget on, clears it to free temporary
// memory, and attaches it to every texture it creates. The texture cache implements this.

#include "engine/quor/src/asset/QuorRefCountedObject.h"

namespace Quor {

class Asset;

class IContextTextureCache : public RefCountedObject {
  public:
    // Makes bytes the budget, clearing the cache first when it holds more than that.
    virtual void setTextureCacheSize(unsigned long bytes) = 0;
    // Drops every cached tile.
    virtual void clear() = 0;
    // Attaches the cache to an object just created through a texture type name, when that
    // object is a texture that reads its tiles through the cache; other objects are left alone.
    virtual void attachTo(Asset& object) = 0;
};

}  // namespace Quor
