#pragma once
// The base of the renderers drawn beside the GL scene renderer (the planar reflection
// renderer, the overlay, axis-widget and text renderers): each borrows the scene renderer it
// draws with and the engine that owns both, through the engine's narrow interface so that
// this layer never includes the engine. Both pointers may be null for a renderer that is
// not bound to an engine; the derived renderers then draw nothing. Host thread only.

class KivGLRenderer;
class KivIGLRendererEngine;

class KivGLSupplementalRenderer {
  public:
    KivGLSupplementalRenderer(KivIGLRendererEngine* engine, KivGLRenderer* renderer)
        : mEngine(engine), mRenderer(renderer) {}
    virtual ~KivGLSupplementalRenderer() = default;
    KivGLSupplementalRenderer(const KivGLSupplementalRenderer&) = delete;
    KivGLSupplementalRenderer& operator=(const KivGLSupplementalRenderer&) = delete;

    virtual void DoRender() = 0;
    virtual void ReleaseGPUResources() = 0;

  protected:
    KivIGLRendererEngine* mEngine;
    KivGLRenderer* mRenderer;
};
