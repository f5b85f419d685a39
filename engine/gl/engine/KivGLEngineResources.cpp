#include "engine/gl/engine/KivGLEngine.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>

#include "base/source/KivAlloc.h"
#include "base/source/KivErrorCodes.h"
#include "base/source/KivLog.h"
#include "base/source/KivScopedValue.h"
#include "engine/gl/cache/KivGLCacheSwitches.h"
#include "engine/gl/cache/KivGLCachedBackground.h"
#include "engine/gl/cache/KivGLCacher.h"
#include "engine/gl/cache/shaders/KivGLShaderCacher.h"
#include "engine/gl/engine/KivGLEngineQueries.h"
#include "engine/gl/engine/KivGLRayTracerViewServices.h"
#include "engine/gl/renderer/KivGLVolumeRenderer.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLExceptions.h"
#include "opengl_core/KivGLStateSaving.h"
#include "opengl_core/KivTextureUnitManager.h"
#include "opengl_core/Kiv_OpenGLObjectWrappers.h"
#include "scene/source/KivDisplayList.h"
#include "scene/source/KivDisplayListLookups.h"
#include "scene/source/KivScene.h"
#include "scene/source/KivSceneKind.h"
#include "state/source/KivDrawBufferGeometry.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/RenderRecord.h"
#include "state/source/RenderState.h"

namespace {

inline constexpr float kLargestFramePointScale = 2.0f;

// Printed and counted by every texture update of the process.
int32_t gTextureUpdateCallCounter = 0;

// Faces on in a style that shades: Solid, ray traced or Unlit Texture.
// The frame draws faces flat: the primary side, or else the second side of a cross section.
bool FrameShadesFlat(const RenderState& state) {
    if (KivFacesInStyle(state.settings, KivFaceStyle::Flat)) return true;
    return state.crossSection.on != 0 &&
           KivFacesInStyle(state.crossSection.secondSide, KivFaceStyle::Flat);
}

// A paint pass's image as the host gave it, put back (descriptor and pixels) when the scope
// ends; nothing is copied, nor put back, when the copy cannot be allocated.
class KivScopedPaintBufferCopy {
  public:
    explicit KivScopedPaintBufferCopy(RenderState& state) : fState(state) {
        if (state.settings.textureSpaceMode != KivTextureSpaceMode::ReverseProjection) return;
        fDescriptor = state.paintBuffer;
        if (fDescriptor.pixels == nullptr || fDescriptor.rowBytes <= 0) return;
        const int64_t rows = KivTileHeight(fDescriptor);
        if (rows <= 0) return;
        fBytes = static_cast<size_t>(rows) * static_cast<size_t>(fDescriptor.rowBytes);
        fPixels = static_cast<unsigned char*>(KIV_ALLOC(fBytes, false));
        if (fPixels != nullptr) std::memcpy(fPixels, fDescriptor.pixels, fBytes);
    }
    ~KivScopedPaintBufferCopy() {
        if (fPixels == nullptr) return;
        fState.paintBuffer = fDescriptor;
        std::memcpy(fDescriptor.pixels, fPixels, fBytes);
        KivMemoryFree(fPixels);
    }
    KivScopedPaintBufferCopy(const KivScopedPaintBufferCopy&) = delete;
    KivScopedPaintBufferCopy& operator=(const KivScopedPaintBufferCopy&) = delete;

