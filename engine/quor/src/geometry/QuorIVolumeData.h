#pragma once
// The data of a participating medium attached to a geometry with IGeometry::setVolume. A volume
// fills the unit cube [0, 1]³ of its geometry's object space; the shaders march through it and
// sample it at object-space positions.
//
// Nothing in the ray tracer creates one: the application supplies its own. Samples are taken
// by the render workers concurrently, so sample() must only read.

#include "engine/quor/src/Math/QuorFloat4.h"
#include "engine/quor/src/asset/QuorRefCountedObject.h"

namespace Quor {

class IVolumeData : public virtual RefCountedObject {
  public:
    // (red, green, blue, density) at a position (x, y, z, 1) of the geometry's object space.
    virtual float4 sample(const float4& localPosition) const = 0;
    // True: the medium adds its colour without lighting. False: the lights illuminate it.
    virtual bool isEmitting() const = 0;
    // Whether the lights test shadows when they illuminate the medium.
    virtual bool castsShadows() const = 0;
};

}  // namespace Quor
