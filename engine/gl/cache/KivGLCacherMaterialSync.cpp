// The frame's material synchronisation: the material cache's initialisation with its
// video-memory budget, texture keys against the textures held, shader rebuilds for the
// materials whose textures changed, the volume-noise parameters of a preview, and which
// materials are transparent.

#include <algorithm>
#include <new>

#include "base/source/KivLog.h"
#include "base/source/KivPaths.h"
#include "base/source/KivXMLReaders.h"
#include "engine/gl/cache/KivGLCacheSwitches.h"
#include "engine/gl/cache/KivGLCacher.h"

#include <new>
#include "engine/gl/cache/KivGLLightCacher.h"
#include "engine/gl/cache/KivIGLCacheEngine.h"
#include "engine/gl/cache/KivMaterialTransparencyIndicator.h"
#include "engine/gl/cache/shaders/KivGLShaderCacher.h"
#include "engine/rendercore/source/texturekeys/KivMarvaneTextureKeyFunctions.h"
#include "opengl_core/KivGLExceptions.h"
#include "scene/source/KivDisplayList.h"
#include "scene/source/KivDisplayListMaterials.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivMaterialTextureMaps.h"
#include "state/source/RenderRecord.h"
#include "state/source/RenderState.h"

#include <tinyxml.h>