  private:
    RenderState& fState;
    RenderDrawBuffer fDescriptor{};
    unsigned char* fPixels = nullptr;
    size_t fBytes = 0;
};

bool SideIsShaded(const KivRenderSettings& settings) {
    const uint64_t style = settings.faceStyle;
    return settings.facesOn != 0 &&
           (style == KivFaceStyle::Smooth || style == KivFaceStyle::RayTraced ||
            style == KivFaceStyle::UnlitTexture);
}

// The caching pass leaves out 32-bit frames and the texture-space styles that draw no
// material.
bool CachingPassDrawsThisFrame(const RenderRecord& record, const RenderState& state) {
    const uint64_t style = state.settings.faceStyle;
    if (record.destination.bitsPerChannel == 32) return false;
    return !(state.settings.textureSpaceMode == KivTextureSpaceMode::TextureSpace &&
             (style == KivFaceStyle::UnlitTexture || style == KivFaceStyle::FaceIDs ||
              style == KivFaceStyle::Normals));
}

// The geometry preview's materials, the mesh tile list and the background images.
void RefreshCachedLists(KivGLCacher& cacher) {
    if (cacher.UpdateGeometryPreviewMaterialListIfNeeded(true)) {
        writelog("->>> Geometry Preview Materials CHANGED!!!\n");
    } else {
        writelog("->>> NO CHANGE: Geometry Preview Materials unchanged...\n");
    }
    writelog("Updating mesh tile list..\n");
    cacher.UpdateMeshesInTileList();
    writelog("Caching background images...\n");
    if (cacher.CachedBackground() != nullptr) cacher.CachedBackground()->CacheBackgroundImages();
}

// The display list walked and cached; what changed (KivWalkResult bits), with the transparent
// geometry marked dirty when its data or shading changed.
unsigned WalkDisplayListForChanges(KivGLCacher& cacher, const RenderState& state) {
    writelog("CheckAndUpdateDisplayListTimestamps...\n");
    const bool flat = FrameShadesFlat(state);
    if (flat != cacher.fTransparencyFlatShading) {
        cacher.fTransparencyFlatShading = flat;
        cacher.fTransparencyDirty = true;
    }
    // The preview lights are active in preview frames only: this frame's caching makes them
    // active again when it carries preview settings.
    cacher.fUseGeometryPreviewLightCacher = false;
    const unsigned walk = cacher.WalkDisplayListAndCache(false);
    if ((walk & KivWalkResult::DataChanged) != 0) {
        cacher.fTransparencyDirty = true;
        writelog(
            "TRANSPARENCY: Display List change detected. Dirtying the transparent geometry "
            "state...\n");
        if (cacher.GeometryCacher() != nullptr)
            cacher.GeometryCacher()->TagAllCachedVertexBuffersWithFaceVisibilityUpdate();
    }
    return walk;
}

// What the synchronisation of shaders and textures takes in: everything again when the
// lights, the list or a reload request changed, the print preview's lights, the render
// quality and the host's temporary texture changes.
void PrepareMaterialSynchronization(KivGLCacher& cacher, const RenderState& state,
                                    const KivDisplayList& displayList, unsigned walk) {
    KivSetComputeBumpMapStats(false);
    const bool printPreview = state.printPreviewSurfaceDetail != nullptr;
    if (printPreview) {
        cacher.CacheDefaultLightListForGeometryPreview(true);
        KivSetComputeBumpMapStats(true);
    }
    const bool recache = (walk & KivWalkResult::LightsChanged) != 0 || displayList.changed != 0 ||
                         cacher.fRecompileAllShaders || cacher.fReloadAllTextures ||
                         cacher.fSuperResolutionTextureRecache ||
                         !cacher.fReloadMaterialShadersWorklist.empty();
    if (recache) cacher.fRecompileAllShaders = true;
    cacher.LogRecachingMessage();
    cacher.SynchronizeGeometryPreviewMaterialList();
    cacher.UpdateRenderQuality(static_cast<int>(state.renderQuality));
    if (state.temporaryTextureChange != 0) cacher.CheckForTemporaryMaterialTextureChanges();
    if (printPreview) cacher.CacheDefaultLightListForGeometryPreview(true);
}

}  // namespace

void KivGLEngine::UpdateTexture(int& error, const KivMarvaneTextureKey& key) {
    error = kKivNoError;
    if (fFrame.fState == nullptr) {
        error = kKivErrOutOfMemory;
        return;
    }
    KivGLEngineOperationModeSetter mode(this, kOperationModeUpdateTexture);
    writelog(" ============== UPDATE TEXTURE CALL #%d STARTS ==================\n",
             gTextureUpdateCallCounter);
    ++gTextureUpdateCallCounter;
    DropInterpolatedViewsOf(key);
    if (fFrame.fState->rayTraceOnly == 0) {
        UpdateTextureGL(error, key);
        if (error != kKivNoError) return;
        UpdateTextureGLOverlays(error, key);
    }
    UpdateTextureRaytracer(error, key);
    writelog(" ============== UPDATE TEXTURE CALL #%d ENDS ==================\n",
             gTextureUpdateCallCounter);
}

