#pragma once
// The application's view of a point light: light from a point, or from a small disk facing the
// shaded point when the light has a radius.

#include "engine/quor/src/lights/QuorILight.h"
#include "engine/quor/src/parameters/QuorIParameterCollection.h"

namespace Quor {

class IPointLight : public virtual ILight, public virtual IParameterCollection {
  public:
    ~IPointLight() override = default;

    // World position.
    virtual void setPosition(float x, float y, float z) = 0;
    // Colour (r, g, b) at intensity 1.
    virtual void setColor(float r, float g, float b) = 0;
    // Stores the three coefficients and switches distance fall-off off.
    virtual void setAttenuation(float a, float b, float c) = 0;
    // Stores a fall-off range that no shading reads: only the "Attenuation" parameter shapes
    // the light with distance.
    virtual void setAttenuation(float start, float end) = 0;
};

}  // namespace Quor
