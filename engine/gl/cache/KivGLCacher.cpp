/*
 * Ties a scene, a render state and an engine to the GPU caches built for them, and tears those
 * caches down in stages. Binding a scene refreshes its material and light sources and creates the
 * shader and light cachers if they are absent. Accessors then serve cached materials, the active
 * light cacher and the special shaders, answering null or doing nothing when a part is absent. The
 * release methods nest: DestroyCache calls ReleaseGPUResources, which calls
 * ReleaseShadersAndTextures, which calls DeallocateAllPreviouslyCachedTextures. They delete GL
 * objects, so the GL context must be current, in the destructor too.
 */
#include "engine/gl/cache/KivGLCacher.h"

#include <boost/make_shared.hpp>

#include "base/source/KivLog.h"
#include "engine/gl/cache/KivGLCacheSwitches.h"
#include "engine/gl/cache/KivGLCachedBackground.h"
#include "engine/gl/cache/KivGLLightCacher.h"
#include "engine/gl/cache/KivIGLCacheEngine.h"
#include "engine/gl/cache/KivSketchPatternTexture.h"
#include "engine/gl/cache/shaders/KivGLShaderCacher.h"
#include "engine/gl/cache/surfaceshader/KivCgSurfaceShader.h"
#include "engine/shared/KivGeometryPreviewMaterials.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/shadersources/KivShaderSourceProvider.h"
#include "scene/source/KivDisplayList.h"
#include "scene/source/KivDisplayListMaterials.h"
#include "scene/source/KivEngineScenes.h"
#include "scene/source/KivSceneDataSourceAdapter.h"
#include "scene/source/KivTexturePurpose.h"
#include "state/source/RenderState.h"

KivGLCacher::KivGLCacher() = default;

KivGLCacher::~KivGLCacher() {
    DestroyCache();
}

// BindEngine and BindRenderState have to come first if this binding is to pass their values on to
// the cached light and the texture cache.
void KivGLCacher::BindScene(KivDisplayList* displayList,
                            const boost::weak_ptr<TulISceneDataSource>& scene) {
    const boost::shared_ptr<TulISceneDataSource> bound = scene.lock();
    // An expired scene changes nothing, so the previous display list stays bound.
    if (!bound) return;
    // A live scene with a null display list only unbinds the list; the caches and the scene source
    // are kept.
    if (displayList == nullptr) {
        fDisplayList = nullptr;
        return;
    }
    fDisplayList = displayList;
    auto* adapter = dynamic_cast<KivSceneDataSourceAdapterImplementation*>(bound.get());
    if (adapter == nullptr) return;

    fScene.fSceneName = adapter->CreationStamp();
    fScene.fSceneIsVolume = adapter->SceneIsVolume();
    fMeshesInTile.fSceneIsSuperResolutionTextureContainer =
        adapter->SceneIsLightingEffectSuperResolutionTextureContainer();
    fScene.fSceneMaterials = adapter->UpdateMaterialDataSourceFromKiv(displayList);
    fScene.fSceneLights = adapter->UpdateLightDataSourceFromKiv(displayList, false);

    // True on the first binding and after the previous scene source has died. Everything cached
    // then belongs to no living scene and is dropped before the new source is stored. While the
    // old source lives, the caches and the stored source stay.
    if (fScene.fSceneDataSource.expired()) {
        fCaches.fShaderCacher.reset();
        fCaches.fLightCacher.reset();
        fCaches.fCachedMaterials.clear();
        fMaterialCacheInitialized = false;
        fTextures.fTextureCache.ClearCache();
        fTextures.fTextureCache.ClearHiddenTextureList();
        fGeometry.fGeometryCacher->DestroyGeometryVertexBufferCaches();
        fScene.fSceneDataSource = scene;
    }
    // Created after the material source was refreshed above, because the shader cacher takes a
    // weak reference to that list and the scene name at construction.
    if (!fCaches.fShaderCacher)
        fCaches.fShaderCacher = std::make_unique<KivGLShaderCacher>(
            boost::weak_ptr<const TulIMaterialDataSourceList>(fScene.fSceneMaterials),
            fScene.fSceneName);
    CreateSceneLightCacherIfAbsent();
    // Repeated at each binding, since the light cacher may have just been created and its cached
    // light starts without an engine.
    if (fCaches.fLightCacher)
        if (const auto ibl = fCaches.fLightCacher->GetCachedIBL().lock()) ibl->SetEngine(fEngine);
    fTextures.fTextureCache.SetHardwareSupportFlags(fHardwareFlags);
    // The texture loads hand the render state's texture-request flag on to the host.
    fTextures.fTextureCache.SetNonColourData(fRenderState != nullptr &&
                                             fRenderState->textureRequestFlag != 0);
}

