/*
 * Finds and rewrites texture paths in a scene's materials, and computes texture coordinates for a
 * mesh. The path functions share one visitor over the map slots, whose callback decides whether
 * the walk goes on: the lookup stops at its first hit, while the rewriting functions visit each
 * slot. The coordinate functions share one transform per axis, so fetching a coordinate and
 * testing a face apply scale, offset and mirroring alike.
 */
#include "scene/source/KivSceneTextures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "base/math/KivScalarFunctions.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivScene.h"
#include "scene/source/KivTextureMatProp.h"

namespace {

constexpr float kMirrorScale = -1.0f;
constexpr float kMirrorTolerance = 1e-6f;
constexpr int kMaxExaminedCorners = 32;

bool IsPresent(const KivTextureMatProp& map) {
    // An empty path marks an unused slot; its scale and offset are then ignored.
    return map.path[0] != 0;
}

// Calls visit(material, mapIndex, map) for every map of every material, in order, until
// it returns true.
template <class Visit>
void ForEachMap(KivScene* scene, Visit visit) {
    if (scene == nullptr) return;
    for (KivMaterial* material : scene->materials) {
        if (material == nullptr) continue;
        for (int i = 0; i < KivTexturePurpose::SlotCount; ++i) {
            // Returning true ends the walk over all materials, not just over the slots of this
            // one.
            if (visit(*material, i, material->maps[i])) return;
        }
    }
}

void SetPath(KivTextureMatProp& map, const std::string& path) {
    // A path that is too long is cut off, leaving one byte for the terminator.
    const std::size_t length = std::min(path.size(), sizeof(map.path) - 1);
    std::memcpy(map.path, path.data(), length);
    map.path[length] = 0;
}

bool EndsWith(const char* text, const char* suffix) {
    const std::size_t textLength = std::strlen(text);
    const std::size_t suffixLength = std::strlen(suffix);
    // The length test comes first so that the pointer never lands before the start of the text.
    return textLength >= suffixLength && std::strcmp(text + textLength - suffixLength, suffix) == 0;
}

// The part of the path after its last backslash, else after its last slash.
const char* BaseName(const char* path) {
    // A backslash wins even when a slash follows it: "a\b/c.png" gives "b/c.png".
    if (const char* backslash = std::strrchr(path, '\\')) return backslash + 1;
    if (const char* slash = std::strrchr(path, '/')) return slash + 1;
    return path;
}

float TransformCoordinate(float c, float scale, float offset) {
    // A scale of -1 means mirroring and ignores the offset: 0.25 becomes 0.75. Any other scale is
    // applied as usual, so 0.25 with scale 2 and offset 0.5 becomes 1.
    if (std::fabs(scale - kMirrorScale) <= kMirrorTolerance) return 1.0f - c;
    return c * scale + offset;
}

void ApplyMap(const KivTextureMatProp* map, float& u, float& v) {
    KivTransformTextureCoordinates(map, u, v);
}

bool HasUV(const KivMesh& mesh, int index) {
    return mesh.uvs != nullptr && index >= 0 && index < mesh.uvCount;
}

bool OutsideUnitSquare(float u, float v) {
    // The edges belong to the square: exactly 0 or 1 is inside.
    return u < 0.0f || u > 1.0f || v < 0.0f || v > 1.0f;
}

// The corner's coordinate, taken at its vertex index; (0, 0) without a UV there.
bool CornerOutside(const KivMesh& mesh, const KivFace& face, int corner,
                   const KivTextureMatProp* map) {
    // The fallback (0, 0) still passes through the map's transform, so an offset can move a corner
    // without a UV outside the square.
    float u = 0.0f;
    float v = 0.0f;
    if (face.vertexIndices != nullptr && corner >= 0 && corner < face.cornerCount) {
        const int index = face.vertexIndices[corner];
        if (HasUV(mesh, index)) {
            u = mesh.uvs[index][0];
            v = mesh.uvs[index][1];
        }
    }
    ApplyMap(map, u, v);
    return OutsideUnitSquare(u, v);
}

}  // namespace

void KivTransformTextureCoordinates(const KivTextureMatProp* map, float& u, float& v) {
    if (map == nullptr || !IsPresent(*map)) return;
    u = TransformCoordinate(u, map->scale[0], map->offset[0]);
    v = TransformCoordinate(v, map->scale[1], map->offset[1]);
}

bool KivFindTexture(KivScene* scene, const char* name, KivTextureMatProp& out, int* mapIndex,
                    KivMaterial** material) {
    if (name == nullptr) return false;
    bool found = false;
    ForEachMap(scene, [&](KivMaterial& owner, int index, const KivTextureMatProp& map) {
        // Compares only the end of the path, so "wood.png" finds "tex/wood.png" but also
        // "tex/plywood.png". The outputs are written on a hit and otherwise left as they were.
        if (!EndsWith(map.path, name)) return false;
        out = map;
        if (mapIndex != nullptr) *mapIndex = index;
        if (material != nullptr) *material = &owner;
        found = true;
        return true;
    });
    return found;
}

