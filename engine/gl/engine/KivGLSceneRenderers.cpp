/*
 * Makes, connects and takes down the objects that draw a scene with OpenGL: the scene renderer,
 * its material cache, the UV, volume and reflection renderers, the interpolator, the paint
 * rasterizer and three render passes. Most are made on first use and then pointed at each frame's
 * data by the Bind methods and Synchronize. They refer to one another through raw pointers, so the
 * scene renderer and cache must exist before BindCacherAndRenderer, and the cache is unbound
 * before it is deleted. The Release methods keep the objects and give up their GPU resources; the
 * Delete, Drop and ShutDown methods end the objects themselves.
 */
#include "engine/gl/engine/KivGLSceneRenderers.h"

#include <boost/make_shared.hpp>

#include "base/source/KivLog.h"
#include "engine/gl/cache/KivGLCachedImageBasedLight.h"
#include "engine/gl/cache/KivGLCacher.h"
#include "engine/gl/cache/KivGLLightCacher.h"
#include "engine/gl/engine/KivGLFrameContext.h"
#include "engine/gl/renderer/KivAcceleratedUVRenderer.h"
#include "engine/gl/renderer/KivGLPlanarReflectionRenderer.h"
#include "engine/gl/renderer/KivGLRenderer.h"
#include "engine/gl/renderer/KivGLSectionGeometry.h"
#include "engine/gl/renderer/KivGLVolumeRenderer.h"
#include "engine/gl/renderer/KivIGLRendererEngine.h"
#include "engine/imageinterpolator/KivImageInterpolator.h"
#include "engine/rendercore/source/textures/TulGLCachedTexture.h"
#include "engine/shared/KivMultiViewRecords.h"
#include "opengl_core/KivGLNames.h"
#include "opengl_core/KivHardwareSupportFlags.h"
#include "scene/source/KivDisplayListLookups.h"
#include "scene/source/KivScene.h"
#include "softraster/KivSimpleRasterizer.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/RenderRecord.h"
#include "state/source/RenderState.h"

namespace {

// The edge of the volume renderer's offscreen buffers.
constexpr int kVolumeBufferEdge = 1024;

// The message is written before the object goes, so a log that stops there names the object being
// destroyed. An already empty owner is logged too, and resetting it does nothing.
template <typename Owner>
void DeleteAndLog(Owner& owned, const char* message) {
    writelog("%s", message);
    owned.reset();
}

// The object itself survives and stays bound wherever it was. A null one is skipped without a log
// line, and "OK" appears only once the release has returned.
template <typename Owned>
void ReleaseAndLog(Owned* owned, const char* message) {
    if (owned == nullptr) return;
    writelog("%s", message);
    owned->ReleaseGPUResources();
    writelog("OK\n");
}

}  // namespace

KivGLSceneRenderers::KivGLSceneRenderers(std::unique_ptr<KivIGLRendererEngine> services)
    : fRendererServices(std::move(services)) {
    // The passes are made here rather than on first use, so PassFor and BindPassSequence have them
    // from the start until DeleteRenderPasses.
    fRenderPasses.fPointRenderPass = std::make_unique<KivRenderPass>();
    fRenderPasses.fWireframeRenderPass = std::make_unique<KivRenderPass>();
    fRenderPasses.fFilledRenderPass = std::make_unique<KivRenderPass>();
}

KivGLSceneRenderers::~KivGLSceneRenderers() {
    // The scene renderer borrows the cache: it lets go of it before the cache goes.
    if (fOpenGLRenderer != nullptr) fOpenGLRenderer->BindShaderTextureCacher(nullptr);
}

// The mesh is looked up once and kept. Synchronize does not look it up again, so a new display
// list needs another call.
void KivGLSceneRenderers::TakeGroundPlane(KivDisplayList* displayList) {
    fGroundPlaneMesh = KivGetGroundPlaneFromDisplayList(displayList);
}

// Walks from the cache to its active lights, the image-based light and its texture, answering
// kInvalidGLName at the first missing link. The locked pointers keep the light and texture alive
// only during the call; the returned name does not, so it should be asked for again rather than
// stored.
uint32_t KivGLSceneRenderers::CachedIBLTextureID() const {
    if (fShaderTextureCacher == nullptr || fShaderTextureCacher->MaterialCount() == 0)
        return kInvalidGLName;
    const std::unique_ptr<KivGLLightCacher>& lights = fShaderTextureCacher->ActiveLightCacher();
    if (lights == nullptr) return kInvalidGLName;
    const boost::shared_ptr<KivGLCachedImageBasedLight> ibl = lights->GetCachedIBL().lock();
    if (ibl == nullptr) return kInvalidGLName;
    const boost::shared_ptr<TulGLCachedTexture> texture = ibl->GetCachedIBLTexture().lock();
    return texture != nullptr ? texture->GetGLID() : kInvalidGLName;
}

