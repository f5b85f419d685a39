// The engine's side of the on-canvas controls: making the overlay and axis-widget renderers,
// the overlay layer and the overlay composite of Render, the picture-in-picture ground plane,
// the bones after a camera view, the texture-space pass with its picking, the axis widget drawn
// alone, and the release of the controls' GL objects.
//
// The overlay renderer reads the bound record itself; the engine hands the host the
// canvas-control-state array after each overlay pass and, in the face-ID style, the settings
// block that the pass wrote (the axis widget's pick vectors among them).

#include <GL/glew.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <optional>

#include "base/source/KivLog.h"
#include "base/source/KivPaths.h"
#include "base/source/KivScopedValue.h"
#include "engine/gl/cache/KivGLCacher.h"
#include "engine/gl/cache/KivGLLightCacher.h"
#include "engine/gl/engine/KivGLAxisWidgetRenderer.h"
#include "engine/gl/engine/KivGLEngine.h"
#include "engine/gl/engine/KivGLOverlayRenderer.h"
#include "engine/gl/renderer/KivGLRenderer.h"
#include "engine/gl/renderer/KivGLWidgetSceneRenderer.h"
#include "engine/gl/renderer/KivRendererScopeGuards.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "scene/source/KivSceneKind.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/RenderRecord.h"
#include "state/source/RenderState.h"
#include "ui/source/widgets/KivUnitSquareBillboard.h"

