#pragma once
// Meshes for the mesh-processing tests, built as the host builds them: engine-allocated
// arrays owned by the record, one vertex index array per face, no other attribute arrays.
//
//   std::unique_ptr<KivMesh> cube = MeshShapes::TriangulatedCube();  // 24 vertices, 12 faces
//
// Closed shapes repeat vertices along their seams (the cube has four per face), at
// bit-identical positions, so that only welding joins their faces. Faces wind counter-
// clockwise seen from outside.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <numbers>
#include <vector>

#include "base/source/KivAlloc.h"
#include "scene/source/KivBone.h"
#include "scene/source/KivMesh.h"

namespace MeshShapes {

using Point = std::array<float, 3>;

// A mesh with these positions and polygons (any corner counts).
inline std::unique_ptr<KivMesh> FromPolygons(const std::vector<Point>& points,
                                             const std::vector<std::vector<int>>& polygons) {
    std::unique_ptr<KivMesh> mesh(
        KivMesh::CreateAndInitializeMesh("shape", static_cast<int32_t>(points.size()),
                                         static_cast<int32_t>(polygons.size()), 0, 0, 0, 0));
    for (std::size_t i = 0; i < points.size(); ++i)
        std::memcpy(mesh->vertices[i], points[i].data(), sizeof(float[3]));
    for (std::size_t f = 0; f < polygons.size(); ++f) {
        KivFace& face = mesh->faces[f];
        face.cornerCount = static_cast<int32_t>(polygons[f].size());
        if (polygons[f].empty()) continue;
        face.vertexIndices =
            static_cast<int32_t*>(KIV_ALLOC(polygons[f].size() * sizeof(int32_t), true));
        for (std::size_t k = 0; k < polygons[f].size(); ++k)
            face.vertexIndices[k] = polygons[f][k];
    }
    return mesh;
}

// Sets every triangle's stored normal to its unit geometric normal.
inline void SetFaceNormals(KivMesh& mesh) {
    for (int f = 0; f < mesh.faceCount; ++f) {
        KivFace& face = mesh.faces[f];
        if (face.cornerCount != 3) continue;
        const float* p[3];
        for (int k = 0; k < 3; ++k)
            p[k] = mesh.vertices[face.vertexIndices[k]];
        const double u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
        const double v[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
        const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                             u[0] * v[1] - u[1] * v[0]};
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (int a = 0; a < 3; ++a)
            face.normal[a] = length > 0 ? static_cast<float>(n[a] / length) : 0.0f;
    }
}

// The unit cube [0, 1]³: six quads of four own vertices each, split along one diagonal.
inline std::unique_ptr<KivMesh> TriangulatedCube() {
    // Each side's corners counter-clockwise seen from outside.
    const Point corners[6][4] = {
        {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
        {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}},
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}},
    };
    std::vector<Point> points;
    std::vector<std::vector<int>> triangles;
    for (const auto& side : corners) {
        const int base = static_cast<int>(points.size());
        points.insert(points.end(), std::begin(side), std::end(side));
        triangles.push_back({base, base + 1, base + 2});
        triangles.push_back({base, base + 2, base + 3});
    }
    return FromPolygons(points, triangles);
}

// A grid of (columns + 1) × (rows + 1) vertices over `position(i, j)`, two triangles per
// cell; vertex (i, j) has index j·(columns + 1) + i.
template <class Position>
std::unique_ptr<KivMesh> Grid(int columns, int rows, Position position) {
    std::vector<Point> points;
    for (int j = 0; j <= rows; ++j)
        for (int i = 0; i <= columns; ++i)
            points.push_back(position(i, j));
    std::vector<std::vector<int>> triangles;
    const int stride = columns + 1;
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < columns; ++i) {
            const int a = j * stride + i;
            triangles.push_back({a, a + 1, a + stride + 1});
            triangles.push_back({a, a + stride + 1, a + stride});
        }
    }
    return FromPolygons(points, triangles);
}

// A flat grid in the plane z = 0, unit cells.
inline std::unique_ptr<KivMesh> FlatGrid(int columns, int rows) {
    return Grid(columns, rows, [](int i, int j) {
        return Point{static_cast<float>(i), static_cast<float>(j), 0.0f};
    });
}

// A sphere of radius 1 from a latitude-longitude grid: the seam column and the pole rows
// repeat their positions exactly, so welding closes it. Its pole cells give triangles with
// two coincident corners.
inline std::unique_ptr<KivMesh> LatitudeLongitudeSphere(int longitudes, int latitudes) {
    return Grid(longitudes, latitudes, [=](int i, int j) {
        const double phi = std::numbers::pi * j / latitudes;
        const double theta = 2 * std::numbers::pi * (i % longitudes) / longitudes;
        const double ring = (j == 0 || j == latitudes) ? 0.0 : std::sin(phi);
        const double z = j == 0 ? -1.0 : j == latitudes ? 1.0 : -std::cos(phi);
        return Point{static_cast<float>(ring * std::cos(theta)),
                     static_cast<float>(ring * std::sin(theta)), static_cast<float>(z)};
    });
}

// A torus with radii 2 and 0.5 whose two seams repeat their positions exactly.
inline std::unique_ptr<KivMesh> Torus(int around, int through) {
    return Grid(around, through, [=](int i, int j) {
        const double u = 2 * std::numbers::pi * (i % around) / around;
        const double v = 2 * std::numbers::pi * (j % through) / through;
        const double r = 2.0 + 0.5 * std::cos(v);
        return Point{static_cast<float>(r * std::cos(u)), static_cast<float>(r * std::sin(u)),
                     static_cast<float>(0.5 * std::sin(v))};
    });
}

// Gives the mesh one bone per list, each listing these (vertex, weight) pairs; replaces no
// earlier bones (the mesh must have none).
inline void AddBones(KivMesh& mesh, const std::vector<std::vector<KivBoneWeight>>& bones) {
    mesh.boneCount = static_cast<int32_t>(bones.size());
    mesh.bones = static_cast<KivBone*>(KIV_ALLOC(bones.size() * sizeof(KivBone), true));
    for (std::size_t b = 0; b < bones.size(); ++b) {
        KivBone* bone = new (&mesh.bones[b]) KivBone();
        bone->weightCount = static_cast<int32_t>(bones[b].size());
        if (bones[b].empty()) continue;
        bone->weights =
            static_cast<KivBoneWeight*>(KIV_ALLOC(bones[b].size() * sizeof(KivBoneWeight), true));
        std::copy(bones[b].begin(), bones[b].end(), bone->weights);
    }
}

}  // namespace MeshShapes
