/*
 * Turns a material's map slots into texture keys and compares them to find shared textures, copies
 * one map's placement to others, and builds a map's texture matrix. Both sharing tests take their
 * keys from GetTextureKeyFromMaterialMap, whose false result for an absent map ends the comparison
 * without a match. Synchronisation compares the maps directly through IsLinked, where an empty
 * texture name fits every name. The public functions check materials and slots, so IsLinked
 * indexes without checking.
 */
#include "scene/source/KivMaterialTextureMaps.h"

#include <cmath>
#include <cstring>

#include "engine/rendercore/source/texturekeys/KivMarvaneTextureKeyFunctions.h"

const char gTexturePurposeString[KivTexturePurpose::FixedCount][kKivTexturePurposeNameBytes] = {
    "Diffuse",
    "SphereEnvironment",
    "Bump",
    "Specular",
    "Opacity",
    "Shininess",
    "SelfIllumination",
    "Reflectivity",
    "Normal",
    "IBL",
    "Roughness",
    "Depth",
    "Light"};

namespace {

// Keys take at most this many characters of a map's texture name.
constexpr std::size_t kKeyNameCopyLength = 255;
// The purposes whose textures materials may share: Diffuse to Normal.
constexpr int kLastSharedPurpose = KivTexturePurpose::Normal;
constexpr float kSmallestTextureScale = 1e-15f;

bool IsSlot(int k) {
    return k >= 0 && k < KivTexturePurpose::SlotCount;
}

bool IsPresent(const KivTextureMatProp& map) {
    return map.path[0] != '\0';
}

bool IsDiffuseAndOpacity(int j, int k) {
    return (j == KivTexturePurpose::Diffuse && k == KivTexturePurpose::Opacity) ||
           (j == KivTexturePurpose::Opacity && k == KivTexturePurpose::Diffuse);
}

// The comparison is bounded by the array size, so a name that fills its array without a terminator
// is not read past the end.
bool CompatibleTextureNames(const KivTextureMatProp& a, const KivTextureMatProp& b) {
    return a.textureName[0] == '\0' || b.textureName[0] == '\0' ||
           std::strncmp(a.textureName, b.textureName, sizeof(a.textureName)) == 0;
}

// Only map j has to be present; the path of source map k is not tested.
bool IsLinked(const KivMaterial& m, int k, int j, bool linkAllPurposes) {
    const KivTextureMatProp& source = m.maps[k];
    const KivTextureMatProp& map = m.maps[j];
    return j != k && IsPresent(map) && (linkAllPurposes || IsDiffuseAndOpacity(j, k)) &&
           map.layerID == source.layerID && CompatibleTextureNames(source, map);
}

// Both materials have map purpose and its keys match.
bool SameTextureInMap(const KivMaterial* a, const KivMaterial* b, int purpose) {
    KivMarvaneTextureKey ka, kb;
    return GetTextureKeyFromMaterialMap(ka, a, purpose) &&
           GetTextureKeyFromMaterialMap(kb, b, purpose) && MatchesKey(ka, kb);
}

// The sign does not matter, so a mirroring scale of -1 passes, while 0, infinities and
// not-a-number fail.
bool UsableScale(float s) {
    return std::isfinite(s) && std::fabs(s) >= kSmallestTextureScale;
}

}  // namespace

bool GetTextureKeyFromMaterialMap(KivMarvaneTextureKey& key, const KivMaterial* material,
                                  int purpose) {
    key.ZeroMem();
    if (material == nullptr || !IsSlot(purpose)) return false;
    const KivTextureMatProp& map = material->maps[purpose];
    if (!IsPresent(map)) return false;
    key.layerID = map.layerID;
    // The length is at most 255, so the terminator lands at index 255 at the latest. Names that
    // differ only after their first 255 characters give the same key name.
    const std::size_t length = strnlen(map.textureName, kKeyNameCopyLength);
    std::memcpy(key.name, map.textureName, length);
    key.name[length] = '\0';
    return true;
}

bool AreDiffuseAndOpacityMapsPointingToTheSameTexture(const KivMaterial* material) {
    KivMarvaneTextureKey diffuse, opacity;
    return GetTextureKeyFromMaterialMap(diffuse, material, KivTexturePurpose::Diffuse) &&
           GetTextureKeyFromMaterialMap(opacity, material, KivTexturePurpose::Opacity) &&
           MatchesKey(diffuse, opacity);
}

bool KivIsTextureSharedBetweenMaterials(const KivMaterial* a, const KivMaterial* b) {
    if (a == nullptr || b == nullptr) return false;
    for (int purpose = KivTexturePurpose::Diffuse; purpose <= kLastSharedPurpose; ++purpose) {
        if (SameTextureInMap(a, b, purpose)) return true;
    }
    return false;
}

void KivSynchronizeLinkedTextureMapsProperties(KivMaterial* material, int k, bool linkAllPurposes,
                                               bool applyToAll) {
    if (material == nullptr || !IsSlot(k)) return;
    // Taken by value because applyToAll also visits j == k, where a reference would make memcpy
    // copy an array onto itself. The loop writes none of the fields that IsLinked reads, so the
    // order of the slots does not affect which maps are linked.
    const KivTextureMatProp source = material->maps[k];
    const KivDynamicTextureProp uvs = material->mapUVs[k];
    for (int j = 0; j < KivTexturePurpose::SlotCount; ++j) {
        if (!applyToAll && !IsLinked(*material, k, j, linkAllPurposes)) continue;
        KivTextureMatProp& map = material->maps[j];
        std::memcpy(map.scale, source.scale, sizeof(map.scale));
        std::memcpy(map.offset, source.offset, sizeof(map.offset));
        map.transformValue = source.transformValue;
        std::memcpy(map.range, source.range, sizeof(map.range));
        material->mapUVs[j] = uvs;
    }
}

void KivCalculateTextureTransformationMatrix(gml::Matrix4f& out, const KivTextureMatProp* map) {
    // Set first so that each early return leaves the identity; one unusable axis rejects the whole
    // transformation. With scale (2, 3) and offset (0.5, 0), the point (0.25, 0.5) goes to (1,
    // 1.5).
    out = gml::Matrix4f::Identity();
    if (map == nullptr || !IsPresent(*map)) return;
    if (!UsableScale(map->scale[0]) || !UsableScale(map->scale[1])) return;
    if (!std::isfinite(map->offset[0]) || !std::isfinite(map->offset[1])) return;
    out(0, 0) = map->scale[0];
    out(1, 1) = map->scale[1];
    out(0, 3) = map->offset[0];
    out(1, 3) = map->offset[1];
}

void KivCalculateTextureTransformationMatrix(gml::Matrix4f& out, const KivMaterial* material,
                                             int k) {
    if (material == nullptr || !IsSlot(k)) return;
    KivCalculateTextureTransformationMatrix(out, &material->maps[k]);
}
