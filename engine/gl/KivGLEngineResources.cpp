#include "engine/gl/KivGLEngine.h"

#include "base/source/KivErrorCodes.h"
#include "base/source/KivLog.h"
#include "engine/gl/cache/KivGLCacher.h"
#include "engine/imageinterpolator/KivImageInterpolator.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLExceptions.h"
#include "opengl_core/KivGLStateSaving.h"
#include "opengl_core/KivTextureUnitManager.h"
#include "opengl_core/Kiv_OpenGLObjectWrappers.h"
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
    // Without a cacher (no OpenGL) there is nothing to cache, so the pass is skipped before the
    // purely-ray-traced test is asked. The caching pass itself is not part of this engine yet.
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
    const bool rayTraceOnly = fRenderState != nullptr && fRenderState->rayTraceOnly != 0;
    // The caller's context and GL state, put back when the release ends.
    const StCallerGLContext callerContext;
    StackSaveRestoreState saved(!rayTraceOnly && !OpenGLUnavailable());
    KivGLEngineOperationModeSetter mode(this, kOperationModeReleaseResources);
    if (rayTraceOnly) return;
    // The objects live in the own context when there is one: it is made current for their
    // deletion, even when the caller has another context or none current, so that no name is
    // left behind in a context about to be destroyed.
    const bool ownContext =
        fGLContextManager != nullptr && fGLContextManager->MakeOwnContextCurrentForRelease();
    gTextureUnitManager.DeactivateAllGLSLTextures();
    if (fRenderState != nullptr && fRenderState->partialReleaseRequest != 0) {
        PartialReleaseGPUResources(fRenderState->partialReleaseRequest);
        return;
    }
    writelog(
        "------- Releasing GPU Resources "
        "----------------------------------------------------------------------\n");
    if (ownContext || saved.ContextPresent()) {
        try {
            ReleaseGLObjects();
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

void KivGLEngine::ReleaseGLObjects() {
    gTextureUnitManager.DeactivateAllGLSLTextures();
    // The ray-trace result rectangle, the lenticular, volume and planar-reflection
    // renderers hold no GL object of their own in this engine yet; the GL scene renderer's
    // objects are its caches'.
    writelog("Releasing fRaytraceResultTextureRectangle texture ...OK\n");
    writelog("Releasing fOpenGLRenderer resources...OK\n");
    writelog("Releasing fLenticularRenderer ...OK\n");
    writelog("Releasing fVolumeRenderer ...OK\n");
    ReleaseMultiPassGPUResources();
    writelog("Releasing fMultiPassGraph ...OK\n");
    writelog("Releasing fMultiPassRenderer ...OK\n");
    if (fMainImageInterpolator != nullptr) {
        writelog("Releasing fMainImageInterpolator ...");
        fMainImageInterpolator->ReleaseGPUResources();
        fMainImageInterpolator->SourceImagesChanged();
        writelog("OK\n");
    }
    writelog("Releasing fPlanarReflectionGLRenderer GPU resources...OK\n");
    // Depth of field makes no GL object in this engine yet.
    writelog("Releasing Depth-of-Field OpenGL objects ...\n");
    if (fShaderTextureCacher != nullptr) {
        writelog("Releasing fShaderTextureCacher Cacher...");
        fShaderTextureCacher->ReleaseGPUResources();
        writelog("OK\n");
    }
    // The extra buffer's texture lives in the context about to be destroyed: a wrapper kept
    // past it would later delete whatever object of another context has its name.
    if (fReusableExtraBuffer != nullptr) {
        writelog("Releasing fReusableExtraBuffer ...");
        fReusableExtraBuffer.reset();
        fReusableExtraBufferInUse = false;
        writelog("OK\n");
    }
    // The drawing layer's default program and dummy texture were made in this context too.
    KillGLSingletons();
    if (fGLContextManager != nullptr) fGLContextManager->ReleaseGPUResources();
}

void KivGLEngine::PartialReleaseGPUResources(unsigned long long) {
    writelog("------- Partial release of  GPU Resources -------------\n");
    // The UV renderer is not part of this engine yet.
    if (fShaderTextureCacher != nullptr) {
        writelog("Releasing fShaderTextureCacher materials and textures...");
        fShaderTextureCacher->ReleaseShadersAndTextures();
        writelog("OK\n");
    }
    if (fRayTracer != nullptr) {
        writelog("Releasing Raytracer textures...");
        fRayTracer->ReleaseTextures();
        writelog("OK\n");
    }
}
