#pragma once
// The common base of the renderers that draw beside the main GL scene renderer of an engine
// (the overlay and axis-widget renderers, the planar reflection renderer, the text
// renderer). It only ties a renderer to its engine and to the scene renderer, both borrowed,
// and fixes the two operations the engine calls on all of them. GL thread only.

class KivGLEngine;
class KivGLRenderer;

class KivGLSupplementalRenderer {
  public:
    KivGLSupplementalRenderer(KivGLEngine* engine, KivGLRenderer* renderer)
        : mRenderer(renderer), mEngine(engine) {}
    virtual ~KivGLSupplementalRenderer() = default;
    KivGLSupplementalRenderer(const KivGLSupplementalRenderer&) = delete;
    KivGLSupplementalRenderer& operator=(const KivGLSupplementalRenderer&) = delete;

    virtual void DoRender() = 0;
    virtual void ReleaseGPUResources() = 0;

    KivGLRenderer* Renderer() const { return mRenderer; }
    KivGLEngine* Engine() const { return mEngine; }

  protected:
    KivGLRenderer* mRenderer;
    KivGLEngine* mEngine;
};