namespace {

// Brings the cached materials' textures, shaders and transparency flags into line with the scene
// once per frame. Textures go first: materials whose map keys differ from the textures held are
// put on a worklist, which the shader step then empties unless a full rebuild covers everything.
// The transparency step last compares each material with its cached flag and sets
// fTransparencyDirty on a difference. The first run, or one after fMaterialCacheInitialized was
// cleared, allocates the cache, walks the display list and checks the texture memory budget, and
// may throw.
constexpr const char* kVolumeNoiseOverrideFile = "override_3d_noise.xml";
constexpr const char* kVolumeNoiseOverrideElement = "PreviewVolumeNoiseDisplay";
constexpr uint64_t kBytesPerKilobyte = 1024;

bool IsMapPresent(const KivMaterial& material, int purpose) {
    return material.maps[purpose].path[0] != '\0';
}

KivMaterialTextureKeys DescribeMaterial(const KivMaterial* material) {
    KivMaterialTextureKeys descriptor;
    if (material == nullptr) return descriptor;
    for (int purpose = 0; purpose < KivTexturePurpose::SlotCount; ++purpose) {
        if (!IsMapPresent(*material, purpose)) continue;
        KivMarvaneTextureKey hostKey;
        GetTextureKeyFromMaterialMap(hostKey, material, purpose);
        TulAbstractTextureKey key(hostKey);
        if (key.IsNullKey()) continue;
        // The opacity copy has to be taken before the next line moves the key away.
        if (purpose == KivTexturePurpose::Opacity) descriptor.opacityKeys.push_back(key);
        descriptor.keys.emplace_back(purpose, std::move(key));
    }
    descriptor.hasScalarTransparency = material->transparency > 0.0f;
    return descriptor;
}

// The host key of map purpose when the map is present and names a texture. Comparing host
// keys as they stand asks for no allocation, so that an unchanged frame costs one key
// comparison per map.
bool PresentMapKey(const KivMaterial& material, int purpose, KivMarvaneTextureKey& key) {
    if (!IsMapPresent(material, purpose)) return false;
    // The caller's key is overwritten even when the result is false, so it may be read only after
    // true.
    GetTextureKeyFromMaterialMap(key, &material, purpose);
    return !key.IsNullKey();
}

// The material's maps name other textures than the cached material holds: a key without a
// live texture of the same key, or a held purpose that no map names any more (a removed
// map).
bool TexturesChanged(const KivGLCachedMaterial& cached, const KivMaterial* material) {
    // A missing material counts as changed only while textures are still held, so that they are
    // let go once and not again on every frame.
    const size_t held = cached.fTexturesByPurpose.Map().size();
    if (material == nullptr) return held != 0;
    KivMarvaneTextureKey key;
    // Counts the maps that name a texture, to catch removals that the per-purpose comparison
    // cannot see. If diffuse and opacity are held and the opacity map is removed, diffuse matches,
    // named ends at 1 against 2 held, and the material counts as changed.
    size_t named = 0;
    for (int purpose = 0; purpose < KivTexturePurpose::SlotCount; ++purpose) {
        if (!PresentMapKey(*material, purpose, key)) continue;
        ++named;
        // An expired texture or a key of another type gives a null heldKey and counts as a change,
        // so textures dropped from the cache are assigned again on the next synchronisation.
        const auto texture = cached.LiveTexture(purpose);
        const KivMarvaneTextureKey* heldKey =
            texture ? texture->TextureKey().KeyAs<KivMarvaneTextureKey>() : nullptr;
        if (heldKey == nullptr || !MatchesKey(*heldKey, key)) return true;
    }
    // Every named purpose matched a held one; any further held purpose was removed.
    return held != named;
}

// A missing or empty file, a parse error or a missing top element leaves the noise parameters
// exactly as the caller passed them.
void ApplyVolumeNoiseOverrideFile(KivVolumeNoiseParameters& noise) {
    if (!KivAskForCookieFile(kVolumeNoiseOverrideFile)) return;
    const std::string text = KivGetFullCookieFile(kVolumeNoiseOverrideFile);
    if (text.empty()) return;
    TiXmlDocument document;
    document.Parse(text.c_str());
    if (document.Error()) return;
    TiXmlElement* top = document.FirstChildElement(kVolumeNoiseOverrideElement);
    if (top == nullptr) return;
    KivGetBooleanFromXML(top, "NoiseOn", noise.on);
    static constexpr std::pair<const char*, int> kValues[] = {
        {"HigherFrequencyMagnitudeReduction",
         KivVolumeNoiseValue::HigherFrequencyMagnitudeReduction},
        {"HigherFrequencyLookupOffset", KivVolumeNoiseValue::HigherFrequencyLookupOffset},
        {"CubicCentimeterLookupScale", KivVolumeNoiseValue::CubicCentimeterLookupScale},
        {"NoiseMagnitude", KivVolumeNoiseValue::NoiseMagnitude},
    };
    for (const auto& [name, index] : kValues)
        KivGetFloatFromXML(top, name, noise.values[index]);
}

// The noise of the printer material in use: the first table entry within the list, else 0.
void TakePrinterMaterialNoise(const RenderRecord* record, KivVolumeNoiseParameters& noise) {
    if (record == nullptr) return;
    const KivPrintSettings& print = record->printSettings;
    // With at least one material guaranteed here, the fallback index 0 below is always within the
    // list.
    if (print.printerMaterialCount < 1 || print.printerMaterials == nullptr) return;
    int chosen = 0;
    // Entries outside the list are passed over: with three materials and a table starting -1, 5, 2
    // the choice is 2.
    for (const int32_t entry : print.printerMaterialTable) {
        if (entry >= 0 && entry < print.printerMaterialCount) {
            chosen = entry;
            break;
        }
    }
    noise = print.printerMaterials[chosen].volumeNoise;
}

// The light cacher holds an image-based light whose image really loaded: the environment
// reflection then comes from that light. Without the image the shader would sample whatever
// the material switch left in the environment's unit.
bool ImageBasedLightCachedSuccessfully(const KivGLLightCacher& lights) {
    const auto ibl = lights.GetCachedIBL().lock();
    return ibl && ibl->GetImageBasedLight() != nullptr && ibl->TextureCachedSuccessfully();
}

bool HasPurpose(const TulPerMaterialTextureContributionMap& map, int purpose) {
    return std::any_of(map.contributions.begin(), map.contributions.end(),
                       [&](const auto& pair) { return pair.first == purpose; });
}

}  // namespace

void KivGLCacher::MainSynchronizeTexturesAndShaders() {
    if (fMeshesInTile.Count() > 0) {
        DoSynchronizeTexturesAndShadersInSuperResolutionMode();
        return;
    }
    DoSynchronizeTexturesAndShaders();
}

// The order matters: the texture step fills the reload worklist, may ask for a full recompile and
// assigns the textures whose contributions the shader step reads.
void KivGLCacher::DoSynchronizeTexturesAndShaders() {
    SynchronizeMaterialTextures();
    SynchronizeMaterialShaders();
    SynchronizeTransparencyState();
}