uint32_t KivGLSceneRenderers::BackgroundTextureID() const {
    if (fOpenGLRenderer == nullptr) return kInvalidGLName;
    const auto texture = fOpenGLRenderer->GetCurrentBackroundTexture();
    return texture != nullptr ? texture->GetGLID() : kInvalidGLName;
}

KivGLRenderer& KivGLSceneRenderers::MakeGLRendererIfAbsent() {
    if (fOpenGLRenderer == nullptr) fOpenGLRenderer = std::make_unique<KivGLRenderer>();
    return *fOpenGLRenderer;
}

// The form for callers that cannot take an exception: whatever the constructor throws ends as
// false with no renderer held, and a later call tries again. MakeGLRendererIfAbsent lets the
// exception through.
bool KivGLSceneRenderers::TryMakeGLRenderer() {
    try {
        MakeGLRendererIfAbsent();
    } catch (...) {
        fOpenGLRenderer.reset();
    }
    return fOpenGLRenderer != nullptr;
}

// An existing renderer is kept and only moved to the new record. A failed creation is swallowed
// and leaves null, so users must test for it. The scene renderer learns of a new one at the next
// Synchronize or BindFrameInputs.
void KivGLSceneRenderers::MakeUVRendererFor(RenderRecord* record) {
    if (fUVRenderer == nullptr) {
        try {
            fUVRenderer = boost::make_shared<KivAcceleratedUVRenderer>(record);
        } catch (...) {
            fUVRenderer.reset();
        }
    }
    if (fUVRenderer != nullptr) fUVRenderer->BindRenderRecord(record);
}

// The scene renderer's pointer is handed over only at construction, and later calls return early.
// Make the scene renderer first, or null is what gets passed.
void KivGLSceneRenderers::MakePlanarReflectionRendererIfAbsent() {
    if (fPlanarReflectionGLRenderer != nullptr) return;
    fPlanarReflectionGLRenderer = std::make_unique<KivGLPlanarReflectionRenderer>(
        fRendererServices.get(), fOpenGLRenderer.get());
}

// An existing cache is marked for initialization instead of being replaced, so raw pointers to it,
// such as the scene renderer's, stay valid. The returned reference holds until DropCacher or
// ShutDownSceneRenderer.
KivGLCacher& KivGLSceneRenderers::RenewCacher() {
    if (fShaderTextureCacher != nullptr)
        fShaderTextureCacher->fMaterialCacheInitialized = false;
    else
        fShaderTextureCacher = std::make_unique<KivGLCacher>();
    return *fShaderTextureCacher;
}

void KivGLSceneRenderers::BindCacherAndRenderer(KivIGLCacheEngine& engine,
                                                const KivGLFrameContext& frame,
                                                const boost::weak_ptr<TulISceneDataSource>& scene,
                                                const KivHardwareSupportFlags* supports,
                                                bool useVertexBuffers) {
    // Neither the cache nor the scene renderer is tested here, so RenewCacher and a successful
    // MakeGLRendererIfAbsent or TryMakeGLRenderer must come first.
    KivGLCacher& cacher = *fShaderTextureCacher;
    cacher.fHardwareFlags = supports;
    cacher.BindEngine(&engine);
    cacher.BindScene(frame.fDisplayList, scene);
    cacher.BindRenderState(frame.fState);
    fOpenGLRenderer->BindShaderTextureCacher(&cacher);
    // The scene renderer gets the services object held here, while the cache above was given the
    // engine passed in: two different interfaces.
    fOpenGLRenderer->BindEngine(fRendererServices.get());
    fOpenGLRenderer->BindPassParts(&fScenePassParts);
    fOpenGLRenderer->SetUseVertexBufferObjects(useVertexBuffers);
}

void KivGLSceneRenderers::DropCacher() {
    // The scene renderer outlives the cache: it must not keep pointing at it.
    if (fOpenGLRenderer != nullptr) fOpenGLRenderer->BindShaderTextureCacher(nullptr);
    fShaderTextureCacher.reset();
}

