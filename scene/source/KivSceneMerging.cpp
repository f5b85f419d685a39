#include "scene/source/KivSceneMerging.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "base/math/KivLegacyMatrix.h"
#include "base/source/KivAlloc.h"
#include "base/source/KivErrorCodes.h"
#include "base/source/KivException.h"
#include "scene/source/KivKeyFrameRecord.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivMeshRecord.h"
#include "scene/source/KivPreservations.h"
#include "scene/source/KivScene.h"
#include "scene/source/KivTexturePurpose.h"

namespace {

// An uninitialised array of count elements from the engine allocator; null for none.
// Throws kiv_exception when memory runs out.
template <class T>
T* NewArray(int64_t count) {
    if (count <= 0) return nullptr;
    return static_cast<T*>(KIV_ALLOC(static_cast<uint64_t>(count) * sizeof(T), true));
}

// A new array holding the first `count` elements of source, with room for `room`.
template <class T>
T* CopyArray(const T* source, int64_t count, int64_t room) {
    T* copy = NewArray<T>(room);
    if (copy != nullptr && source != nullptr && count > 0)
        std::memcpy(static_cast<void*>(copy), source, static_cast<std::size_t>(count) * sizeof(T));
    return copy;
}

template <class T>
void Release(T*& array) {
    if (array != nullptr) KivMemoryFree(array);
    array = nullptr;
}

bool SharesGeometry(const KivMesh& mesh) {
    return mesh.sharesGeometry != 0 && mesh.geometrySource != nullptr;
}

// Swaps vertices, normals, texture coordinates and faces, with their counts.
void SwapGeometry(KivMesh& a, KivMesh& b) {
    std::swap(a.vertexCount, b.vertexCount);
    std::swap(a.vertices, b.vertices);
    std::swap(a.normalCount, b.normalCount);
    std::swap(a.normals, b.normals);
    std::swap(a.uvCount, b.uvCount);
    std::swap(a.uvs, b.uvs);
    std::swap(a.faceCount, b.faceCount);
    std::swap(a.faces, b.faces);
}

// Fills a fresh record with copies of source's faces (every face with index arrays of its
// own), vertices, normals and texture coordinates. Throws kiv_exception when memory runs
// out; what was copied belongs to copies.
void CopyGeometry(KivMesh& copies, const KivMesh& source) {
    copies.vertexCount = source.vertexCount;
    copies.vertices = CopyArray(source.vertices, source.vertexCount, source.vertexCount);
    copies.normalCount = source.normalCount;
    copies.normals = CopyArray(source.normals, source.normalCount, source.normalCount);
    copies.uvCount = source.uvCount;
    copies.uvs = CopyArray(source.uvs, source.uvCount, source.uvCount);
    if (source.faces == nullptr || source.faceCount <= 0) return;
    copies.faces = NewArray<KivFace>(source.faceCount);
    std::memset(static_cast<void*>(copies.faces), 0,
                static_cast<std::size_t>(source.faceCount) * sizeof(KivFace));
    copies.faceCount = source.faceCount;
    for (int32_t f = 0; f < source.faceCount; ++f) {
        const KivFace& from = source.faces[f];
        KivFace& to = copies.faces[f];
        to.cornerCount = from.cornerCount;
        to.flags = from.flags;
        to.hostWord = from.hostWord;
        to.materialIndex = from.materialIndex;
        std::memcpy(to.normal, from.normal, sizeof(to.normal));
        std::memcpy(to.halfEdges, from.halfEdges, sizeof(to.halfEdges));
        to.vertexIndices = CopyArray(from.vertexIndices, from.cornerCount, from.cornerCount);
        to.normalIndices = CopyArray(from.normalIndices, from.cornerCount, from.cornerCount);
        to.uvIndices = CopyArray(from.uvIndices, from.cornerCount, from.cornerCount);
        to.colorIndices = CopyArray(from.colorIndices, from.cornerCount, from.cornerCount);
    }
}

// A mesh that shares geometry gets copies of its source's and stops sharing: the source
// goes with the merge.
void GiveOwnCopiesOfSharedGeometry(KivMesh& mesh) {
    KivMesh copies;
    CopyGeometry(copies, *mesh.geometrySource);
    SwapGeometry(mesh, copies);  // copies now holds, and releases, what mesh had
    mesh.sharesGeometry = 0;
    mesh.geometrySource = nullptr;
}

bool IsTransparent(const KivMaterial& material) {
    return material.transparency > 0.0f ||
           material.maps[KivTexturePurpose::Opacity].path[0] != '\0';
}

bool AnyTransparentMaterial(const KivScene& scene) {
    for (const KivMaterial* material : scene.materials) {
        if (material != nullptr && IsTransparent(*material)) return true;
    }
    return false;
}

void HideTransparentFaces(KivMesh& mesh, const KivScene& scene, float threshold) {
    for (int32_t f = 0; f < mesh.faceCount; ++f) {
        KivFace& face = mesh.faces[f];
        const int32_t m = face.materialIndex;
        if (m < 0 || static_cast<std::size_t>(m) >= scene.materials.size()) continue;
        const KivMaterial* material = scene.materials[static_cast<std::size_t>(m)];
        if (material != nullptr && IsTransparent(*material) && material->transparency > threshold)
            face.flags = 0;
    }
}

void ApplyOwnTransform(KivMesh& mesh) {
    if (mesh.vertices != nullptr) {
        for (int32_t v = 0; v < mesh.vertexCount; ++v) {
            float moved[3];
            TransformPoint(mesh.transform, mesh.vertices[v], moved);
            std::memcpy(mesh.vertices[v], moved, sizeof(moved));
        }
    }
    if (mesh.normals != nullptr) {
        for (int32_t n = 0; n < mesh.normalCount; ++n)
            KivTransformVector(mesh.transform, mesh.normals[n]);
    }
}

// Where a mesh's elements start in the target's arrays.
struct Bases {
    int32_t vertex = 0;
    int32_t uv = 0;
    int32_t normal = 0;
};

bool HasUVs(const KivMesh& mesh) {
    return mesh.uvCount > 0 && mesh.uvs != nullptr;
}
bool HasNormals(const KivMesh& mesh) {
    return mesh.normalCount > 0 && mesh.normals != nullptr;
}

// Gives a face's UV and normal indices arrays of their own where they are the vertex index
// array (or the UVs the normal index array), so that each is shifted by its own base, once.
// Done for every mesh before any face moves, so that running out of memory (kiv_exception)
// leaves every array with one owner.
void UnaliasShiftedIndexArrays(KivMesh& mesh) {
    if (mesh.faces == nullptr) return;
    for (int32_t f = 0; f < mesh.faceCount; ++f) {
        KivFace& face = mesh.faces[f];
        if (face.vertexIndices == nullptr) continue;
        if (HasUVs(mesh) && face.uvIndices != nullptr &&
            (face.uvIndices == face.vertexIndices || face.uvIndices == face.normalIndices))
            face.uvIndices = CopyArray(face.uvIndices, face.cornerCount, face.cornerCount);
        if (HasNormals(mesh) && face.normalIndices != nullptr &&
            face.normalIndices == face.vertexIndices)
            face.normalIndices = CopyArray(face.normalIndices, face.cornerCount, face.cornerCount);
    }
}

// Renumbers a mesh's faces for the target's arrays and drops their tessellations.
void ShiftFaceIndices(KivMesh& mesh, const Bases& bases) {
    const bool hasUVs = HasUVs(mesh), hasNormals = HasNormals(mesh);
    for (int32_t f = 0; f < mesh.faceCount; ++f) {
        KivFace& face = mesh.faces[f];
        const int32_t corners = face.vertexIndices != nullptr ? face.cornerCount : 0;
        for (int32_t k = 0; k < corners; ++k) {
            face.vertexIndices[k] += bases.vertex;
            if (hasUVs && face.uvIndices != nullptr) face.uvIndices[k] += bases.uv;
            if (hasNormals && face.normalIndices != nullptr) face.normalIndices[k] += bases.normal;
        }
        Release(face.tessellationTriangles);
        face.tessellationTriangleCount = 0;
    }
}

// Appends count elements of from to to (which has room), growing toCount.
template <class T>
void AppendElements(T* to, int32_t& toCount, const T* from, int32_t count) {
    if (to == nullptr || from == nullptr || count <= 0) return;
    std::memcpy(static_cast<void*>(to + toCount), from,
                static_cast<std::size_t>(count) * sizeof(T));
    toCount += count;
}

// Replaces array (count elements) by one with room for total, keeping its elements.
template <class T>
void Enlarge(T*& array, int32_t count, int64_t total) {
    if (total <= 0) return;
    T* larger = CopyArray(array, array != nullptr ? count : 0, total);
    Release(array);
    array = larger;
}

// The meshes taking part and the totals of their arrays.
struct Survey {
    std::vector<bool> merged;  // per scene mesh
    int target = -1;
    bool visibleFaces = false;
    bool transparentMaterials = false;
    int64_t vertices = 0, normals = 0, uvs = 0, faces = 0;
};

bool Mergeable(const KivMesh& mesh, KivMeshKind kind) {
    return mesh.displayMode != KivMeshDisplayMode::NotMerged && kind != KivMeshKind::GroundPlane;
}

// Gives sharing meshes their copies, finds the target and adds up the arrays. Throws
// kiv_exception when memory runs out.
Survey TakeSurvey(KivScene& scene) {
    Survey survey;
    survey.merged.assign(scene.meshes.size(), false);
    survey.transparentMaterials = AnyTransparentMaterial(scene);
    for (std::size_t i = 0; i < scene.meshes.size(); ++i) {
        KivMesh* mesh = scene.meshes[i];
        if (mesh == nullptr) continue;
        // A sharing mesh is what its source is.
        const KivMeshKind kind = SharesGeometry(*mesh) ? mesh->geometrySource->kind : mesh->kind;
        if (SharesGeometry(*mesh)) GiveOwnCopiesOfSharedGeometry(*mesh);
        if (kind != KivMeshKind::GroundPlane && mesh->faces != nullptr) {
            for (int32_t f = 0; f < mesh->faceCount && !survey.visibleFaces; ++f)
                survey.visibleFaces = mesh->faces[f].flags != 0;
        }
        if (!Mergeable(*mesh, kind)) continue;
        survey.merged[i] = true;
        survey.vertices += mesh->vertexCount;
        survey.normals += mesh->normalCount;
        survey.uvs += mesh->uvCount;
        survey.faces += mesh->faceCount;
        KivKillMeshEdges(mesh);
        if (survey.target < 0) survey.target = static_cast<int>(i);
    }
    return survey;
}

bool TotalsFit(const Survey& survey) {
    constexpr int64_t kLargest = std::numeric_limits<int32_t>::max();
    return survey.vertices <= kLargest && survey.normals <= kLargest && survey.uvs <= kLargest &&
           survey.faces <= kLargest;
}

// Gives the target's arrays room for the totals. Throws kiv_exception when memory runs out.
void MakeRoom(KivMesh& target, const Survey& survey) {
    Enlarge(target.vertices, target.vertexCount, survey.vertices);
    Enlarge(target.uvs, target.uvCount, survey.uvs);
    Enlarge(target.normals, target.normalCount, survey.normals);
    if (survey.faces > 0) {
        // The face records move, with the index arrays they own.
        KivFace* faces = NewArray<KivFace>(survey.faces);
        std::memset(static_cast<void*>(faces), 0,
                    static_cast<std::size_t>(survey.faces) * sizeof(KivFace));
        if (target.faces != nullptr && target.faceCount > 0)
            std::memcpy(static_cast<void*>(faces), target.faces,
                        static_cast<std::size_t>(target.faceCount) * sizeof(KivFace));
        Release(target.faces);
        target.faces = faces;
    }
}

// Appends every merged mesh to the target, in scene order; allocates nothing.
void AppendMeshes(KivScene& scene, const Survey& survey, float threshold) {
    KivMesh& target = *scene.meshes[static_cast<std::size_t>(survey.target)];
    Bases bases;
    for (std::size_t i = static_cast<std::size_t>(survey.target); i < scene.meshes.size(); ++i) {
        if (!survey.merged[i]) continue;
        KivMesh& mesh = *scene.meshes[i];
        if (survey.transparentMaterials && mesh.faces != nullptr)
            HideTransparentFaces(mesh, scene, threshold);
        // Also a sharing mesh's copies are mapped only when its transform applies: without the
        // flag the record's matrix is not kept up (new records hold zeros), and mapping by it
        // would collapse the copies.
        if (mesh.hasTransform) ApplyOwnTransform(mesh);
        // The transform now lies in the positions.
        mesh.hasTransform = 0;
        if (&mesh != &target) {
            if (mesh.faces != nullptr) ShiftFaceIndices(mesh, bases);
            AppendElements(target.faces, target.faceCount, mesh.faces, mesh.faceCount);
            AppendElements(target.vertices, target.vertexCount, mesh.vertices, mesh.vertexCount);
            AppendElements(target.normals, target.normalCount, mesh.normals, mesh.normalCount);
            AppendElements(target.uvs, target.uvCount, mesh.uvs, mesh.uvCount);
        }
        bases = {target.vertexCount, target.uvCount, target.normalCount};
    }
}

// The merged meshes' face records were moved to the target with their index arrays.
void ForgetMovedFaceArrays(KivMesh& mesh) {
    if (mesh.faces == nullptr) return;
    for (int32_t f = 0; f < mesh.faceCount; ++f) {
        KivFace& face = mesh.faces[f];
        face.vertexIndices = nullptr;
        face.normalIndices = nullptr;
        face.colorIndices = nullptr;
        face.uvIndices = nullptr;
        face.tessellationTriangles = nullptr;
    }
}

// What preparation derives, and what does not survive the merge, goes.
void StripDerivedData(KivMesh& target) {
    Release(target.weldMap);
    Release(target.tangents);
    target.tangentCount = 0;
    Release(target.binormals);
    target.binormalCount = 0;
    Release(target.triangles);
    target.triangleCount = 0;
    Release(target.colors);
    target.colorCount = 0;
    Release(target.auxiliaryA);
    Release(target.auxiliaryB);
    Release(target.auxiliaryScalars);
    target.auxiliaryCount = 0;
    Release(target.materialRuns);
    target.materialRunCount = 0;
    KivKillPreservation(target.preservation);
    target.preservation = nullptr;
    KivKillMeshBones(&target);
    KivKillMeshMorphs(&target);
    KivKillMeshEdges(&target);
    target.volume = 0;
    target.weldSuppression = 0;
    target.simplified = nullptr;
    target.kind = KivMeshKind::Ordinary;
    // The cached count of closed parts describes the mesh before the merge.
    target.partCount = 0;
}

void RemoveAllButTarget(KivScene& scene, const Survey& survey) {
    KivMesh* target = scene.meshes[static_cast<std::size_t>(survey.target)];
    for (std::size_t i = 0; i < scene.meshes.size(); ++i) {
        KivMesh* mesh = scene.meshes[i];
        if (mesh == nullptr || mesh == target) continue;
        if (survey.merged[i]) ForgetMovedFaceArrays(*mesh);
        delete mesh;
    }
    scene.meshes.assign(1, target);
}

}  // namespace

KivMesh* KivMergeSceneIntoSingleMesh(KivScene* scene, float transparencyThreshold) {
    if (scene == nullptr || scene->meshes.empty()) return nullptr;
    try {
        const Survey survey = TakeSurvey(*scene);
        if (!survey.visibleFaces || survey.target < 0 || !TotalsFit(survey)) return nullptr;
        KivMesh* target = scene->meshes[static_cast<std::size_t>(survey.target)];
        for (std::size_t i = static_cast<std::size_t>(survey.target) + 1; i < scene->meshes.size();
             ++i) {
            if (survey.merged[i]) UnaliasShiftedIndexArrays(*scene->meshes[i]);
        }
        MakeRoom(*target, survey);
        AppendMeshes(*scene, survey, transparencyThreshold);
        RemoveAllButTarget(*scene, survey);
        StripDerivedData(*target);
        KivKillKeyframeList(scene->keyFrames);
        scene->keyFrames = nullptr;
        target->displayMode = KivMeshDisplayMode::Default;
        return target;
    } catch (const kiv_exception&) {
        return nullptr;
    }
}
