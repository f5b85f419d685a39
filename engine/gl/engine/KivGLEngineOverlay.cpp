// The engine's side of the on-canvas controls: the overlay layer's steps handed the frame
// (KivGLOverlayLayer.h, which owns the overlay and axis-widget renderers), the overlay
// composite of Render, which draws the scene between the controls, the bones after a camera
// view, the texture-space pass with its picking, and what the light widgets ask for their
// scenes.

#include <GL/glew.h>

#include <cstring>
#include <new>
#include <optional>

#include "base/source/KivErrorCodes.h"
#include "base/source/KivLog.h"
#include "base/source/KivScopedValue.h"
#include "engine/gl/cache/KivGLCacher.h"
#include "engine/gl/cache/KivGLLightCacher.h"
#include "engine/gl/engine/KivGLEngine.h"
#include "engine/gl/engine/KivGLOverlayRenderer.h"
#include "engine/gl/renderer/KivGLRenderer.h"
#include "engine/gl/renderer/KivGLWidgetSceneRenderer.h"
#include "engine/gl/renderer/KivRendererScopeGuards.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "opengl_core/KivGLStateSaving.h"
#include "opengl_core/shadersources/KivShaderCodeCache.h"
#include "scene/source/KivSceneKind.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/RenderRecord.h"
#include "state/source/RenderState.h"
#include "ui/source/widgets/KivUnitSquareBillboard.h"

namespace {

// The cross hair of the texture-space pass: a screen-facing square this many pixels wide.
constexpr float kUVCrossHairPixels = 64.0f;

}  // namespace

// ----- The overlay layer (KivGLOverlayLayer.h) ---------------------------------------------------

void KivGLEngine::InitializeOverlayRenderer() {
    // A renderer that cannot be made fails the frame as out of memory: without it, the
    // overlay layer would be drawn as the camera view.
    fOverlayLayer.MakeOverlayRenderer(this, fRenderers.GL(), this);
}

void KivGLEngine::InitializeAxisWidgetRenderer() {
    fOverlayLayer.MakeAxisWidgetRenderer(this, fRenderers.GL());
}

void KivGLEngine::ReleaseOverlayGLObjects() {
    fOverlayLayer.ReleaseGLObjects();
}

void KivGLEngine::ResetOverlayStateForFrame() {
    fOverlayLayer.ResetForFrame();
}

bool KivGLEngine::RenderOverlayLayer() {
    return fOverlayLayer.DrawLayer(fFrame);
}

void KivGLEngine::RenderOverlayComposite(int& err) {
    RenderState& state = *fFrame.fState;
    KivRenderSettings& primary = state.settings;
    const KivOverlayRenderSettings& settings = fFrame.fRecord->overlaySettings;
    InitializeOverlayRenderer();
    if (fOverlayLayer.fOverlayGLRenderer == nullptr) {
        primary.faceStyle = KivFaceStyle::Smooth;
        return;
    }
    KivGLOverlayRenderer& overlay = *fOverlayLayer.fOverlayGLRenderer;
    overlay.UpdateOverlayStateWithRenderRecord(fFrame.fRecord);
    const auto drawOverlays = [&]() {
        RCONTEXT()->AlphaBlendAddOpacities();
        overlay.DoRender();
    };
    if (settings.overlayCompositeDepthOnly) {
        primary.faceStyle = KivFaceStyle::DepthNoColor;
        RenderCameraView(err, fFrame.fCameras.fCenterCamera, nullptr);
        drawOverlays();
    } else if (overlay.IsCameraBelowTheGroundPlane()) {
        RenderCameraView(err, fFrame.fCameras.fCenterCamera, nullptr);
        drawOverlays();
    } else {
        // From above, the ground grid lies under the scene: the controls first, the scene over
        // them.
        drawOverlays();
        RenderCameraView(err, fFrame.fCameras.fCenterCamera, nullptr);
    }
    fFrame.fState->canvasControlStates = overlay.CanvasControlStates();
    primary.faceStyle = KivFaceStyle::Smooth;
}

void KivGLEngine::DrawPictureInPictureGround() {
    fOverlayLayer.DrawPictureInPictureGround(fFrame);
}

void KivGLEngine::DrawBonesAfterCameraView() {
    if (!fFrame.fRecord->overlaySettings.drawBones) return;
    InitializeOverlayRenderer();
    if (fOverlayLayer.fOverlayGLRenderer == nullptr || fRenderers.GL() == nullptr) return;
    fRenderers.GL()->SetDefaultBlendModeForMarvaneDocumentRendering();
    fOverlayLayer.DrawBones(fFrame);
}

// ----- Texture space -----------------------------------------------------------------------------

