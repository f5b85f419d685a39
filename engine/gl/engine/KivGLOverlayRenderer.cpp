/*
 * Runs the overlay pass: it lays down the scene's depth, then draws lights, ground plane, object
 * widgets and frame against it, or draws the same controls as code colours for picking.
 * RenderOverlays is the frame's entry and needs an engine with its state and display list bound.
 * It takes the engine's camera, fills the depth buffer, then goes through
 * RenderOverlaysOntoExistingDepthBuffer, where the two passes part. Side-by-side stereo repeats
 * these steps per view with fitted cameras. The passes share fProjection, whose camera and
 * matrices must match the view being drawn.
 */
#include "engine/gl/engine/KivGLOverlayRenderer.h"

#include <GL/glew.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "base/math/KivProjections.h"
#include "base/math/KivScalarFunctions.h"
#include "base/source/KivLog.h"
#include "base/source/KivScopedValue.h"
#include "engine/gl/cache/KivGLCacher.h"
#include "engine/gl/cache/KivPNGResourceManager.h"
#include "engine/gl/engine/KivGLEngine.h"
#include "engine/gl/renderer/KivGLBoundingBoxes.h"
#include "engine/gl/renderer/KivGLRenderer.h"
#include "engine/gl/renderer/KivRenderMode.h"
#include "engine/gl/renderer/KivRendererScopeGuards.h"
#include "engine/rendercore/source/camera/TulCamera.h"
#include "engine/rendercore/source/datasources/TulISceneDataSource.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "opengl_core/KivGLStateRecords.h"
#include "opengl_core/KivGLStateSaving.h"
#include "opengl_core/Kiv_OpenGLObjectWrappers.h"
#include "scene/source/KivDisplayList.h"
#include "scene/source/KivEngineScenes.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivScene.h"
#include "scene/source/KivSceneKind.h"
#include "state/source/KivCanvasControlStateArray.h"
#include "state/source/RenderRecord.h"
#include "state/source/RenderState.h"
#include "ui/source/gldraw/KivGLTextRenderer.h"
#include "ui/source/widgets/Kiv3DScanProgressRings.h"
#include "ui/source/widgets/KivCanvasControlState.h"
#include "ui/source/widgets/KivOverlayWidgetColorSchemes.h"
#include "ui/source/widgets/KivXMLDocProvider.h"

namespace {

// Depth ranges of the overlay pass: the controls a hair in front of the scene's depth.
constexpr double kOverlayFarDepth = 0.9999999;
// A little nearer than the controls' range, which applies when the plane is drawn against the
// scene's depth and not as part of a composite.
constexpr double kGroundPlaneFarDepth = 0.999999;

// The cached GL state groups (KivGLContextState flags).
constexpr unsigned kSaveViewportDepthBlendingProgram = 1 | 2 | 4 | 8;

bool IsSideBySide(KivStereoType kind) {
    return kind == KivStereoType::SideBySideParallel ||
           kind == KivStereoType::SideBySideCrossEyed ||
           kind == KivStereoType::SideBySideMirrorSplit;
}

// The eye of side-by-side view index, as the scene's views are laid: the left eye first,
// but on the right for cross-eyed viewing.
float SideBySideEyeSign(KivStereoType kind, int index) {
    // -1 stands for the left eye and 1 for the right. Parallel viewing gives -1 then 1, cross-eyed
    // viewing 1 then -1.
    const float first = kind == KivStereoType::SideBySideCrossEyed ? 1.0f : -1.0f;
    return index == 0 ? first : -first;
}

// A mirror split shows its first view flipped left to right, as the scene's views are laid.
bool SideBySideViewMirrored(KivStereoType kind, int index) {
    return kind == KivStereoType::SideBySideMirrorSplit && index == 0;
}

// Clip space flipped left to right: the image of a projection mirrored about its middle.
gml::Matrix4f MirroredLeftToRight(const gml::Matrix4f& projection) {
    // The flip is applied after the projection and negates clip x, so a point at 0.3 lands at
    // -0.3. It also reverses the winding of triangles, which is why its users pair it with
    // StMirroredWinding.
    gml::Matrix4f flip = gml::Matrix4f::Identity();
    flip(0, 0) = -1.0f;
    return flip * projection;
}

int32_t RoundToInt(float value) {
    return static_cast<int32_t>(KivRoundF(value));
}

bool AllZero(const KivVRect& r) {
    return r.top == 0 && r.left == 0 && r.bottom == 0 && r.right == 0;
}

// The render mode of the GL scene renderer for the scope's life.
class ScopedRenderMode {
  public:
    // The constructor only saves the mode; changes go through Mode() straight into the renderer.
    // The destructor writes the whole saved mode back, also when drawing throws.
    explicit ScopedRenderMode(KivGLRenderer& renderer)
        : mMode(renderer.CurrentRenderMode()), mSaved(mMode) {}
    ~ScopedRenderMode() { mMode = mSaved; }
    ScopedRenderMode(const ScopedRenderMode&) = delete;
    ScopedRenderMode& operator=(const ScopedRenderMode&) = delete;
    KivRenderMode& Mode() { return mMode; }

  private:
    // The reference must stay declared before the copy: members are initialised in this order, and
    // mSaved is read through mMode.
    KivRenderMode& mMode;
    KivRenderMode mSaved;
};

}  // namespace

// ----- Free helpers -------------------------------------------------------------------------

