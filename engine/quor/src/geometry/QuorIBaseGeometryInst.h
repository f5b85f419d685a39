#pragma once
// The application's view of an instance in the scene's instance graph: a geometry instance
// (QuorIGeometryInst.h) places one geometry, a group instance (QuorIGeometryGroupInst.h) lists
// child instances. Every instance has an optional transformer that places it in its parent's
// space; one instance may be the child of several groups. The context creates both kinds
// without a type name (createGeometryInst, createGeometryGroupInst). They have no named
// parameters.
//
// Built and changed on the application's thread, between renders.

#include <cstdint>

#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/asset/QuorRefCountedObject.h"

namespace Quor {

class ITransformer;

class IBaseGeometryInst : public virtual RefCountedObject {
  public:
    // Kept for the application; rendering does not read it.
    virtual void setVisibility(bool visible) = 0;
    // Kept only when the object is a Transformer; anything else clears the transformer.
    virtual void setTransformer(Ref<ITransformer> transformer) = 0;
    virtual Ref<ITransformer> getTransformer() = 0;
    // The world box of the instance's own occurrence, computed when needed.
    virtual void getBoundingBox(float* minX, float* minY, float* minZ, float* maxX, float* maxY,
                                float* maxZ) = 0;
    // A value of the application's own; the ray tracer never reads it.
    virtual void setUserData(uint64_t value) = 0;
    virtual uint64_t getUserData() = 0;

    ~IBaseGeometryInst() override = default;
};

}  // namespace Quor
