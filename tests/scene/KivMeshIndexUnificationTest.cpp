/*
 * Checks the step that turns separate index lists for positions, normals, UVs and colours into one
 * list, splitting a vertex wherever its corners differ in an attribute. Most tests record what the
 * corners address, unify the mesh and compare again, since the numbering may change but the corner
 * values may not. Data that refers to vertices by number, such as the weld map, bone weights and
 * morph deltas, has to follow the split. Meshes without attributes and extrusions take shorter
 * paths and stay marked as not unified.
 */
#include "scene/source/KivMeshIndexUnification.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <random>
#include <set>
#include <tuple>

#include "scene/source/KivMesh.h"
#include "scene/source/KivMeshRecord.h"
#include "tests/scene/CountingAllocatorHooks.h"
#include "tests/scene/HostMeshes.h"

namespace {

using Float3 = std::array<float, 3>;
using Float2 = std::array<float, 2>;

// What a corner addresses, read through its four index lists.
struct Corner {
    // Zeroed members let attributes the mesh lacks compare equal before and after.
    Float3 position{}, normal{}, color{};
    Float2 uv{};
    // Exact float comparison is right here, because unifying copies values and computes none.
    friend bool operator==(const Corner&, const Corner&) = default;
};

std::vector<Corner> Corners(const KivMesh& mesh) {
    std::vector<Corner> corners;
    for (int f = 0; f < mesh.faceCount; ++f) {
        const KivFace& face = mesh.faces[f];
        for (int k = 0; k < face.cornerCount; ++k) {
            Corner c;
            std::memcpy(c.position.data(), mesh.vertices[face.vertexIndices[k]], 12);
            // An index list is followed only if the mesh has that attribute. Otherwise the list
            // may be null or hold numbers that address nothing.
            if (mesh.normalCount > 0)
                std::memcpy(c.normal.data(), mesh.normals[face.normalIndices[k]], 12);
            if (mesh.uvCount > 0) std::memcpy(c.uv.data(), mesh.uvs[face.uvIndices[k]], 8);
            if (mesh.colorCount > 0)
                std::memcpy(c.color.data(), mesh.colors[face.colorIndices[k]], 12);
            corners.push_back(c);
        }
    }
    return corners;
}

// A random triangle mesh whose attributes have index lists of their own, some corners
// repeating combinations and some positions coincident.
std::unique_ptr<KivMesh> RandomAttributedMesh(std::mt19937& rng, int vertices, int faces) {
    std::uniform_real_distribution<float> u(-1, 1);
    std::vector<HostMeshes::Point> points;
    for (int v = 0; v < vertices; ++v)
        points.push_back({u(rng), u(rng), u(rng)});
    // The range 0 to 3 matches the four normals and four UVs set below, and the remainder by 2
    // matches the two colours. So few values make repeated combinations likely.
    std::uniform_int_distribution<int> vertex(0, vertices - 1), small(0, 3);
    std::vector<HostMeshes::Index> triangles, normals, uvs, colors;
    for (int f = 0; f < faces; ++f) {
        // Braces evaluate their elements from left to right, so the sequence of draws is fixed for
        // a given seed. The three draws may coincide, which also brings in degenerate triangles.
        triangles.push_back({vertex(rng), vertex(rng), vertex(rng)});
        normals.push_back({small(rng), small(rng), small(rng)});
        uvs.push_back({small(rng), small(rng), small(rng)});
        colors.push_back({small(rng) % 2, small(rng) % 2, small(rng) % 2});
    }
    std::unique_ptr<KivMesh> mesh = HostMeshes::FromPolygons(points, triangles);
    HostMeshes::SetNormals(*mesh, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}}, normals);
    HostMeshes::SetUVs(*mesh, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, uvs);
    HostMeshes::SetColors(*mesh, {{1, 0, 0}, {0, 0, 1}}, colors);
    return mesh;
}

int Unify(KivMesh& mesh) {
    // Starts at a value no test expects, so a 0 shows that the function really wrote its result.
    int err = -1;
    KivUnifyMeshIndexLists(err, &mesh);
    return err;
}