void KivGLCacher::InitializeMaterialCache() {
    writelog(">>>>>>>>>>>>>> MATERIAL CACHE ALLOCATION ... ");
    AllocateMaterialsCache();
    // Both flags are raised because the new cache entries have neither textures nor shaders yet;
    // the steps after this one in the same frame clear them.
    fRecompileAllShaders = true;
    fReloadAllTextures = true;
    DeallocateAllPreviouslyCachedTextures();
    writelog(">>>>>>>>>>>>>> MATERIAL CACHE INITIALIZATION ... ");
    fTransparencyDirty = true;
    writelog("TRANSPARENCY: Initial dirtying of the transparent geometry state...\n");
    fMaterialCacheInitialized = true;
    if (fDisplayList != nullptr && fDisplayList->root != nullptr) {
        writelog("Updating timestamps... ");
        // The bad_alloc handler must stand before the catch-all, which would otherwise report a
        // lack of memory as a broken display list.
        try {
            WalkDisplayListAndCache(false);
            if (HasGeometryPreviewSettings()) CacheDefaultLightListForGeometryPreview();
        } catch (const std::bad_alloc&) {
            // Memory ran out, the list is sound: the frame fails as out of memory, and the
            // next one builds the cache again.
            fMaterialCacheInitialized = false;
            throw;
        } catch (...) {
            writelog(
                "<DISPLAY LIST ERROR >: MASSIVE FAILURE: Exception occurred during initial "
                "Display List Walk.\n");
            writelog("PROBABLE CAUSE A: Bad Display List.\n");
            writelog(
                "PROBABLE CAUSE B: Release Resources was not called when it should have been "
                "(e.g. after Undo or 3D Layer or 3D Document switch).\n");
            KIV_THROW_OGL("Error Walking Display List!");
        }
        writelog("OK\n");
    }
    // Runs after the cache entries exist, since an empty material cache skips the budget
    // altogether.
    RunTextureBudget();
}

void KivGLCacher::RunTextureBudget() {
    // A missing render state or a size of 0 means that no limit is known, and the check is
    // skipped.
    const uint64_t availableKB = fRenderState != nullptr ? fRenderState->textureVideoMemoryKB : 0;
    // Without cached materials (a volume scene, an empty list) no texture will be asked for.
    if (availableKB == 0 || fCaches.fCachedMaterials.empty()) return;
    // The textures the scene will ask for get their records now, without pixels, so that the
    // host's sizes can be totalled before any upload; the texture step finds them again.
    const auto descriptors = GenerateMateriaTextureDataSource();
    // Walks the same descriptors that the texture step builds, so the records made here carry the
    // same keys and purposes.
    for (const auto& descriptor : descriptors)
        for (const auto& [purpose, key] : descriptor.keys)
            fTextures.fTextureCache.CreateOrGetCachedTexture(key, purpose);
    // Measured once more after the last shrink: textures that fit then are kept.
    for (int shrinks = 0;; ++shrinks) {
        const uint64_t needed = CalculateNeededTextureBudget();
        // The division drops the remainder and the comparison is strict. With 1000 KB available,
        // 1,023,999 bytes count as 999 KB and fit, while 1,024,000 bytes count as 1000 KB and lead
        // to a shrink.
        if (needed / kBytesPerKilobyte < availableKB) return;
        // Leaves before a fifth shrink, so the total is measured at most five times: once at the
        // start and once after each of the four shrinks.
        if (shrinks == kKivTextureBudgetShrinks) break;
        writelog(
            "---TEXTURE BUDGET Problem: Running out of VRAM (%d Kb), trying to shrink "
            "textures...\n",
            static_cast<int>(availableKB));
        if (fEngine != nullptr) fEngine->DoubleTextureShrinkFactors();
    }
    writelog(
        "---TEXTURE BUDGET Problem: Could not fit textures in VRAM even after shrinking %d "
        "times!\n",
        kKivTextureBudgetShrinks);
    writelog(
        "---Throwing out of material texture cache: GL engine will not be used for shaded "
        "rendering anymore!\n");
    KIV_THROW_OGL("Out of GPU Memory!");
}

uint64_t KivGLCacher::CalculateNeededTextureBudget() {
    // The usage is worked out anew before it is read, because the budget loop calls this after
    // each shrink and has to compare the new total.
    fTextures.fTextureCache.RecalculateVRAMUsage();
    const uint64_t total = fTextures.fTextureCache.GetVRAMUsage();
    writelog(
        "-------------------------------\nTEXTURE BUDGET: Total GPU texture memory required: %s "
        "bytes\n-------------------------------\n",
        GetNiceByteNumber(total));
    return total;
}

