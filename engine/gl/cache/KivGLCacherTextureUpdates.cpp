// The host's notices about its textures: a texture layer painted, hidden or shown again
// (refreshing only what shows it: the background, the image-based light or material maps),
// and the weaker notice that some material's textures changed for a while.

#include "base/source/KivLog.h"
#include "engine/gl/cache/KivGLCachedBackground.h"
#include "engine/gl/cache/KivGLCachedImageBasedLight.h"
#include "engine/gl/cache/KivGLCacher.h"
#include "engine/gl/cache/KivGLLightCacher.h"
#include "engine/gl/cache/KivIGLCacheEngine.h"
#include "engine/rendercore/source/texturekeys/KivMarvaneTextureKeyFunctions.h"
#include "scene/source/KivDisplayList.h"
#include "scene/source/KivDisplayListMaterials.h"
#include "scene/source/KivMaterialTextureMaps.h"
#include "state/source/RenderState.h"

namespace {

// A notice's layer id carries the texture's visibility: a negative id names a hidden texture
// whose layer is its bitwise complement (-1 is layer 0).
struct DecodedTextureUpdate {
    KivMarvaneTextureKey key;
    bool shown = true;
};

DecodedTextureUpdate DecodeTextureUpdate(const KivMarvaneTextureKey& notice) {
    DecodedTextureUpdate decoded;
    decoded.key = notice;
    // For example, layer id 3 is kept and shown, while -4 is hidden and becomes ~(-4) = 3, so both
    // notices name the same layer.
    decoded.shown = notice.layerID >= 0;
    if (!decoded.shown) decoded.key.layerID = ~notice.layerID;
    return decoded;
}

}  // namespace

// Tries the background, then the image-based light, then the material maps; the first match ends
// the call. The result says only whether this call had to initialize the material cache, not
// whether a texture was refreshed, so the early exits return the same flag.
bool KivGLCacher::HandleMarvaneTextureUpdate(const KivMarvaneTextureKey& key) {
    bool initialized = false;
    if (!fMaterialCacheInitialized) {
        InitializeMaterialCache();
        initialized = true;
    }
    const auto scene = fScene.fSceneDataSource.lock();
    if (!scene) return initialized;
    const auto materials = scene->SceneMaterials();
    // Cached materials are matched to the scene's by index, so with differing counts nothing is
    // refreshed.
    if (!materials || materials->Size() != MaterialCount()) return initialized;

    // The matches below need the decoded key: the raw negative id of a hidden layer would not
    // equal the layer's own id.
    const DecodedTextureUpdate update = DecodeTextureUpdate(key);

    KivMarvaneTextureKey backgroundKey;
    if (KivGetBackgroundImageTextureKey(backgroundKey, fDisplayList) &&
        MatchesKey(update.key, backgroundKey)) {
        if (fCaches.fCachedBackground) {
            fCaches.fCachedBackground->ReleaseCachedTextureSequences();
            fCaches.fCachedBackground->SetEnabled(update.shown);
        }
        // Done even when no cached background exists, since the engine holds its source images
        // separately.
        if (fEngine != nullptr) fEngine->ResetImageInterpolatorSourceImages();
        return initialized;
    }

    if (fCaches.fLightCacher) {
        // The locked pointer keeps the light alive through the walk below.
        const auto ibl = fCaches.fLightCacher->GetCachedIBL().lock();
        if (ibl && ibl->GetImageBasedLight() != nullptr && ibl->MatchesMarvaneKey(update.key)) {
            // In both directions this call releases before it disables: showing enables first,
            // hiding disables last.
            if (update.shown) ibl->EnableTextures(true);
            ibl->ReleaseGPUResources();
            if (!update.shown) ibl->EnableTextures(false);
            WalkDisplayListAndCache(false);
            // Set before the shader synchronization so that this very call sees it.
            fRecompileAllShaders = true;
            SynchronizeMaterialShaders();
            return initialized;
        }
    }

    // An empty rectangle is passed when no render state is bound.
    const KivVRect changed =
        fRenderState != nullptr ? fRenderState->paintBuffer.tileRect : KivVRect{};
    fTextures.fTextureCache.RequestTextureUpdate(
        TulTextureUpdateRequest(TulAbstractTextureKey(update.key), update.shown, changed));
    // The request must already be with the texture cache when the materials synchronize against
    // it.
    SynchronizeMaterialTextures();
    SynchronizeMaterialShaders();
    SynchronizeTransparencyState();
    return initialized;
}

void KivGLCacher::CheckForTemporaryMaterialTextureChanges() {
    if (fCaches.fCachedMaterials.empty() || fDisplayList == nullptr ||
        fDisplayList->materials.empty())
        return;
    // The index goes into both lists, so the shorter one bounds it: with 5 display-list materials
    // and 3 cached ones, only 0 to 2 are checked.
    const int count = std::min(static_cast<int>(fDisplayList->materials.size()), MaterialCount());
    for (int i = 0; i < count; ++i) {
        const KivMaterial* material = KivGetMaterialDL(fDisplayList, i);
        for (int purpose = 0; purpose < KivTexturePurpose::SlotCount; ++purpose) {
            KivMarvaneTextureKey hostKey;
            GetTextureKeyFromMaterialMap(hostKey, material, purpose);
            // A slot with a negative layer id is skipped and never triggers caching here.
            if (hostKey.layerID < 0) continue;
            const auto texture = fCaches.fCachedMaterials[i].LiveTexture(purpose);
            // A missing or expired texture counts as changed, just like one with a different key.
            if (texture &&
                TulTextureKeysMatch(texture->TextureKey(), TulAbstractTextureKey(hostKey)))
                continue;
            CacheMaterialTextures(i);
        }
    }
}

// A bad index or a null material returns before the render state's tile rectangle is cleared.
void KivGLCacher::CacheMaterialTextures(int index, bool, bool) {
    if (index < 0 || index >= MaterialCount()) return;
    const bool preview = IsGeometryPreviewPass();
    const KivMaterial* material =
        preview ? GetGeometryPreviewMaterial(index) : GetMaterialFromSource(index);
    if (material == nullptr) return;
    writelog(preview ? "Caching Geometry Preview Textures \n================================\n"
                     : "Caching Textures \n-----------------------------\n");
    if (fRenderState != nullptr) fRenderState->paintBuffer.tileRect = KivVRect{};
}
