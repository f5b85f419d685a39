#pragma once
// The application's view of a light source of the ray tracer. Every light answers its kind
// (IBaseLight::getKind) and carries the settings all lights share: whether it casts shadows,
// whether those shadows let light through transparent surfaces, the size of its emitter and how
// many samples estimate it. The concrete interfaces (point, spot, directional, image-based,
// bounce and mesh lights) add their own setters after these.
//
// Lights are created by type name through the context (IContext::createLight), configured on
// the application's thread and only read while a render runs.

#include "engine/quor/src/parameters/QuorIParameterCollection.h"

namespace Quor {

// getKind's answers.
inline constexpr int kLightKindNone = -1;
inline constexpr int kLightKindPoint = 0;
// The directional and the image-based light share this code; 3 is unused.
inline constexpr int kLightKindDirectional = 1;
inline constexpr int kLightKindSpot = 2;
inline constexpr int kLightKindBounce = 4;
inline constexpr int kLightKindMesh = 5;

class IBaseLight : public virtual IParameterCollection {
  public:
    ~IBaseLight() override = default;
    virtual int getKind() const = 0;
};

class ILight : public virtual IBaseLight {
  public:
    ~ILight() override = default;

    // The two shadow flags only store and stamp the change time.
    virtual void setCastsShadows(bool castsShadows) = 0;
    virtual void setTransparentShadows(bool transparentShadows) = 0;
    virtual bool getCastsShadows() const = 0;
    virtual bool getTransparentShadows() const = 0;
    // Radius and sample count also re-lay the sample strata at once.
    virtual void setRadius(float radius) = 0;
    virtual float getRadius() const = 0;
    virtual void setSamples(int samples) = 0;
    virtual int getSamples() const = 0;
};

}  // namespace Quor