void KivGLSceneRenderers::PrepareVolumeRenderer(const KivGLFrameContext& frame,
                                                const KivHardwareSupportFlags* supports) {
    // Once the buffers are ready the call costs nothing more. A volume renderer that exists
    // without ready buffers is reused and initialized again below.
    if (fVolumeRenderer != nullptr && fVolumeRenderer->RenderBuffersReady()) return;
    // All four features are required, and a null flags pointer counts as no support. Nothing is
    // created in that case.
    if (supports == nullptr || !supports->fProgrammableShaders || !supports->fFramebufferObjects ||
        !supports->fFloatTextures || !supports->fOpenGL20) {
        writelog("--- Volume Rendering NOT SUPPORTED!\n");
        return;
    }
    if (fVolumeRenderer == nullptr) fVolumeRenderer = std::make_unique<KivGLVolumeRenderer>();
    writelog("--- Initializing Volume Renderer!\n");
    fVolumeRenderer->BindEngineInfo(frame.fScene, frame.fCameras.fCenterCamera, frame.fState,
                                    supports, frame.fDisplayList, fOpenGLRenderer.get());
    // The address is passed rather than a copy, so the plane belongs to the scene renderer's side
    // and must outlast its use by the volume renderer.
    if (fOpenGLRenderer != nullptr)
        fVolumeRenderer->BindClipPlane(&fOpenGLRenderer->GetClipPlane());
    const bool initialised = fVolumeRenderer->InitializeVolumeRenderer(
        frame.fState->resourceProvider, kVolumeBufferEdge, kVolumeBufferEdge);
    // The scene renderer is given the volume renderer only when the hardware flag and the
    // initialization both agree, so it is not handed one that failed to start.
    if (supports->fVolumeRendering && initialised) {
        if (fOpenGLRenderer != nullptr) fOpenGLRenderer->fVolumeRenderer = fVolumeRenderer.get();
        writelog("+++ Volume Renderer Initialize Successful!\n");
    } else {
        // The scene renderer's raw pointer is cleared along with the object, or it would point at
        // freed memory. The next call starts over with a new volume renderer.
        fVolumeRenderer.reset();
        if (fOpenGLRenderer != nullptr) fOpenGLRenderer->fVolumeRenderer = nullptr;
        writelog("--- Volume Renderer failed to initialize!\n");
    }
}

// The rasterizer is made once, but its target is set on every call. Synchronize is what passes it
// to the scene renderer, so one made after that call is not seen until the next.
void KivGLSceneRenderers::BindPaintRasterizer(RenderDrawBuffer* buffer) {
    if (fPaintRasterizer == nullptr) fPaintRasterizer = KivMakeComponent<KivSimpleRasterizer>();
    fPaintRasterizer->SetTargetDrawBuffer(buffer);
}

KivImageInterpolator* KivGLSceneRenderers::GetInterpolator(
    const KivGLFrameContext& frame, const std::function<KivMasterRenderer*()>& masterSource) const {
    // A failed creation leaves the engine, and the process-wide pointer, without one.
    if (fMainImageInterpolator == nullptr) {
        try {
            // The interpolator receives the address of the frame's fState member, not of the state
            // it points to. The frame and masterSource matter only on the call that creates it;
            // later calls ignore both.
            fMainImageInterpolator = std::make_unique<KivImageInterpolator>(&frame.fState);
            fMainImageInterpolator->SetMultiPassRendererSource(masterSource);
        } catch (...) {
            // Setting the source can throw after the object was made, so the reset removes an
            // interpolator that has no source.
            fMainImageInterpolator.reset();
        }
    }
    // Published on every call, null included, so the process-wide pointer matches the one held
    // here.
    KivPublishImageInterpolator(fMainImageInterpolator.get());
    return fMainImageInterpolator.get();
}

// Points whatever already exists at this frame's record, state, scene and camera, and creates
// nothing. Skipping it after those objects change would leave the renderers using the earlier
// ones.
void KivGLSceneRenderers::Synchronize(const KivGLFrameContext& frame,
                                      const boost::weak_ptr<TulISceneDataSource>& scene,
                                      const KivHardwareSupportFlags* supports) {
    if (fUVRenderer != nullptr) fUVRenderer->BindRenderRecord(frame.fRecord);
    if (fOpenGLRenderer != nullptr) {
        fOpenGLRenderer->BindEngineInfo(frame.fCameras.fCenterCamera, frame.fState, supports);
        fOpenGLRenderer->fUVRenderer = fUVRenderer;
        fOpenGLRenderer->BindPaintRasterizer(fPaintRasterizer.get());
        fOpenGLRenderer->BindEngine(fRendererServices.get());
    }
    if (fShaderTextureCacher != nullptr) {
        fShaderTextureCacher->fHardwareFlags = supports;
        fShaderTextureCacher->BindScene(frame.fDisplayList, scene);
        fShaderTextureCacher->BindRenderState(frame.fState);
    }
    BindCrossSection(frame);
}

