#pragma once
// What the GL scene renderer needs of the engine that owns it, so that this layer never
// includes the engine: the state reset before wireframe drawing, the engine's reusable extra
// colour buffer, its persistent depth texture and the ground plane of the display list. The
// GL engine implements it; the light widgets' private renderers may bind none, and then the
// calls that need it do nothing. Borrowed; host thread only.

#include <cstdint>

// The engine's reusable colour texture (RGBA8, the size of the persistent depth buffer).
struct KivGLExtraBuffer {
    uint32_t texture = 0;
    int32_t width = 0;
    int32_t height = 0;
};

class KivIGLRendererEngine {
  public:
    virtual ~KivIGLRendererEngine() = default;

    // Releases every sampler's texture unit, unbinds the 2D and rectangle textures of the
    // first eight units and activates the default program.
    virtual void ZeroGLState() = 0;
    // The extra buffer, marked busy; null while it is busy or cannot be made.
    virtual const KivGLExtraBuffer* AcquireReusableExtraBuffer() = 0;
    virtual void ReleaseReusableExtraBuffer() = 0;
    // The extra buffer, busy or not; null while the engine has none.
    virtual const KivGLExtraBuffer* GetReusableExtraBuffer() const = 0;
    // The persistent screen-sized depth texture, or kInvalidGLName.
    virtual uint32_t PersistentDepthTexture() const = 0;
    // The ground plane's point, normal and legacy matrix; false when the list has none.
    virtual bool GetCurrentGroundPlaneData(float (&point)[3], float (&normal)[3],
                                           float (&matrix)[4][4]) const = 0;
};