void KivGLEngine::RenderUVOverlay(int& err, const boost::shared_ptr<TulCamera>& camera) {
    InitializeOverlayRenderer();
    if (fOverlayLayer.fOverlayGLRenderer == nullptr || fRenderers.GL() == nullptr) return;
    KivGLOverlayRenderer& overlay = *fOverlayLayer.fOverlayGLRenderer;
    RenderState& state = *fFrame.fState;
    RenderRecord& record = *fFrame.fRecord;
    const CScopeGLMatrixSave modelview(kKivModelviewMatrixMode);

    // Picking into the host's view: the faces' ids go into the face-ID target and back into
    // the host's face-ID image.
    const bool picking =
        state.settings.faceStyle == KivFaceStyle::FaceIDs && record.destination.pixels == nullptr;
    const uint64_t failedTextReadsBefore = ShaderCodeCacheSingleton()->FailedReads();
    std::optional<KivFaceIDBinding> faceIDs;
    if (picking) {
        overlay.UpdateOverlayStateWithRenderRecord(&record);
        faceIDs.emplace(overlay.FaceIDTarget().ActivateFaceIDFBO(
            RendererServices(), gml::Vector4f(0.0f, 0.0f, 0.0f, 0.0f)));
        // Without the extra buffer under the target, the ids would be drawn over the host's
        // view and read back from it among the view's own colours: a wrong picture, and a
        // spoilt view. Only a host that gave no screen depth size has no buffer to lend.
        int32_t width = 0, height = 0;
        if (!faceIDs->Bound() && ReusableExtraBufferSize(width, height)) {
            writelog("ERROR: no face-ID target for the texture-space picking\n");
            err = kKivErrOutOfMemory;
            return;
        }
    }
    {
        const StShadowCatchersIncluded noCatchers(false);
        RenderSection(err, camera, &state.settings, nullptr, true);
    }

    const KivOverlayRenderSettings& settings = record.overlaySettings;
    if (settings.crossHairOnly && settings.crossHairVisible) DrawUVCrossHair();

    RCONTEXT()->SetTriangleRasterizationToFill();
    RCONTEXT()->EnableColorWriteMask();
    RCONTEXT()->EnableDepthWriteMask();
    RCONTEXT()->SetDepthRange(0.0, 1.0);
    if (picking) {
        // A pass that failed, or that missed a text the host did not give, is no picture: the
        // host's face-ID image stays as it was, and the frame fails.
        const bool whole = err == kKivNoError &&
                           ShaderCodeCacheSingleton()->FailedReads() == failedTextReadsBefore;
        if (!whole && err == kKivNoError) err = kKivErrFailure;
        overlay.FaceIDTarget().ReadbackFaceIDFBO(
            whole ? overlay.ControlsProjectionState().fHostFaceIDBuffer : nullptr,
            state.screenDepthWidth, state.screenDepthHeight);
        faceIDs.reset();
    }
}

void KivGLEngine::DrawUVCrossHair() {
    RenderState& state = *fFrame.fState;
    const KivOverlayRenderSettings& settings = fFrame.fRecord->overlaySettings;
    int uvError = kKivNoError;
    fRenderers.GL()->SetUVProjection(uvError);
    const gml::Vector4f point(settings.crossHairPosition[0], settings.crossHairPosition[1],
                              settings.crossHairPosition[2], 1.0f);
    const int viewport[4] = {state.canvasRect.left, state.canvasRect.top,
                             state.canvasRect.right - state.canvasRect.left,
                             state.canvasRect.bottom - state.canvasRect.top};
    gml::Matrix4f projection;
    KivGetCurrentGLMatrix(projection, kKivProjectionMatrixMode);
    const gml::Matrix4f inverse = gml::Inverse(projection);
    gml::Matrix4f world;
    if (!CalculateWorldTransformationMatrixForUnitSquareBillboardAtPoint(
            world, point, projection, inverse, viewport, kUVCrossHairPixels))
        return;
    KivMultiplySSEMatrixAsGL(kKivModelviewMatrixMode, world);
    RCONTEXT()->EnableColorWriteMask();
    RCONTEXT()->DisableDepthTest();
    const StDepthWritesOff noDepthWrites;
    RCONTEXT()->SetTriangleRasterizationToFill();
    KivActivateDefaultShader();
    KivGLOverlayRenderer::RenderUnitCrossHair(kUVCrossHairPixels);
}

// ----- The axis widget alone --------------------------------------------------------------------

void KivGLEngine::DrawAxisWidgetAlone() {
    fOverlayLayer.DrawAxisWidgetAlone(fFrame);
}

// ----- What the light widgets ask for their scenes -----------------------------------------------

bool KivGLEngine::ReusableExtraBufferSize(int32_t& width, int32_t& height) const {
    if (fGLContextManager == nullptr) return false;
    width = fGLContextManager->GetPersistentDepthBufferWidth();
    height = fGLContextManager->GetPersistentDepthBufferHeight();
    return width >= 1 && height >= 1;
}

uint32_t KivGLEngine::CachedIBLTextureID() const {
    // Reads the cacher only; the query is non-const for the cacher's accessors.
    return const_cast<KivGLEngine*>(this)->GetCachedIBLTextureID();
}

KivWidgetSceneEngine KivGLEngine::WidgetSceneEngine() {
    KivWidgetSceneEngine lent;
    lent.engineRenderState = fFrame.fState;
    lent.supports = fGLContextManager != nullptr ? &fGLContextManager->Supports() : nullptr;
    lent.cacheEngine = this;
    lent.disableShadows = &fSwitches.fDisableShadows;
    lent.imageBasedLightTexture = GetCachedIBLTextureID();
    if (fRenderers.Cacher() != nullptr && fRenderers.Cacher()->ActiveLightCacher() != nullptr)
        lent.imageBasedLight = fRenderers.Cacher()->ActiveLightCacher()->GetCachedIBL();
    return lent;
}

void KivGLEngine::DrawInfiniteLightWidgetScene(
    std::unique_ptr<KivIWidgetSceneRenderer>& renderer, const boost::shared_ptr<TulCamera>& camera,
    RenderState& state, KivDisplayList* displayList,
    const boost::shared_ptr<TulISceneDataSource>& scene) {
    KivDrawInfiniteLightWidgetScene(WidgetSceneEngine(), renderer, camera, state, displayList,
                                    scene);
}

void KivGLEngine::DrawImageBasedLightWidgetScene(
    std::unique_ptr<KivIWidgetSceneRenderer>& renderer, const boost::shared_ptr<TulCamera>& camera,
    const gml::Matrix4f& extraModel, KivDisplayList* displayList,
    const boost::shared_ptr<TulISceneDataSource>& scene) {
    KivDrawImageBasedLightWidgetScene(WidgetSceneEngine(), renderer, camera, extraModel,
                                      displayList, scene);
}