void ExpectOneIndexPerCorner(const KivMesh& mesh) {
    EXPECT_EQ(mesh.unified, 1);
    for (int f = 0; f < mesh.faceCount; ++f) {
        const KivFace& face = mesh.faces[f];
        // Pointers are compared, not contents: after unifying, the attribute lists are the vertex
        // list itself. Changing one in place changes them all.
        EXPECT_TRUE(mesh.normalCount == 0 || face.normalIndices == face.vertexIndices);
        EXPECT_TRUE(mesh.uvCount == 0 || face.uvIndices == face.vertexIndices);
        EXPECT_TRUE(mesh.colorCount == 0 || face.colorIndices == face.vertexIndices);
    }
}

}  // namespace

TEST(IndexUnification, EveryCornerKeepsItsPositionNormalUVAndColour) {
    std::mt19937 rng(314);
    for (int trial = 0; trial < 20; ++trial) {
        std::unique_ptr<KivMesh> mesh = RandomAttributedMesh(rng, 30, 80);
        const std::vector<Corner> before = Corners(*mesh);
        // Distinct combinations of (vertex, normal, UV, colour index) that occur.
        std::set<std::array<int, 4>> combinations;
        for (int f = 0; f < mesh->faceCount; ++f) {
            const KivFace& face = mesh->faces[f];
            for (int k = 0; k < 3; ++k)
                combinations.insert({face.vertexIndices[k], face.normalIndices[k],
                                     face.uvIndices[k], face.colorIndices[k]});
        }
        ASSERT_EQ(Unify(*mesh), 0);
        ExpectOneIndexPerCorner(*mesh);
        EXPECT_EQ(Corners(*mesh), before);
        // Equality rules out both a missed merge and a wrong one: fewer vertices would mean that
        // different corners were joined, more that equal ones were split.
        EXPECT_EQ(mesh->vertexCount, static_cast<int>(combinations.size()));
        EXPECT_EQ(mesh->normalCount, mesh->vertexCount);
        EXPECT_EQ(mesh->uvCount, mesh->vertexCount);
        EXPECT_EQ(mesh->colorCount, mesh->vertexCount);
        ASSERT_EQ(mesh->triangleCount, mesh->faceCount);
        // New vertices are numbered in order of first use.
        int next = 0;
        for (int f = 0; f < mesh->faceCount; ++f) {
            for (int k = 0; k < 3; ++k) {
                const int v = mesh->faces[f].vertexIndices[k];
                // A corner may use a number already given out or exactly the next one. After 0, 1,
                // 2 the next corner may be 1 or 3, but 4 would leave a gap.
                EXPECT_LE(v, next);
                if (v == next) ++next;
            }
        }
    }
}

TEST(IndexUnification, TheQuadCubeSplitsIntoTwentyFourVerticesUnlessNormalsFollowTheVertices) {
    std::unique_ptr<KivMesh> cube = HostMeshes::QuadCube();
    ASSERT_EQ(Unify(*cube), 0);
    // Each of the 8 cube corners meets three sides with different normals, so it splits into
    // three: 8 * 3 = 24.
    EXPECT_EQ(cube->vertexCount, 24);
    EXPECT_EQ(cube->normalCount, 24);
    EXPECT_EQ(cube->triangleCount, 0) << "quads contribute no triangle before tessellation";

    std::unique_ptr<KivMesh> shared = HostMeshes::QuadCube();
    std::vector<HostMeshes::Point> perVertex(8, {0, 0, 1});
    HostMeshes::SetNormals(*shared, perVertex);  // normal indices are the vertex indices
    ASSERT_EQ(Unify(*shared), 0);
    // With normal and vertex index always equal, each vertex occurs in one combination only and
    // nothing splits.
    EXPECT_EQ(shared->vertexCount, 8);
}

