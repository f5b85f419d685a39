/*
 * Checks the octree over a mesh's vertices by asking it for the vertices near a point and
 * comparing the answer with a scan of all of them, or with a list worked out by hand. The tree is
 * built from a mesh record, with or without the mesh's own transform, and a query then goes from
 * world space into grid space, gathers candidates from cells and filters them by true distance.
 * Meshes without extent and vertices on cell corners get their own tests.
 */
#include "scene/source/KivLooseMeshVertexOctree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

using Vec3 = KivLooseMeshVertexOctree::Vec3;

// A mesh record over caller-owned vertices; the record only borrows them.
struct TestMesh {
    explicit TestMesh(std::vector<std::array<float, 3>> points) : vertices(std::move(points)) {
        mesh.vertexCount = static_cast<int32_t>(vertices.size());
        // An array of three floats has the same layout as float[3], which the cast relies on. The
        // pointer is taken from the member after the move, so it refers to storage that lives as
        // long as this struct.
        mesh.vertices = reinterpret_cast<float(*)[3]>(vertices.data());
    }
    // Clearing the pointer before the mesh member is destroyed keeps that step from reaching
    // memory that the vector owns.
    ~TestMesh() { mesh.vertices = nullptr; }
    std::vector<std::array<float, 3>> vertices;
    KivMesh mesh;
};

// The candidates within `radius` (world units) of `p`, filtered by exact distance.
std::vector<unsigned int> Near(KivLooseMeshVertexOctree& tree, const Vec3& p, float radius) {
    const gml::Vector4f g = tree.Settings().worldToGrid * gml::Point(p[0], p[1], p[2]);
    // One matrix element scales the radius, which is right as long as the grid transform scales
    // all axes alike and does not rotate.
    const float gridRadius = radius * tree.Settings().worldToGrid(0, 0);
    std::vector<unsigned int> candidates, out;
    tree.GetAllCellDataAroundGridPoint(tree.Root(), KivLooseMeshVertexOctree::RootCentre(), 1.0f,
                                       gridRadius, Vec3(g[0], g[1], g[2]), candidates);
    // Cells give whole groups of vertices, some of them outside the radius, so each candidate is
    // measured again in world units.
    KivLooseMeshVertexOctree::Distance distance(&tree);
    for (unsigned int i : candidates)
        if (distance.ComputeDistanceSq(i, p) <= radius * radius) out.push_back(i);
    // The order of the candidates depends on the walk through the cells, so they are sorted for
    // comparison. Duplicates are not removed, so a vertex reported twice would fail the test.
    std::sort(out.begin(), out.end());
    return out;
}

TEST(KivLooseMeshVertexOctree, FindsEveryVertexNearAPointUnderTheMeshMatrix) {
    std::mt19937 rng(12);
    std::uniform_real_distribution<float> u(-3.0f, 5.0f);
    std::vector<std::array<float, 3>> points;
    for (int i = 0; i < 3000; ++i)
        points.push_back({u(rng), u(rng), 0.5f * u(rng)});
    // Repeats vertices 0, 7, 14 and so on up to 2093, so a query near one of them must return both
    // indices.
    for (int i = 0; i < 300; ++i)
        points.push_back(points[static_cast<size_t>(i) * 7]);  // planted duplicates
    TestMesh m(points);
    // Scale by 2 and move by (10, -4, 1) in the mesh's own transform.
    m.mesh.hasTransform = 1;
    // The translation sits in the last row, as in the other matrices used here.
    const float transform[4][4] = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {10, -4, 1, 1}};
    std::copy(&transform[0][0], &transform[0][0] + 16, &m.mesh.transform[0][0]);

    auto tree = std::make_unique<KivLooseMeshVertexOctree>(0.0f);
    ASSERT_TRUE(tree->InitFromMesh(&m.mesh, true, 12));
    EXPECT_EQ(tree->Mesh(), &m.mesh);
    for (int q = 0; q < 300; ++q) {
        const auto& v = points[std::uniform_int_distribution<size_t>(0, points.size() - 1)(rng)];
        // Applies the mesh's transform by hand. The extra 0.01 moves the query off the vertex but
        // keeps it inside the smaller radius of 0.02.
        const Vec3 p(2 * v[0] + 10 + 0.01f, 2 * v[1] - 4, 2 * v[2] + 1);
        const float radius = q % 3 == 0 ? 0.02f : 0.6f;
        std::vector<unsigned int> expected;
        for (unsigned int i = 0; i < points.size(); ++i) {
            const float d[3] = {2 * points[i][0] + 10 - p[0], 2 * points[i][1] - 4 - p[1],
                                2 * points[i][2] + 1 - p[2]};
            if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] <= radius * radius) expected.push_back(i);
        }
        EXPECT_EQ(Near(*tree, p, radius), expected);
    }
}