void KivGLCacher::CreateSceneLightCacherIfAbsent() {
    // An existing light cacher is kept with the light list it was built on, along with its cached
    // light.
    if (fCaches.fLightCacher) return;
    fCaches.fLightCacher = std::make_unique<KivGLLightCacher>(
        boost::weak_ptr<TulILightDataSourceList>(fScene.fSceneLights), fScene.fSceneName);
}

// A null state is stored, but the host texture provider keeps the settings of the last non-null
// state.
void KivGLCacher::BindRenderState(RenderState* state) {
    fRenderState = state;
    if (state != nullptr)
        MakeKivHostTextureRequestProviderFromRenderState(fTextures.fHostTextureProvider, *state);
}

void KivGLCacher::BindEngine(KivIGLCacheEngine* engine) {
    fEngine = engine;
    // ReleaseShadersAndTextures destroys the background cache, so binding the engine again is what
    // brings it back.
    if (!fCaches.fCachedBackground)
        fCaches.fCachedBackground = std::make_unique<KivGLCachedBackground>();
    fCaches.fCachedBackground->SetEngine(engine);
}

boost::shared_ptr<const KivGLCachedMaterial> KivGLCacher::GetCachedMaterial(int index) const {
    if (fCaches.fCachedMaterials.empty()) {
        writelog("WARNING: NO Material cache, while cached material is requested!\n");
        return {};
    }
    if (index < 0 || index >= MaterialCount()) {
        writelog(
            "ERROR: Material Index  %d is Out of Bounds in GetCachedMaterial() (total cached "
            "materials is %d)!\n",
            index, MaterialCount());
        return {};
    }
    // The caller gets a copy that outlives a clearing of the materials. It shares the weak texture
    // references, but later changes to the cached record do not reach it.
    return boost::make_shared<const KivGLCachedMaterial>(fCaches.fCachedMaterials[index]);
}

const KivMaterial* KivGLCacher::GetMaterialFromSource(int index) const {
    const auto scene = fScene.fSceneDataSource.lock();
    if (!scene) return nullptr;
    return GetKivMaterialFromMaterialDataSource(scene->SceneMaterials(), index);
}

const KivMaterial* KivGLCacher::GetGeometryPreviewMaterial(int index) const {
    return fGeometryPreview.Material(index);
}

const KivGLCachedMaterial* KivGLCacher::GetCachedGroundPlaneMaterial() const {
    const int index = KivGetGroundPlaneMaterialIndexFromDisplayList(fDisplayList);
    if (index < 0 || index >= MaterialCount()) return nullptr;
    // Points into the cached materials themselves, unlike GetCachedMaterial, so it must not be
    // kept across a release or a rebuild of them.
    return &fCaches.fCachedMaterials[index];
}

// Returned by reference, so a caller can fill or reset the slot itself. The slot may be null, and
// the geometry-preview flag decides which of the two is meant.
std::unique_ptr<KivGLLightCacher>& KivGLCacher::ActiveLightCacher() {
    return fUseGeometryPreviewLightCacher ? fGeometryPreview.fGeometryPreviewLightCacher
                                          : fCaches.fLightCacher;
}

const std::unique_ptr<KivGLLightCacher>& KivGLCacher::ActiveLightCacher() const {
    return fUseGeometryPreviewLightCacher ? fGeometryPreview.fGeometryPreviewLightCacher
                                          : fCaches.fLightCacher;
}

void KivGLCacher::UpdateRenderQuality(int q) {
    // The unsigned cast lets one comparison turn away negative levels as well: -1 becomes 65535. A
    // refused level leaves the current quality unchanged.
    const auto level = static_cast<uint16_t>(q);
    if (level <= kKivHighestRenderQuality) KivSetGLRenderQualityLevel(static_cast<int16_t>(level));
}