TEST(IndexUnification, UnusedVerticesDisappearAndTheRestAreRenumberedByFirstUse) {
    std::unique_ptr<KivMesh> mesh = HostMeshes::FromPolygons(
        {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}}, {{4, 1, 5}, {5, 1, 3}});
    // The equal UVs cause no split, but they are needed: a mesh without any attribute would not be
    // renumbered at all.
    HostMeshes::SetUVs(*mesh, std::vector<std::array<float, 2>>(6, {0, 0}));
    ASSERT_EQ(Unify(*mesh), 0);
    ASSERT_EQ(mesh->vertexCount, 4);
    // The x coordinate is the old index. First use runs 4, 1, 5, 3, so these become 0, 1, 2, 3,
    // and the unused 0 and 2 vanish. The second face {5, 1, 3} turns into {2, 1, 3}.
    const float expectedX[4] = {4, 1, 5, 3};
    for (int v = 0; v < 4; ++v)
        EXPECT_EQ(mesh->vertices[v][0], expectedX[v]);
    EXPECT_EQ(std::vector<int>(mesh->triangles[1], mesh->triangles[1] + 3),
              (std::vector<int>{2, 1, 3}));
}

TEST(IndexUnification, WeldedCornersWithEqualAttributesShareAVertexAtTheirOwnPosition) {
    // Vertex 5 is welded to vertex 2; a corner on 5 with the same UV index as an earlier
    // corner on 2 takes that corner's vertex, one with another UV index a vertex of its own
    // that still keeps 5's position and names the first vertex of its key in the weld map.
    std::unique_ptr<KivMesh> mesh = HostMeshes::FromPolygons(
        {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {2, 1e-8f, 0}},
        {{0, 1, 2}, {5, 3, 4}, {3, 5, 4}});
    HostMeshes::SetUVs(*mesh, {{0, 0}, {1, 1}}, {{0, 0, 1}, {1, 0, 0}, {0, 0, 0}});
    mesh->weldMap = HostMeshes::IndexArray({0, 1, 2, 3, 4, 2});
    // Face 0 creates vertices 0, 1 and 2, the last with UV 1. In face 1, old 5 with UV 1 has the
    // key of vertex 2 and reuses it, then 3 and 4 are new. In face 2, old 5 with UV 0 is a new key
    // and becomes vertex 5.
    ASSERT_EQ(Unify(*mesh), 0);
    EXPECT_EQ(mesh->faces[1].vertexIndices[0], 2);
    const int own = mesh->faces[2].vertexIndices[1];
    EXPECT_EQ(own, 5);
    EXPECT_EQ(mesh->vertexCount, 6);
    // The tiny offset shows whose position was copied: vertex 2 would have given 0 here.
    EXPECT_EQ(mesh->vertices[own][1], 1e-8f);
    EXPECT_EQ(mesh->weldMap[own], 2);
    EXPECT_EQ(mesh->weldMap[2], 2);
    EXPECT_EQ(mesh->weldMap[3], 3);
}

TEST(IndexUnification, OnlyTheAttributesTheMeshHasAreCompared) {
    // UVs only: normal and colour index arrays of their own are neither compared nor
    // replaced.
    std::unique_ptr<KivMesh> mesh =
        HostMeshes::FromPolygons({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 1, 2}});
    HostMeshes::SetUVs(*mesh, {{0, 0}, {1, 0}, {0, 1}});
    // The mesh has no normals, so index 7 addresses nothing, and following it would read outside
    // an array. The list must survive untouched.
    mesh->faces[1].normalIndices = HostMeshes::IndexArray({7, 7, 7});
    ASSERT_EQ(Unify(*mesh), 0);
    // Both faces use the same three vertex and UV pairs, so nothing splits; comparing the normal
    // indices would have given six vertices.
    EXPECT_EQ(mesh->vertexCount, 3);
    EXPECT_NE(mesh->faces[1].normalIndices, mesh->faces[1].vertexIndices);
}

TEST(IndexUnification, AMeshWithoutAttributesOnlyLosesItsEdges) {
    std::unique_ptr<KivMesh> mesh = MeshShapes::TriangulatedCube();
    mesh->edgeCount = 1;
    mesh->edges = HostMeshes::Allocate<KivEdge>(1);
    // A half-edge number into the list about to be removed. It has to be reset together with the
    // edges, or it would refer to an edge that no longer exists.
    mesh->faces[0].halfEdges[0] = 5;
    const float(*vertices)[3] = mesh->vertices;
    ASSERT_EQ(Unify(*mesh), 0);
    EXPECT_EQ(mesh->edgeCount, 0);
    EXPECT_EQ(mesh->edges, nullptr);
    EXPECT_EQ(mesh->faces[0].halfEdges[0], 0x7fffffffu);
    // The same address shows that the vertex array was not rebuilt. The triangle list and the
    // unified mark are not produced on this path either.
    EXPECT_EQ(mesh->vertices, vertices);
    EXPECT_EQ(mesh->triangleCount, 0);
    EXPECT_EQ(mesh->unified, 0);
}