TEST(KivLooseMeshVertexOctree, AMeshWithoutExtentStillGetsAUsableGrid) {
    TestMesh m({{1.5f, -2.0f, 7.0f},
                {1.5f, -2.0f, 7.0f},
                {1.5f, -2.0f, 7.0f},
                {1.5f, -2.0f, 7.0f},
                {1.5f, -2.0f, 7.0f},
                {1.5f, -2.0f, 7.0f}});
    auto tree = std::make_unique<KivLooseMeshVertexOctree>(0.0f);
    ASSERT_TRUE(tree->InitFromMesh(&m.mesh, false, 16));
    // Six equal points span a box of size zero; the grid still needs a positive size, or its scale
    // would not be finite.
    EXPECT_GT(tree->Settings().sizeX, 0.0f);
    EXPECT_TRUE(std::isfinite(tree->GridTransform()(0, 0)));
    // A radius of zero still matches, because the filter accepts a distance equal to the radius.
    EXPECT_EQ(Near(*tree, Vec3(1.5f, -2.0f, 7.0f), 0.0f),
              (std::vector<unsigned int>{0, 1, 2, 3, 4, 5}));
}

TEST(KivLooseMeshVertexOctree, SettingsCoverTheBoxAndVerticesAtItsCentreAreFound) {
    // The box's centre is a cell corner at every level.
    TestMesh m({{-1, -1, -1},
                {1, 1, 1},
                {0, 0, 0},
                {0, 0, 0},
                {0.5f, 0, 0},
                {0, 0.5f, 0},
                {0, 0, 0.5f},
                {-0.5f, 0, 0},
                {0, -0.5f, 0},
                {0, 0, -0.5f},
                {0.25f, 0.25f, 0.25f}});
    const KivGrid3DSettings s =
        KivLooseMeshVertexOctree::GenerateSettingsFromMesh(&m.mesh, false, 9);
    // The box's edge of 2 is enlarged by a tenth to 2.2, so the outermost vertices lie inside the
    // grid and not on its border.
    EXPECT_FLOAT_EQ(s.sizeX, 2.2f);
    EXPECT_EQ(s.centerX, 0.0f);
    EXPECT_EQ(s.bx, 0);
    EXPECT_EQ(s.maxTreeDepth, 9);
    auto tree = std::make_unique<KivLooseMeshVertexOctree>(0.0f);
    ASSERT_TRUE(tree->InitFromMesh(&m.mesh, false, 9));
    EXPECT_EQ(Near(*tree, Vec3(0, 0, 0), 1e-7f), (std::vector<unsigned int>{2, 3}));
    // The mesh has eleven vertices, 0 to 10, so index 11 is one past the end and is refused.
    // Vertex 3 is already in the tree and may be inserted again.
    EXPECT_FALSE(tree->InsertVertexToGrid(&m.mesh, 11));
    EXPECT_TRUE(tree->InsertVertexToGrid(&m.mesh, 3));
}

}  // namespace