boost::weak_ptr<const TulGLCachedTexture> KivGLCacher::GetCachedSketchPatternTexture() {
    const KivGLCachedMaterial* ground = GetCachedGroundPlaneMaterial();
    // Locked here so that the ground material's texture stays alive during the call below; null
    // when there is no ground material or its texture is gone.
    const boost::shared_ptr<const TulGLCachedTexture> groundPattern =
        ground != nullptr ? ground->LiveTexture(KivTexturePurpose::SelfIllumination) : nullptr;
    return KivGetCachedSketchPatternTexture(
        fTextures.fSketchPatternTexture,
        KivGetGroundPlaneMaterialIndexFromDisplayList(fDisplayList), groundPattern,
        gShaderProviderCallbackPtr);
}

// Goes beyond ReleaseShadersAndTextures by also dropping the geometry buffers, the hidden texture
// list and the shader cacher, which the smaller release keeps. The geometry-preview light cacher
// survives both.
void KivGLCacher::ReleaseGPUResources() {
    if (fWidgetSettings.fReleasesEngineScenes) DestroyEngineScenes();
    ReleaseShadersAndTextures();
    fTextures.fTextureCache.ClearHiddenTextureList();
    fGeometry.fGeometryCacher->DestroyGeometryVertexBufferCaches();
    if (fCaches.fCachedBackground) fCaches.fCachedBackground->ReleaseGPUResources();
    fCaches.fCachedBackground.reset();
    fGeometryPreview.fPrintPreviewCutoffActive = false;
    fSceneHasTransparency = true;
    fCaches.fShaderCacher.reset();
    fCaches.fLightCacher.reset();
}

void KivGLCacher::ReleaseShadersAndTextures() {
    fGeometryPreview.ForgetMaterials();
    // Must run before the materials are cleared and the light cacher is reset, because it walks
    // both to drop their textures.
    DeallocateAllPreviouslyCachedTextures();
    ClearPerMaterialShaderPointers();
    fCaches.fCachedMaterials.clear();
    // Both flags mark the shaders and textures as due for rebuilding; LogRecachingMessage reports
    // them as reasons.
    fRecompileAllShaders = true;
    fReloadAllTextures = true;
    fCaches.fLightCacher.reset();
    if (fCaches.fCachedBackground) fCaches.fCachedBackground->ReleaseGPUResources();
    // This texture is held outside the texture cache, so clearing that cache does not reach it.
    // Its object stays and only its GL texture and pixels go.
    if (fTextures.fSketchPatternTexture) {
        fTextures.fSketchPatternTexture->DeallocateGLTexture(true);
        fTextures.fSketchPatternTexture->DestroyPreservedPixelsCache();
    }
    fCaches.fCachedBackground.reset();
    KillGLSingletons();
    // From here on KivGetCachedIBLTextureID answers kInvalidGLName for this cacher.
    fMaterialCacheInitialized = false;
}

// Empties textures but keeps the material records, the light cacher and the background cache,
// which can all be filled again. The geometry-preview light cacher is not touched.
void KivGLCacher::DeallocateAllPreviouslyCachedTextures() {
    fTextures.fTextureCache.ClearCache();
    writelog("GL Cacher: Clearing texture pointers in all the cached materials... ");
    for (KivGLCachedMaterial& material : fCaches.fCachedMaterials)
        material.ClearTexturePointers();
    if (fCaches.fLightCacher)
        if (const auto ibl = fCaches.fLightCacher->GetCachedIBL().lock())
            ibl->ReleaseGPUResources();
    if (fCaches.fCachedBackground) fCaches.fCachedBackground->ReleaseGPUResources();
    writelog("Done.\n");
}

void KivGLCacher::ClearPerMaterialShaderPointers() {
    if (fCaches.fShaderCacher) fCaches.fShaderCacher->ClearPerMaterialShaderPointers();
}

void KivGLCacher::DestroyShadingGroups() {
    fCaches.fShaderCacher.reset();
}

void KivGLCacher::DestroyCgShaders() {
    writelog("Destroying Cg shaders...\n");
    fCaches.fShaderCacher.reset();
}

