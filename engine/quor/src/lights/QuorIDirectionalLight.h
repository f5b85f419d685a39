#pragma once
// The application's view of a directional light: light from one direction, or from a cone of
// directions when the light has a radius (its angular spread in units of π/4).

#include "engine/quor/src/lights/QuorILight.h"
#include "engine/quor/src/parameters/QuorIParameterCollection.h"

namespace Quor {

class IDirectionalLight : public virtual ILight, public virtual IParameterCollection {
  public:
    ~IDirectionalLight() override = default;

    // The direction in which the light shines.
    virtual void setDirection(float x, float y, float z) = 0;
    virtual void setColor(float r, float g, float b) = 0;
};

}  // namespace Quor