void KivGLCacher::AllocateMaterialsCache() {
    // A volume scene returns before the existing entries, hidden flags or cutoff state are
    // touched.
    if (fScene.fSceneIsVolume) {
        writelog("Scene Detected as volume, no materials are cached!\n\n\n");
        return;
    }
    if (!fCaches.fCachedMaterials.empty()) {
        writelog("--- WARNING: Reallocating Material Cache! (Existing cache is destroyed)\n");
        // Emptied first because the resize below would otherwise keep the old entries, with their
        // textures and flags, for other materials.
        fCaches.fCachedMaterials.clear();
    }
    fGeometryPreview.fHiddenMaterials.clear();
    // With the cutoff marked inactive, the next walk that finds a positive cutoff reports
    // DataChanged even if no hidden flag differs.
    fGeometryPreview.fPrintPreviewCutoffActive = false;
    fCaches.fCachedMaterials.resize(DisplayListMaterialCount());
}

const KivMaterial* KivGLCacher::MaterialForPass(int index) const {
    if (IsGeometryPreviewPass()) return GetGeometryPreviewMaterial(index);
    return GetMaterialFromSource(index);
}

std::vector<KivMaterialTextureKeys> KivGLCacher::GenerateMateriaTextureDataSource() const {
    const int count = DisplayListMaterialCount();
    std::vector<KivMaterialTextureKeys> descriptors;
    descriptors.reserve(count);
    // A null material still adds an empty descriptor, so that position i in the result always
    // belongs to material i.
    for (int i = 0; i < count; ++i)
        descriptors.push_back(DescribeMaterial(MaterialForPass(i)));
    writelog("GenerateMateriaTextureDataSource() generated material vector of %d elements\n",
             static_cast<int>(descriptors.size()));
    return descriptors;
}

void KivGLCacher::SynchronizeMaterialTextures() {
    if (!fMaterialCacheInitialized) {
        InitializeMaterialCache();
        fMaterialCacheInitialized = true;
    }
    if (fCaches.fCachedMaterials.empty()) return;
    // The display list may have changed length since the cache was allocated. With six materials
    // in the list and four cached, only 0 to 3 are synchronised, which keeps both lookups in
    // range.
    const int count = std::min(DisplayListMaterialCount(), MaterialCount());
    writelog("GenerateMateriaTextureDataSource() generated material vector of %d elements\n",
             DisplayListMaterialCount());
    for (int i = 0; i < count; ++i) {
        KivGLCachedMaterial& cached = fCaches.fCachedMaterials[i];
        const KivMaterial* material = MaterialForPass(i);
        if (!TexturesChanged(cached, material)) continue;
        // A pending full rebuild reloads every shader anyway, so single requests are noted only
        // without one.
        if (!fRecompileAllShaders) fReloadMaterialShadersWorklist.insert(i);
        // Cleared before the new assignments, or a purpose whose map was removed would keep its
        // old texture and the material would count as changed on every frame.
        cached.ClearTexturePointers();
        // The loop's reference to the keys member keeps the whole temporary descriptor alive until
        // the loop ends. Going through a function that returns a reference to the keys would not
        // reliably do so.
        for (const auto& [purpose, key] : DescribeMaterial(material).keys)
            cached.AssignCachedTextureToPurpose(
                fTextures.fTextureCache.CreateOrGetCachedTexture(key, purpose), purpose);
    }
    // Has to run before the shader step, which reads fRecompileAllShaders later in the same frame.
    if (fTextures.fTextureCache.ProcessTextureUpdateRequests()) fRecompileAllShaders = true;
    fTextures.fTextureCache.CacheAllUncachedTextures();
    fReloadAllTextures = false;
    fSuperResolutionTextureRecache = false;
}