void KivGLEngine::UpdateTextureGL(int& error, const KivMarvaneTextureKey& key) {
    // An engine without OpenGL keeps no GL copies and makes no GL call for them.
    if (OpenGLUnavailable() || fGLContextManager == nullptr) return;
    const bool rayTraceOnly = fFrame.fState->rayTraceOnly != 0;
    // The host may call with no context current: the copies live in the engine's own
    // context, which is made current for the update and put back afterwards, so that no
    // update is dropped.
    const StCallerGLContext callerContext;
    if (CGLGetCurrentContext() == nullptr) fGLContextManager->MakeOwnContextCurrentForRelease();
    StackSaveRestoreState saved(!rayTraceOnly);
    if (!saved.ContextPresent()) return;
    error = kKivNoError;
    bool activated = false;
    try {
        if (!rayTraceOnly) fGLContextManager->CheckAndPrepareGLContext(error);
        if (!PureRaytracing()) activated = fGLContextManager->ActivateCurrentGLContext();
    } catch (const ExceptionOGL&) {
    }
    if (IsVolumeRendering()) {
        if (fRenderers.Volume() != nullptr) {
            try {
                fRenderers.Volume()->HandleMarvaneTextureUpdate(key);
            } catch (...) {
                // The volume keeps its old texture; the shaders' state is not the volume's.
            }
        }
    } else if (fRenderers.Cacher() != nullptr) {
        try {
            const bool first = fRenderers.Cacher()->HandleMarvaneTextureUpdate(key);
            if (first && fFrame.fState->textureSizeCallback != nullptr &&
                fFrame.fState->texturePixelsCallback != nullptr) {
                writelog(
                    "\n\n- FIRST texture update since the engine initialization, we need to "
                    "recache everything!\n\n");
                DoSynchronizeOpenGLRenderer();
                DoInitialResourceCaching(error);
            }
            fGLContextManager->SetShadersCompiled(true);
        } catch (...) {
            // The cached materials go, so that offscreen frames are ray traced; the host
            // hears that the shaders are unusable.
            fGLContextManager->SetShadersCompiled(false);
            fRenderers.Cacher()->EmergencyCachedMaterialsShutdown();
        }
    } else {
        fGLContextManager->SetShadersCompiled(true);
    }
    if (activated && !rayTraceOnly && !PureRaytracing())
        fGLContextManager->DeactivateCurrentGLContext();
}

void KivGLEngine::UpdateTextureGLOverlays(int& error, const KivMarvaneTextureKey& key) {
    (void)error;
    (void)key;
    // The overlay renderer's own image-based light is refreshed here once the overlay
    // renderer exists; this build makes none.
    if (fOverlayLayer.fOverlayGLRenderer == nullptr) return;
}

void KivGLEngine::UpdateTextureRaytracer(int& error, const KivMarvaneTextureKey& key) {
    KivRayTracer* bridge = nullptr;
    try {
        bridge = &fRaytrace.SceneBridgeMadeIfAbsent();
    } catch (...) {
        error = kKivErrOutOfMemory;
        return;
    }
    writelog(" == Updating texture for the Raytracer... ==\n");
    bridge->UpdateTexture(key, fFrame.fState->paintBuffer.tileRect, fFrame.fState,
                          fFrame.fDisplayList);
}

void KivGLEngine::UpdateRenderMode() {
    if (fFrame.fScene == nullptr || fFrame.fState == nullptr || fFrame.fRecord == nullptr) return;
    const RenderState& state = *fFrame.fState;
    const bool shaded = SideIsShaded(state.settings) ||
                        (state.crossSection.on != 0 && SideIsShaded(state.crossSection.secondSide));
    const bool stereo = state.settings.stereoOn != 0;
    fFrame.fRecord->shadedMode = fRenderers.GL() != nullptr && shaded && !stereo ? 1 : 0;
}

