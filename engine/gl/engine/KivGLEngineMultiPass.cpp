// The engine's multi-pass entries: the sketch and cartoon styles drawn through the multi-pass
// driver (KivGLMultiPassDriver.h), then the scene's depth laid into the frame for the
// overlays; and what the graph's master renderer asks of the engine.

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/math/KivScalarFunctions.h"
#include "base/source/KivErrorCodes.h"
#include "base/source/KivLog.h"
#include "base/source/KivScopedValue.h"
#include "engine/gl/cache/KivGLCacher.h"
#include "engine/gl/engine/KivGLEngine.h"
#include "engine/gl/engine/KivGLLenticularRenderer.h"
#include "engine/gl/renderer/KivRendererScopeGuards.h"
#include "engine/multipassgraph/KivMasterRenderer.h"
#include "engine/multipassgraph/KivMultiPassGraph.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/shadersources/KivShaderSourceProvider.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/RenderRecord.h"
#include "state/source/RenderState.h"

namespace {

constexpr char kSketchGraph[] = "ctl_render.xml";
constexpr char kCartoonGraph[] = "ctl_toon.xml";

}  // namespace

KivMasterRenderer* KivGLEngine::GetMultiPassRenderer() {
    return fMultiPass.Renderer();
}

void KivGLEngine::ReleaseMultiPassGPUResources() {
    fMultiPass.ReleaseGPUResources();
}

void KivGLEngine::DestroyMultiPassGraph() {
    fMultiPass.Destroy();
}

void KivGLEngine::SceneRendererDispatcher(int& err) {
    err = kKivNoError;
    if (fFrame.fState == nullptr) return;
    const uint64_t style = fFrame.fState->settings.faceStyle;
    if (style == KivFaceStyle::Sketch) {
        RenderXMLMultiPass(err, kSketchGraph);
    } else if (style == KivFaceStyle::Cartoon) {
        RenderXMLMultiPass(err, kCartoonGraph);
    } else if (fRenderers.GL() != nullptr) {
        fRenderers.GL()->RenderScene(err);
    }
}

void KivGLEngine::RenderXMLMultiPass(int& err, const char* graphName) {
    err = kKivNoError;
    if (fFrame.fRecord == nullptr || fFrame.fState == nullptr) return;
    // A scene image of a graph that still sees a graph style (the cross section's side, say)
    // would enter the graph again without end: inside a graph the scene is drawn plain.
    if (StRenderingMultiPass::RenderingMultiPass()) {
        if (fRenderers.GL() != nullptr) fRenderers.GL()->RenderScene(err);
        return;
    }
    // The graph's scene images are drawn in the shadows of this view.
    if (ShadowBuffersNeedUpdate()) RenderShadowBuffers(err);
    fMultiPass.SwitchToGraph(graphName);
    try {
        fMultiPass.Run(err, fFrame);
    } catch (int code) {
        writelog("ERROR!!!!: Multi-pass rendering threw %d, badness....\n", code);
        err = code;
        return;
    } catch (...) {
        writelog("ERROR!!!!: Multi-pass rendering threw , badness.....\n");
        err = kKivErrOutOfMemory;
        return;
    }
    LayMultiPassDepthForOverlays();
}

// The overlays drawn after the graph are hidden by the scene: its depth, without colour.
void KivGLEngine::LayMultiPassDepthForOverlays() {
    if (fRenderers.GL() == nullptr) return;
    KivRenderMode mode = fRenderers.GL()->CurrentRenderMode();
    mode.fKind = KivRenderModeKind::Faces;
    mode.fStyle = KivFaceStyle::DepthNoColor;
    mode.fPolygonOffset = false;
    mode.fSingleMode = true;
    fRenderers.GL()->BindRenderMode(mode);
    fRenderers.GL()->BindEngineInfo(fFrame.fCameras.fCenterCamera, fFrame.fState,
                                    HardwareSupportFlags());
    int err = kKivNoError;
    fRenderers.GL()->RenderScene(err);
}

RenderRecord* KivGLEngine::MultiPassRenderRecord() const {
    return fFrame.fRecord;
}

boost::shared_ptr<TulCamera> KivGLEngine::MultiPassCenterCamera() const {
    return fFrame.fCameras.fCenterCamera;
}

void KivGLEngine::MultiPassRenderCameraView(int& err, const boost::shared_ptr<TulCamera>& camera) {
    RenderCameraView(err, camera, nullptr);
}

bool KivGLEngine::MultiPassNeedsInvisibleShadowCatchers() const {
    return NeedToRenderInvisibleShadowCatchersAndReflectors();
}

void KivGLEngine::SetMultiPassShadowCatcherSwitch(bool on) {
    if (fRenderers.GL() != nullptr) fRenderers.GL()->fIncludeInvisibleCatchers = on;
}

void KivGLEngine::MultiPassResetTextureState() {
    ZeroGLState();
}

uint32_t KivGLEngine::MultiPassSketchPatternTexture() {
    if (fRenderers.Cacher() == nullptr) return kKivNoGLName;
    const boost::shared_ptr<const TulGLCachedTexture> pattern =
        fRenderers.Cacher()->GetCachedSketchPatternTexture().lock();
    return pattern != nullptr ? pattern->GetGLID() : kKivNoGLName;
}

void KivGLEngine::MultiPassRenderAlioscopyMixer(uint32_t texture,
                                                const RenderDrawBuffer* destination) {
    // The graph's texture holds the views: the mixer draws over the graph's current target,
    // sized by the destination's tile.
    if (fMultiView.Lenticular() != nullptr)
        fMultiView.Lenticular()->RenderAlioscopyMixerResult(texture, destination, nullptr);
}

// How the graph's scene images store alpha, which decides how its targets are cleared and
// what its kernels read: transparency where the frame's read-back inverts alpha, and also
// where sketch or cartoon faces draw transparent materials (the stylised-pass word), whose
// geometry the scene passes then blend to store transparency. A look encodes its own pixels
// by the render-pass flags (MultiPassRenderPassFlags), not by these bits: for the read-back
// through "kiv_Dims", for the host's view through "kiv_PostProcessAlphaFlags" z.
static_assert(kKivMultiPassInvertAlpha == KIV_POSTPROCESS_INVERT_ALPHA &&
              kKivMultiPassDivideAlpha == KIV_POSTPROCESS_DIVIDE_BY_ALPHA);
uint32_t KivGLEngine::MultiPassAlphaFlags() const {
    return (fFrame.fAnalysis.fRenderAnalysisFlags | fFrame.fAnalysis.fStylizedPassFlags) &
           (kKivMultiPassInvertAlpha | kKivMultiPassDivideAlpha);
}

uint32_t KivGLEngine::MultiPassRenderPassFlags() const {
    // The analysis asks for alpha inversion where GL is blended with ray tracing or alpha
    // needs correcting; without destination pixels it means that the frame goes to the
    // host's view, which then holds transparency in alpha as every other style stores it.
    const bool pixels = fFrame.fRecord != nullptr && fFrame.fRecord->destination.pixels;
    const bool inverted =
        (fFrame.fAnalysis.fRenderAnalysisFlags & KIV_POSTPROCESS_INVERT_ALPHA) != 0;
    if (!inverted) return 0;
    return pixels ? kKivRenderPassNeedsAlphaCorrection : kKivRenderPassStoresTransparencyInView;
}

void KivGLEngine::MultiPassEvaluationScope(bool entering) {
    const int32_t step = entering ? 1 : -1;
    StReverseCullingSide::Add(step);
    StRenderingMultiPass::Add(step);
}
