#include "scene/source/KivMeshPreparation.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/math/KivVectorFunctions.h"
#include "base/source/KivErrorCodes.h"
#include "scene/source/KivFaceNormals.h"
#include "scene/source/KivFaceTessellation.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivMeshArrays.h"
#include "scene/source/KivMeshEdgeLists.h"
#include "scene/source/KivMeshIndexUnification.h"
#include "scene/source/KivMeshVertexWelder.h"
#include "scene/source/KivTangentFrames.h"

namespace {

constexpr char kUnnamedMeshFormat[] = "Marvane Mesh %d";
constexpr int32_t kNoMaterial = -1;
constexpr int kFirstTriangleCorners = 3;

void NameMesh(KivMesh& mesh, int& counter) {
    if (mesh.name[0] != '\0') return;
    std::snprintf(mesh.name, sizeof(mesh.name), kUnnamedMeshFormat, counter);
    ++counter;
}

// A count without its array (or below zero) counts as none, so that no step reads through a
// null pointer.
void DropCountsWithoutArrays(KivMesh& mesh) {
    const auto check = [](int32_t& count, const void* array) {
        if (count < 0 || array == nullptr) count = 0;
    };
    check(mesh.vertexCount, mesh.vertices);
    check(mesh.uvCount, mesh.uvs);
    check(mesh.colorCount, mesh.colors);
    check(mesh.faceCount, mesh.faces);
    if (mesh.normalCount < 0 || mesh.normals == nullptr) {
        KivReleaseMeshArray(mesh.normals);
        mesh.normalCount = 0;
    }
}

bool WeldingSuppressed(const KivMesh& mesh) {
    return mesh.kind == KivMeshKind::Extrusion && mesh.weldSuppression != 0;
}

// A copy of the face's first cornerCount indices; null when memory runs out.
int32_t* OwnCopy(const KivFace& face, const int32_t* indices) {
    int32_t* copy = KivNewMeshArray<int32_t>(face.cornerCount, false);
    if (copy != nullptr) std::copy(indices, indices + face.cornerCount, copy);
    return copy;
}

// Brings a face with its vertex indices to the record's invariant: each attribute index array is
// present and is either its own array or the vertex index array (a missing one becomes the vertex
// index array, one shared with another attribute gets a copy); a stored tessellation names corners
// of the face, and a triangle's holds at most one triangle. False when a copy cannot be allocated.
bool RepairFaceArrays(KivFace& face) {
    if (face.tessellationTriangleCount < 0 || face.tessellationTriangles == nullptr) {
        face.tessellationTriangleCount = 0;
    }
    // A prepared triangle stands for one triangle of the list.
    if (face.cornerCount == kFirstTriangleCorners && face.tessellationTriangleCount > 1) {
        KivReleaseMeshArray(face.tessellationTriangles);
        face.tessellationTriangleCount = 0;
    }
    if (face.cornerCount == 0) return true;
    int32_t** attributes[3] = {&face.normalIndices, &face.uvIndices, &face.colorIndices};
    for (int32_t** attribute : attributes)
        if (*attribute == nullptr) *attribute = face.vertexIndices;
    for (int a = 1; a < 3; ++a) {
        for (int b = 0; b < a; ++b) {
            if (*attributes[a] != *attributes[b] || *attributes[a] == face.vertexIndices) continue;
            int32_t* copy = OwnCopy(face, *attributes[a]);
            if (copy == nullptr) return false;
            *attributes[a] = copy;
        }
    }
    for (int t = 0; t < face.tessellationTriangleCount; ++t) {
        for (int32_t& corner : face.tessellationTriangles[t])
            if (corner < 0 || corner >= face.cornerCount) corner = 0;
    }
    return true;
}

void ClampIndices(int32_t* indices, int corners, int32_t count) {
    for (int k = 0; k < corners; ++k)
        indices[k] = std::clamp(indices[k], 0, count - 1);
}

// Clamps an attribute's indices into [0, count − 1]. An array that is the vertex index array
// gets a copy of its own first when the clamp would change it, so the vertex indices keep
// their values. False when that copy cannot be allocated (the indices are then left alone).
bool ClampAttribute(KivFace& face, int32_t*& indices, int32_t count) {
    if (count <= 0 || face.cornerCount == 0) return true;
    if (indices == face.vertexIndices) {
        const int32_t* v = face.vertexIndices;
        if (std::all_of(v, v + face.cornerCount, [&](int32_t i) { return i < count; })) return true;
        int32_t* copy = OwnCopy(face, v);
        if (copy == nullptr) return false;
        indices = copy;
    }
    ClampIndices(indices, face.cornerCount, count);
    return true;
}

struct FacePass {
    KivMesh& mesh;
    int materialCount;
    bool generateNormals;
    int32_t runCount = 0;

    // Clamps, counts runs, stores the face normal and, when normals are generated, points
    // the normal indices at the vertex indices and adds the face normal to every corner's
    // vertex. False when memory runs out.
    bool Run() {
        int32_t previous = kNoMaterial;
        bool ok = true;
        for (int32_t f = 0; f < mesh.faceCount; ++f) {
            KivFace& face = mesh.faces[f];
            ok = Repair(face) && ok;
            ClampMaterial(face);
            if (face.materialIndex != previous) {
                ++runCount;
                previous = face.materialIndex;
            }
            const bool valid = StoreFaceNormal(face);
            if (generateNormals) AddGeneratedNormal(face, valid);
        }
        return ok;
    }

