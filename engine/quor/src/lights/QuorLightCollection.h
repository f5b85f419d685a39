#pragma once
// The light collection as the geometry sees it: the set of lights that shades the surfaces of
// a geometry instance (its light collection) or lights them indirectly (its virtual light
// collection). An instance keeps a collection only when it is a LightCollection, and shading
// reads it through plain pointers. The lights the collection holds, and how shaders walk them,
// belong to the lights and are not declared here.
//
// Collections are made on the general heap (the context makes them) and set up on the
// application's thread; during a render the workers only read them.

#include "engine/quor/src/asset/QuorRefCountedObject.h"

namespace Quor {

class ILightCollection : public virtual RefCountedObject {
  public:
    ~ILightCollection() override = default;
};

class LightCollection : public virtual ILightCollection {
  public:
    LightCollection() = default;
    ~LightCollection() override = default;
    LightCollection(const LightCollection&) = delete;
    LightCollection& operator=(const LightCollection&) = delete;
};

}  // namespace Quor