bool KivClipRect(KivVRect& result, const KivVRect& rect, const KivVRect& clip) {
    // Returns the common part of both rectangles. Ones that only touch count as empty, since the
    // comparisons are strict: right 100 against left 100 gives false and an all-zero result. The
    // result may be the same object as rect but not as clip, because it is written before clip is
    // read.
    result = rect;
    result.top = std::max(rect.top, clip.top);
    result.bottom = std::min(rect.bottom, clip.bottom);
    if (result.bottom > result.top) {
        result.left = std::max(rect.left, clip.left);
        result.right = std::min(rect.right, clip.right);
        if (result.right > result.left) return true;
    }
    result = KivVRect{};
    return false;
}

void KivSetRectAsGLViewport(const KivVRect& rect) {
    // The rectangle's top is passed as the viewport's y without turning it over, so it counts as
    // the lower edge in GL's terms.
    RCONTEXT()->SetViewport(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

void SplitDocumentRectForSideBySideRendering(std::vector<KivSideBySideView>& views,
                                             const KivVRect& rect, int count, float gap) {
    // The list is refilled from scratch. A count below 2 gives a single view that covers the whole
    // rectangle, which also keeps count - 1 below from becoming zero.
    views.clear();
    if (count < 2) {
        KivSideBySideView view;
        view.viewRect = rect;
        view.innerRect = rect;
        view.count = 1;
        views.push_back(view);
        return;
    }
    const float width = static_cast<float>(rect.right - rect.left);
    int32_t viewWidth = 0;
    int32_t pixelGap = 0;
    if (gap > 0.0f) {
        // Each view gives up half the gap. For two views on a width of 1000 with a gap of 20 each
        // is 500 - 10 = 490 wide, so they cover 0 to 490 and 510 to 1000.
        viewWidth = RoundToInt(width / static_cast<float>(count) - gap / 2.0f);
        pixelGap = RoundToInt(gap);
    } else {
        viewWidth = RoundToInt(width / static_cast<float>(count));
    }
    const int32_t quarter = RoundToInt(width * 0.25f);
    int32_t x = 0;
    for (int i = 0; i < count; ++i) {
        KivSideBySideView view;
        view.viewRect = KivVRect{rect.top, x, rect.bottom, x + viewWidth};
        // The inner rectangle is the middle half of the document, the same for all views: 250 to
        // 750 on a width of 1000. Mapping viewRect onto it tells where a view's pixels lie in the
        // document.
        view.innerRect = KivVRect{rect.top, rect.left + quarter, rect.bottom, rect.right - quarter};
        view.index = i;
        view.count = count;
        // Runs from 0 for the first view to 1 for the last.
        view.parameter = static_cast<float>(i) / static_cast<float>(count - 1);
        views.push_back(view);
        x += viewWidth + pixelGap;
    }
}

// ----- Lifecycle ----------------------------------------------------------------------------

KivGLOverlayRenderer::KivGLOverlayRenderer(KivGLEngine* engine, KivGLRenderer* renderer)
    : KivGLSupplementalRenderer(engine, renderer) {
    // The camera is made here, so later code copies into it and reads it without a null test. A
    // missing picking header is treated as a failed allocation and stops construction.
    fProjection.fOverlayCamera = boost::make_shared<TulCamera>();
    fPicking.AllocateHeader();
    if (fPicking.Header() == nullptr) throw std::bad_alloc();
    fProjection.fControlsProjectionState = KivOverlayProjectionState();
}

// The slot is cleared only if it still names this object's header; one that points elsewhere is
// left alone. State() goes through the engine, so the engine must still be alive here.
KivGLOverlayRenderer::~KivGLOverlayRenderer() {
    // The host keeps reading the record's slot; it must not outlive the header it names.
    if (RenderState* state = State();
        state != nullptr && state->canvasControlStates == fPicking.Header())
        state->canvasControlStates = nullptr;
}

// Must run while the GL context is current, since it deletes GL objects. The parts stay usable as
// members, and what is needed again is made again on demand, as BeginOcclusionQuery does.
void KivGLOverlayRenderer::ReleaseGPUResources() {
    fLightWalk.ResetBookkeeping();
    fGroundPlane.ReleaseGPUResources();
    if (fOcclusionQuery != kInvalidGLName) glDeleteQueries(1, &fOcclusionQuery);
    // Forgetting the name lets BeginOcclusionQuery make a new query and keeps a second release
    // from deleting it twice.
    fOcclusionQuery = kInvalidGLName;
    fSpotLight.ReleaseGPUResources();
    fInfiniteLight.ReleaseGPUResources();
    fImageBasedLight.ReleaseGPUResources();
    fIntensityRing.ReleaseGPUResources();
    fScanLayer.ReleaseGPUResources();
    fPointLight.ReleaseGPUResources();
    fUnselectedLightIcons.ReleaseGPUResources();
    fObjectControls.ReleaseGPUResources();
    fPicking.ReleaseGPUResources();
    fSchemes.ReleaseProvider();
    fText.ReleaseGPUResources();
}

void KivGLOverlayRenderer::ResetOverlayProjectionState() {
    fPicking.AllocateHeader();
    // Without a header the projection state is left as it was.
    if (fPicking.Header() == nullptr) return;
    fProjection.ZeroControls();
}

void KivGLOverlayRenderer::UpdateOverlayStateWithRenderRecord(const RenderRecord* record) {
    if (record == nullptr) return;
    fProjection.fControlsProjectionState.UpdateFromRenderRecord(record);
    fScanLayer.TakeSnapshot(record->overlaySettings.scanProgress);
    // Only the address is kept, so the record must outlive its use by the ground plane. The scan
    // progress, in contrast, is taken as a snapshot.
    fGroundPlane.printSettings = &record->printSettings;
    SetOverlayCameraFromEngine();
}

void KivGLOverlayRenderer::SetOverlayCameraFromEngine() {
    if (mEngine == nullptr) return;
    const boost::shared_ptr<TulCamera> centre = mEngine->GetCenterCamera();
    // The camera is copied by value. The overlay can then rotate its own without moving the
    // engine's, and a missing centre camera leaves the previous one in place.
    if (centre != nullptr) *fProjection.fOverlayCamera = *centre;
}

// ----- What the passes read -----------------------------------------------------------------

KivOnCanvasWidget& KivGLOverlayRenderer::LendWidget(KivOnCanvasWidget& widget) {
    // The widget holds plain pointers into this renderer. It must be lent again before use and
    // must not draw after the renderer is gone.
    widget.mOverlayRenderer = this;
    widget.mProjectionState = &fProjection.fControlsProjectionState;
    widget.mEngine = mEngine;
    return widget;
}

RenderRecord* KivGLOverlayRenderer::Record() const {
    return mEngine != nullptr ? mEngine->BoundRenderRecord() : nullptr;
}

RenderState* KivGLOverlayRenderer::State() const {
    return mEngine != nullptr ? mEngine->BoundRenderState() : nullptr;
}

KivScene* KivGLOverlayRenderer::Scene() const {
    const RenderRecord* record = Record();
    // The record holds the address of a slot, not the scene, so both the slot and the scene in it
    // may be null. Callers have to test the result.
    if (record == nullptr || record->sceneSlot == nullptr) return nullptr;
    return *record->sceneSlot;
}

KivDisplayList* KivGLOverlayRenderer::DisplayList() const {
    return mEngine != nullptr ? mEngine->BoundDisplayList() : nullptr;
}

bool KivGLOverlayRenderer::LightCacherActive() const {
    return mRenderer != nullptr && mRenderer->Cacher() != nullptr &&
           mRenderer->Cacher()->ActiveLightCacher() != nullptr;
}

// The widgets ask this while they draw and choose between colours and codes. Without a bound state
// the answer is no.
bool KivGLOverlayRenderer::FaceIDPass() const {
    const RenderState* state = State();
    return state != nullptr && state->settings.faceStyle == KivFaceStyle::FaceIDs;
}

std::array<int32_t, 4> KivGLOverlayRenderer::Viewport() const {
    const int32_t* v = fProjection.fControlsProjectionState.fViewport;
    return {v[0], v[1], v[2], v[3]};
}

// ----- The frame ----------------------------------------------------------------------------

void KivGLOverlayRenderer::RenderOverlays() {
    // The picking record starts afresh before the early returns below, so a frame that draws
    // nothing does not keep the previous frame's pass state.
    fPicking.BeginPass(FaceIDPass());

    const KivHardwareSupportFlags* hardware =
        mEngine != nullptr ? mEngine->HardwareSupportFlags() : nullptr;
    const RenderState* state = State();
    const KivDisplayList* list = DisplayList();
    if (mRenderer == nullptr || state == nullptr || (hardware != nullptr && hardware->fNoOpenGL) ||
        state->glOff != 0 || list == nullptr || list->root == nullptr ||
        Settings().suppressOverlays != 0)
        return;

    // Side-by-side views fit a camera for each eye, so they leave here before the centre camera
    // and its canvas rotation are set up.
    if (state->settings.stereoOn != 0 && IsSideBySide(state->settings.stereoType)) {
        RCONTEXT()->ClearCurrentRenderTarget(2);
        RenderSideBySideOverlays(2);
        return;
    }

    // The engine's camera is fetched again for each frame because the canvas rotation is then
    // applied to the copy; on a kept copy the rotations would add up.
    SetOverlayCameraFromEngine();
    // Gives the current viewport's size for the rotation and restores that viewport when the
    // method ends.
    const StRestoreViewport viewport;
    KivCanvasRotationData rotation;
    rotation.viewportWidth = static_cast<float>(viewport.Saved().width);
    rotation.viewportHeight = static_cast<float>(viewport.Saved().height);
    rotation.angle = state->canvasRotationAngle;
    rotation.hostValue1 = state->canvasRotationValues[0];
    rotation.hostValue2 = state->canvasRotationValues[1];
    fProjection.fOverlayCamera->UpdateCameraForCanvasRotation(rotation);

    // Must follow the rotation, since the depth is drawn through the overlay camera and would
    // otherwise not line up with the controls. A composite skips this step.
    if (Settings().overlayComposite == 0) RenderDepthBufferForOverlays(nullptr, nullptr);

    KivLoadSSEIdentityMatrixAsGL(kKivProjectionMatrixMode);
    KivLoadSSEIdentityMatrixAsGL(kKivModelviewMatrixMode);
    fProjection.fOverlayCamera->SetOpenGLCamera(
        state->settings.textureSpaceMode != KivTextureSpaceMode::CameraView, true);
    // Whatever the renderer draws for the controls is solid: no blending, flat shading.
    const KivScopedValue<bool> overlayMode(mRenderer->CurrentRenderMode().fOverlayComposite, true);

    // The face-ID pass draws into its own target over the engine's extra buffer; without
    // one it draws into the current target.
    std::optional<KivFaceIDBinding> faceIDs;
    // The target is bound after the depth step and read back after drawing. If drawing throws, the
    // optional's destructor still releases the binding.
    if (FaceIDPass()) faceIDs.emplace(ActivateFaceIDFBO());
    RenderOverlaysOntoExistingDepthBuffer();
    if (faceIDs) ReadbackAndDectivateFaceIDFBO(faceIDs);
}

void KivGLOverlayRenderer::LoadCustomColorSchemes() {
    // The order matters: the looks are taken from the schemes just loaded.
    fSchemes.LoadCustomColorSchemes(State());
    fLooks.TakeFrom(fSchemes);
}

// Draws the controls as picking codes and records them in the header. The GL state group and the
// clip flag come back through scope objects, so an exception on the way does not leave the scene
// renderer with the picking settings.
void KivGLOverlayRenderer::RenderOverlayFaceIDsOntoExistingDepthBuffer() {
    if (fPicking.Header() == nullptr) return;
    // The header is attached before the projection state is published below, so controls that
    // record themselves through that state find a place to write.
    fProjection.fControlsProjectionState.fCanvasControlStates = fPicking.Header();
    LoadCustomColorSchemes();
    const CStackSavedKivGLContextState saved(kSaveViewportDepthBlendingProgram);
    // Face-ID colours are exact codes: no blending, no smoothing.
    RCONTEXT()->DisableBlending();
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_POLYGON_SMOOTH);
    RCONTEXT()->EnableColorWriteMask();
    RCONTEXT()->EnableDepthWriteMask();
    RCONTEXT()->EnableDepthTest();
    RCONTEXT()->SetDepthTestFunction(GL_LEQUAL);
    RCONTEXT()->DisableDepthWriteMask();
    const KivScopedValue<bool> clipOff(mRenderer->GetClipPlane().fEnabled, false);
    RCONTEXT()->SetDepthRange(0.0, kOverlayFarDepth);
    KivPublishGlobalOverlayProjectionState(fProjection.fControlsProjectionState);
    {
        // Recording lasts for this block only; drawing outside it adds no entries to the picking
        // list.
        const KivScopedCanvasControlRecording recording;
        RCONTEXT()->EnableDepthWriteMask();
        RenderOverlayControls();
    }
    KivActivateDefaultShader();
    KivSetConstantColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    RCONTEXT()->CheckGLErrorWarn();
}

void KivGLOverlayRenderer::Render3DScanProgress() {
    const RenderState* state = State();
    KivScanRingsPass pass;
    pass.owner = this;
    pass.engine = mEngine;
    pass.sheet = fSchemes.mIntensityRing.get();
    pass.faceIDPass = FaceIDPass();
    // Type 0 means nothing is hovered, also when no state is bound.
    pass.hoveredType = state != nullptr ? static_cast<unsigned>(state->hoveredFaceIDType) : 0;
    fScanLayer.Render(fProjection.fControlsProjectionState, pass);
}

// Draws the pickable controls. The caller must have made sure of the header, the display list and
// its root, as none of them is tested here.
void KivGLOverlayRenderer::RenderOverlayControls() {
    // Starting at zero makes the list describe this pass alone; otherwise controls that are no
    // longer shown could still be picked.
    fPicking.Header()->count = 0;
    fIconCounter = 0;
    WalkDisplayListTreeLights(DisplayList()->root);
    // A selected image-based light is picked as a whole, anywhere on the canvas.
    const KivOverlayRenderSettings& settings = Settings();
    // Only the first selected light is looked at. Its entry has zero positions and no geometry
    // because it stands for the entire canvas and not for a drawn shape.
    if (settings.selectedLights != nullptr && settings.selectedLightCount > 0 &&
        settings.selectedLights[0] != nullptr &&
        settings.selectedLights[0]->kind == KivLightKind::ImageBased) {
        const gml::Vector4f zero(0.0f, 0.0f, 0.0f, 0.0f);
        fProjection.fControlsProjectionState.AddCanvasControlState(
            KivCanvasControlType::InfiniteLightWidget, zero, zero, nullptr, nullptr, nullptr);
    }
    // The node overlay starts from the plain view matrix, whatever the light walk left in the
    // modelview.
    KivLoadSSEMatrixAsGL(kKivModelviewMatrixMode, fProjection.fControlsProjectionState.fViewMatrix);
    RenderNodeOverlay(&fProjection.fControlsProjectionState.fOverlaySettings);
    if (const KivScene* scene = Scene()) RenderSelectedLight(&scene->boundingBox);
    WalkDisplayListTreeRenderLightRadarIcons(DisplayList()->root);
}

// Draws the overlay layers in a fixed order over a depth buffer that is already filled. The cross
// hair alone and the picking pass each leave early, the cross hair first, so with crossHairOnly
// set no codes are drawn.
void KivGLOverlayRenderer::RenderOverlaysOntoExistingDepthBuffer() {
    LoadCustomColorSchemes();
    RCONTEXT()->DisableFaceCull();
    const KivOverlayRenderSettings& settings = Settings();
    if (settings.crossHairOnly != 0) {
        Render3DCrossHairOverlay();
        return;
    }
    if (FaceIDPass()) {
        RenderOverlayFaceIDsOntoExistingDepthBuffer();
        return;
    }

    RenderImageBasedBackdrop();
    RCONTEXT()->EnableColorWriteMask();
    RCONTEXT()->EnableDepthWriteMask();
    RCONTEXT()->EnableDepthTest();
    RCONTEXT()->SetDepthTestFunction(GL_LEQUAL);
    // Depth writes are off by default here, so one layer does not hide the next. Steps that need
    // them, such as the cages, switch them on themselves.
    RCONTEXT()->DisableDepthWriteMask();
    KivClipPlane& clipPlane = mRenderer->GetClipPlane();
    // The clip plane cuts the scene but not the controls. The scope object restores its flag when
    // the method ends.
    const KivScopedValue<bool> clipOff(clipPlane.fEnabled, false);
    RCONTEXT()->SetDepthRange(0.0, kOverlayFarDepth);
    KivPublishGlobalOverlayProjectionState(fProjection.fControlsProjectionState);
    glLineWidth(1.0f);

    RenderLightWidgets(settings);
    // The light widgets may have changed the modelview, so it is set to the camera alone before
    // the next layer.
    fProjection.fOverlayCamera->SetOpenGLCameraOnlyModelviewMatrix();
    glLineWidth(1.0f);
    if (settings.drawGroundPlane != 0) RenderGroundPlaneLayer(settings);
    // Set again because the ground plane layer may have changed it.
    RCONTEXT()->DisableDepthWriteMask();
    glLineWidth(1.0f);
    RenderSceneObjectOverlays(settings);
    KivLoadSSEMatrixAsGL(kKivModelviewMatrixMode, fProjection.fControlsProjectionState.fViewMatrix);
    // The icons are counted anew for this walk, since the light widgets used the same counter.
    fIconCounter = 0;
    if (settings.overlayComposite == 0 && settings.drawLights != 0)
        WalkDisplayListTreeRenderLightRadarIcons(DisplayList()->root);
    RenderHighlightFrame();
    Render3DScanProgress();

    // The pass ends in a known state: depth writes on, default shader in white, full depth range.
    // Code that draws after the overlays can start from there.
    RCONTEXT()->EnableDepthWriteMask();
    KivActivateDefaultShader();
    KivSetConstantColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    RCONTEXT()->CheckGLErrorWarn();
    RCONTEXT()->SetDepthRange(0.0, 1.0);
}

void KivGLOverlayRenderer::RenderLightWidgets(const KivOverlayRenderSettings& settings) {
    // The walk both draws the widgets and collects the selected lights that RenderSelectedLight
    // uses later in the pass, so it has to come before RenderSceneObjectOverlays.
    if (settings.drawLights != 0 && LightCacherActive()) {
        RCONTEXT()->DisableDepthWriteMask();
        fIconCounter = 0;
        WalkDisplayListTreeLights(DisplayList()->root);
    } else {
        // The selected-light pass draws this pass's list: without a light walk it is empty,
        // whatever an earlier pass (the picking one, say) left in it.
        fLightWalk.fSelectedLights.clear();
    }
}

void KivGLOverlayRenderer::RenderGroundPlaneLayer(const KivOverlayRenderSettings& settings) {
    RCONTEXT()->DisableDepthWriteMask();
    if (settings.overlayComposite != 0) {
        // A composite uses the full depth range, as no scene depth was laid down for it by
        // RenderOverlays.
        RCONTEXT()->SetDepthRange(0.0, 1.0);
        DrawGroundPlaneWidget(0.0f, false);
    } else {
        RCONTEXT()->SetDepthRange(0.0, kGroundPlaneFarDepth);
        DrawGroundPlaneWidget(0.0f, true);
    }
    // The range of the controls is put back because the layers after the plane do not set it
    // themselves.
    RCONTEXT()->SetDepthRange(0.0, kOverlayFarDepth);
}

void KivGLOverlayRenderer::RenderSceneObjectOverlays(const KivOverlayRenderSettings& settings) {
    RenderNodeOverlay(&fProjection.fControlsProjectionState.fOverlaySettings);
    if (settings.selectedMaterials != nullptr && settings.selectedMaterialCount > 0) {
        // The material overlay multiplies only node matrices onto the modelview, so view times
        // model is loaded first. The node overlay above needs no such step, as it works out world
        // matrices itself.
        KivLoadSSEMatrixAsGL(kKivModelviewMatrixMode,
                             fProjection.fOverlayCamera->GetModelViewMatrixSSE() *
                                 fProjection.fControlsProjectionState.fModelMatrix);
        RenderSelectedMaterialsOverlay(&fProjection.fControlsProjectionState.fOverlaySettings);
    }
    if (settings.drawBones != 0) DrawBonesOverlay();
    if (settings.constraintData != nullptr) {
        for (int32_t i = 0; i < settings.constraintDataCount; ++i) {
            const KivMeshConstraintsData* data = settings.constraintData[i];
            if (data == nullptr) continue;
            // One guard per set, inside the loop: each set's matrix is applied to the same base
            // and not on top of the previous set's.
            const CScopeGLMatrixSave modelview(kKivModelviewMatrixMode);
            KivMultiplyLegacyKivMatrixAsGL(kKivModelviewMatrixMode, data->matrix);
            RenderEmbovaConstraints(data);
        }
    }
    if (fShowNormals && settings.suppressOverlays == 0) RenderNormalsOverlay(DisplayList()->root);
    if (const KivScene* scene = Scene()) RenderSelectedLight(&scene->boundingBox);
}

// Draws the scene once more for depth only, so the overlay can be hidden by it. A null camera
// means the overlay camera and a null rect keeps the current viewport; the side-by-side views pass
// both. The matrices, viewport and render mode come back through scope objects.
void KivGLOverlayRenderer::RenderDepthBufferForOverlays(const boost::shared_ptr<TulCamera>& camera,
                                                        const KivVRect* rect, bool mirrored) {
    RenderState* state = State();
    KivScene* scene = Scene();
    KivDisplayList* list = DisplayList();
    if (mEngine == nullptr || mRenderer == nullptr || state == nullptr || scene == nullptr ||
        list == nullptr || mRenderer->Cacher() == nullptr)
        return;
    // Without cached materials the scene cannot be walked, so the depth buffer is left uncleared
    // and the overlays are drawn against what it holds.
    if (mRenderer->Cacher()->MaterialCount() == 0) {
        writelog("WARNING: Material Cache Not initialized, aborting the Overlays.\n");
        return;
    }

    const KivRenderSettings& primary = state->settings;
    const KivRenderSettings& second = state->crossSection.secondSide;
    // A cross section has two sides with their own settings. Either side alone is enough to draw
    // depth, and one side shown as a bounding box switches the whole step to the box.
    const bool primaryDrawn = primary.facesOn != 0;
    const bool primaryBox = primaryDrawn && primary.faceStyle == KivFaceStyle::BoundingBox;
    const bool secondDrawn = state->crossSection.on != 0 && second.facesOn != 0;
    const bool secondBox = secondDrawn && second.faceStyle == KivFaceStyle::BoundingBox;

    RCONTEXT()->EnableDepthTest();
    RCONTEXT()->EnableDepthWriteMask();
    // 1.0 is the far end, so controls over empty background pass the test. Depth writes must be on
    // at this point, as GL's clear obeys the mask.
    RCONTEXT()->SetDepthBufferClearValue(1.0);
    RCONTEXT()->ClearCurrentRenderTarget(2);
    ScopedRenderMode depthMode(*mRenderer);
    depthMode.Mode().fKind = KivRenderModeKind::Faces;
    depthMode.Mode().fStyle = KivRenderStyle::DepthNoColor;
    depthMode.Mode().fOverlayComposite = true;

    // A copy, so the camera that is set up here and handed to the renderer is independent of the
    // caller's and of the overlay's.
    const boost::shared_ptr<TulCamera> fresh =
        boost::make_shared<TulCamera>(camera != nullptr ? *camera : *fProjection.fOverlayCamera);
    const CScopeGLMatrixSave projection(kKivProjectionMatrixMode);
    const CScopeGLMatrixSave modelview(kKivModelviewMatrixMode);
    const CStackSavedKivGLContextState saved(kSaveViewportDepthBlendingProgram);
    if (rect != nullptr)
        RCONTEXT()->SetViewport(rect->left, rect->top, rect->right - rect->left,
                                rect->bottom - rect->top);
    fresh->SetOpenGLCamera(false, true);
    // Has to follow SetOpenGLCamera, which loads the plain projection that this replaces.
    if (mirrored)
        KivLoadSSEMatrixAsGL(kKivProjectionMatrixMode,
                             MirroredLeftToRight(fresh->GetTileProjectionMatrixSSE()));
    // Mirroring turns front faces into back faces; this object adjusts the winding for as long as
    // the depth is drawn.
    const StMirroredWinding winding(mirrored);

    const bool clipWasOn = mRenderer->GetClipPlane().fEnabled;
    // With only the second side shown, the plane is turned over just long enough to be activated,
    // then turned back, so the renderer's own plane keeps its direction. With both sides shown
    // nothing is cut and neither branch runs.
    if (secondDrawn && !primaryDrawn) {
        mRenderer->FlipClipPlane();
        mRenderer->ActivateClipPlane(nullptr, false);
        mRenderer->FlipClipPlane();
    } else if (!(primaryDrawn && secondDrawn)) {
        mRenderer->ActivateClipPlane(nullptr, false);
    }

    if (primaryDrawn || secondDrawn) {
        if (primaryBox || secondBox || KivIsVolume(scene)) {
            // The box writes depth but no colour. It takes the place of the geometry for volumes
            // too, and only the first mesh's box is used.
            RCONTEXT()->DisableColorWriteMask();
            if (!scene->meshes.empty() && scene->meshes[0] != nullptr)
                KivGLBoundingBoxes(*mRenderer).EmitBoundingBoxSides(&scene->meshes[0]->boundingBox);
            RCONTEXT()->EnableColorWriteMask();
        } else {
            mRenderer->SetCamera(fresh);
            {
                // Shadow catchers are left out of the walk; with depth of their own they could
                // hide controls behind them.
                const StShadowCatchersIncluded noCatchers(false);
                mRenderer->WalkDisplayListTreeStreamGeometry();
            }
            // The renderer is given the engine's centre camera again and not whichever camera it
            // held before.
            mRenderer->SetCamera(mEngine->GetCenterCamera());
        }
    }
    // ActivateClipPlane may have changed the flag, so the value noted earlier is written back.
    mRenderer->GetClipPlane().fEnabled = clipWasOn;
}

// For each view the scene's depth is drawn through one fitted camera and the controls through
// another, both over the same part of the canvas. Views share a single picking target, which is
// bound before the loop and read back after it, so the codes of both eyes end up in one image.
void KivGLOverlayRenderer::RenderSideBySideOverlays(int count) {
    RenderRecord* record = Record();
    RenderState* state = State();
    if (record == nullptr || state == nullptr || mEngine == nullptr || mRenderer == nullptr ||
        mEngine->GetCenterCamera() == nullptr)
        return;
    const RenderDrawBuffer& buffer = record->destination;
    // An all-zero rectangle means there is no document to divide.
    if (AllZero(buffer.documentRect)) return;

    std::vector<KivSideBySideView> views;
    SplitDocumentRectForSideBySideRendering(views, buffer.documentRect, count,
                                            state->settings.sideBySideGap);
    gml::Matrix4f tileToCanvas;
    // False means the two rectangles cannot be mapped onto each other. Returning here also keeps
    // the inverse below from being taken of an unusable matrix.
    if (!KivCalculateRect2RectTransformationMatrix(tileToCanvas, buffer.tileRect,
                                                   state->canvasRect))
        return;
    const gml::Matrix4f canvasToTile = gml::Inverse(tileToCanvas);
    const CScopeGLMatrixSave projection(kKivProjectionMatrixMode);
    const CScopeGLMatrixSave modelview(kKivModelviewMatrixMode);
    const CStackSavedKivGLContextState saved(kSaveViewportDepthBlendingProgram);
    std::optional<KivFaceIDBinding> faceIDs;
    if (FaceIDPass()) faceIDs.emplace(ActivateFaceIDFBO());

    const float documentWidth =
        static_cast<float>(buffer.documentRect.right - buffer.documentRect.left);
    // The share of the document's width that is left beside the gap: 1000 with a gap of 20 gives
    // 0.98. A document without width gives 1, which avoids dividing by zero.
    const float gapFactor = documentWidth > 0.0f
                                ? (documentWidth - state->settings.sideBySideGap) / documentWidth
                                : 1.0f;
    for (size_t i = 0; i < views.size(); ++i) {
        const KivSideBySideView& view = views[i];
        gml::Matrix4f viewTransform;
        // Maps the view onto the middle half of the document. With the view from 0 to 490 and the
        // inner part from 250 to 750, x 245 becomes 500, the document's middle.
        if (!KivCalculateRect2RectTransformationMatrix(viewTransform, view.viewRect,
                                                       view.innerRect))
            continue;
        KivVRect clipped;
        // A tile that does not reach this view has nothing to draw in it; the other view may still
        // be hit.
        if (!KivClipRect(clipped, buffer.tileRect, view.viewRect)) continue;

        // A: the clipped tile on the canvas, where the scene's depth goes; A': A reaching the
        // canvas's edges but at the inner side of the pair, where the controls go; B and F:
        // A and A' as tiles of the view's window on the document.
        KivVRect a;
        KivTransformRect(a, tileToCanvas, clipped);
        KivVRect b;
        KivTransformRect(b, viewTransform, a);
        KivVRect widened = a;
        widened.top = state->canvasRect.top;
        widened.bottom = state->canvasRect.bottom;
        // The first view keeps A's right edge and the second its left edge, as these face each
        // other. Widening them too would let one eye's controls run into the other eye's picture.
        if (i != 1) widened.left = state->canvasRect.left;
        if (i != 0) widened.right = state->canvasRect.right;
        KivVRect back;
        KivTransformRect(back, canvasToTile, widened);
        KivVRect f;
        KivTransformRect(f, viewTransform, back);

        const KivStereoType kind = state->settings.stereoType;
        const float eye = SideBySideEyeSign(kind, static_cast<int>(i));
        const bool mirrored = SideBySideViewMirrored(kind, static_cast<int>(i));
        // The scene's depth uses the aspect ratio narrowed by the gap, while the controls' camera
        // further down uses the plain one.
        RenderDepthBufferForOverlays(
            FitSideBySideEyeCamera(b, gapFactor * state->pixelAspectRatio, eye), &a, mirrored);

        // The depth step has put back the viewport it found, so the controls' wider one is set
        // only now.
        RCONTEXT()->SetViewport(widened.left, widened.top, widened.right - widened.left,
                                widened.bottom - widened.top);
        const boost::shared_ptr<TulCamera> eyeCamera =
            FitSideBySideEyeCamera(f, state->pixelAspectRatio, eye);
        eyeCamera->SetOpenGLCamera(false, true);
        *fProjection.fOverlayCamera = *eyeCamera;
        // This refers to a matrix inside eyeCamera, so the camera must stay alive until the view
        // is drawn.
        const gml::Matrix4f& tileProjection = eyeCamera->GetTileProjectionMatrixSSE();
        const gml::Matrix4f viewProjection =
            mirrored ? MirroredLeftToRight(tileProjection) : tileProjection;
        // The same mirrored projection goes to GL and to the projection state below. If they
        // differed, controls placed on screen would miss the spot where they are drawn.
        if (mirrored) KivLoadSSEMatrixAsGL(kKivProjectionMatrixMode, viewProjection);
        // The controls that place themselves on screen project through this view's camera.
        fProjection.fControlsProjectionState.SetViewOfOwnCamera(eyeCamera->GetModelViewMatrixSSE(),
                                                                viewProjection, widened);
        const StMirroredWinding winding(mirrored);
        RenderOverlaysOntoExistingDepthBuffer();
    }
    if (faceIDs) ReadbackAndDectivateFaceIDFBO(faceIDs);
}

// Builds the camera of one eye for a tile of the document. The state, the record and the engine's
// centre camera are used without a test, so the caller must have checked them, as
// RenderSideBySideOverlays does. An eye of -1 is the left one and 1 the right.
boost::shared_ptr<TulCamera> KivGLOverlayRenderer::FitSideBySideEyeCamera(const KivVRect& tile,
                                                                          float widthScale,
                                                                          float eye) const {
    const RenderState& state = *State();
    const boost::shared_ptr<TulISceneDataSource> mainScene = GetEngineScene("MainScene");
    // The centre camera is fitted in a copy, since the engine's own still serves the rest of the
    // frame.
    const boost::shared_ptr<TulCamera> centre =
        boost::make_shared<TulCamera>(*mEngine->GetCenterCamera());
    // The draw buffer is copied so that its tile can be replaced without changing the bound
    // record.
    RenderDrawBuffer copy = Record()->destination;
    copy.tileRect = tile;
    // Tiled: the tile picks the view's part of the document's window.
    centre->SetViewParameters(&copy, true, 0, false, false, nullptr);
    // A local copy is passed on, so the separation in the state stays as the host set it.
    float stereoOffset = state.settings.stereoSeparation;
    centre->UpdateCamera(mainScene != nullptr ? mainScene->SceneGeometries() : nullptr,
                         state.groundPlaneBox, state.camera, state.orthographic != 0,
                         state.orthographicScale, state.fieldOfView, stereoOffset, widthScale,
                         Settings().sideBySideCameraFit != 0);
    const boost::shared_ptr<TulCamera> eyeCamera = boost::make_shared<TulCamera>();
    // The eye is derived only after the centre camera has been updated, because it starts from
    // that camera's fitted view.
    centre->CreateEyeCameraForStereo(eyeCamera, eye, state.settings.stereoConvergence,
                                     state.settings.stereoSeparation, false, 1.0f);
    return eyeCamera;
}

KivFaceIDBinding KivGLOverlayRenderer::ActivateFaceIDFBO() {
    const RenderState* state = State();
    int points = 0, spots = 0, infinites = 0;
    // The background colour depends on the selected spot and point lights, so they are tallied
    // before the target is bound. The count of infinite lights is not used.
    GetSelectionLightTally(DisplayList(), Settings(), points, spots, infinites);
    return fPicking.Target().ActivateFaceIDFBO(
        mRenderer->fEngine,
        KivFaceIDBackgroundColor(state->lightingEffectsToolActive != 0, spots, points));
}

// Draws the picking pass on its own, outside a frame of RenderOverlays. Exceptions stop here and
// are only logged, so the caller does not learn of a failure from this call.
void KivGLOverlayRenderer::RenderOverlayFaceIDs() {
    // A failure while drawing leaves a part of the picture: the host's face-ID image keeps
    // what it held, and the binding still gives back the target and the engine's extra
    // buffer, so that neither stays taken.
    // Whether the pass is whole is counted from here, not from the frame before.
    fPicking.BeginPass(true);
    // Declared outside the try block so that the handler can still reach it and release the
    // target.
    std::optional<KivFaceIDBinding> binding;
    try {
        binding.emplace(ActivateFaceIDFBO());
        writelog(">>>>> Rendering On Canvas Control FaceIDs...\n");
        RenderOverlayFaceIDsOntoExistingDepthBuffer();
        writelog(">>>>> Finished!\n");
        ReadbackAndDectivateFaceIDFBO(binding);
    } catch (...) {
        writelog("ERROR!: Canvas FaceID rendering threw!!!!!!!!!!!!!!\n");
        binding.reset();
    }
}

// Ends a picking pass: reads the target back, then releases it. The optional is taken by reference
// and is empty afterwards, so the caller's destructor has nothing left to release.
void KivGLOverlayRenderer::ReadbackAndDectivateFaceIDFBO(std::optional<KivFaceIDBinding>& binding) {
    const RenderState* state = State();
    // If the pass is not whole, null is passed in place of the host's buffer, so a partial picture
    // does not replace the host's last complete one.
    const bool whole = fPicking.PassWhole();
    fPicking.Target().ReadbackFaceIDFBO(
        whole ? fProjection.fControlsProjectionState.fHostFaceIDBuffer : nullptr,
        state->screenDepthWidth, state->screenDepthHeight);
    binding.reset();
    RCONTEXT()->CheckGLErrorWarn();
}

// The query object is made on first use and kept until ReleaseGPUResources. GL allows one active
// query per target, so each call needs its EndOcclusionQuery before the next begins.
void KivGLOverlayRenderer::BeginOcclusionQuery() {
    if (fOcclusionQuery == kInvalidGLName) glGenQueries(1, &fOcclusionQuery);
    glBeginQuery(GL_SAMPLES_PASSED, fOcclusionQuery);
}

// Returns the number of samples that passed the depth test since BeginOcclusionQuery; 0 means what
// was drawn is fully hidden, and -1 that no query was ever made. Asking for the result waits until
// the GPU has finished the draws, so frequent calls stall the frame.
int64_t KivGLOverlayRenderer::EndOcclusionQuery() {
    if (fOcclusionQuery == kInvalidGLName) return -1;
    glEndQuery(GL_SAMPLES_PASSED);
    GLuint samples = 0;
    glGetQueryObjectuiv(fOcclusionQuery, GL_QUERY_RESULT, &samples);
    // The unsigned 32 bit count is widened before it becomes signed, so a large count cannot be
    // mistaken for the -1 above.
    return static_cast<int64_t>(samples);
}
