#pragma once
// The mesh-preparation benchmark's height-field grids of quads with texture coordinates, as
// the host hands them over, shared with the tests that pin what preparation makes of them.
// "shared": one vertex per grid point; "split": each quad with four vertices of its own, so
// that welding has all the work to do.

#include <cmath>
#include <cstring>
#include <memory>

#include "base/source/KivAlloc.h"
#include "scene/source/KivMesh.h"

namespace HeightFieldGrids {

struct Grid {
    int side;  // quads per side
    bool split;

    int Quads() const { return side * side; }
    int Vertices() const { return split ? 4 * Quads() : (side + 1) * (side + 1); }
    static void Position(int i, int j, float* p) {
        p[0] = static_cast<float>(i);
        p[1] = static_cast<float>(j);
        p[2] = 0.3f * std::sin(0.1f * i) * std::cos(0.13f * j);
    }
    // The vertex at grid point (i, j) of quad (qi, qj).
    int Vertex(int qi, int qj, int i, int j) const {
        if (!split) return j * (side + 1) + i;
        return 4 * (qj * side + qi) + (i - qi) + 2 * (j - qj);
    }
    template <class Visit>
    void ForEachVertex(Visit&& visit) const {
        for (int qj = 0; qj < (split ? side : 1); ++qj)
            for (int qi = 0; qi < (split ? side : 1); ++qi)
                for (int j = split ? qj : 0; j <= (split ? qj + 1 : side); ++j)
                    for (int i = split ? qi : 0; i <= (split ? qi + 1 : side); ++i)
                        visit(Vertex(qi, qj, i, j), i, j);
    }
    // Counter-clockwise seen from +z.
    void Corners(int q, int (&out)[4]) const {
        const int qi = q % side, qj = q / side;
        out[0] = Vertex(qi, qj, qi, qj);
        out[1] = Vertex(qi, qj, qi + 1, qj);
        out[2] = Vertex(qi, qj, qi + 1, qj + 1);
        out[3] = Vertex(qi, qj, qi, qj + 1);
    }
};

inline int SideOf(int quads) {
    return static_cast<int>(std::lround(std::sqrt(static_cast<double>(quads))));
}

// The grid as the host hands it over: no normals, UVs addressed through the vertex indices.
inline std::unique_ptr<KivMesh> HostGrid(const Grid& grid) {
    std::unique_ptr<KivMesh> mesh(KivMesh::CreateAndInitializeMesh(
        "grid", grid.Vertices(), grid.Quads(), grid.Vertices(), 0, 0, 0));
    grid.ForEachVertex([&](int v, int i, int j) {
        Grid::Position(i, j, mesh->vertices[v]);
        mesh->uvs[v][0] = static_cast<float>(i) / grid.side;
        mesh->uvs[v][1] = static_cast<float>(j) / grid.side;
    });
    for (int q = 0; q < grid.Quads(); ++q) {
        KivFace& face = mesh->faces[q];
        int corners[4];
        grid.Corners(q, corners);
        face.cornerCount = 4;
        face.vertexIndices = static_cast<int32_t*>(KIV_ALLOC(4 * sizeof(int32_t), true));
        std::memcpy(face.vertexIndices, corners, sizeof(corners));
        face.normalIndices = face.uvIndices = face.colorIndices = face.vertexIndices;
    }
    return mesh;
}

}  // namespace HeightFieldGrids