    bool Repair(KivFace& face) {
        if (face.cornerCount < 0 || face.vertexIndices == nullptr) face.cornerCount = 0;
        if (face.cornerCount > 0)
            ClampIndices(face.vertexIndices, face.cornerCount, mesh.vertexCount);
        if (!RepairFaceArrays(face)) return false;
        bool ok = generateNormals || ClampAttribute(face, face.normalIndices, mesh.normalCount);
        ok = ClampAttribute(face, face.uvIndices, mesh.uvCount) && ok;
        return ClampAttribute(face, face.colorIndices, mesh.colorCount) && ok;
    }

    void ClampMaterial(KivFace& face) const {
        if (materialCount > 0)
            face.materialIndex = std::clamp(face.materialIndex, 0, materialCount - 1);
    }

    // The normal of the first three corners, or (0, 0, 1) when they span no triangle. A
    // polygon whose second corner is reflex turns its first three corners against its own
    // winding: there the normal is turned round to agree with the polygon's area normal, or
    // the polygon's triangles, which tessellation winds about this normal, would face inward.
    bool StoreFaceNormal(KivFace& face) const {
        gml::Vector4f normal = gml::Direction(0.0f, 0.0f, 1.0f);
        bool valid = false;
        if (face.cornerCount >= kFirstTriangleCorners) {
            const int32_t* v = face.vertexIndices;
            valid = KivCalculateTriangleNormal(normal, &mesh, v[0], v[1], v[2], nullptr);
        }
        float area[3];
        if (valid && face.cornerCount > kFirstTriangleCorners &&
            KivCalculatePolygonAreaNormal(area, face, mesh.vertices) &&
            normal[0] * area[0] + normal[1] * area[1] + normal[2] * area[2] < 0.0f) {
            normal = -normal;
        }
        for (int axis = 0; axis < 3; ++axis)
            face.normal[axis] = normal[axis];
        return valid;
    }

    void AddGeneratedNormal(KivFace& face, bool valid) const {
        if (face.cornerCount == 0) return;
        // Still shared with another attribute only when its copy could not be made.
        const bool shared = face.normalIndices == face.vertexIndices ||
                            face.normalIndices == face.uvIndices ||
                            face.normalIndices == face.colorIndices;
        if (!shared) KivReleaseMeshArray(face.normalIndices);
        face.normalIndices = face.vertexIndices;
        if (!valid) return;
        for (int k = 0; k < face.cornerCount; ++k) {
            float* n = mesh.normals[face.vertexIndices[k]];
            for (int axis = 0; axis < 3; ++axis)
                n[axis] += face.normal[axis];
        }
    }
};

// The material runs in face order and, when asked, a fresh tessellation of every polygon
// with one skip-constrained flag for the mesh.
void BuildRunsAndTessellate(int& err, KivMesh& mesh, int32_t runCount, bool tessellate) {
    KivReleaseMeshArray(mesh.materialRuns);
    mesh.materialRunCount = 0;
    if (runCount > 0) {
        mesh.materialRuns = KivNewMeshArray<int32_t>(runCount, false);
        if (mesh.materialRuns == nullptr) {
            err = kKivErrOutOfMemory;
            return;
        }
        mesh.materialRunCount = runCount;
    }
    int32_t run = 0;
    int32_t previous = kNoMaterial;
    bool skipConstrained = false;
    for (int32_t f = 0; f < mesh.faceCount; ++f) {
        KivFace& face = mesh.faces[f];
        if (face.materialIndex != previous && run < runCount) {
            mesh.materialRuns[run++] = face.materialIndex;
            previous = face.materialIndex;
        }
        if (tessellate && face.cornerCount >= kFirstTriangleCorners) {
            KivTesselateFace(err, face, mesh.vertices, skipConstrained);
            if (err != kKivNoError) return;
        }
    }
}

// The last step whatever the error code: the edge list, or, with an error, none at all.
void Finish(int& err, KivMesh& mesh) {
    KivBuildEdgeLists(err, &mesh);
}

}  // namespace

void KivPrepareMesh(int& err, KivMesh* mesh, int& nameCounter, unsigned int& triangleCount,
                    int materialCount, unsigned char tessellate, unsigned char unify,
                    unsigned char weld) {
    if (mesh == nullptr) return;
    NameMesh(*mesh, nameCounter);
    DropCountsWithoutArrays(*mesh);
    if (weld != 0 && !WeldingSuppressed(*mesh)) KivMeshVertexWelder().WeldMesh(mesh);

    const bool generateNormals = mesh->normalCount == 0;
    if (mesh->vertexCount == 0 && (generateNormals || mesh->faceCount > 0)) {
        err = kKivErrBadInput;
        return;
    }
    if (generateNormals) {
        KivReleaseMeshArray(mesh->normals);
        mesh->normals = KivNewMeshArray<float[3]>(mesh->vertexCount);
        if (mesh->normals == nullptr) {
            err = kKivErrOutOfMemory;
            return;
        }
        mesh->normalCount = mesh->vertexCount;
    }

    FacePass pass{*mesh, materialCount, generateNormals};
    if (!pass.Run()) err = kKivErrOutOfMemory;
    for (int32_t n = 0; n < mesh->normalCount; ++n)
        KivNormalize(mesh->normals[n]);
    if (err != kKivNoError) return Finish(err, *mesh);

    BuildRunsAndTessellate(err, *mesh, pass.runCount, tessellate != 0);
    if (err != kKivNoError) return Finish(err, *mesh);
    KivTriangulateFaces(err, mesh);
    if (err != kKivNoError) return Finish(err, *mesh);
    triangleCount = static_cast<unsigned int>(mesh->faceCount);
    if (unify != 0) {
        KivUnifyMeshIndexLists(err, mesh);
        if (err == kKivNoError)
            KivCalculateTangentialCoordinateSystemsForBumpMapping(err, mesh, true);
    }
    Finish(err, *mesh);
}