namespace {

// The cross hair of the texture-space pass: a screen-facing square this many pixels wide.
constexpr float kUVCrossHairPixels = 64.0f;

const char* NiceByteCount(std::size_t bytes, char (&text)[32]) {
    if (bytes >= 1024 * 1024)
        std::snprintf(text, sizeof text, "%.2f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    else if (bytes >= 1024)
        std::snprintf(text, sizeof text, "%.2f KB", static_cast<double>(bytes) / 1024.0);
    else
        std::snprintf(text, sizeof text, "%zu", bytes);
    return text;
}

}  // namespace

// ----- Making the renderers ------------------------------------------------------------------

void KivGLEngine::InitializeOverlayRenderer() {
    if (fOverlayGLRenderer != nullptr || fOpenGLRenderer == nullptr) return;
    char size[32];
    writelog("Allocating KivGLRenderer: size is %s bytes \n",
             NiceByteCount(sizeof(KivGLOverlayRenderer), size));
    // A renderer that cannot be made fails the frame as out of memory: without it, the
    // overlay layer would be drawn as the camera view.
    fOverlayGLRenderer = KivMakeComponent<KivGLOverlayRenderer>(this, fOpenGLRenderer.get());
    KivGLOverlayRenderer& overlay = *fOverlayGLRenderer;
    overlay.fShowNormals = KivAskForCookieFile("kiv_normals.txt");
    overlay.fShowShadowBuffers = KivAskForCookieFile("kiv_shadowbuffers.txt");
    overlay.fShowFocalPlane = KivAskForCookieFile("kiv_focal.txt");
    overlay.SetAxisWidgetRenderer(fAxisWidgetGLRenderer.get());
    overlay.SetWidgetSceneServices(this);
}

void KivGLEngine::InitializeAxisWidgetRenderer() {
    if (fAxisWidgetGLRenderer != nullptr || fOpenGLRenderer == nullptr) return;
    fAxisWidgetGLRenderer = KivMakeComponent<KivGLAxisWidgetRenderer>(this, fOpenGLRenderer.get());
    if (fOverlayGLRenderer != nullptr)
        fOverlayGLRenderer->SetAxisWidgetRenderer(fAxisWidgetGLRenderer.get());
}

void KivGLEngine::ReleaseOverlayGLObjects() {
    if (fOverlayGLRenderer != nullptr) {
        writelog("Releasing fOverlayGLRenderer Cacher...");
        fOverlayGLRenderer->ReleaseGPUResources();
        writelog("OK\n");
    }
    if (fAxisWidgetGLRenderer != nullptr) {
        writelog("Releasing fAxisWidgetGLRenderer Cacher...");
        fAxisWidgetGLRenderer->ReleaseGPUResources();
        writelog("OK\n");
    }
}

void KivGLEngine::ResetOverlayStateForFrame() {
    if (fOverlayGLRenderer != nullptr) fOverlayGLRenderer->ResetOverlayProjectionState();
}

// ----- The overlay layer and the composite -----------------------------------------------------

bool KivGLEngine::RenderOverlayLayer() {
    if (fOverlayGLRenderer == nullptr) return false;
    RenderRecord& record = *fFrame.fRecord;
    KivGLOverlayRenderer& overlay = *fOverlayGLRenderer;
    if (record.destination.pixels != nullptr &&
        fFrame.fState->settings.faceStyle != KivFaceStyle::FaceIDs)
        PrepareOffscreenOverlayLayer();
    overlay.UpdateOverlayStateWithRenderRecord(&record);
    overlay.DoRender();
    PublishCanvasControlStates();
    return true;
}

void KivGLEngine::PrepareOffscreenOverlayLayer() {
    // The controls blend their colour over the target and keep their coverage in alpha: an
    // offscreen layer is read back over a transparent ground, its alpha neither inverted nor
    // divided out, so that the host can lay it over its frame.
    fFrame.fAnalysis.fRenderAnalysisFlags &=
        ~(KIV_POSTPROCESS_INVERT_ALPHA | KIV_POSTPROCESS_DIVIDE_BY_ALPHA);
    RCONTEXT()->SetColorBufferClearValue(0.0f, 0.0f, 0.0f, 0.0f);
    RCONTEXT()->EnableColorWriteMask();
    RCONTEXT()->ClearCurrentRenderTarget(kKivClearColor);
}

void KivGLEngine::PublishCanvasControlStates() {
    RenderRecord& record = *fFrame.fRecord;
    KivGLOverlayRenderer& overlay = *fOverlayGLRenderer;
    fFrame.fState->canvasControlStates = overlay.CanvasControlStates();
    // The face-ID pass writes the axis widget's pick vectors and window place into its copy
    // of the settings; the host drags with them.
    if (fFrame.fState->settings.faceStyle == KivFaceStyle::FaceIDs) {
        std::memcpy(static_cast<void*>(&record.overlaySettings),
                    &overlay.ControlsProjectionState().fOverlaySettings,
                    sizeof(KivOverlayRenderSettings));
    }
}

void KivGLEngine::RenderOverlayComposite(int& err) {
    RenderState& state = *fFrame.fState;
    KivRenderSettings& primary = state.settings;
    const KivOverlayRenderSettings& settings = fFrame.fRecord->overlaySettings;
    InitializeOverlayRenderer();
    if (fOverlayGLRenderer == nullptr) {
        primary.faceStyle = KivFaceStyle::Smooth;
        return;
    }
    KivGLOverlayRenderer& overlay = *fOverlayGLRenderer;
    overlay.UpdateOverlayStateWithRenderRecord(fFrame.fRecord);
    const auto drawOverlays = [&]() {
        RCONTEXT()->AlphaBlendAddOpacities();
        overlay.DoRender();
    };
    if (settings.overlayCompositeDepthOnly) {
        primary.faceStyle = KivFaceStyle::DepthNoColor;
        RenderCameraView(err, fFrame.fCameras.fCenter, nullptr);
        drawOverlays();
    } else if (overlay.IsCameraBelowTheGroundPlane()) {
        RenderCameraView(err, fFrame.fCameras.fCenter, nullptr);
        drawOverlays();
    } else {
        // From above, the ground grid lies under the scene: the controls first, the scene over
        // them.
        drawOverlays();
        RenderCameraView(err, fFrame.fCameras.fCenter, nullptr);
    }
    fFrame.fState->canvasControlStates = overlay.CanvasControlStates();
    primary.faceStyle = KivFaceStyle::Smooth;
}

void KivGLEngine::DrawPictureInPictureGround() {
    if (!fFrame.fPictureInPicture || fOverlayGLRenderer == nullptr) return;
    KivGLOverlayRenderer& overlay = *fOverlayGLRenderer;
    overlay.LoadCustomColorSchemes();
    overlay.UpdateOverlayStateWithRenderRecord(fFrame.fRecord);
    overlay.DrawGroundPlaneInPiPView(1.0f);
}

void KivGLEngine::DrawBonesAfterCameraView() {
    if (!fFrame.fRecord->overlaySettings.drawBones) return;
    InitializeOverlayRenderer();
    if (fOverlayGLRenderer == nullptr || fOpenGLRenderer == nullptr) return;
    fOpenGLRenderer->SetDefaultBlendModeForMarvaneDocumentRendering();
    fOverlayGLRenderer->UpdateOverlayStateWithRenderRecord(fFrame.fRecord);
    fOverlayGLRenderer->DrawBonesOverlay();
}

// ----- Texture space -----------------------------------------------------------------------------

void KivGLEngine::RenderUVOverlay(int& err, const boost::shared_ptr<TulCamera>& camera) {
    InitializeOverlayRenderer();
    if (fOverlayGLRenderer == nullptr || fOpenGLRenderer == nullptr) return;
    KivGLOverlayRenderer& overlay = *fOverlayGLRenderer;
    RenderState& state = *fFrame.fState;
    RenderRecord& record = *fFrame.fRecord;
    const CScopeGLMatrixSave modelview(kKivModelviewMatrixMode);

    // Picking into the host's view: the faces' ids go into the face-ID target and back into
    // the host's face-ID image.
    const bool picking =
        state.settings.faceStyle == KivFaceStyle::FaceIDs && record.destination.pixels == nullptr;
    std::optional<KivFaceIDBinding> faceIDs;
    if (picking) {
        overlay.UpdateOverlayStateWithRenderRecord(&record);
        faceIDs.emplace(
            overlay.FaceIDTarget().Bind(RendererServices(), gml::Vector4f(0.0f, 0.0f, 0.0f, 0.0f)));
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
        overlay.FaceIDTarget().ReadbackFaceIDFBO(
            overlay.ControlsProjectionState().fHostFaceIDBuffer, state.screenDepthWidth,
            state.screenDepthHeight);
        faceIDs.reset();
    }
}

void KivGLEngine::DrawUVCrossHair() {
    RenderState& state = *fFrame.fState;
    const KivOverlayRenderSettings& settings = fFrame.fRecord->overlaySettings;
    int uvError = kKivNoError;
    fOpenGLRenderer->SetUVProjection(uvError);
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
    RCONTEXT()->DisableDepthWriteMask();
    RCONTEXT()->SetTriangleRasterizationToFill();
    KivActivateDefaultShader();
    KivGLOverlayRenderer::RenderUnitCrossHair(kUVCrossHairPixels);
    RCONTEXT()->EnableDepthWriteMask();
}

// ----- The axis widget alone --------------------------------------------------------------------

void KivGLEngine::DrawAxisWidgetAlone() {
    if (fAxisWidgetGLRenderer == nullptr) return;
    KivGLAxisWidgetRenderer& widget = *fAxisWidgetGLRenderer;
    widget.ClearExtraAxisWidgetHandlesToHighlight();
    widget.mOffscreenMode = false;
    widget.mBlock = &fFrame.fRecord->overlaySettings.axisWidget;
    widget.DoRender();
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
    if (fShaderTextureCacher != nullptr && fShaderTextureCacher->ActiveLightCacher() != nullptr)
        lent.imageBasedLight = fShaderTextureCacher->ActiveLightCacher()->GetCachedIBL();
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