void KivGLEngine::UpdateCrossSection(int& error) {
    error = kKivNoError;
    if (fFrame.fState == nullptr || fFrame.fScene == nullptr || fRenderers.GL() == nullptr) return;
    if (fFrame.fState->lightingEffectsToolActive != 0 ||
        fFrame.fScene->lightingEffectTextureContainer != 0)
        return;
    const KivHardwareSupportFlags* supports =
        fGLContextManager != nullptr ? &fGLContextManager->Supports() : nullptr;
    fRenderers.GL()->BindEngineInfo(fFrame.fCameras.fCenterCamera, fFrame.fState, supports);
    fRenderers.BindCrossSection(fFrame);
    fRenderers.GL()->UpdateClipPlane(error);
}

float KivGLEngine::FramePointScale() const {
    if (fFrame.fRecord == nullptr || fFrame.fState == nullptr) return 1.0f;
    // Offscreen interactive frames of quality 1 draw points and lines as thick as the
    // settings' illumination value asks, up to twice the plain size.
    if (fFrame.fRecord->destination.pixels == nullptr ||
        fFrame.fState->renderQuality != KivRenderQuality::Interactive) {
        return 1.0f;
    }
    return std::min(static_cast<float>(fFrame.fState->settings.illuminationValue),
                    kLargestFramePointScale);
}

void KivGLEngine::DoSynchronizeOpenGLRenderer() {
    if (fFrame.fState == nullptr) return;
    if (fFrame.fCameras.fCenterCamera != nullptr)
        fFrame.fCameras.fCenterCamera->SetPointScale(FramePointScale());
    const KivHardwareSupportFlags* supports =
        fGLContextManager != nullptr ? &fGLContextManager->Supports() : nullptr;
    fRenderers.Synchronize(fFrame, fSceneDataSource, supports);
}

void KivGLEngine::DoInitialResourceCaching(int& error) {
    error = kKivNoError;
    const bool axisWidgetAlone =
        fFrame.fRecord != nullptr && fFrame.fRecord->overlaySettings.axisWidget.axisWidgetAlone;
    if (OpenGLUnavailable() || fFrame.fState == nullptr || axisWidgetAlone ||
        fFrame.fScene == nullptr || fFrame.fDisplayList == nullptr ||
        fRenderers.Cacher() == nullptr || PureRaytracing()) {
        writelog("Skipping GL resource caching pass...\n");
        return;
    }
    if (!CachingPassDrawsThisFrame(*fFrame.fRecord, *fFrame.fState)) return;
    writelog("DoInitialResourceCaching() call..\n");
    KivGLCacher& cacher = *fRenderers.Cacher();
    RefreshCachedLists(cacher);
    const unsigned walk = WalkDisplayListForChanges(cacher, *fFrame.fState);
    if ((walk & (KivWalkResult::DataChanged | KivWalkResult::TransformationChanged)) != 0) {
        fShadows.fShadowBuffersNeedRefresh = true;
        fRenderers.TransparencyStateChanged() = true;
    }
    if (KivIsVolume(fFrame.fScene)) {
        cacher.fTransparencyDirty = false;
        return;
    }
    cacher.BindScene(fFrame.fDisplayList, fSceneDataSource);
    PrepareMaterialSynchronization(cacher, *fFrame.fState, *fFrame.fDisplayList, walk);
    // A paint pass keeps the host's paint image: the synchronisation may write into it.
    const KivScopedPaintBufferCopy paintCopy(*fFrame.fState);
    // The switch goes back to false also when the synchronisation throws.
    const StComputeBumpMapStats bumpStats(KivComputeBumpMapStats());
    cacher.MainSynchronizeTexturesAndShaders();
    // A first or renewed material cache releases every cached texture, the background images
    // cached above among them: cache them again, or the frame would draw without them. An
    // unchanged frame finds them cached and asks the host for nothing.
    if (cacher.CachedBackground() != nullptr) cacher.CachedBackground()->CacheBackgroundImages();
    RebuildTransparencyDataStructureIfNecessary();
    fGLContextManager->SetShadersCompiled(cacher.ShaderCacher() != nullptr &&
                                          cacher.ShaderCacher()->AllHighQualityShadersCompiled());
    UpdateHardwareCapabilityFlag();
    KivSetComputeBumpMapStats(false);
}

