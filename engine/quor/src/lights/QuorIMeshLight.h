#pragma once
// The application's view of the light made of emissive triangles. The scene makes one with
// itself and fills it from the geometry whenever the geometry changes; the application reads
// it from the scene (IScene::getMeshLight), hands the scene one of its own, or creates one by
// the type name "MeshLight". What the triangles emit comes from their surfaces' shaders, not
// from the light: the colour set here is kept for the application and read by no sample.

#include "engine/quor/src/lights/QuorILight.h"
#include "engine/quor/src/parameters/QuorIParameterCollection.h"

namespace Quor {

class IMeshLight : public virtual ILight, public virtual IParameterCollection {
  public:
    ~IMeshLight() override = default;

    // Colour and emitted colour (r, g, b, 0) at intensity 1; no change stamp.
    virtual void setColor(float r, float g, float b) = 0;
};

}  // namespace Quor