void KivGLCacher::DestroyCache() {
    ReleaseGPUResources();
    writelog("DestroyCache: Deallocating fCachedMaterials \n");
    fCaches.fCachedMaterials.clear();
    writelog("DestroyCache: Deallocating fCachedGeometryNodes \n");
    fCaches.fShaderCacher.reset();
    // The only release step that drops the geometry-preview light cacher.
    fGeometryPreview.fGeometryPreviewLightCacher.reset();
}

// Falls back after a failed caching run. The materials are counted and reset before
// ReleaseShadersAndTextures, which clears them; counting afterwards would log 0.
void KivGLCacher::EmergencyCachedMaterialsShutdown() {
    writelog("ERROR: Exception got thrown during caching textures/shaders or a texture update!\n");
    writelog(
        "ERROR: Shutting down all shaders and textures, engine will use raytracer for the "
        "texturing and shading\n");
    ClearPerMaterialShaderPointers();
    DeallocateAllPreviouslyCachedTextures();
    writelog("Deallocating GPU resources for cached materials, %d materials.\n", MaterialCount());
    for (KivGLCachedMaterial& material : fCaches.fCachedMaterials)
        material.Reset();
    writelog("Deallocating GPU resources materials OK.\n");
    ReleaseShadersAndTextures();
    // Comes last, when the shaders and textures are already gone; skipped when no engine is bound.
    if (fEngine != nullptr) fEngine->UpdateHardwareCapabilityFlag();
}

// Only reports: no flag is cleared here, so calling it does not affect whether a recache happens.
// Several reasons can be logged for one recache.
void KivGLCacher::LogRecachingMessage() const {
    if (!fRecompileAllShaders && !fReloadAllTextures && !fSuperResolutionTextureRecache &&
        !fCaches.fCachedMaterials.empty()) {
        writelog("RECACHE: Not needed. \n");
        return;
    }
    writelog("RECACHE: RECACHING ALL because: \n");
    if (fSuperResolutionTextureRecache)
        writelog("     - Super Resolution Texture Recache Flag is on\n");
    if (fRecompileAllShaders) writelog("     - Recompile All Shaders Flag is on\n");
    if (fReloadAllTextures) writelog("     - Reload All Textures Flag is on\n");
    if (fCaches.fCachedMaterials.empty()) writelog("     - fCachedMaterials is NULL\n");
}

// Counts the bound list's materials, not the cached ones: after a release clears the cached
// records, the two numbers can differ. 0 without a display list.
int KivGLCacher::DisplayListMaterialCount() const {
    return fDisplayList != nullptr ? static_cast<int>(fDisplayList->materials.size()) : 0;
}

bool KivGLCacher::IsGeometryPreviewPass() const {
    return fRenderState != nullptr &&
           fRenderState->settings.faceStyle == kKivGeometryPreviewFaceStyle;
}

// Independent of IsGeometryPreviewPass: that one tests the face style, this one whether preview
// settings are attached, so either can hold alone.
bool KivGLCacher::HasGeometryPreviewSettings() const {
    return fRenderState != nullptr && fRenderState->printPreviewSurfaceDetail != nullptr;
}

namespace {

// A special-purpose program of the shader cacher becomes current when it still lives.
void ActivateSpecialShader(const boost::weak_ptr<KivCgSurfaceShader>& shader) {
    // If the program has expired, nothing is activated and whichever program was current stays so.
    if (const auto live = shader.lock()) live->Activate();
}

}  // namespace

// Like the three methods below, does nothing without a shader cacher, for example after
// DestroyCgShaders and until a scene is bound again.
void KivGLCacher::ActivateRenderNormalsShader() {
    if (fCaches.fShaderCacher)
        ActivateSpecialShader(fCaches.fShaderCacher->GetRenderNormalsShader());
}

void KivGLCacher::ActivateDepthShader() {
    if (fCaches.fShaderCacher) ActivateSpecialShader(fCaches.fShaderCacher->GetDepthShader());
}

void KivGLCacher::ActivateConstantColorShader() {
    if (fCaches.fShaderCacher)
        ActivateSpecialShader(fCaches.fShaderCacher->GetConstantColorShader());
}

void KivGLCacher::ActivateMainFaceIDShader() {
    if (fCaches.fShaderCacher) ActivateSpecialShader(fCaches.fShaderCacher->GetMainFaceIDShader());
}