// The addresses taken below lie inside the frame's record, so the record must stay in place while
// the scene renderer draws. The reflection renderer and interpolator may be null.
void KivGLSceneRenderers::BindFrameInputs(const KivGLFrameContext& frame,
                                          const boost::shared_ptr<MultiViewState>& multiView,
                                          KivImageInterpolator* interpolator) {
    if (fOpenGLRenderer == nullptr) return;
    KivGLRenderer& renderer = *fOpenGLRenderer;
    RenderRecord& record = *frame.fRecord;
    renderer.fMultiViewState = multiView;
    renderer.fImageInterpolator = interpolator;
    renderer.fUVRenderer = fUVRenderer;
    renderer.fDrawBuffer = &record.destination;
    renderer.fPrintSettings = &record.printSettings;
    renderer.fCanvasState = &record.overlaySettings;
    renderer.fReflectionRenderer = fPlanarReflectionGLRenderer.get();
    renderer.BindPassParts(&fScenePassParts);
}

// Passes addresses inside the frame's state and scene. Without a scene the bounding box is null,
// while the state itself is required once there is a scene renderer.
void KivGLSceneRenderers::BindCrossSection(const KivGLFrameContext& frame) {
    if (fOpenGLRenderer == nullptr) return;
    fOpenGLRenderer->BindCrossSectionInputs(
        &frame.fState->crossSection, &frame.fState->groundPlaneBox,
        frame.fScene != nullptr ? &frame.fScene->boundingBox : nullptr);
}

// Shares the flag by address, so a later RebuildTransparencyIfDirty reaches the scene renderer
// without another call. The scene renderer must exist.
void KivGLSceneRenderers::BindVisibilitySortMark() {
    fOpenGLRenderer->fVisibilitySortPending = &fTransparencyStateChanged;
}

void KivGLSceneRenderers::RebuildTransparencyIfDirty(const KivGLFrameContext& frame) {
    if (fShaderTextureCacher == nullptr || frame.fState == nullptr) return;
    KivGLCacher& cacher = *fShaderTextureCacher;
    // A picture-in-picture frame, or one not in camera view, only puts the rebuild off:
    // fTransparencyDirty stays set, and the next frame that meets all three conditions does the
    // work.
    if (cacher.fTransparencyDirty && !frame.fRenderingPictureInPicture &&
        frame.fState->settings.textureSpaceMode == KivTextureSpaceMode::CameraView) {
        writelog(
            "TRANSPARENCY: State of transparency changed, rebuild transparent triangle cache... "
            "\n");
        // The materials are analyzed before the triangle list is built, and
        // fTransparencyFlatShading is read only after that analysis.
        cacher.AnalyzeModelMaterials();
        if (fOpenGLRenderer != nullptr) {
            KivGLSectionGeometry(*fOpenGLRenderer)
                .ConstructUnsortedTransparentTriangleList(cacher.fTransparencyFlatShading);
        }
        // Cleared only after the rebuild, so an exception above leaves the cache dirty and a later
        // frame tries again. The second flag is the one shared through BindVisibilitySortMark,
        // telling the scene renderer that a sort is due.
        cacher.fTransparencyDirty = false;
        fTransparencyStateChanged = true;
        writelog("TRANSPARENCY: Transparent triangle cache building done!\n");
    } else {
        writelog("TRANSPARENCY: Not dirty, transparent triangle cache is in good state.\n");
    }
}

void KivGLSceneRenderers::ResetPasses() {
    for (KivRenderPass* pass :
         {fRenderPasses.fFilledRenderPass.get(), fRenderPasses.fWireframeRenderPass.get(),
          fRenderPasses.fPointRenderPass.get()}) {
        // Assigns a fresh value into the existing object instead of replacing it, so the pointers
        // given out by PassFor and BindPassSequence remain valid. Deleted passes are skipped.
        if (pass != nullptr) *pass = KivRenderPass{};
    }
}

// The pass is lent, not given. The answer is null for any other kind, and for every kind after
// DeleteRenderPasses.
KivRenderPass* KivGLSceneRenderers::PassFor(KivRenderModeKind kind) {
    switch (kind) {
        case KivRenderModeKind::Vertices:
            return fRenderPasses.fPointRenderPass.get();
        case KivRenderModeKind::Edges:
            return fRenderPasses.fWireframeRenderPass.get();
        case KivRenderModeKind::Faces:
            return fRenderPasses.fFilledRenderPass.get();
        default:
            return nullptr;
    }
}

