#pragma once
// The bridge that renders the host's material preview (a sphere in a scene of its own), so
// that the document view's translated scene in the main bridge stays untouched. It
// remembers the material it rendered last, to tell whether the preview's textures must be
// loaded again. Runs on the host's calling thread, like the main bridge.

#include "engine/shared/KivRayTracer.h"
#include "scene/source/KivMaterial.h"

class KivMaterialPreviewRayTracer : public KivRayTracer {
  public:
    // Throws the engine's error code 3 when the ray tracer cannot be set up.
    explicit KivMaterialPreviewRayTracer(const KivIRayTracerViewServices& viewServices);

    bool IsMaterialPreview() const override { return true; }

    // Decides ReRenderNeeded from the texture maps of the previous and this material, and
    // remembers this one. A material named "sphere_recache" always needs it and is not
    // remembered. Colours and factors alone never need it.
    void CompareMaterialToLastRendered(const KivMaterial& material);
    bool ReRenderNeeded() const { return fReRender; }

  protected:
    KivMaterial fLastRenderedMaterial;  // every byte zero before the first preview
    bool fReRender = false;
};