TEST(IndexUnification, UnifyingAUnifiedMeshReproducesItsArrays) {
    std::mt19937 rng(2);
    std::unique_ptr<KivMesh> mesh = RandomAttributedMesh(rng, 20, 40);
    ASSERT_EQ(Unify(*mesh), 0);
    const std::vector<Corner> once = Corners(*mesh);
    // Copies are taken because the second run may replace the arrays the pointers refer to.
    std::vector<float> positions(&mesh->vertices[0][0],
                                 &mesh->vertices[0][0] + 3 * mesh->vertexCount);
    std::vector<int> weld(mesh->weldMap, mesh->weldMap + mesh->vertexCount);
    const int count = mesh->vertexCount;
    // The numbering already follows first use and each vertex has one combination, so a second run
    // assigns the same numbers.
    ASSERT_EQ(Unify(*mesh), 0);
    EXPECT_EQ(mesh->vertexCount, count);
    EXPECT_EQ(Corners(*mesh), once);
    EXPECT_EQ(std::vector<float>(&mesh->vertices[0][0], &mesh->vertices[0][0] + 3 * count),
              positions);
    EXPECT_EQ(std::vector<int>(mesh->weldMap, mesh->weldMap + count), weld);
}

TEST(IndexUnification, ExtrusionMeshesOnlyGetTheirTriangleList) {
    std::unique_ptr<KivMesh> mesh = HostMeshes::QuadCube();
    mesh->kind = KivMeshKind::Extrusion;
    mesh->weldSuppression = 1;
    int32_t* normals = mesh->faces[0].normalIndices;
    ASSERT_EQ(Unify(*mesh), 0);
    EXPECT_EQ(mesh->vertexCount, 8);
    EXPECT_EQ(mesh->faces[0].normalIndices, normals);
    // Six quads give six entries, one for each face from three of its corners. The quads are not
    // split into two triangles here.
    ASSERT_EQ(mesh->triangleCount, 6);
    EXPECT_EQ(std::vector<int>(mesh->triangles[0], mesh->triangles[0] + 3),
              (std::vector<int>{0, 3, 2}));
    EXPECT_EQ(mesh->unified, 0);
}

