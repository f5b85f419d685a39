#pragma once
// Host-style meshes with attributes for the mesh-preparation tests, and measurements of
// their surfaces made here, in double precision, from the positions alone:
//
//   std::unique_ptr<KivMesh> cube = HostMeshes::QuadCube();  // 8 positions, 6 quads, 6 normals
//   HostMeshes::SetUVs(*mesh, uvs, {{0, 1, 2}, {2, 1, 3}});  // UV indices of their own
//   double area = HostMeshes::TriangleListArea(*mesh);
//
// Attribute index arrays are engine-allocated and owned by their face, as the host makes
// them; the Alias functions make them the face's vertex index array instead.

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "base/source/KivAlloc.h"
#include "scene/source/KivMesh.h"
#include "tests/scene/MeshShapes.h"

namespace HostMeshes {

using Point = MeshShapes::Point;
using Index = std::vector<int>;

template <class T>
T* Allocate(std::size_t count) {
    void* block = KIV_ALLOC(count * sizeof(T), true);
    std::memset(block, 0, count * sizeof(T));
    return static_cast<T*>(block);
}

inline int32_t* IndexArray(const Index& values) {
    int32_t* array = Allocate<int32_t>(values.size());
    for (std::size_t k = 0; k < values.size(); ++k)
        array[k] = values[k];
    return array;
}

// Replaces the mesh's array of an attribute with these values.
template <std::size_t N>
void SetValues(float (*&array)[N], int32_t& count,
               const std::vector<std::array<float, N>>& values) {
    if (array != nullptr) KivMemoryFree(array);
    array = nullptr;
    count = static_cast<int32_t>(values.size());
    if (values.empty()) return;
    array = Allocate<float[N]>(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        std::memcpy(array[i], values[i].data(), sizeof(float[N]));
}

// Each face's indices of one attribute: its own array from the list, or, for an empty list,
// the face's vertex index array; an own array it had is released (it must share with no
// other attribute).
inline void SetIndices(KivMesh& mesh, int32_t* KivFace::*field, const std::vector<Index>& perFace) {
    for (int f = 0; f < mesh.faceCount; ++f) {
        KivFace& face = mesh.faces[f];
        const bool own = static_cast<std::size_t>(f) < perFace.size() && !perFace[f].empty();
        if (face.*field != nullptr && face.*field != face.vertexIndices) KivMemoryFree(face.*field);
        face.*field = own ? IndexArray(perFace[f]) : face.vertexIndices;
    }
}

inline void SetNormals(KivMesh& mesh, const std::vector<Point>& normals,
                       const std::vector<Index>& perFace = {}) {
    SetValues(mesh.normals, mesh.normalCount, normals);
    SetIndices(mesh, &KivFace::normalIndices, perFace);
}
inline void SetUVs(KivMesh& mesh, const std::vector<std::array<float, 2>>& uvs,
                   const std::vector<Index>& perFace = {}) {
    SetValues(mesh.uvs, mesh.uvCount, uvs);
    SetIndices(mesh, &KivFace::uvIndices, perFace);
}
inline void SetColors(KivMesh& mesh, const std::vector<Point>& colors,
                      const std::vector<Index>& perFace = {}) {
    SetValues(mesh.colors, mesh.colorCount, colors);
    SetIndices(mesh, &KivFace::colorIndices, perFace);
}

// A mesh whose faces have all four index arrays, attributes aliased to the vertex indices.
inline std::unique_ptr<KivMesh> FromPolygons(const std::vector<Point>& points,
                                             const std::vector<Index>& polygons) {
    std::unique_ptr<KivMesh> mesh = MeshShapes::FromPolygons(points, polygons);
    for (int f = 0; f < mesh->faceCount; ++f) {
        KivFace& face = mesh->faces[f];
        face.normalIndices = face.uvIndices = face.colorIndices = face.vertexIndices;
    }
    return mesh;
}

// The unit cube [0, 1]³ as six outward-wound quads over eight shared positions, with one
// normal per side addressed by a normal index array of each face's own.
inline std::unique_ptr<KivMesh> QuadCube() {
    const std::vector<Point> corners = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                        {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    const std::vector<Index> sides = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                      {3, 7, 6, 2}, {0, 4, 7, 3}, {1, 2, 6, 5}};
    const std::vector<Point> normals = {{0, 0, -1}, {0, 0, 1},  {0, -1, 0},
                                        {0, 1, 0},  {-1, 0, 0}, {1, 0, 0}};
    std::unique_ptr<KivMesh> mesh = FromPolygons(corners, sides);
    std::vector<Index> normalIndices;
    for (int s = 0; s < 6; ++s)
        normalIndices.push_back(Index(4, s));
    SetNormals(*mesh, normals, normalIndices);
    return mesh;
}

using Vec = std::array<double, 3>;

inline Vec At(const KivMesh& mesh, int vertex) {
    const float* p = mesh.vertices[vertex];
    return {p[0], p[1], p[2]};
}
inline Vec Sub(const Vec& a, const Vec& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
inline Vec Cross(const Vec& a, const Vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double Dot(const Vec& a, const Vec& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline double Length(const Vec& a) {
    return std::sqrt(Dot(a, a));
}
// Twice the vector area of the triangle: (b − a) × (c − a).
inline Vec DoubleArea(const Vec& a, const Vec& b, const Vec& c) {
    return Cross(Sub(b, a), Sub(c, a));
}

// The area of the mesh's triangle list.
inline double TriangleListArea(const KivMesh& mesh) {
    double area = 0.0;
    for (int t = 0; t < mesh.triangleCount; ++t) {
        const int32_t* v = mesh.triangles[t];
        area += 0.5 * Length(DoubleArea(At(mesh, v[0]), At(mesh, v[1]), At(mesh, v[2])));
    }
    return area;
}

// The volume enclosed by the triangle list (positive for outward winding): the sum of the
// signed tetrahedra over the origin.
inline double TriangleListVolume(const KivMesh& mesh) {
    double volume = 0.0;
    for (int t = 0; t < mesh.triangleCount; ++t) {
        const int32_t* v = mesh.triangles[t];
        volume += Dot(At(mesh, v[0]), Cross(At(mesh, v[1]), At(mesh, v[2]))) / 6.0;
    }
    return volume;
}

// The area of a planar polygon through its vector area (Newell), the area every
// triangulation of it covers.
inline double PolygonArea(const std::vector<Vec>& corners) {
    Vec sum = {0, 0, 0};
    for (std::size_t k = 1; k + 1 < corners.size(); ++k) {
        const Vec a = DoubleArea(corners[0], corners[k], corners[k + 1]);
        for (int i = 0; i < 3; ++i)
            sum[i] += a[i];
    }
    return 0.5 * Length(sum);
}

// A random star-shaped (so simple, often concave) polygon of n corners around the origin,
// counter-clockwise, radii in [0.2, 1].
inline std::vector<std::array<double, 2>> StarPolygon(int n, std::mt19937& rng) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> angles;
    for (int k = 0; k < n; ++k)
        angles.push_back(2 * M_PI * (k + 0.1 + 0.8 * unit(rng)) / n);
    std::vector<std::array<double, 2>> corners;
    for (double a : angles) {
        const double r = 0.2 + 0.8 * unit(rng);
        corners.push_back({r * std::cos(a), r * std::sin(a)});
    }
    return corners;
}

// An orthonormal frame (u, v, u × v) and an origin, at random.
struct Plane {
    Vec origin, u, v, normal;
    Vec Embed(double x, double y) const {
        return {origin[0] + x * u[0] + y * v[0], origin[1] + x * u[1] + y * v[1],
                origin[2] + x * u[2] + y * v[2]};
    }
};

inline Vec Normalised(const Vec& a) {
    const double l = Length(a);
    return {a[0] / l, a[1] / l, a[2] / l};
}

inline Plane RandomPlane(std::mt19937& rng) {
    std::normal_distribution<double> g(0.0, 1.0);
    std::uniform_real_distribution<double> offset(-10.0, 10.0);
    const Vec n = Normalised({g(rng), g(rng), g(rng)});
    const Vec other = std::abs(n[0]) < 0.9 ? Vec{1, 0, 0} : Vec{0, 1, 0};
    const Vec u = Normalised(Cross(other, n));
    return {{offset(rng), offset(rng), offset(rng)}, u, Cross(n, u), n};
}

}  // namespace HostMeshes
