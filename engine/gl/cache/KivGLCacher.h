#pragma once
// The GPU-side cache of one scene: for the scene the engine binds, everything that lives on
// the GPU between host calls. One cached material per display-list material with its
// textures, the material shaders, the scene's and the geometry preview's lights with the
// image-based light, the geometry vertex buffers, the background images, the preview
// materials, the sketch pattern texture and the list of meshes inside the current render
// tile. Each is made on demand and kept until a release, a scene change or an emergency
// shutdown drops it; every frame's synchronisation refreshes only what changed.
//
// The engine owns one cacher for the document; the light widgets own their own for their
// small scenes. Per caching frame the engine calls, in this order:
//   1. UpdateGeometryPreviewMaterialListIfNeeded(true);
//   2. UpdateMeshesInTileList, then the background cache's CacheBackgroundImages;
//   3. it sets fTransparencyFlatShading (fTransparencyDirty on a change), clears
//      fUseGeometryPreviewLightCacher and runs WalkDisplayListAndCache(false); walk bit 1
//      sets fTransparencyDirty and tags every vertex buffer for a face-visibility update;
//   4. for a volume scene it clears fTransparencyDirty and stops;
//   5. BindScene, then CacheDefaultLightListForGeometryPreview with preview settings;
//   6. fRecompileAllShaders when walk bit 4, the display list's changed flag, a recache flag
//      or an empty material cache asks for it;
//   7. LogRecachingMessage, SynchronizeGeometryPreviewMaterialList, UpdateRenderQuality,
//      CheckForTemporaryMaterialTextureChanges on a temporary texture change, and
//      CacheDefaultLightListForGeometryPreview again with preview settings;
//   8. MainSynchronizeTexturesAndShaders;
//   9. with fTransparencyDirty outside texture-space passes: AnalyzeModelMaterials, the
//      renderer's transparent-triangle list, fTransparencyDirty cleared.
// The fields are public because the engine and the renderer read and set these flags
// directly in that sequence.
//
// Ownership: the cacher owns its parts by value: the per-kind caches (KivGLCacherStores:
// cached materials, shader cacher, scene light cacher, background cache, each owned
// outright, so that a release leaves its slot empty), the texture state
// (KivGLCacherTextures), the bound scene (KivGLCacherScene), the geometry cacher with its
// skinning choice (KivGLCacherGeometry), the geometry preview's materials and lights
// (KivGLGeometryPreviewCache), the tile mesh list (KivGLTileMeshList) and a light widget's
// settings (KivGLWidgetCacheSettings); the cached materials hold weak references into the
// texture cache. The engine, display list, render state and capability record are
// borrowed. Errors: missing scenes, materials or caches make a step do nothing; the texture
// budget and the initial walk throw ExceptionOGL. Host thread only, the engine's GL context
// current; nothing is locked.

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/math/KivValueTypes.h"
#include "engine/gl/cache/KivGLCachedMaterial.h"
#include "engine/gl/cache/KivGLCacherGeometry.h"
#include "engine/gl/cache/KivGLCacherScene.h"
#include "engine/gl/cache/KivGLCacherStores.h"
#include "engine/gl/cache/KivGLCacherTextures.h"
#include "engine/gl/cache/KivGLGeometryPreviewCache.h"
#include "engine/gl/cache/KivGLTileMeshList.h"
#include "engine/gl/cache/KivGLWidgetCacheSettings.h"
#include "opengl_core/KivHardwareSupportFlags.h"
#include "scene/source/KivMarvaneTextureKey.h"

class KivGLCachedBackground;
class KivGLLightCacher;
class KivGLShaderCacher;
class KivIGLCacheEngine;
struct KivDisplayList;
struct KivDisplayListNode;
struct KivMaterial;
struct KivMesh;
struct RenderState;

// The render state's face style of a geometry (3D-print) preview pass.
inline constexpr uint64_t kKivGeometryPreviewFaceStyle = 0x2000000;
// The texture budget shrinks the textures at most this many times.
inline constexpr int kKivTextureBudgetShrinks = 4;

// Bits of the display-list walk's result.
struct KivWalkResult {
    static constexpr unsigned DataChanged = 1;  // data, bones, morphs, cutoff or hidden materials
    static constexpr unsigned TransformationChanged = 2;
    static constexpr unsigned LightsChanged = 4;
};

