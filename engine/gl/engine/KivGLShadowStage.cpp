/*
 * Decides for each frame whether the shadow maps must be drawn again, and draws them through a
 * shadow manager that it makes on demand. NeedsUpdate only answers; Render does the drawing and
 * then clears the refresh flag, which ReleaseGLObjects raises again. Prepare has to come first,
 * since Render returns at once while there is no manager.
 */
#include "engine/gl/engine/KivGLShadowStage.h"

#include <boost/make_shared.hpp>

#include "base/source/KivLog.h"
#include "engine/gl/cache/KivGLCacher.h"
#include "engine/gl/cache/KivGLLightCacher.h"
#include "engine/gl/engine/KivGLFrameContext.h"
#include "engine/gl/renderer/KivGLShadowCatchers.h"
#include "engine/gl/renderer/KivGLShadows.h"
#include "opengl_core/KivGLErrors.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/RenderRecord.h"
#include "state/source/RenderState.h"

namespace {

// Faces in one of the styles whose shadows the GL passes draw.
bool CastsShadows(const KivRenderSettings& s) {
    if (!s.facesOn) return false;
    // The whole value has to equal one of these styles; it is not tested bit by bit.
    switch (s.faceStyle) {
        case KivFaceStyle::Flat:
        case KivFaceStyle::Smooth:
        case KivFaceStyle::Cartoon:
        case KivFaceStyle::GeometryPreview:
        case KivFaceStyle::LightingOnly:
        case KivFaceStyle::Sketch:
            return true;
        default:
            return false;
    }
}

bool DepthOnlyComposite(const RenderRecord& record) {
    return record.overlaySettings.overlayComposite &&
           record.overlaySettings.overlayCompositeDepthOnly;
}

// Frames that draw no shadow maps whatever changed: suppressed by the host or a marker file,
// an overlay layer, the lighting-effects tool, painting by reverse projection, a geometry
// preview of one mesh, picture in picture or a depth-only composite.
bool FrameTakesNoShadows(const KivGLFrameContext& frame, bool shadowsDisabled) {
    const RenderState& state = *frame.fState;
    const RenderRecord& record = *frame.fRecord;
    const KivRenderSettings& primary = state.settings;
    // A geometry preview is refused only when its first mesh id is nonzero; with id 0 the style
    // still counts as a caster in CastsShadows.
    return record.shadowSuppression || record.overlaySettings.overlayLayer ||
           state.lightingEffectsToolActive || shadowsDisabled ||
           primary.textureSpaceMode == KivTextureSpaceMode::ReverseProjection ||
           (primary.faceStyle == KivFaceStyle::GeometryPreview &&
            state.geometryPreviewMeshID[0] != 0) ||
           frame.fRenderingPictureInPicture || DepthOnlyComposite(record);
}

}  // namespace

KivGLShadowStage::KivGLShadowStage() = default;
KivGLShadowStage::~KivGLShadowStage() = default;

void KivGLShadowStage::Prepare(const RenderState* state, bool nvidiaCard) {
    // nvidiaCard counts only on the call that makes the manager; later calls keep that choice
    // until Destroy.
    if (fShadowManager == nullptr)
        fShadowManager = std::make_unique<KivGLShadowManager>(!nvidiaCard);
    if (state == nullptr) return;
    if (state->lightingEffectsToolActive) {
        writelog("### NO SHADOW SUPPORT: LIGHTING EFFECTS RUNNING! ###\n");
        // Returning here skips InitializeGLObjects, so a changed shadow quality reaches the
        // manager only at a later Prepare with the tool off.
        fShadowManager->SetShadowsSuspended(true);
        return;
    }
    fShadowManager->SetShadowsSuspended(false);
    fShadowManager->InitializeGLObjects(state->shadowQuality);
}

bool KivGLShadowStage::NeedsUpdate(const KivGLFrameContext& frame, KivGLCacher* cacher,
                                   bool shadowsDisabled) {
    if (frame.fState == nullptr || frame.fRecord == nullptr) return false;
    if (FrameTakesNoShadows(frame, shadowsDisabled)) return false;
    const RenderState& state = *frame.fState;
    const KivRenderSettings& primary = state.settings;
    const KivRenderSettings& second = state.crossSection.secondSide;
    const bool crossSection = state.crossSection.on != 0;
    // The second side counts only while the cross section is on: a primary side without faces and
    // a Smooth second side go on to the tests below with it on, and end here with it off.
    if (!CastsShadows(primary) && !(crossSection && CastsShadows(second))) return false;
    // Tested before volumes, so a frame with both edges and volumes on still redraws its maps.
    if (primary.edgesOn || (crossSection && second.edgesOn)) return true;
    if (primary.volumesOn || (crossSection && second.volumesOn)) return false;
    if (fShadowManager == nullptr) return true;
    const auto* lightCacher = cacher != nullptr ? cacher->ActiveLightCacher().get() : nullptr;
    if (lightCacher != nullptr &&
        fShadowManager->ShadowBuffersDirty(lightCacher->CachedLightListPtr(), state.shadowQuality))
        return true;
    if (frame.fCameras.fCenterCamera != nullptr &&
        frame.fCameras.fCenterCamera->CameraPositionRotationChanged(state.camera))
        return true;
    // Reached only after the refusals above, so a refresh request cannot force shadows onto a
    // frame that takes none; it stays pending until Render has drawn the maps.
    if (fShadowBuffersNeedRefresh) return true;
    return lightCacher != nullptr && lightCacher->HasNewContent();
}

void KivGLShadowStage::Render(const KivGLFrameContext& frame, KivGLCacher& cacher,
                              KivGLRenderer& renderer) {
    if (fShadowManager == nullptr || DepthOnlyComposite(*frame.fRecord)) return;
    fShadowManager->AttachKivCamera(frame.fCameras.fCenterCamera);
    const auto& lightCacher = cacher.ActiveLightCacher();
    if (frame.fState->settings.shadowsOn != 0 && lightCacher != nullptr) {
        fShadowManager->AttachLightData(lightCacher->CachedLightListPtr());
    } else {
        // Attaching an empty list replaces the lights of an earlier pass, which would otherwise
        // stay attached.
        if (fNoShadowLights == nullptr) fNoShadowLights = boost::make_shared<KivCachedLightList>();
        fShadowManager->AttachLightData(fNoShadowLights);
    }
    KivGLShadowCatchers casters(renderer);
    fShadowManager->RenderShadowMap(casters);
    // Cleared only once RenderShadowMap has returned: if that throws, the request stands for a
    // later frame.
    fShadowBuffersNeedRefresh = false;
    if (lightCacher != nullptr) lightCacher->MarkContentUsed();
    KIV_CHECK_GL();
}

int32_t KivGLShadowStage::RenderedBufferCount() const {
    return fShadowManager != nullptr ? fShadowManager->RenderedBufferCount() : 0;
}

void KivGLShadowStage::ReleaseGLObjects() {
    if (fShadowManager == nullptr) return;
    fShadowManager->DestroyGLObjects();
    fShadowBuffersNeedRefresh = true;
}

void KivGLShadowStage::Destroy() {
    writelog("Deleting fShadowManager...\n");
    // NeedsUpdate, Render and Exists all accept the null manager left here, and a later Prepare
    // makes a new one.
    fShadowManager.reset();
}