TEST(IndexUnification, BoneWeightsAndMorphDeltasFollowSplitVertices) {
    // Vertex 1 is used with two normals and splits; vertex 3 is used by no face.
    std::unique_ptr<KivMesh> mesh = HostMeshes::FromPolygons(
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {9, 9, 9}, {1, 1, 0}}, {{0, 1, 2}, {1, 4, 2}});
    HostMeshes::SetNormals(*mesh, {{0, 0, 1}, {0, 0, -1}}, {{0, 0, 0}, {1, 1, 1}});
    // Bone 0 weights old vertices 1, 3 and 4. Bone 1 has an entry for vertex -1, which names no
    // vertex and has to be dropped.
    MeshShapes::AddBones(*mesh, {{{1, 0.5f}, {3, 0.25f}, {4, 1.0f}}, {{-1, 1.0f}, {0, 0.75f}}});
    mesh->morphCount = 1;
    mesh->morphs = HostMeshes::Allocate<KivMorph>(1);
    KivMorph& morph = mesh->morphs[0];
    morph.positionDeltaCount = 2;
    morph.positionDeltas = HostMeshes::Allocate<KivMorphDelta>(2);
    morph.positionDeltas[0] = {1, {1, 2, 3}};
    // Old vertex 3 is in no face and disappears, so this delta and bone 0's weight of 0.25 go with
    // it.
    morph.positionDeltas[1] = {3, {4, 5, 6}};
    morph.normalDeltaCount = 1;
    morph.normalDeltas = HostMeshes::Allocate<KivMorphDelta>(1);
    morph.normalDeltas[0] = {1, {0, 0, 2}};  // normal index 1: the second face's corners
    ASSERT_EQ(Unify(*mesh), 0);

    // New vertices: 0 (old 0), 1 (old 1, normal 0), 2 (old 2, normal 0), 3 (old 1, normal 1),
    // 4 (old 4), 5 (old 2, normal 1).
    ASSERT_EQ(mesh->vertexCount, 6);
    const auto weights = [&](int b) {
        std::vector<std::pair<int, float>> w;
        for (int i = 0; i < mesh->bones[b].weightCount; ++i)
            w.push_back({mesh->bones[b].weights[i].vertex, mesh->bones[b].weights[i].weight});
        return w;
    };
    using W = std::vector<std::pair<int, float>>;
    // Old vertex 1 became 1 and 3, and both take its full 0.5; the weight is repeated, not shared
    // out. Entries for the same bone come out in order of the new vertices.
    EXPECT_EQ(weights(0), (W{{1, 0.5f}, {3, 0.5f}, {4, 1.0f}}));
    EXPECT_EQ(weights(1), (W{{0, 0.75f}}));
    ASSERT_EQ(morph.positionDeltaCount, 2);
    // The delta of old vertex 1 is likewise repeated for its two successors, 1 and 3.
    EXPECT_EQ(morph.positionDeltas[0].index, 1u);
    EXPECT_EQ(morph.positionDeltas[1].index, 3u);
    EXPECT_EQ(morph.positionDeltas[1].delta[2], 3.0f);
    // Normal deltas are looked up by normal index, not by vertex. Normal 1 is used by the second
    // face's three corners, which became vertices 3, 4 and 5, so one delta turns into three.
    ASSERT_EQ(morph.normalDeltaCount, 3);
    EXPECT_EQ(morph.normalDeltas[0].index, 3u);
    EXPECT_EQ(morph.normalDeltas[1].index, 4u);
    EXPECT_EQ(morph.normalDeltas[2].index, 5u);
    for (int v = 0; v < mesh->vertexCount; ++v)
        EXPECT_EQ(mesh->normals[v][2], v >= 3 ? -1.0f : 1.0f);
}

TEST(IndexUnification, CornerIndicesOutsideTheirArraysAreRefused) {
    std::unique_ptr<KivMesh> mesh =
        HostMeshes::FromPolygons({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    // There is a single UV, and the last corner asks for index 1, just past the end. The call
    // reports 2 and leaves count and mark as they were.
    HostMeshes::SetUVs(*mesh, {{0, 0}}, {{0, 0, 1}});
    EXPECT_EQ(Unify(*mesh), 2);
    EXPECT_EQ(mesh->vertexCount, 3);
    EXPECT_EQ(mesh->unified, 0);
}

TEST(IndexUnification, OutOfMemoryKeepsTheOldNumberingAndLeaksNothing) {
    ExpectCleanUnderEachAllocationFailure([](CountingAllocatorHooks& hooks) {
        std::unique_ptr<KivMesh> mesh;
        std::vector<Corner> before;
        // Mesh and reference corners are made without injected failures, so these strike the
        // unification alone.
        hooks.Reliably([&] {
            std::mt19937 rng(5);
            mesh = RandomAttributedMesh(rng, 10, 12);
            MeshShapes::AddBones(*mesh, {{{0, 1.0f}, {1, 0.5f}}});
            before = Corners(*mesh);
        });
        const int vertices = mesh->vertexCount;
        const int err = Unify(*mesh);
        // Holds for each outcome, failed or not: a mesh caught halfway between the two numberings
        // would show different corners.
        EXPECT_EQ(Corners(*mesh), before);
        // While the mark is unset, the old state must be complete: the old vertex count, and bone
        // weights not yet repeated for split vertices.
        if (hooks.FailureHappened() && mesh->unified == 0) {
            EXPECT_EQ(err, 3);
            EXPECT_EQ(mesh->vertexCount, vertices);
            EXPECT_EQ(mesh->bones[0].weightCount, 2);
        } else if (hooks.FailureHappened()) {
            // The new numbering is already in place and stays, so an error code of 3 does not mean
            // that the mesh is unchanged.
            EXPECT_EQ(err, 3);  // only the triangle list failed
            EXPECT_EQ(mesh->triangleCount, 0);
        }
    });
}