void KivGLCacher::SynchronizeMaterialShaders() {
    if (!fCaches.fShaderCacher) return;
    // With no shaders held, a partial reload would leave out the materials that are not on the
    // worklist, so everything is rebuilt.
    if (fCaches.fShaderCacher->IsEmpty()) fRecompileAllShaders = true;
    writelog("SynchronizeMaterialShaders(): Synchronizing shaders\n");
    if (fRecompileAllShaders) {
        writelog("SynchronizeMaterialShaders(): Full Shader Reacquisition\n");
        const int count = DisplayListMaterialCount();
        // The per-material array is sized before the loop, which then stores shaders by material
        // index.
        fCaches.fShaderCacher->ClearAndResizePerMaterialShadersArray(count);
        for (int i = 0; i < count; ++i)
            ReloadMaterialShader(i);
        fRecompileAllShaders = false;
        // Every material was just rebuilt; single requests made before are answered.
        fReloadMaterialShadersWorklist.clear();
        return;
    }
    writelog(
        "SynchronizeMaterialShaders(): Partial (fReloadMaterialShadersWorklist) Shader "
        "Reacquisition\n");
    // The worklist is a set, so repeated requests cost one reload: 3, 1, 3 reloads 1 and then 3.
    // An index out of range is logged by ReloadMaterialShader and then dropped with the rest.
    for (const int index : fReloadMaterialShadersWorklist)
        ReloadMaterialShader(index);
    fReloadMaterialShadersWorklist.clear();
}

void KivGLCacher::ReloadMaterialShader(int index) {
    if (index < 0 || index >= MaterialCount()) {
        writelog(
            ">>>> ERROR: Attempting to cache material #%d (zero-based), whence the cache has "
            "been allocated for only %d materials!\n",
            index, MaterialCount());
        writelog(
            ">>>> ERROR: This may be caused by cache being out-of-date (Release Resources was "
            "never called when it should have been?)\n");
        return;
    }
    if (!fCaches.fShaderCacher) return;
    // With shadows and textures disabled, even a preview pass takes the scene's own material here
    // and skips the printer noise below.
    const bool preview = IsGeometryPreviewPass() && !KivDisableShadowsAndTextures();
    const KivMaterial* material =
        preview ? GetGeometryPreviewMaterial(index) : GetMaterialFromSource(index);
    if (material == nullptr) return;

    const std::unique_ptr<KivGLLightCacher>& lights = ActiveLightCacher();
    // The tally must be set before the reload at the end, which takes only the material's own data
    // as arguments. An empty light slot gives a default tally, so that the previous material's or
    // scene's lights do not linger.
    fCaches.fShaderCacher->SetCurrentLightTally(lights ? lights->GetLightTally() : KivLightTally());

    KivGLCachedMaterial& cached = fCaches.fCachedMaterials[index];
    // Later sources win: the defaults first, then the printer material in use, then the override
    // file. Starting from the defaults keeps values of an earlier reload from surviving.
    _KivInitializeVolumeNoiseParameters(cached.fVolumeNoise);
    if (HasGeometryPreviewSettings() && !KivDisableShadowsAndTextures()) {
        TakePrinterMaterialNoise(fEngine != nullptr ? fEngine->BoundRenderRecord() : nullptr,
                                 cached.fVolumeNoise);
        cached.fHasVolumeNoiseParameters = true;
        ApplyVolumeNoiseOverrideFile(cached.fVolumeNoise);
    }

    TulPerMaterialTextureContributionMap contributions;
    // A preview pass counts every map with a path as contributing, whereas ordinary rendering asks
    // the cached textures and passes on 0 or 1 for each purpose.
    if (IsGeometryPreviewPass()) {
        for (int purpose = 0; purpose < KivTexturePurpose::SlotCount; ++purpose)
            if (IsMapPresent(*material, purpose))
                contributions.contributions.emplace_back(purpose, 1);
    } else {
        for (const auto& [purpose, contributes] :
             cached.fTexturesByPurpose.GetTextureContributionMap())
            contributions.contributions.emplace_back(purpose, contributes ? 1 : 0);
    }
    // Adds the diffuse purpose when the material's diffuse path is the name the renderer supplies
    // itself. The check against existing entries keeps a purpose from being listed twice.
    if (!fWidgetSettings.fRendererSuppliedDiffuseMap.empty() &&
        fWidgetSettings.fRendererSuppliedDiffuseMap ==
            material->maps[KivTexturePurpose::Diffuse].path &&
        !HasPurpose(contributions, KivTexturePurpose::Diffuse))
        contributions.contributions.emplace_back(KivTexturePurpose::Diffuse, 1);
    if (lights && ImageBasedLightCachedSuccessfully(*lights) &&
        !HasPurpose(contributions, KivTexturePurpose::SphereEnvironment))
        contributions.contributions.emplace_back(KivTexturePurpose::SphereEnvironment, 1);
    // Alpha serves as opacity in two cases: both maps resolve to one texture, or the opacity map's
    // host value carries the shared-texture marker.
    contributions.useAlphaForOpacity =
        cached.AreDiffuseAndOpacityMapsPointingToTheSameTexture() ||
        material->maps[KivTexturePurpose::Opacity].hostValues2896[0] ==
            kKivOpacitySharesDiffuseTexture;

    fCaches.fShaderCacher->ReloadMaterialShader(index, contributions, cached.fVolumeNoise.on != 0,
                                                cached.fHasVolumeNoiseParameters);
}