void KivGLEngine::RebuildTransparencyDataStructureIfNecessary() {
    fRenderers.RebuildTransparencyIfDirty(fFrame);
}

uint32_t KivGLEngine::GetCachedIBLTextureID() {
    return fRenderers.CachedIBLTextureID();
}

void KivGLEngine::UpdateHardwareCapabilityFlag() {
    if (fGLContextManager == nullptr || fFrame.fRecord == nullptr) return;
    if (!fGLContextManager->Supports().fProgrammableShaders) return;
    fFrame.fRecord->gpuUsable = 1;
    if (fGLContextManager->ShadersCompiled()) {
        writelog("+++ Shader compile successful!\n");
        fFrame.fRecord->shadersCompiled = 1;
    } else {
        writelog(
            "--- WARNING: Cg shaders were earlier detected to be usable, but compilation/loading "
            "failed! (Instruction Limit exceeded?)\n");
        writelog(
            "--- Will fall into raytracer for offscreen, or use smaller shaders for "
            "direct-to-screen...\n");
        fFrame.fRecord->shadersCompiled = 0;
    }
}

void KivGLEngine::UpdateGroundPlaneShadowCatcher(int& error) {
    error = kKivNoError;
    fRenderers.TakeGroundPlane(fFrame.fDisplayList);
}

void KivGLEngine::ReleaseGPUResources() {
    const bool rayTraceOnly = fFrame.fState != nullptr && fFrame.fState->rayTraceOnly != 0;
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
    // The shadow maps live in the context about to go; the next frame draws them again.
    if (ownContext || saved.ContextPresent()) fShadows.ReleaseGLObjects();
    if (fFrame.fState != nullptr && fFrame.fState->partialReleaseRequest != 0) {
        PartialReleaseGPUResources(fFrame.fState->partialReleaseRequest);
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
    fRaytrace.DropSceneBridge();
    writelog("OK\n");
    // Their GL objects went with the context's release above; the next multi-pass frame
    // reads the graph again.
    fMultiPass.Forget();
    if (KivMaterialPreviewRayTracer* preview = fRaytrace.PreviewBridge())
        preview->TriggerTextureVisibilityChange();
    writelog(
        "------- GPU Resources Released OK "
        "----------------------------------------------------------------------\n");
}

void KivGLEngine::ReleaseGLObjects() {
    gTextureUnitManager.DeactivateAllGLSLTextures();
    writelog("Releasing fRaytraceResultTextureRectangle texture ...");
    fRaytrace.ReleaseGLObjects();
    writelog("OK\n");
    fRenderers.ReleaseSceneRendererGLObjects();
    writelog("Releasing fLenticularRenderer ...");
    fMultiView.ReleaseGLObjects();
    writelog("OK");
    fRenderers.ReleaseVolumeGLObjects();
    ReleaseMultiPassGPUResources();
    writelog("Releasing fMultiPassGraph ...OK\n");
    writelog("Releasing fMultiPassRenderer ...OK\n");
    fRenderers.ReleaseInterpolatorAndReflectionGLObjects();
    writelog("Releasing Depth-of-Field OpenGL objects ...\n");
    fDepthOfField.Release();
    fRenderers.ReleaseCacherGLObjects();
    ReleaseOverlayGLObjects();
    // The frame target and the extra buffer's texture live in the context about to be
    // destroyed: wrappers kept past it would later delete whatever object of another context
    // has their names.
    fReadback.Release();
    if (fExtraBuffer.GetReusableExtraBuffer() != nullptr) {
        writelog("Releasing fReusableExtraBuffer ...");
        fExtraBuffer.Drop();
        writelog("OK\n");
    }
    // The drawing layer's default program and dummy texture were made in this context too.
    KillGLSingletons();
    if (fGLContextManager != nullptr) fGLContextManager->ReleaseGPUResources();
}

void KivGLEngine::PartialReleaseGPUResources(unsigned long long) {
    writelog("------- Partial release of  GPU Resources -------------\n");
    fRenderers.ReleaseShadersAndTextures();
    if (KivRayTracer* bridge = fRaytrace.SceneBridge()) {
        writelog("Releasing Raytracer textures...");
        bridge->ReleaseTextures();
        writelog("OK\n");
    }
}
