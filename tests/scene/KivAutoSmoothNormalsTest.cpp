/*
 * Runs KivAutoSmoothNormals on small generated meshes and checks the corner normals it stores.
 * Most tests first pass a mesh through Prepared, because the function needs half-edges and refuses
 * a mesh without them. The smoothing angle then decides whether neighbouring faces share a normal
 * at a vertex, which the tests observe through normalCount and the normalIndices of the faces. A
 * call on a prepared mesh uses up its edges, so smoothing again would require building them anew.
 * The last tests cover refused input and failed allocations, where the old normals must survive.
 */
#include "scene/source/KivAutoSmoothNormals.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "scene/source/KivHalfEdgeBuilder.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivMeshVertexWelder.h"
#include "tests/scene/CountingAllocatorHooks.h"
#include "tests/scene/MeshShapes.h"

namespace {

using Vec = std::array<float, 3>;

// Welds, sets the stored face normals and builds the half-edges, as preparation does.
std::unique_ptr<KivMesh> Prepared(std::unique_ptr<KivMesh> mesh) {
    KivMeshVertexWelder welder;
    EXPECT_TRUE(welder.WeldMesh(mesh.get()));
    MeshShapes::SetFaceNormals(*mesh);
    // Starting from -1 makes the check below fail if the builder never reports a result.
    int error = -1;
    KivHalfEdgeBuilder builder(mesh.get());
    builder.BuildHalfEdges(error);
    EXPECT_EQ(error, 0);
    return mesh;
}

// A null weldMap means that no vertices were merged, so every vertex stands for itself.
int Welded(const KivMesh& mesh, int v) {
    return mesh.weldMap != nullptr ? mesh.weldMap[v] : v;
}

Vec CornerNormal(const KivMesh& mesh, int f, int k) {
    const int n = mesh.faces[f].normalIndices[k];
    EXPECT_GE(n, 0);
    EXPECT_LT(n, mesh.normalCount);
    return {mesh.normals[n][0], mesh.normals[n][1], mesh.normals[n][2]};
}

void ExpectNear(const Vec& a, const Vec& b) {
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(a[i], b[i], 1e-5f) << "component " << i;
}

// The unit sum of the stored normals of the triangles at each welded vertex.
std::map<int, Vec> VertexNormalsByBruteForce(const KivMesh& mesh) {
    // operator[] value-initialises a new entry, so each sum starts at zero. Doubles keep the
    // rounding of the reference well below the tolerance of ExpectNear.
    std::map<int, std::array<double, 3>> sums;
    // Each triangle counts once, without weighting by area or angle. At a cube corner where one
    // side contributes two triangles and the others one each, the sum is (2, 1, 1) up to sign and
    // order, giving about (0.82, 0.41, 0.41).
    for (int f = 0; f < mesh.faceCount; ++f)
        for (int k = 0; k < 3; ++k)
            for (int a = 0; a < 3; ++a)
                sums[Welded(mesh, mesh.faces[f].vertexIndices[k])][a] += mesh.faces[f].normal[a];
    std::map<int, Vec> normals;
    for (const auto& [v, s] : sums) {
        // The division needs a nonzero sum, so this reference does not suit meshes whose normals
        // cancel at a vertex.
        const double length = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
        normals[v] = {static_cast<float>(s[0] / length), static_cast<float>(s[1] / length),
                      static_cast<float>(s[2] / length)};
    }
    return normals;
}

TEST(KivAutoSmoothNormals, ACubeSplitsAtThirtyDegreesAndSmoothsAtOneEighty) {
    const std::unique_ptr<KivMesh> sharp = Prepared(MeshShapes::TriangulatedCube());
    ASSERT_TRUE(KivAutoSmoothNormals(sharp.get(), 30.0f));
    // Sides meet at 90 degrees and split, but the two triangles of one side are coplanar and share
    // normals along their diagonal: 6 sides with 4 corners each give 24, not 36.
    EXPECT_EQ(sharp->normalCount, 24);
    for (int f = 0; f < sharp->faceCount; ++f) {
        const float* n = sharp->faces[f].normal;
        for (int k = 0; k < 3; ++k)
            ExpectNear(CornerNormal(*sharp, f, k), {n[0], n[1], n[2]});
    }
    EXPECT_EQ(sharp->edges, nullptr);
    EXPECT_EQ(sharp->edgeCount, 0);

    const std::unique_ptr<KivMesh> smooth = Prepared(MeshShapes::TriangulatedCube());
    ASSERT_TRUE(KivAutoSmoothNormals(smooth.get(), 180.0f));
    // At 180 degrees the 90-degree edges are smooth too, leaving one normal for each of the 8
    // welded corners.
    EXPECT_EQ(smooth->normalCount, 8);
    const std::map<int, Vec> expected = VertexNormalsByBruteForce(*smooth);
    std::map<int, std::set<int>> indices;  // one normal index per welded vertex
    for (int f = 0; f < smooth->faceCount; ++f) {
        for (int k = 0; k < 3; ++k) {
            const int v = Welded(*smooth, smooth->faces[f].vertexIndices[k]);
            indices[v].insert(smooth->faces[f].normalIndices[k]);
            ExpectNear(CornerNormal(*smooth, f, k), expected.at(v));
        }
    }
    for (const auto& [v, set] : indices)
        EXPECT_EQ(set.size(), 1u) << "vertex " << v;
}

TEST(KivAutoSmoothNormals, AFlatGridGetsOneNormalPerVertex) {
    // Coplanar neighbours meet at 0 degrees, so even a limit of 1 degree must not split them.
    for (const float angle : {1.0f, 45.0f, 180.0f}) {
        const std::unique_ptr<KivMesh> grid = Prepared(MeshShapes::FlatGrid(4, 3));
        ASSERT_TRUE(KivAutoSmoothNormals(grid.get(), angle));
        // 4 by 3 cells have 5 * 4 = 20 vertices. All the normals are equal, yet they are not
        // merged across vertices.
        EXPECT_EQ(grid->normalCount, 20);
        std::map<int, std::set<int>> indices;
        for (int f = 0; f < grid->faceCount; ++f) {
            for (int k = 0; k < 3; ++k) {
                indices[grid->faces[f].vertexIndices[k]].insert(grid->faces[f].normalIndices[k]);
                ExpectNear(CornerNormal(*grid, f, k), {0, 0, 1});
            }
        }
        for (const auto& [v, set] : indices)
            EXPECT_EQ(set.size(), 1u) << "vertex " << v;
    }
}

TEST(KivAutoSmoothNormals, ATriangleAndACancellingPair) {
    const std::unique_ptr<KivMesh> triangle =
        Prepared(MeshShapes::FromPolygons({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}));
    ASSERT_TRUE(KivAutoSmoothNormals(triangle.get(), 60.0f));
    // A lone triangle has no neighbour to smooth with and still gets one normal per corner.
    EXPECT_EQ(triangle->normalCount, 3);
    for (int k = 0; k < 3; ++k)
        ExpectNear(CornerNormal(*triangle, 0, k), {0, 0, 1});

    // Two triangles back to back share all three edges; nothing is sharp at 180 degrees and
    // each vertex's normals cancel.
    const std::unique_ptr<KivMesh> pair = Prepared(
        MeshShapes::FromPolygons({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 1}}));
    ASSERT_TRUE(KivAutoSmoothNormals(pair.get(), 180.0f));
    // The two triangles share the normal at each vertex, so there are 3 and not 6. The sum (0, 0,
    // 1) + (0, 0, -1) has no direction, and the result must be a plain zero vector, not the NaN
    // that dividing by its length would give.
    EXPECT_EQ(pair->normalCount, 3);
    for (int f = 0; f < 2; ++f)
        for (int k = 0; k < 3; ++k)
            ExpectNear(CornerNormal(*pair, f, k), {0, 0, 0});
}

