#include "engine/gl/KivGLEngine.h"

#include "base/source/KivErrorCodes.h"
#include "base/source/KivLog.h"
#include "opengl_core/KivGLExceptions.h"
#include "opengl_core/KivGLStateSaving.h"
#include "scene/source/KivDisplayListLookups.h"
#include "scene/source/KivScene.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/RenderRecord.h"
#include "state/source/RenderState.h"

namespace {

// Printed and counted by every texture update of the process.
int32_t gTextureUpdateCallCounter = 0;

// Faces on in a style that shades: Solid, ray traced or Unlit Texture.
bool SideIsShaded(const KivRenderSettings& settings) {
    const uint64_t style = settings.faceStyle;
    return settings.facesOn != 0 &&
           (style == KivFaceStyle::Smooth || style == KivFaceStyle::RayTraced ||
            style == KivFaceStyle::UnlitTexture);
}

}  // namespace

void KivGLEngine::UpdateTexture(int& error, const KivMarvaneTextureKey& key) {
    error = kKivNoError;
    if (fRenderState == nullptr) {
        error = kKivErrOutOfMemory;
        return;
    }
    KivGLEngineOperationModeSetter mode(this, kOperationModeUpdateTexture);
    writelog(" ============== UPDATE TEXTURE CALL #%d STARTS ==================\n",
             gTextureUpdateCallCounter);
    ++gTextureUpdateCallCounter;
    if (fRenderState->rayTraceOnly == 0) {
        UpdateTextureGL(error, key);
        if (error != kKivNoError) return;
        // The overlay's image-based light follows here once the overlay renderer exists.
    }
    UpdateTextureRaytracer(error, key);
    writelog(" ============== UPDATE TEXTURE CALL #%d ENDS ==================\n",
             gTextureUpdateCallCounter);
}

void KivGLEngine::UpdateTextureGL(int& error, const KivMarvaneTextureKey&) {
    // An engine without OpenGL keeps no GL copies and makes no GL call for them.
    if (OpenGLUnavailable()) return;
    StackSaveRestoreState saved(fRenderState->rayTraceOnly == 0);
    if (!saved.ContextPresent()) return;
    error = kKivNoError;
    try {
        fGLContextManager->CheckAndPrepareGLContext(error);
    } catch (const ExceptionOGL&) {
    }
    // The cacher's and the volume renderer's copies of the texture are refreshed here once
    // the GL paths make them; the shaders that are cached stay compiled.
    fGLContextManager->SetShadersCompiled(true);
}

void KivGLEngine::UpdateTextureRaytracer(int& error, const KivMarvaneTextureKey& key) {
    if (fRayTracer == nullptr) {
        try {
            fRayTracer = std::make_unique<KivRayTracer>();
        } catch (...) {
            fRayTracer.reset();
        }
    }
    if (fRayTracer == nullptr) {
        error = kKivErrOutOfMemory;
        return;
    }
    writelog(" == Updating texture for the Raytracer... ==\n");
    fRayTracer->UpdateTexture(key, fRenderState->paintBuffer.tileRect, fRenderState, fDisplayList);
}

void KivGLEngine::UpdateRenderMode() {
    if (fScene == nullptr || fRenderState == nullptr || fRenderRecordPtr == nullptr) return;
    const RenderState& state = *fRenderState;
    const bool shaded = SideIsShaded(state.settings) ||
                        (state.crossSection.on != 0 && SideIsShaded(state.crossSection.secondSide));
    const bool stereo = state.settings.stereoOn != 0;
    fRenderRecordPtr->shadedMode = fOpenGLRenderer != nullptr && shaded && !stereo ? 1 : 0;
}

void KivGLEngine::UpdateCrossSection(int& error) {
    error = kKivNoError;
    if (fRenderState == nullptr || fScene == nullptr || fOpenGLRenderer == nullptr) return;
    if (fRenderState->lightingEffectsToolActive != 0 || fScene->lightingEffectTextureContainer != 0)
        return;
    const KivHardwareSupportFlags* supports =
        fGLContextManager != nullptr ? &fGLContextManager->Supports() : nullptr;
    fOpenGLRenderer->BindEngineInfo(fCenterCamera, fRenderState, supports);
    fOpenGLRenderer->BindCrossSectionInputs(&fRenderState->crossSection,
                                            &fRenderState->groundPlaneBox, &fScene->boundingBox);
    fOpenGLRenderer->UpdateClipPlane(error);
}

