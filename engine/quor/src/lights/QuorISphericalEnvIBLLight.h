#pragma once
// The application's view of the image-based light: every direction above a shaded point brings
// the light that an environment background shows in that direction.

#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/lights/QuorILight.h"
#include "engine/quor/src/parameters/QuorIParameterCollection.h"

namespace Quor {

class IBackgroundShader;

class ISphericalEnvIBLLight : public virtual ILight, public virtual IParameterCollection {
  public:
    ~ISphericalEnvIBLLight() override = default;

    // Stored; the environment alone gives the light.
    virtual void setColor(float r, float g, float b) = 0;
    // The background that lights the scene; an empty reference, or one that is no background,
    // leaves the light dark.
    virtual void setEnvironment(Ref<IBackgroundShader> environment) = 0;
};

}  // namespace Quor
