/*
 * Owns the renderer of the on-canvas controls and that of the axis widget, and runs them for the
 * engine's frames. The overlay renderer borrows the axis-widget renderer, so creation links the
 * two in whichever order they are made, and destruction takes the borrower first. For a frame, the
 * render record is handed to the overlay renderer before it draws, and the control states are
 * copied back to the host's state afterwards. Picture-in-picture ground, bones and a lone axis
 * widget have their own entry points, which do nothing until the renderer they need exists.
 */
#include "engine/gl/engine/KivGLOverlayLayer.h"

#include <cstdio>
#include <cstring>

#include "base/source/KivLog.h"
#include "base/source/KivPaths.h"
#include "engine/gl/engine/KivGLAxisWidgetRenderer.h"
#include "engine/gl/engine/KivGLOverlayRenderer.h"
#include "opengl_core/KivGLGlobalState.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/RenderRecord.h"
#include "state/source/RenderState.h"

namespace {

// Returns the caller's buffer, so the text lives as long as that does. 1536 gives "1.50 KB", while
// 512 gives just "512".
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

KivGLOverlayLayer::KivGLOverlayLayer() = default;

KivGLOverlayLayer::~KivGLOverlayLayer() {
    // The overlay renderer borrows the axis-widget renderer.
    fOverlayGLRenderer.reset();
    fAxisWidgetGLRenderer.reset();
}

// Does nothing if the renderer already exists. The cookie files are looked up only here, so adding
// or removing one takes effect when the renderer is next created.
void KivGLOverlayLayer::MakeOverlayRenderer(KivGLEngine* engine, KivGLRenderer* renderer,
                                            KivIWidgetSceneServices* services) {
    if (fOverlayGLRenderer != nullptr || renderer == nullptr) return;
    char size[32];
    writelog("Allocating KivGLRenderer: size is %s bytes \n",
             NiceByteCount(sizeof(KivGLOverlayRenderer), size));
    fOverlayGLRenderer = KivMakeComponent<KivGLOverlayRenderer>(engine, renderer);
    KivGLOverlayRenderer& overlay = *fOverlayGLRenderer;
    overlay.fShowNormals = KivAskForCookieFile("kiv_normals.txt");
    overlay.fShowShadowBuffers = KivAskForCookieFile("kiv_shadowbuffers.txt");
    overlay.fShowFocalPlane = KivAskForCookieFile("kiv_focal.txt");
    // May still be null here; MakeAxisWidgetRenderer passes the pointer on once it has one.
    overlay.SetAxisWidgetRenderer(fAxisWidgetGLRenderer.get());
    overlay.SetWidgetSceneServices(services);
}

void KivGLOverlayLayer::MakeAxisWidgetRenderer(KivGLEngine* engine, KivGLRenderer* renderer) {
    if (fAxisWidgetGLRenderer != nullptr || renderer == nullptr) return;
    fAxisWidgetGLRenderer = KivMakeComponent<KivGLAxisWidgetRenderer>(engine, renderer);
    if (fOverlayGLRenderer != nullptr)
        fOverlayGLRenderer->SetAxisWidgetRenderer(fAxisWidgetGLRenderer.get());
}

// Frees GPU resources but keeps both renderers, unlike DeleteRenderers.
void KivGLOverlayLayer::ReleaseGLObjects() {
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

void KivGLOverlayLayer::ResetForFrame() {
    if (fOverlayGLRenderer != nullptr) fOverlayGLRenderer->ResetOverlayProjectionState();
}

// The borrower goes first here too. Both pointers are null afterwards, so the Make methods can
// build new renderers.
void KivGLOverlayLayer::DeleteRenderers() {
    writelog("Deleting Overlay Renderer..\n");
    fOverlayGLRenderer.reset();
    writelog("Deleting Axis Widget Renderer..\n");
    fAxisWidgetGLRenderer.reset();
}

// Returns false only when there is no overlay renderer. The offscreen target is prepared before
// drawing, since clearing it later would wipe the controls, and the states are published after
// drawing, when they are current. The face-ID pass skips that preparation and keeps its target and
// flags as they are.
bool KivGLOverlayLayer::DrawLayer(KivGLFrameContext& frame) {
    if (fOverlayGLRenderer == nullptr) return false;
    RenderRecord& record = *frame.fRecord;
    if (record.destination.pixels != nullptr &&
        frame.fState->settings.faceStyle != KivFaceStyle::FaceIDs)
        PrepareOffscreenLayer(frame);
    fOverlayGLRenderer->UpdateOverlayStateWithRenderRecord(&record);
    fOverlayGLRenderer->DoRender();
    PublishCanvasControlStates(frame);
    return true;
}

void KivGLOverlayLayer::PrepareOffscreenLayer(KivGLFrameContext& frame) {
    // The controls blend their colour over the target and keep their coverage in alpha: an
    // offscreen layer is read back over a transparent ground, its alpha neither inverted nor
    // divided out, so that the host can lay it over its frame.
    frame.fAnalysis.fRenderAnalysisFlags &=
        ~(KIV_POSTPROCESS_INVERT_ALPHA | KIV_POSTPROCESS_DIVIDE_BY_ALPHA);
    RCONTEXT()->SetColorBufferClearValue(0.0f, 0.0f, 0.0f, 0.0f);
    // A clear obeys the colour write mask, so a channel still masked off would keep its old
    // contents.
    RCONTEXT()->EnableColorWriteMask();
    RCONTEXT()->ClearCurrentRenderTarget(kKivClearColor);
}

void KivGLOverlayLayer::PublishCanvasControlStates(KivGLFrameContext& frame) {
    frame.fState->canvasControlStates = fOverlayGLRenderer->CanvasControlStates();
    // The face-ID pass writes the axis widget's pick vectors and window place into its copy
    // of the settings; the host drags with them.
    if (frame.fState->settings.faceStyle == KivFaceStyle::FaceIDs) {
        // Replaces the record's overlay settings as a whole, not just the fields the pass has
        // written.
        std::memcpy(static_cast<void*>(&frame.fRecord->overlaySettings),
                    &fOverlayGLRenderer->ControlsProjectionState().fOverlaySettings,
                    sizeof(KivOverlayRenderSettings));
    }
}

// The record is applied before drawing because the ground reads its settings from the overlay
// state.
void KivGLOverlayLayer::DrawPictureInPictureGround(const KivGLFrameContext& frame) {
    if (!frame.fRenderingPictureInPicture || fOverlayGLRenderer == nullptr) return;
    fOverlayGLRenderer->LoadCustomColorSchemes();
    fOverlayGLRenderer->UpdateOverlayStateWithRenderRecord(frame.fRecord);
    fOverlayGLRenderer->DrawGroundPlaneInPiPView(1.0f);
}

void KivGLOverlayLayer::DrawBones(const KivGLFrameContext& frame) {
    if (fOverlayGLRenderer == nullptr) return;
    fOverlayGLRenderer->UpdateOverlayStateWithRenderRecord(frame.fRecord);
    fOverlayGLRenderer->DrawBonesOverlay();
}

// Goes past the overlay renderer, so the widget's inputs are set here. mBlock points into the
// frame's record and is not a copy: the record must outlive the drawing, and whatever the widget
// writes through it lands there.
void KivGLOverlayLayer::DrawAxisWidgetAlone(const KivGLFrameContext& frame) {
    if (fAxisWidgetGLRenderer == nullptr) return;
    KivGLAxisWidgetRenderer& widget = *fAxisWidgetGLRenderer;
    widget.ClearExtraAxisWidgetHandlesToHighlight();
    widget.mOffscreenMode = false;
    widget.mBlock = &frame.fRecord->overlaySettings.axisWidget;
    widget.DoRender();
}