TEST(KivAutoSmoothNormals, AnAliasedNormalIndexArrayGetsItsOwn) {
    const std::unique_ptr<KivMesh> cube = Prepared(MeshShapes::TriangulatedCube());
    // With both pointers on one array, writing normal indices in place would overwrite the
    // triangle's vertex indices.
    for (int f = 0; f < cube->faceCount; ++f)
        cube->faces[f].normalIndices = cube->faces[f].vertexIndices;
    // A copy of the values is needed, since a pointer would show any overwritten indices on both
    // sides of the comparison.
    const std::vector<int> before(cube->faces[5].vertexIndices, cube->faces[5].vertexIndices + 3);
    ASSERT_TRUE(KivAutoSmoothNormals(cube.get(), 30.0f));
    EXPECT_NE(cube->faces[5].normalIndices, cube->faces[5].vertexIndices);
    EXPECT_EQ(std::vector<int>(cube->faces[5].vertexIndices, cube->faces[5].vertexIndices + 3),
              before);
}

TEST(KivAutoSmoothNormals, WithoutEdgesNothingChanges) {
    // Prepared is skipped on purpose, so the mesh has no half-edges.
    const std::unique_ptr<KivMesh> cube = MeshShapes::TriangulatedCube();
    EXPECT_FALSE(KivAutoSmoothNormals(cube.get(), 30.0f));
    EXPECT_EQ(cube->normals, nullptr);
    EXPECT_EQ(cube->faces[0].normalIndices, nullptr);
    EXPECT_FALSE(KivAutoSmoothNormals(nullptr, 30.0f));
}

// A failed allocation leaves the old normals and indices, and no edges.
TEST(KivAutoSmoothNormals, RunningOutOfMemoryKeepsTheOldNormals) {
    ExpectCleanUnderEachAllocationFailure([](CountingAllocatorHooks& hooks) {
        std::unique_ptr<KivMesh> cube;
        // The setup runs under Reliably so that the failure under test falls in the smoothing
        // call, not in building the cube.
        hooks.Reliably([&] {
            cube = Prepared(MeshShapes::TriangulatedCube());
            cube->normalCount = 1;
            cube->normals = static_cast<float(*)[3]>(KIV_ALLOC(sizeof(float[3]), true));
            // 7 cannot be a component of a unit normal, so finding it later proves that the old
            // array is still in place.
            cube->normals[0][0] = cube->normals[0][1] = cube->normals[0][2] = 7.0f;
        });
        const bool smoothed = KivAutoSmoothNormals(cube.get(), 30.0f);
        // Success and an allocation failure must exclude each other: a failure may not be hidden
        // behind a true result.
        EXPECT_EQ(smoothed, !hooks.FailureHappened());
        EXPECT_EQ(cube->edges, nullptr);
        if (!smoothed) {
            EXPECT_EQ(cube->normalCount, 1);
            EXPECT_EQ(cube->normals[0][0], 7.0f);
            for (int f = 0; f < cube->faceCount; ++f)
                EXPECT_EQ(cube->faces[f].normalIndices, nullptr);
        } else {
            EXPECT_EQ(cube->normalCount, 24);
        }
        cube.reset();
    });
}

}  // namespace
