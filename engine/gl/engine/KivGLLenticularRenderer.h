#pragma once
// The eight-view autostereoscopic screen's renderer: it draws the eight views with OpenGL into
// a view framebuffer and mixes them on the GPU with the mixer program ("alioscopy_vertex.glsl",
// "alioscopy_fragment.glsl", docs/shaders.md) into the render target that was current on
// entry. The engine's multi-view composition (KivGLMultiViewComposition.h) owns one, made on
// the first frame that needs it; its GL objects are deleted when the engine releases its GPU
// resources, before the object itself goes.
//
// The view framebuffer holds the eight views as slots of kKivLenticularViewWidth x
// kKivLenticularViewHeight stacked upwards: view v at rows v x 600 to v x 600 + 599, 960 x
// 4800 in all. Views are drawn in the order 7 to 0, view v from the eye position
// 1 - 2v / 7 of the centre camera.
//
// GL names that are absent hold kKivLenticularNoGLName. Failures are logged and leave the
// renderer without objects or without a program; nothing here throws. Host thread only, with
// the engine's context current.

#include <boost/shared_ptr.hpp>
#include <cstdint>

#include "opengl_core/KivGLStateSaving.h"

class KivGLEngine;
class KivGLRenderer;
class TulCamera;
struct RenderDrawBuffer;
struct RenderState;
struct KivLenticularSettings;

inline constexpr uint32_t kKivLenticularNoGLName = 47789;
inline constexpr int32_t kKivLenticularViewWidth = 960;
inline constexpr int32_t kKivLenticularViewHeight = 600;
inline constexpr int32_t kKivLenticularViewCount = 8;

class KivGLLenticularRenderer {
  public:
    // Borrows both; makes the view camera; no GL call.
    KivGLLenticularRenderer(KivGLEngine* engine, KivGLRenderer* renderer);
    ~KivGLLenticularRenderer();
    KivGLLenticularRenderer(const KivGLLenticularRenderer&) = delete;
    KivGLLenticularRenderer& operator=(const KivGLLenticularRenderer&) = delete;

    // True when the mixer program exists; builds it once from the two sources otherwise. A
    // source that cannot be loaded or compiled is tried again next time; a program that
    // failed to link stays 0 and is not built again.
    bool PrepareAlioscopyShaders();
    // True when the view framebuffer and its colour and depth textures exist, made now if
    // not; a failure deletes all four objects and answers false.
    bool PrepareLenticularGLObjects();
    void DeleteLenticularGLObjects();

    // Renders the eight views and mixes them into the target current on entry; the target
    // and the viewport are as on entry afterwards. error is handed to the view renders: it
    // keeps the first view's failing code.
    void RenderLenticularGPUAssembly(int& error, RenderDrawBuffer* buffer,
                                     const KivLenticularSettings* settings);
    // Draws the mixer over the current target from sourceTexture (eight slots as above). The
    // size is the buffer's tile, or viewportSize (width, height) when the buffer has no
    // pixels; the buffer's tile origin anchors the pattern in the image.
    // Depth testing is off while it draws and on afterwards.
    void RenderAlioscopyMixerResult(uint32_t sourceTexture, const RenderDrawBuffer* buffer,
                                    const int* viewportSize);

    // A constant colour over the viewport: red 1 when index has bit 4, green bit 2, blue bit
    // 1; black outside 1..7.
    void DebugBlastColorIntoViewport(int index);
    // Clears to (1, 0, 0, 1) and draws texture over the whole viewport.
    void DebugBlastLenticularResultTextureIntoCurrentBuffer(uint32_t texture);

    uint32_t ViewFramebufferID() const { return fViewFramebufferID; }
    uint32_t ViewColorTextureID() const { return fViewColorTextureID; }
    uint32_t ViewDepthTextureID() const { return fViewDepthTextureID; }
    uint32_t MixerProgramID() const { return fMixerProgramID; }
    int32_t ViewWidth() const { return fViewSize[0]; }
    int32_t ViewHeight() const { return fViewSize[1]; }
    const boost::shared_ptr<TulCamera>& ViewCamera() const { return fViewCamera; }

  private:
    void DeleteObjects();
    // The eight views into their slots of the bound view framebuffer, cleared first; the
    // engine's multi-view state names each view while it is drawn.
    void RenderViews(int& error, const RenderDrawBuffer* buffer,
                     const KivLenticularSettings* settings, const RenderState& state,
                     TulCamera& center);
    // A unit quad at depth -0.5 under identity modelview and unit-square projection, with the
    // depth test off for the draw (on afterwards) and blending off; texture on unit 0 when it
    // is not absent.
    void DrawDebugQuad(uint32_t texture);

    KivGLEngine* fEngine;
    KivGLRenderer* fRenderer;
    // Rebuilt for every view.
    boost::shared_ptr<TulCamera> fViewCamera;
    uint32_t fViewFramebufferID = kKivLenticularNoGLName;
    uint32_t fViewColorTextureID = kKivLenticularNoGLName;
    uint32_t fViewDepthTextureID = kKivLenticularNoGLName;
    uint32_t fMixerProgramID = kKivLenticularNoGLName;
    int32_t fViewSize[2] = {kKivLenticularViewWidth, kKivLenticularViewHeight};
    // The viewport saved around the assembly: put back before the mix into a host buffer,
    // after the mix onto the screen, and when a view's drawing throws.
    KivGLContextState fSavedViewportState{kKivSaveViewport};
};