KivMaterial* KivResetTextureMapPath(KivScene* scene, const char* fromName, const char* toPath,
                                    int& mapIndex) {
    if (fromName == nullptr || toPath == nullptr) return nullptr;
    KivMaterial* changed = nullptr;
    // Copied up front, so the new path stays intact even if toPath points into one of the maps
    // being rewritten.
    const std::string target = toPath;
    ForEachMap(scene, [&](KivMaterial& owner, int index, KivTextureMatProp& map) {
        if (!IsPresent(map)) return false;
        const char* base = BaseName(map.path);
        // The map's base name is searched for inside fromName, not the other way round, so
        // fromName may be a full path with different folders. A path ending in a separator has an
        // empty base name, which strstr would find in any text, so it is excluded.
        if (base[0] == 0 || std::strstr(fromName, base) == nullptr) return false;
        SetPath(map, target);
        // Overwritten at each hit, so the caller gets the slot and material of the last change;
        // without a hit mapIndex is not touched.
        mapIndex = index;
        changed = &owner;
        return false;
    });
    return changed;
}

void KivResetTextureExtensions(KivScene* scene, const char* extension) {
    ForEachMap(scene, [&](KivMaterial&, int, KivTextureMatProp& map) {
        if (!IsPresent(map)) return false;
        std::string path = map.path;
        // A dot in a folder name is not an extension.
        const std::size_t nameStart = static_cast<std::size_t>(BaseName(map.path) - map.path);
        const std::size_t dot = path.rfind('.');
        // With extension "dds", "tex/wood.png" becomes "tex/wood.dds". In "tex.v2/wood" the dot at
        // 3 lies before the name at 7, so the result is "tex.v2/wood.dds".
        if (dot != std::string::npos && dot >= nameStart) {
            // A null extension only fills in the default where none exists; paths that have one
            // stay as they are.
            if (extension == nullptr) return false;
            path.resize(dot);
        }
        path += '.';
        path += extension != nullptr ? extension : kKivDefaultTextureExtension;
        SetPath(map, path);
        return false;
    });
}

void GetVertexTextureCoordinates(float out[4], const KivMesh* mesh, int uvIndex,
                                 const KivTextureMatProp* map, bool wrapBoth, const bool wrap[2]) {
    if (out == nullptr) return;
    float u = 0.0f;
    float v = 0.0f;
    if (mesh != nullptr && HasUV(*mesh, uvIndex)) {
        u = mesh->uvs[uvIndex][0];
        v = mesh->uvs[uvIndex][1];
    }
    ApplyMap(map, u, v);
    // wrapBoth takes precedence, and the per-axis flags are then not read. Wrapping follows the
    // transform, so it acts on the scaled and shifted values.
    if (wrapBoth) {
        u = WrapAround01Range(u);
        v = WrapAround01Range(v);
    } else if (wrap != nullptr) {
        if (wrap[0]) u = WrapAround01Range(u);
        if (wrap[1]) v = WrapAround01Range(v);
    }
    out[0] = u;
    out[1] = v;
    out[2] = 0.0f;
    out[3] = 1.0f;
}

// True only if each examined corner lies outside the unit square after the transform; a single
// corner inside settles the answer as false.
bool DoesFaceNeedTextureCoordinateWrapping(const KivMesh* mesh, int faceIndex,
                                           const KivTextureMatProp* map) {
    if (mesh == nullptr || mesh->faces == nullptr || faceIndex < 0 || faceIndex >= mesh->faceCount)
        return false;
    const KivFace& face = mesh->faces[faceIndex];
    int examined = 0;
    if (face.tessellationTriangleCount != 0) {
        if (face.tessellationTriangles == nullptr) return false;
        for (int t = 0; t < face.tessellationTriangleCount; ++t) {
            // These values are corner positions within the face, not vertex indices; CornerOutside
            // looks the vertex up. A corner shared by several triangles is counted each time.
            for (int corner : face.tessellationTriangles[t]) {
                // Once 32 corners have all been found outside, the rest are not looked at and the
                // face counts as needing wrapping.
                if (examined == kMaxExaminedCorners) return true;
                if (!CornerOutside(*mesh, face, corner, map)) return false;
                ++examined;
            }
        }
    } else {
        for (int corner = 0; corner < face.cornerCount && examined < kMaxExaminedCorners;
             ++corner) {
            if (!CornerOutside(*mesh, face, corner, map)) return false;
            ++examined;
        }
    }
    // A face that offered no corner to examine does not need wrapping.
    return examined > 0;
}