// The argument order is filled, wireframe, point. The scene renderer must exist and gets raw
// pointers, so the passes have to outlast its drawing.
void KivGLSceneRenderers::BindPassSequence() {
    fOpenGLRenderer->BindRenderPassSequence(fRenderPasses.fFilledRenderPass.get(),
                                            fRenderPasses.fWireframeRenderPass.get(),
                                            fRenderPasses.fPointRenderPass.get());
}

void KivGLSceneRenderers::ReleaseSceneRendererGLObjects() {
    ReleaseAndLog(fOpenGLRenderer.get(), "Releasing fOpenGLRenderer resources...");
}

void KivGLSceneRenderers::ReleaseVolumeGLObjects() {
    ReleaseAndLog(fVolumeRenderer.get(), "Releasing fVolumeRenderer ...");
}

void KivGLSceneRenderers::ReleaseInterpolatorAndReflectionGLObjects() {
    // Not done through ReleaseAndLog because a second step follows: once its GPU resources are
    // gone, the interpolator is told that its source images changed.
    if (fMainImageInterpolator != nullptr) {
        writelog("Releasing fMainImageInterpolator ...");
        fMainImageInterpolator->ReleaseGPUResources();
        fMainImageInterpolator->SourceImagesChanged();
        writelog("OK\n");
    }
    ReleaseAndLog(fPlanarReflectionGLRenderer.get(),
                  "Releasing fPlanarReflectionGLRenderer GPU resources...");
}

void KivGLSceneRenderers::ReleaseCacherGLObjects() {
    ReleaseAndLog(fShaderTextureCacher.get(), "Releasing fShaderTextureCacher Cacher...");
}

// Narrower than ReleaseCacherGLObjects: the cache gives up its materials' shaders and textures
// through its own method. The UV renderer's resources go in the same call, and both objects stay.
void KivGLSceneRenderers::ReleaseShadersAndTextures() {
    if (fUVRenderer != nullptr) fUVRenderer->ReleaseUVRendererGPUResources();
    if (fShaderTextureCacher != nullptr) {
        writelog("Releasing fShaderTextureCacher materials and textures...");
        fShaderTextureCacher->ReleaseShadersAndTextures();
        writelog("OK\n");
    }
}

// The order matters: the scene renderer lets go of the cache before the cache is deleted, and the
// paint rasterizer, which it holds by raw pointer from Synchronize, goes after it.
void KivGLSceneRenderers::ShutDownSceneRenderer() {
    fUVRenderer.reset();
    writelog("Shutting down OpenGL Renderer..\n");
    if (fOpenGLRenderer != nullptr) fOpenGLRenderer->BindShaderTextureCacher(nullptr);
    DeleteAndLog(fShaderTextureCacher, "Shutting down Shader/Texture Cacher..\n");
    DeleteAndLog(fOpenGLRenderer, "Deleting OpenGL Renderer..\n");
    DeleteAndLog(fPaintRasterizer, "Deleting fPaintRasterizer..\n");
}

void KivGLSceneRenderers::DeleteVolumeRenderer() {
    DeleteAndLog(fVolumeRenderer, "Deleting Volume Renderer..\n");
}

// This renderer was built with a raw pointer to the scene renderer. When the scene renderer is
// replaced, delete this one too, because MakePlanarReflectionRendererIfAbsent keeps an existing
// one as it is.
void KivGLSceneRenderers::DeletePlanarReflectionRenderer() {
    DeleteAndLog(fPlanarReflectionGLRenderer, "Deleting Planar Reflection Renderer..\n");
}

// Only the constructor makes the passes, so this belongs to the final shutdown, after the scene
// renderer has stopped using the sequence it was given.
void KivGLSceneRenderers::DeleteRenderPasses() {
    DeleteAndLog(fRenderPasses.fPointRenderPass, "Deleting fPointRenderPass...\n");
    DeleteAndLog(fRenderPasses.fWireframeRenderPass, "Deleting fWireframeRenderPass...\n");
    DeleteAndLog(fRenderPasses.fFilledRenderPass, "Deleting fFilledRenderPass...\n");
}

// The process-wide pointer is cleared too, as it would otherwise keep the address of a deleted
// object. The next GetInterpolator makes and publishes a new one.
void KivGLSceneRenderers::DropInterpolator() {
    fMainImageInterpolator.reset();
    KivPublishImageInterpolator(nullptr);
}