void KivGLEngine::DoSynchronizeOpenGLRenderer() {
    // The camera's point-size scale, the UV renderer, the paint rasterizer and the cacher are
    // bound here once the GL paths make them.
    if (fOpenGLRenderer == nullptr || fRenderState == nullptr) return;
    const KivHardwareSupportFlags* supports =
        fGLContextManager != nullptr ? &fGLContextManager->Supports() : nullptr;
    fOpenGLRenderer->BindEngineInfo(fCenterCamera, fRenderState, supports);
    fOpenGLRenderer->BindCrossSectionInputs(&fRenderState->crossSection,
                                            &fRenderState->groundPlaneBox,
                                            fScene != nullptr ? &fScene->boundingBox : nullptr);
}

void KivGLEngine::DoInitialResourceCaching(int& error) {
    error = kKivNoError;
    const bool axisWidgetAlone =
        fRenderRecordPtr != nullptr && fRenderRecordPtr->overlaySettings.axisWidget.axisWidgetAlone;
    // Without a cacher (which only the GL paths make) there is nothing to cache, so the pass is
    // skipped before the purely-ray-traced test is asked.
    if (OpenGLUnavailable() || axisWidgetAlone || fScene == nullptr || fDisplayList == nullptr ||
        fShaderTextureCacher == nullptr || PureRaytracing()) {
        writelog("Skipping GL resource caching pass...\n");
        return;
    }
}

void KivGLEngine::UpdateHardwareCapabilityFlag() {
    if (fGLContextManager == nullptr || fRenderRecordPtr == nullptr) return;
    if (!fGLContextManager->Supports().fProgrammableShaders) return;
    fRenderRecordPtr->gpuUsable = 1;
    if (fGLContextManager->ShadersCompiled()) {
        writelog("+++ Shader compile successful!\n");
        fRenderRecordPtr->shadersCompiled = 1;
    } else {
        writelog(
            "--- WARNING: Cg shaders were earlier detected to be usable, but compilation/loading "
            "failed! (Instruction Limit exceeded?)\n");
        writelog(
            "--- Will fall into raytracer for offscreen, or use smaller shaders for "
            "direct-to-screen...\n");
        fRenderRecordPtr->shadersCompiled = 0;
    }
}

void KivGLEngine::UpdateGroundPlaneShadowCatcher(int& error) {
    error = kKivNoError;
    fGroundPlaneMesh = KivGetGroundPlaneFromDisplayList(fDisplayList);
}

void KivGLEngine::ReleaseGPUResources() {
    // No GL state is saved for an engine that does not use OpenGL.
    StackSaveRestoreState saved(!OpenGLUnavailable());
    KivGLEngineOperationModeSetter mode(this, kOperationModeReleaseResources);
    if (fRenderState != nullptr && fRenderState->rayTraceOnly != 0) return;
    if (fRenderState != nullptr && fRenderState->partialReleaseRequest != 0) {
        PartialReleaseGPUResources(fRenderState->partialReleaseRequest);
        return;
    }
    writelog(
        "------- Releasing GPU Resources "
        "----------------------------------------------------------------------\n");
    if (saved.ContextPresent() && fGLContextManager != nullptr) {
        // The GL objects of the renderers, caches and depth of field are released here, before
        // the context, once the GL paths make them.
        try {
            fGLContextManager->ReleaseGPUResources();
        } catch (const ExceptionOGL& e) {
            writelog(
                "XXXXXXXXXXX - OpenGL EXCEPTION: Release Resources Try Block: %s: OpenGL error "
                "at %s:%d [%s]\n",
                "OpenGL Exception", e.file, static_cast<int>(e.line), e.message);
        }
    }
    writelog("Deleting Raytracer....");
    fRayTracer.reset();
    writelog("OK\n");
    writelog("Deleting MultiPass Graph..\n");
    writelog("Deleting MultiPass Renderer... \n");
    if (fMaterialPreviewRayTracer != nullptr)
        fMaterialPreviewRayTracer->TriggerTextureVisibilityChange();
    writelog(
        "------- GPU Resources Released OK "
        "----------------------------------------------------------------------\n");
}

void KivGLEngine::PartialReleaseGPUResources(unsigned long long) {
    writelog("------- Partial release of  GPU Resources -------------\n");
    // The UV renderer's and the cacher's textures and shaders go here once the GL paths make
    // them.
    if (fRayTracer != nullptr) {
        writelog("Releasing Raytracer textures...");
        fRayTracer->ReleaseTextures();
        writelog("OK\n");
    }
}