// What a material's texture maps name, built anew at each synchronisation: the non-null
// host keys of its present maps by ascending purpose, its scalar transparency (a value above
// 0) and the keys of its opacity maps.
struct KivMaterialTextureKeys {
    std::vector<std::pair<int, TulAbstractTextureKey>> keys;
    bool hasScalarTransparency = false;
    std::vector<TulAbstractTextureKey> opacityKeys;
};

class KivGLCacher {
  public:
    KivGLCacher();
    ~KivGLCacher();
    KivGLCacher(const KivGLCacher&) = delete;
    KivGLCacher& operator=(const KivGLCacher&) = delete;

    // ----- Binding (KivGLCacher.cpp) -------------------------------------------------------
    // Takes the display list and the scene's material and light lists. A previous scene that
    // is still alive stays bound with all its caches; an expired one is dropped first.
    void BindScene(KivDisplayList* displayList, const boost::weak_ptr<TulISceneDataSource>& scene);
    void BindRenderState(RenderState* state);
    // Also creates the background cache when absent and points it at the engine.
    void BindEngine(KivIGLCacheEngine* engine);

    // ----- Accessors (KivGLCacher.cpp) -----------------------------------------------------
    int MaterialCount() const { return static_cast<int>(fCaches.fCachedMaterials.size()); }
    // A new const copy of cached material index; empty, with a log line, for an empty cache
    // or an index out of range.
    boost::shared_ptr<const KivGLCachedMaterial> GetCachedMaterial(int index) const;
    // The scene material behind entry index of the bound scene's material list, or null.
    const KivMaterial* GetMaterialFromSource(int index) const;
    const KivMaterial* GetGeometryPreviewMaterial(int index) const;
    // The cached material of the display list's ground-plane material, or null.
    const KivGLCachedMaterial* GetCachedGroundPlaneMaterial() const;
    // The light-cacher slot in force: the preview's while fUseGeometryPreviewLightCacher is
    // set, else the scene's. The slot may be empty.
    std::unique_ptr<KivGLLightCacher>& ActiveLightCacher();
    const std::unique_ptr<KivGLLightCacher>& ActiveLightCacher() const;
    // Takes q into gRenderQuality when, as an unsigned 16-bit number, it is at most 2.
    void UpdateRenderQuality(int q);
    void RequestMaterialShaderReload(int index) { fReloadMaterialShadersWorklist.insert(index); }
    KivGLShaderCacher* ShaderCacher() const { return fCaches.fShaderCacher.get(); }
    KivGLCachedBackground* CachedBackground() const { return fCaches.fCachedBackground.get(); }
    TulGLTextureCache& TextureCache() { return fTextures.fTextureCache; }
    const boost::shared_ptr<TulGeometryCacher>& GeometryCacher() const {
        return fGeometry.fGeometryCacher;
    }

    // The special-purpose programs, made current; nothing happens when one cannot be made.
    // The constant-colour and face-ID shaders have their uniform handles cached.
    void ActivateRenderNormalsShader();
    void ActivateDepthShader();
    void ActivateConstantColorShader();
    void ActivateMainFaceIDShader();

    // The pattern the sketch mode draws pencil strokes with: a ground-plane material's loaded
    // self-illumination texture, else the host's "SketchPen.png" or the built-in fallback;
    // empty without a ground-plane material or a resource provider.
    boost::weak_ptr<const TulGLCachedTexture> GetCachedSketchPatternTexture();

    // ----- Release (KivGLCacher.cpp) -------------------------------------------------------
    void ReleaseGPUResources();
    // Drops textures, shaders, cached materials, the scene light cacher and the background
    // cache; keeps the scene binding.
    void ReleaseShadersAndTextures();
    // Drops every texture; the cached materials stay, with empty purpose maps.
    void DeallocateAllPreviouslyCachedTextures();
    void ClearPerMaterialShaderPointers();
    void DestroyShadingGroups();
    void DestroyCgShaders();
    void DestroyCache();
    // After an exception escaped a host texture update: drops every shader and texture and
    // has the engine report the shaders unusable; the scene binding, the vertex buffers and
    // the tile list survive.
    void EmergencyCachedMaterialsShutdown();
    void RemoveTextureFromTextureList(const boost::shared_ptr<TulGLCachedTexture>&, bool) {}
    // Logs whether, and why, every material is cached anew.
    void LogRecachingMessage() const;

