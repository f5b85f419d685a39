#pragma once
// The application's view of a spot light: a point light limited to a cone, with a smooth or a
// power-law edge.

#include "engine/quor/src/lights/QuorILight.h"
#include "engine/quor/src/parameters/QuorIParameterCollection.h"

namespace Quor {

class ISpotLight : public virtual ILight, public virtual IParameterCollection {
  public:
    ~ISpotLight() override = default;

    virtual void setPosition(float x, float y, float z) = 0;
    // The direction in which the light shines.
    virtual void setDirection(float x, float y, float z) = 0;
    virtual void setColor(float r, float g, float b) = 0;
    // As the point light's: stores the coefficients, fall-off off.
    virtual void setAttenuation(float a, float b, float c) = 0;
    // As the point light's: stored, never read.
    virtual void setAttenuation(float start, float end) = 0;
    // Full cone angles in degrees; a power above 0 selects the power-law edge.
    virtual void setCone(float outerAngle, float innerAngle, float power) = 0;
};

}  // namespace Quor
