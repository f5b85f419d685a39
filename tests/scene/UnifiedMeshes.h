#pragma once
// Meshes in the form that preparation leaves: triangle faces whose normal, UV and colour
// indices are their vertex indices, a triangle list naming the same corners, and optional
// per-vertex normals and texture coordinates. Built from MeshShapes' host-style meshes.
//
//   std::unique_ptr<KivMesh> cube = UnifiedMeshes::Cube();  // 24 vertices, 12 triangles

#include <cstring>
#include <memory>
#include <vector>

#include "base/source/KivAlloc.h"
#include "scene/source/KivMesh.h"
#include "tests/scene/MeshShapes.h"

namespace UnifiedMeshes {

// Gives the mesh its triangle list and aliases every face's attribute indices to its vertex
// indices; the faces must be triangles.
inline void Unify(KivMesh& mesh) {
    mesh.triangleCount = mesh.faceCount;
    mesh.triangles =
        static_cast<int32_t(*)[3]>(KIV_ALLOC(sizeof(int32_t[3]) * mesh.faceCount, true));
    for (int f = 0; f < mesh.faceCount; ++f) {
        KivFace& face = mesh.faces[f];
        face.flags = KivFaceFlags::Visible;
        face.normalIndices = face.vertexIndices;
        face.uvIndices = face.vertexIndices;
        face.colorIndices = face.vertexIndices;
        std::memcpy(mesh.triangles[f], face.vertexIndices, sizeof(int32_t[3]));
    }
    mesh.unified = 1;
    MeshShapes::SetFaceNormals(mesh);
}

// Per-vertex texture coordinates (two floats each).
inline void SetUVs(KivMesh& mesh, const std::vector<std::array<float, 2>>& uvs) {
    if (mesh.uvs != nullptr) KivMemoryFree(mesh.uvs);
    mesh.uvCount = static_cast<int32_t>(uvs.size());
    mesh.uvs = static_cast<float(*)[2]>(KIV_ALLOC(sizeof(float[2]) * uvs.size(), true));
    for (std::size_t i = 0; i < uvs.size(); ++i)
        std::memcpy(mesh.uvs[i], uvs[i].data(), sizeof(float[2]));
}

// Per-vertex normals: each vertex gets the stored normal of the last face that uses it.
inline void SetVertexNormalsFromFaces(KivMesh& mesh) {
    if (mesh.normals != nullptr) KivMemoryFree(mesh.normals);
    mesh.normalCount = mesh.vertexCount;
    mesh.normals = static_cast<float(*)[3]>(KIV_ALLOC(sizeof(float[3]) * mesh.vertexCount, true));
    std::memset(mesh.normals, 0, sizeof(float[3]) * mesh.vertexCount);
    for (int f = 0; f < mesh.faceCount; ++f) {
        for (int k = 0; k < 3; ++k)
            std::memcpy(mesh.normals[mesh.faces[f].vertexIndices[k]], mesh.faces[f].normal,
                        sizeof(float[3]));
    }
}

inline std::unique_ptr<KivMesh> FromTriangles(const std::vector<MeshShapes::Point>& points,
                                              const std::vector<std::vector<int>>& triangles) {
    std::unique_ptr<KivMesh> mesh = MeshShapes::FromPolygons(points, triangles);
    Unify(*mesh);
    return mesh;
}

// The unit cube [0, 1]³ of MeshShapes, outward-wound, with its triangle list.
inline std::unique_ptr<KivMesh> Cube() {
    std::unique_ptr<KivMesh> mesh = MeshShapes::TriangulatedCube();
    Unify(*mesh);
    return mesh;
}

}  // namespace UnifiedMeshes