    // ----- Texture and shader synchronisation (KivGLCacherMaterialSync.cpp) ---------------
    // The frame's synchronisation; the super-resolution branch while the tile list holds
    // meshes. May throw ExceptionOGL.
    void MainSynchronizeTexturesAndShaders();
    // Allocates the material cache, walks the display list once and checks the textures
    // against the video-memory budget; throws ExceptionOGL "Error Walking Display List!" or
    // "Out of GPU Memory!".
    void InitializeMaterialCache();
    void AllocateMaterialsCache();
    // One descriptor per display-list material: its non-null map keys by ascending purpose,
    // its scalar transparency and its opacity keys.
    std::vector<KivMaterialTextureKeys> GenerateMateriaTextureDataSource() const;
    void SynchronizeMaterialTextures();
    void SynchronizeMaterialShaders();
    void ReloadMaterialShader(int index);
    void SynchronizeTransparencyState();
    void AnalyzeModelMaterials();
    void DoSynchronizeTexturesAndShaders();
    // The texture memory in bytes, asked of the host again and logged as the budget does.
    uint64_t CalculateNeededTextureBudget();
    void UpdateMarvaneTextureKeysAndTextureTypes();

    // ----- Host texture updates (KivGLCacherTextureUpdates.cpp) ----------------------------
    // Refreshes what shows the texture of key (background, image-based light or material
    // maps). True when the call had to initialise the material cache. May throw.
    bool HandleMarvaneTextureUpdate(const KivMarvaneTextureKey& key);
    void CheckForTemporaryMaterialTextureChanges();
    void CacheMaterialTextures(int index, bool = false, bool = false);

    // ----- Tile mesh list and super-resolution textures (KivGLCacherTiles.cpp) -------------
    bool UpdateMeshesInTileList();
    bool IsMeshInCurrentTile(const KivMesh* mesh) const;
    void CacheSuperResolutionTextures();
    void DoSynchronizeTexturesAndShadersInSuperResolutionMode();

    // ----- Geometry preview (KivGLCacherGeometryPreview.cpp) -------------------------------
    void SynchronizeGeometryPreviewMaterialList();
    // The per-frame switch between preview and ordinary rendering; true when the preview
    // state or its materials changed.
    bool UpdateGeometryPreviewMaterialListIfNeeded(bool analyse);
    void AddGeometryPreviewMaterial(int index);
    boost::weak_ptr<TulILightDataSourceList> Get3DPrintingDefaultLightList();
    void CacheDefaultLightListForGeometryPreview(bool = false);

    // ----- Display-list walk (KivGLCacherDisplayListWalk.cpp) ------------------------------
    // Rebuilds the face-ID filter, checks the print-preview cutoff and walks the whole list;
    // KivWalkResult bits.
    unsigned WalkDisplayListAndCache(bool = false);
    unsigned WalkDisplayListAndCache(const KivDisplayListNode* start, bool = false);
    void CacheGeometryNode(const KivDisplayListNode& node, bool& transformationChanged,
                           bool& dataChanged, bool& hasBones, bool& hasMorphTargets,
                           int& largestBoneCount);
    bool CheckAndUpdate3DPrintingPreviewHiddenMaterialsFlags();
    std::vector<bool>& HiddenMaterialsVector() { return fGeometryPreview.fHiddenMaterials; }

    // ----- Fields ------------------------------------------------------------------------
    KivGLCacherTextures fTextures;
    KivGLCacherScene fScene;
    const KivHardwareSupportFlags* fHardwareFlags = nullptr;
    KivDisplayList* fDisplayList = nullptr;
    RenderState* fRenderState = nullptr;
    KivIGLCacheEngine* fEngine = nullptr;
    KivGLCacherStores fCaches;
    KivGLCacherGeometry fGeometry;
    KivGLGeometryPreviewCache fGeometryPreview;
    bool fUseGeometryPreviewLightCacher = false;
    std::set<int> fReloadMaterialShadersWorklist;
    bool fMaterialCacheInitialized = false;
    bool fRecompileAllShaders = false;
    bool fReloadAllTextures = false;
    bool fSuperResolutionTextureRecache = false;
    bool fSceneHasTransparency = true;
    KivGLTileMeshList fMeshesInTile;
    bool fTransparencyDirty = false;
    bool fTransparencyFlatShading = false;
    KivGLWidgetCacheSettings fWidgetSettings;

  private:
    // The number of materials of the bound display list; 0 without one.
    int DisplayListMaterialCount() const;
    // The light cacher over the bound scene's light list, when it has none.
    void CreateSceneLightCacherIfAbsent();
    bool IsGeometryPreviewPass() const;
    bool HasGeometryPreviewSettings() const;
    // The material of the display list at index, or the preview copy in a preview pass.
    const KivMaterial* MaterialForPass(int index) const;
    void RunTextureBudget();
};
