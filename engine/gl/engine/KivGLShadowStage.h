#pragma once
// The shadow stage of the engine's frames: the shadow manager (KivGLShadows.h) that
// draws the shadow maps of the active light cacher's lights, and what tells the stage that the
// maps are stale: a refresh request (a change of the cached geometry, a release of the GL
// objects), the lights of the last pass, the main camera.
//
// Ownership: the manager is owned here, made by the first Prepare and kept for the engine's
// life; the empty light list that stands for "no lights" is owned here too, because the
// manager holds its lights weakly. The frame context, the cache and the scene renderer are
// borrowed for one call each and never kept.
//
// Threads: the host's calling thread only, with the engine's GL context current for Prepare,
// Render and ReleaseGLObjects.
//
// Errors: Render throws what drawing throws (ExceptionOGL, the drawing layer's int) and what
// the GL check after the pass throws; the engine's dispatch catches them. The manager's own
// GL failures switch its shadows off for good (KivGLShadowManager::SupportBroken).

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <cstdint>
#include <memory>
#include <vector>

class KivGLCacher;
class KivGLRenderer;
class KivGLShadowManager;
struct KivCachedLightParameters;
struct KivGLFrameContext;
struct RenderState;

class KivGLShadowStage {
  public:
    KivGLShadowStage();
    ~KivGLShadowStage();
    KivGLShadowStage(const KivGLShadowStage&) = delete;
    KivGLShadowStage& operator=(const KivGLShadowStage&) = delete;

    // The manager made once (soft shadows unless the card is NVIDIA's), then switched off
    // while the lighting-effects tool runs, else given the state's shadow quality. Nothing
    // more without a state.
    void Prepare(const RenderState* state, bool nvidiaCard);
    // The shadow maps are stale for this frame: a casting side and a changed light, camera,
    // cache or refresh request, or edges drawn. shadowsDisabled is the marker file's switch;
    // cacher may be null.
    bool NeedsUpdate(const KivGLFrameContext& frame, KivGLCacher* cacher, bool shadowsDisabled);
    // The shadow maps of the active light cacher's lights (none when the primary settings
    // draw no shadows) drawn now through the scene renderer's shadow catchers; nothing
    // without a manager or for a depth-only overlay composite.
    void Render(const KivGLFrameContext& frame, KivGLCacher& cacher, KivGLRenderer& renderer);
    bool Exists() const { return fShadowManager != nullptr; }
    // The buffers the last pass drew; 0 without a manager.
    int32_t RenderedBufferCount() const;

    // The manager's framebuffer and maps deleted in the current context (it is about to go);
    // the maps are stale then.
    void ReleaseGLObjects();
    // The manager deleted, logged.
    void Destroy();

    // The next frame draws the maps again: set at construction, by a change of the cached
    // geometry and by a release of the GL objects; cleared by Render.
    bool fShadowBuffersNeedRefresh = true;

  private:
    std::unique_ptr<KivGLShadowManager> fShadowManager;
    // The empty light list that a pass without shadows draws, made by the first such pass.
    boost::shared_ptr<std::vector<boost::weak_ptr<KivCachedLightParameters>>> fNoShadowLights;
};
