#pragma once
// The application's view of the bounce light, an environment-lit light whose samples the
// shaders' light interface never sees: it adds no light to a rendered image.

#include "engine/quor/src/lights/QuorILight.h"
#include "engine/quor/src/parameters/QuorIParameterCollection.h"

namespace Quor {

class IBounceLight : public virtual ILight, public virtual IParameterCollection {
  public:
    ~IBounceLight() override = default;

    // Stored; plays no part in any result.
    virtual void setColor(float r, float g, float b) = 0;
};

}  // namespace Quor
