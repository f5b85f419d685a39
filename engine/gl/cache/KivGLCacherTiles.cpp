// The meshes of a super-resolution texture container that meet the current render tile,
// and the caching of their huge textures within the texture cache's limit: the estimate is
// made from the meshes' boxes before any pixel is asked for, and a tile that does not fit
// empties the cache and starts again.

#include <algorithm>

#include "base/math/KivScalarFunctions.h"
#include "base/source/KivLog.h"
#include "engine/gl/cache/KivGLCacher.h"
#include "engine/gl/cache/KivIGLCacheEngine.h"
#include "engine/rendercore/source/texturekeys/KivMarvaneTextureKeyFunctions.h"
#include "scene/source/KivDisplayList.h"
#include "scene/source/KivDisplayListWalk.h"
#include "scene/source/KivMaterialTextureMaps.h"
#include "scene/source/KivMesh.h"
#include "state/source/RenderRecord.h"

namespace {

constexpr uint64_t kBytesPerTexel = 4;
constexpr uint64_t kBytesPerMebibyte = 1048576;

// The intersection of rect and clip, edges included; false, with an all-zero result, when
// it has no area.
bool ClipRectangle(KivVRect& result, const KivVRect& rect, const KivVRect& clip) {
    result.top = std::max(rect.top, clip.top);
    result.bottom = std::min(rect.bottom, clip.bottom);
    result.left = std::max(rect.left, clip.left);
    result.right = std::min(rect.right, clip.right);
    if (result.bottom > result.top && result.right > result.left) return true;
    result = KivVRect{};
    return false;
}

// The mesh's rectangle of the document, y downwards, from its untransformed box, whose y
// grows upwards.
KivVRect DocumentRectangleOfMesh(const KivMesh& mesh, int32_t documentHeight) {
    const KivBoundingBox& box = mesh.untransformedBox;
    KivVRect rect;
    rect.left = static_cast<int32_t>(box.xMin);
    rect.right = static_cast<int32_t>(box.xMax);
    rect.top = documentHeight - static_cast<int32_t>(box.yMax);
    rect.bottom = documentHeight - static_cast<int32_t>(box.yMin);
    return rect;
}

}  // namespace

bool KivGLCacher::UpdateMeshesInTileList() {
    if (!fMeshesInTile.fSceneIsSuperResolutionTextureContainer) {
        fMeshesInTile.Drop();
        return false;
    }
    writelog("MESHES in TILE: Scan starting...\n");
    fMeshesInTile.Start();
    const RenderRecord* record = fEngine != nullptr ? fEngine->BoundRenderRecord() : nullptr;
    const KivVRect document = record != nullptr ? record->destination.documentRect : KivVRect{};
    const KivVRect tile = record != nullptr ? record->destination.tileRect : KivVRect{};
    writelogRect("MESHES in TILE: DocRect: ", document);
    writelogRect("MESHES in TILE: TileRect: ", tile);
    const int32_t documentHeight = document.bottom - document.top;
    bool full = false;
    KivWalkDisplayList(fDisplayList != nullptr ? fDisplayList->root : nullptr,
                       [&](const KivDisplayListNode& node) {
                           const KivMesh* mesh = KivMeshOfNode(node);
                           if (mesh == nullptr) return true;
                           const KivVRect rect = DocumentRectangleOfMesh(*mesh, documentHeight);
                           writelog("MESHES in TILE: Mesh %s, mesh Rect: ", mesh->name);
                           writelogRect("", rect);
                           KivVRect met;
                           const bool meets = ClipRectangle(met, rect, tile);
                           if (mesh->kind == KivMeshKind::GroundPlane) return true;
                           if (!meets) {
                               writelog("MESHES in TILE: Mesh %s is NOT visible in current tile!\n",
                                        mesh->name);
                               return true;
                           }
                           writelog("MESHES in TILE: Mesh %s is visible!\n", mesh->name);
                           if (!fMeshesInTile.Add(mesh)) full = true;
                           return true;
                       });
    // A tile that meets more meshes than the list holds keeps the first ones; the others
    // are drawn without their textures.
    if (full)
        writelog("MESHES in TILE: more than %d meshes meet the tile, the rest are left out!\n",
                 kKivMaxMeshesInTile);
    fSuperResolutionTextureRecache = true;
    writelog("MESHES in TILE: Scan ends!.\n");
    return true;
}

