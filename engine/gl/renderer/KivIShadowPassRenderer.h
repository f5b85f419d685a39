#pragma once
// What the shadow pass needs of the scene renderer that streams the casters: drawing every
// shadow caster of the cached scene into the bound shadow buffer, the render state of the
// frame (shadow quality, face style, geometry-preview switch) and the engine's GL state
// reset. The shadow manager calls it through this interface so that it depends on no
// particular renderer; the GL scene renderer implements it once it streams shadow casters.
// Borrowed for one pass; host thread only, with the engine's context current.

#include "base/math/GmlMatrix.h"

struct RenderState;

class KivIShadowPassRenderer {
  public:
    virtual ~KivIShadowPassRenderer() = default;

    // Draws every node that casts shadows (the ground plane excepted), depth only, under the
    // emulated projection and model-view the pass loaded; lightView is that model-view (it
    // carries the clip plane into light space) and may be null.
    virtual void StreamTrianglesForShadowBufferRendering(const gml::Matrix4f* lightView) = 0;
    // The frame's render state; null when none is bound (then no pass runs).
    virtual const RenderState* ShadowPassRenderState() const = 0;
    // Releases every sampler's texture unit, unbinds the 2D and rectangle textures of the
    // first eight units and activates the default program.
    virtual void ZeroGLState() = 0;
};