void KivGLCacher::SynchronizeTransparencyState() {
    writelog("GenerateMateriaTextureDataSource() generated material vector of %d elements\n",
             DisplayListMaterialCount());
    std::vector<bool>& flags =
        gMainKivSceneMaterialTransparencyIndicator.fMaterialHasTransparencyFlags;
    // The flags are rebuilt from nothing and appended in material order, so that position i in the
    // shared indicator is material i.
    flags.clear();
    writelog("SYNCHRONIZING Transparency State... \n");
    const int count = std::min(DisplayListMaterialCount(), MaterialCount());
    KivMarvaneTextureKey opacity;
    for (int i = 0; i < count; ++i) {
        const KivMaterial* material = MaterialForPass(i);
        // The hidden list is searched only when there is one: no allocation otherwise.
        const bool shownOpacityMap =
            material != nullptr && PresentMapKey(*material, KivTexturePurpose::Opacity, opacity) &&
            (fTextures.fTextureCache.HiddenKeys().empty() ||
             !fTextures.fTextureCache.IsTextureHidden(TulAbstractTextureKey(opacity)));
        // A scalar transparency of 0.25 is enough without any map, while a hidden opacity map with
        // a scalar of 0 leaves the material opaque.
        const bool transparent =
            shownOpacityMap || (material != nullptr && material->transparency > 0.0f);
        // Only a difference from the cached flag dirties the state, so unchanged frames do not ask
        // for a new transparent-triangle list.
        if (transparent != fCaches.fCachedMaterials[i].fHasTransparency) {
            fCaches.fCachedMaterials[i].fHasTransparency = transparent;
            fTransparencyDirty = true;
        }
        flags.push_back(transparent);
    }
    writelog("SYNCHRONIZING Transparency State, %d materials processed\n",
             static_cast<int>(flags.size()));
    // The global pointer is set once the flags are complete, so from here on its readers find this
    // scene's list.
    gMaterialTransparencyIndicator = &gMainKivSceneMaterialTransparencyIndicator;
}

void KivGLCacher::AnalyzeModelMaterials() {
    // Transparency is assumed unless the super-resolution branch below clears it; volume scenes
    // and an empty cache return with true.
    fSceneHasTransparency = true;
    const bool volumeRendering = fRenderState != nullptr && fRenderState->settings.volumesOn != 0;
    if (volumeRendering || fScene.fSceneIsVolume || fCaches.fCachedMaterials.empty()) return;
    if (fMeshesInTile.fSceneIsSuperResolutionTextureContainer) {
        fSceneHasTransparency = false;
        return;
    }
    // Affects the log only: the result is already true at this point, with or without a ground
    // plane.
    if (KivGetGroundPlaneMaterialIndexFromDisplayList(fDisplayList) >= 0)
        writelog("TRANSPARENCY: Ground Plane exists, hence transparency is present.\n");
}

// Reads and changes no texture keys: with materials cached it only repeats the transparency
// analysis, which the preview switch asks for.
void KivGLCacher::UpdateMarvaneTextureKeysAndTextureTypes() {
    if (fCaches.fCachedMaterials.empty()) return;
    writelog("-->>>>>> MATERIAL CACHE UPDATE due to Geometry Preview CHANGE\n");
    AnalyzeModelMaterials();
    writelog("-->>>>>> MATERIAL CACHE UPDATE DONE\n");
}