bool KivGLCacher::IsMeshInCurrentTile(const KivMesh* mesh) const {
    return fMeshesInTile.Contains(mesh);
}

void KivGLCacher::CacheSuperResolutionTextures() {
    if (fMeshesInTile.Count() < 1) return;
    writelog("Cache SRT: START!\n");
    const uint64_t used = fTextures.fTextureCache.GetVRAMUsage();
    writelog("Cache SRT: Current VRAM used : %s bytes\n", GetNiceByteNumber(used));
    writelog("Cache SRT: %d meshes in current tile!\n", fMeshesInTile.Count());
    int incoming = 0;
    uint64_t largestTexels = 0;
    for (const KivMesh* const inTile : fMeshesInTile.Meshes()) {
        const KivMesh& mesh = *inTile;
        writelog("Cache SRT: Mesh '%s':\n", mesh.name);
        // A mesh without faces names no material and brings no texture.
        if (mesh.faceCount < 1 || mesh.faces == nullptr) continue;
        const KivMaterial* material = GetMaterialFromSource(mesh.faces[0].materialIndex);
        KivMarvaneTextureKey hostKey;
        GetTextureKeyFromMaterialMap(hostKey, material, KivTexturePurpose::Diffuse);
        if (!fTextures.fTextureCache
                 .FindInPreviouslyCachedTextures(TulAbstractTextureKey(hostKey),
                                                 KivTexturePurpose::Diffuse)
                 .expired()) {
            writelog("Cache SRT: Texture Match: Texture already cached!");
            continue;
        }
        const KivBoundingBox& box = mesh.untransformedBox;
        const float width = box.xMax - box.xMin;
        const float height = box.yMax - box.yMin;
        const auto texels = static_cast<uint64_t>(width * height);
        largestTexels = std::max(largestTexels, texels);
        writelog(
            "Cache SRT: No Texture Match: Mesh dimensions are %d x %d, total texel count is %s "
            "texels\n",
            static_cast<int>(KivRoundF(width)), static_cast<int>(KivRoundF(height)),
            GetNiceByteNumber(texels));
        ++incoming;
    }
    // Every unmatched texture counts at the size of the largest: the check errs towards
    // releasing.
    const uint64_t adding = kBytesPerTexel * static_cast<uint64_t>(incoming) * largestTexels;
    writelog("Cache SRT: %d textures incoming,  memory to add is : %s bytes\n", incoming,
             GetNiceByteNumber(adding));
    const uint64_t total = used + adding;
    writelog("Cache SRT: %d textures incoming, total memory will be used : %s bytes\n", incoming,
             GetNiceByteNumber(total));
    if (total < fMeshesInTile.fSuperResolutionTextureCacheLimit) {
        DoSynchronizeTexturesAndShaders();
    } else {
        writelog("Cache SRT: Texture cache is full, releasing all the textures!!!\n");
        ReleaseShadersAndTextures();
    }
    writelog(">>>Cache SRT: END!\n");
}

void KivGLCacher::DoSynchronizeTexturesAndShadersInSuperResolutionMode() {
    if (!fMaterialCacheInitialized) {
        InitializeMaterialCache();
        if (fMeshesInTile.Count() < 1) return;
    }
    CacheSuperResolutionTextures();
    if (fMaterialCacheInitialized) return;
    // The cache was full and is empty now. The release also dropped the scene's light
    // cacher, which the initial walk updates: make it again first.
    CreateSceneLightCacherIfAbsent();
    InitializeMaterialCache();
    CacheSuperResolutionTextures();
    if (fMaterialCacheInitialized) return;
    writelog(
        "ERROR>>> Could not cache super-resolution NIMBO texture. Caching limit (%d mb) too "
        "small? ",
        static_cast<int>(fMeshesInTile.fSuperResolutionTextureCacheLimit / kBytesPerMebibyte));
}
