#pragma once
// The light collection: the fixed-capacity, ordered list of lights that illuminates a piece of
// geometry. An instance keeps a collection only when it is a LightCollection, as its light
// collection (the lights that shade its surfaces) or its virtual light collection (the lights
// that light it indirectly); at a hit the surface record carries the hit instance's
// collections, and the surface shaders walk them in order.
//
// Capacity 16: a 17th light is ignored, without a report. The collection holds one reference
// per occupied slot; adding a light twice fills two slots. remove moves the last light into the
// freed slot, and the slot it came from keeps its reference until add overwrites it or the
// collection dies.
//
// Collections are made on the general heap (the context makes them) and changed on the
// application's thread only; during a render the workers read them without locking, through
// getNumLights and getLightPtr.

#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/asset/QuorRefCountedObject.h"
#include "engine/quor/src/lights/QuorILight.h"

namespace Quor {

class Light;

class ILightCollection : public virtual RefCountedObject {
  public:
    ~ILightCollection() override = default;

    // Appends the light; no effect when the collection is full or the argument is no light.
    virtual void add(Ref<IBaseLight> light) = 0;
    // Takes out every occurrence of the light (see the class comment).
    virtual void remove(Ref<IBaseLight> light) = 0;
    virtual int getNumLights() const = 0;
    // The light in slot index; empty outside 0 … getNumLights() − 1.
    virtual Ref<IBaseLight> getLight(int index) const = 0;
    // Empties slots 0 … getNumLights() − 1.
    virtual void clear() = 0;
};

class LightCollection : public virtual ILightCollection {
  public:
    static constexpr int kCapacity = 16;

    LightCollection();
    ~LightCollection() override;
    LightCollection(const LightCollection&) = delete;
    LightCollection& operator=(const LightCollection&) = delete;

    void add(Ref<IBaseLight> light) override;
    void remove(Ref<IBaseLight> light) override;
    void clear() override;
    int getNumLights() const override { return mnCount; }
    Ref<IBaseLight> getLight(int index) const override;

    // The light in slot index, not counted; null outside the slots in use. For the render
    // workers, which must not touch reference counts.
    Light* getLightPtr(int index) const;

  private:
    int mnCount = 0;
    Ref<Light> mpLights[kCapacity];
};

// A new empty collection on the general heap, for the context's factory.
RefCountedObject* CreateLightCollection();

}  // namespace Quor
