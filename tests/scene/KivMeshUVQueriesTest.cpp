/*
 * Checks the queries that move between texture, model and screen space, on small meshes whose
 * answers can be worked out by hand. Many tests build one triangle or a strip of separate ones,
 * ask for a point or for weights, and compare with numbers derived from barycentric weights.
 * Several fill the output with a marker first, to show that a failing query returns false and
 * leaves it alone. The last tests cover tangent frames and material lookups.
 */
#include "scene/source/KivMeshUVQueries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "base/source/KivAlloc.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivMaterialRecord.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivMeshMaterialQueries.h"
#include "scene/source/KivTriangleTangentFrame.h"
#include "tests/scene/UnifiedMeshes.h"

namespace {

using gml::Direction;
using gml::Point;

const gml::Matrix4f kIdentity = gml::Matrix4f::Identity();

void ExpectNear(const gml::Vector4f& actual, const gml::Vector4f& expected, float tolerance) {
    for (int a = 0; a < 4; ++a)
        EXPECT_NEAR(actual[a], expected[a], tolerance) << "lane " << a;
}

// One triangle of the given positions and texture coordinates.
std::unique_ptr<KivMesh> TexturedTriangle(const std::vector<MeshShapes::Point>& points,
                                          const std::vector<std::array<float, 2>>& uvs) {
    std::unique_ptr<KivMesh> mesh = UnifiedMeshes::FromTriangles(points, {{0, 1, 2}});
    UnifiedMeshes::SetUVs(*mesh, uvs);
    return mesh;
}

// A strip of n separate unit triangles along x, face f using material materials[f].
std::unique_ptr<KivMesh> MaterialStrip(const std::vector<int>& materials) {
    std::vector<MeshShapes::Point> points;
    std::vector<std::vector<int>> triangles;
    std::vector<std::array<float, 2>> uvs;
    for (std::size_t f = 0; f < materials.size(); ++f) {
        const float x = static_cast<float>(f);
        // Neighbours share no vertex, so face f owns vertices 3f to 3f + 2 and can carry the same
        // texture triangle as the others. A u of 0.2 lands (0.2 - 0.1) / 0.8 = 0.125 along x in
        // whichever face is hit.
        points.insert(points.end(), {{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}});
        uvs.insert(uvs.end(), {{0.1f, 0.1f}, {0.9f, 0.1f}, {0.1f, 0.9f}});
        const int b = static_cast<int>(3 * f);
        triangles.push_back({b, b + 1, b + 2});
    }
    std::unique_ptr<KivMesh> mesh = UnifiedMeshes::FromTriangles(points, triangles);
    UnifiedMeshes::SetUVs(*mesh, uvs);
    for (std::size_t f = 0; f < materials.size(); ++f)
        mesh->faces[f].materialIndex = materials[f];
    return mesh;
}

}  // namespace

TEST(KivMeshUVQueries, BarycentricWeightsOfAUVPoint) {
    const gml::Vector4f tri[3] = {Point(0, 0, 0), Point(1, 0, 0), Point(0, 1, 0)};
    float w[3];
    ASSERT_TRUE(KivGetBarycentricCoordinatesFromUVs(tri, Point(0.25f, 0.25f, 0), w));
    EXPECT_FLOAT_EQ(w[0], 0.5f);
    EXPECT_FLOAT_EQ(w[1], 0.25f);
    EXPECT_FLOAT_EQ(w[2], 0.25f);
    // A point outside still succeeds, and its weights are not clamped: the first is 1 - 2 - 2 =
    // -3, and the three still sum to 1.
    ASSERT_TRUE(KivGetBarycentricCoordinatesFromUVs(tri, Point(2, 2, 0), w));
    EXPECT_FLOAT_EQ(w[0], -3.0f);
    EXPECT_FLOAT_EQ(w[1], 2.0f);
    EXPECT_FLOAT_EQ(w[2], 2.0f);
    // These corners lie on one line, so the triangle has no area to divide by and no weights
    // exist.
    const gml::Vector4f collinear[3] = {Point(0, 0, 0), Point(1, 1, 0), Point(2, 2, 0)};
    EXPECT_FALSE(KivGetBarycentricCoordinatesFromUVs(collinear, Point(0.5f, 0.2f, 0), w));
}

TEST(KivMeshUVQueries, ModelPointOfAUVPointUsesTheSameWeights) {
    std::unique_ptr<KivMesh> mesh = TexturedTriangle({{1, 2, 3}, {4, -1, 0}, {0, 5, 2}},
                                                     {{0.2f, 0.1f}, {0.9f, 0.3f}, {0.4f, 0.8f}});
    std::mt19937 random(3);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < 50; ++i) {
        // Weights of any sign: the point need not lie inside.
        const float a = unit(random) * 2 - 0.5f, b = unit(random) * 2 - 0.5f, c = 1 - a - b;
        // The weights sum to 1 by construction, so applying them to the texture corners gives the
        // query, and applying them to the positions gives the answer to expect.
        const gml::Vector4f uv =
            Point(0.2f * a + 0.9f * b + 0.4f * c, 0.1f * a + 0.3f * b + 0.8f * c, 0);
        const gml::Vector4f expected =
            Point(1 * a + 4 * b + 0 * c, 2 * a - 1 * b + 5 * c, 3 * a + 0 * b + 2 * c);
        gml::Vector4f out;
        ASSERT_TRUE(KivGetMeshPointFromUVAndTriangleID(out, mesh.get(), 0, uv, kIdentity));
        ExpectNear(out, expected, 2e-4f);
    }
    gml::Vector4f out;
    EXPECT_FALSE(KivGetMeshPointFromUVAndTriangleID(out, mesh.get(), 1, Point(0, 0, 0), kIdentity));
}

TEST(KivMeshUVQueries, CollinearUVsMakeThePointQueriesFail) {
    std::unique_ptr<KivMesh> mesh = TexturedTriangle({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                                                     {{0.1f, 0.1f}, {0.2f, 0.2f}, {0.3f, 0.3f}});
    gml::Vector4f out = Point(9, 9, 9);
    EXPECT_FALSE(
        KivGetMeshPointFromUVAndTriangleID(out, mesh.get(), 0, Point(0.2f, 0.2f, 0), kIdentity));
    float distance = 0;
    // Accepting points outside, which the last argument does, is no help here: without area there
    // are no weights at all.
    EXPECT_FALSE(
        KivTestUVInsideTriangle(mesh.get(), 0, Point(0.2f, 0.2f, 0), out, &distance, true));
    EXPECT_EQ(out, Point(9, 9, 9));
}

TEST(KivMeshUVQueries, UVTriangleWrapsWhenTheMatrixMovesACornerOutside) {
    std::unique_ptr<KivMesh> mesh = TexturedTriangle({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                                                     {{0.5f, 0.25f}, {0.75f, 0.5f}, {0.5f, 0.75f}});
    gml::Vector4f tri[3];
    ASSERT_TRUE(KivGrabUVTriangleFromMesh(tri, mesh.get(), 0, kIdentity));
    EXPECT_EQ(tri[1], Point(0.75f, 0.5f, 0));
    gml::Matrix4f shift = kIdentity;
    shift(0, 3) = 0.5f;  // u + 0.5: corner 1 reaches 1.25
    // Corners 0 and 2 go from u = 0.5 to exactly 1 and stay there, while corner 1 drops from 1.25
    // to 0.25. Corners wrap one by one, so the result need not be a shifted copy of the triangle's
    // shape.
    ASSERT_TRUE(KivGrabUVTriangleFromMesh(tri, mesh.get(), 0, shift));
    EXPECT_FLOAT_EQ(tri[1][0], 0.25f);
    EXPECT_FLOAT_EQ(tri[0][0], 1.0f) << "wrapping keeps 1";
    EXPECT_FLOAT_EQ(tri[2][1], 0.75f);
    shift(0, 3) = 0.25f;  // u reaches exactly 1: inside
    ASSERT_TRUE(KivGrabUVTriangleFromMesh(tri, mesh.get(), 0, shift));
    EXPECT_FLOAT_EQ(tri[1][0], 1.0f);
}

TEST(KivMeshUVQueries, TriangleReadersRejectIndicesOutsideTheMesh) {
    std::unique_ptr<KivMesh> mesh =
        TexturedTriangle({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0}, {1, 0}, {0, 1}});
    gml::Vector4f tri[3];
    EXPECT_FALSE(KivGrabXYZTriangleFromMesh(tri, mesh.get(), -1));
    EXPECT_FALSE(KivGrabXYZTriangleFromMesh(tri, mesh.get(), 1));
    EXPECT_FALSE(KivGrabUVTriangleFromMesh(nullptr, mesh.get(), 0, kIdentity));
    ASSERT_TRUE(KivGrabXYZTriangleFromMesh(tri, mesh.get(), 0));
    EXPECT_EQ(tri[1], Point(1, 0, 0));
    // The triangle number stays valid while one of its corners does not, so this reaches the check
    // of the vertex indices. As a 32-bit unsigned number -5 is 4294967291.
    mesh->triangles[0][2] = -5;  // compared unsigned: far beyond the vertices
    EXPECT_FALSE(KivGrabXYZTriangleFromMesh(tri, mesh.get(), 0));
    EXPECT_FALSE(KivGrabUVTriangleFromMesh(tri, mesh.get(), 0, kIdentity));
}

TEST(KivMeshUVQueries, InsideTestReportsTheCentroidDistanceEvenWithoutAPoint) {
    std::unique_ptr<KivMesh> mesh =
        TexturedTriangle({{0, 0, 0}, {3, 0, 0}, {0, 3, 0}}, {{0, 0}, {0.6f, 0}, {0, 0.6f}});
    gml::Vector4f out = Point(9, 9, 9);
    float distance = 0;
    // The texture triangle ends where u + v = 0.6, and 0.5 + 0.2 = 0.7 lies beyond it. With the
    // last argument false that is a failure, yet the distance is still written, and it is the
    // squared one.
    EXPECT_FALSE(
        KivTestUVInsideTriangle(mesh.get(), 0, Point(0.5f, 0.2f, 0), out, &distance, false));
    EXPECT_NEAR(distance, 0.3f * 0.3f, 1e-6f);  // the centroid is (0.2, 0.2)
    EXPECT_EQ(out, Point(9, 9, 9));
    // With true, a point outside is mapped by extending the triangle's plane. Corners 1 and 2
    // weigh 0.5 / 0.6 and 0.2 / 0.6, which times 3 gives x = 2.5 and y = 1. The distance pointer
    // may be null.
    ASSERT_TRUE(KivTestUVInsideTriangle(mesh.get(), 0, Point(0.5f, 0.2f, 0), out, nullptr, true));
    ExpectNear(out, Point(2.5f, 1.0f, 0), 1e-5f);
    // A triangle number that does not exist overwrites the distance with a huge value, so the 0.09
    // from the first call cannot pass for its result.
    EXPECT_FALSE(
        KivTestUVInsideTriangle(mesh.get(), 3, Point(0.5f, 0.2f, 0), out, &distance, true));
    EXPECT_EQ(distance, 1e32f);
}

TEST(KivMeshUVQueries, ReverseProjectionPicksItsMaterialByTheFaceCounts) {
    // Material 3 on faces 0..9 at x = 0..9; material 5 on the next `fives` faces; material 0
    // on the last face. The UV point is the same in every triangle, so the first triangle of
    // the target material is kept and its x tells which material was searched.
    // Face f lies at x = f, and the UV point at x = f + 0.125 of it.
    struct Case {
        int fives;
        float expectedX;
    } cases[] = {{1, 0.125f}, {2, 12.125f}, {3, 10.125f}};
    for (const Case& c : cases) {
        // Material 5 starts at face 10 and the closing face has number 10 + fives. For two fives
        // the expected 12.125 is therefore on material 0: neither member of the pair is searched,
        // whereas one five gives material 3 and three give material 5.
        std::vector<int> materials(10, 3);
        materials.insert(materials.end(), c.fives, 5);
        materials.push_back(0);
        std::unique_ptr<KivMesh> mesh = MaterialStrip(materials);
        int pair[2] = {3, 5};
        gml::Vector4f out;
        ASSERT_TRUE(KivReverseProjectUVtoXYZForMesh(mesh.get(), Point(0.2f, 0.3f, 0), out, pair,
                                                    nullptr, 8));
        EXPECT_NEAR(out[0], c.expectedX, 1e-5f) << c.fives << " faces of material 5";
    }
    std::unique_ptr<KivMesh> mesh = MaterialStrip({3, 0});
    gml::Vector4f out;
    ASSERT_TRUE(KivReverseProjectUVtoXYZForMesh(mesh.get(), Point(0.2f, 0.3f, 0), out, nullptr,
                                                nullptr, 8));
    EXPECT_NEAR(out[0], 1.125f, 1e-5f) << "without a pair, material 0";
}

TEST(KivMeshUVQueries, ReverseProjectionCountsTessellatedTriangles) {
    // Face 0 stands for triangles 0 to 3, face 1 is triangle 4: only face 1 uses material 2.
    std::unique_ptr<KivMesh> mesh = MaterialStrip({1, 1, 1, 1, 2});
    // The strip's triangle list stays as it was; the count only changes how faces map onto it.
    // Face 1 now begins after four triangles, so it must be found at x = 4.125. Taking its face
    // number for a triangle number would give 1.125.
    mesh->faces[0].tessellationTriangleCount = 4;
    mesh->faces[1].materialIndex = 2;
    mesh->faceCount = 2;  // faces 2 to 4 are left out of the count, their triangles stay
    int pair[2] = {2, 7};
    gml::Vector4f out;
    ASSERT_TRUE(
        KivReverseProjectUVtoXYZForMesh(mesh.get(), Point(0.2f, 0.3f, 0), out, pair, nullptr, 3));
    EXPECT_NEAR(out[0], 4.125f, 1e-5f);
    mesh->faceCount = 5;  // every face is released
    EXPECT_FALSE(KivReverseProjectUVtoXYZForMesh(nullptr, Point(0, 0, 0), out, pair, nullptr, 3));
}

TEST(KivMeshUVQueries, PerVertexReadersOfMissingArraysGiveTheOriginPoint) {
    gml::Vector4f out = Point(5, 5, 5);
    GetMeshUVAsKivfloat4(out, nullptr, 0);
    EXPECT_EQ(out, Point(0, 0, 0));
    // A default mesh has none of these arrays. The fallback is a Point even for a normal, which
    // comes back as a Direction once the array exists.
    KivMesh bare;
    GetMeshNormalAsKivfloat4(out, &bare, 3);
    EXPECT_EQ(out, Point(0, 0, 0));
    GetMeshColorAsKivfloat4(out, &bare, 3);
    EXPECT_EQ(out, Point(0, 0, 0));
    std::unique_ptr<KivMesh> mesh =
        TexturedTriangle({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0.1f, 0.2f}, {1, 0}, {0, 1}});
    UnifiedMeshes::SetVertexNormalsFromFaces(*mesh);
    GetMeshUVAsKivfloat4(out, mesh.get(), 0);
    EXPECT_EQ(out, Point(0.1f, 0.2f, 0));
    GetMeshNormalAsKivfloat4(out, mesh.get(), 2);
    EXPECT_EQ(out, Direction(0, 0, 1));
}

TEST(KivMeshUVQueries, ScreenBarycentricWeightsCarryTheClipW) {
    // Under the identity the unit square of the screen is clip space [−1, 1]², y flipped.
    std::unique_ptr<KivMesh> mesh =
        UnifiedMeshes::FromTriangles({{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}}, {{0, 1, 2}});
    gml::Vector4f out;
    // Screen (0.25, 0.5) is clip (−0.5, 0): weights 0.25, 0.25, 0.5.
    ASSERT_TRUE(KivGetBarycentricCoordinatesSSE(out, kIdentity, kIdentity, mesh.get(), 0,
                                                Point(0.25f, 0.5f, 0)));
    ExpectNear(out, Direction(0.25f, 0.25f, 0.5f), 1e-6f);
    // A projection that doubles w halves the screen coordinates' spread and doubles each w.
    gml::Matrix4f doubleW = kIdentity;
    // Screen x 0.375 is -0.25 after the division by w = 2, so -0.5 before it: the same spot on the
    // triangle as above. The weights 0.25, 0.25 and 0.5 come back divided by w and sum to 0.5, not
    // 1.
    doubleW(3, 3) = 2.0f;
    ASSERT_TRUE(KivGetBarycentricCoordinatesSSE(out, doubleW, kIdentity, mesh.get(), 0,
                                                Point(0.375f, 0.5f, 0)));
    ExpectNear(out, Direction(0.125f, 0.125f, 0.25f), 1e-6f);
}

TEST(KivMeshUVQueries, ScreenBarycentricWeightsOfAFaceSeenEdgeOnFail) {
    std::unique_ptr<KivMesh> mesh =
        UnifiedMeshes::FromTriangles({{0, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 2}});
    // The face lies in the plane x = 0 and is seen along z: it projects to a line.
    gml::Vector4f out = Point(7, 7, 7);
    // Corners 0 and 1 differ only in z, so they fall on the same screen point and leave no screen
    // area to divide by.
    EXPECT_FALSE(KivGetBarycentricCoordinatesSSE(out, kIdentity, kIdentity, mesh.get(), 0,
                                                 Point(0.5f, 0.4f, 0)));
    EXPECT_EQ(out, Point(7, 7, 7));
    EXPECT_FALSE(KivGetBarycentricCoordinatesSSE(out, kIdentity, kIdentity, mesh.get(), 1,
                                                 Point(0.5f, 0.4f, 0)));
}

TEST(KivTriangleTangentFrame, FrameFollowsTheTextureDirections) {
    // A unified quad in the XY plane; with v running down the quad the binormal turns to −y.
    for (const bool mirrored : {false, true}) {
        std::unique_ptr<KivMesh> quad = UnifiedMeshes::FromTriangles(
            {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, {{0, 1, 2}, {0, 2, 3}});
        // Swapping v0 and v1 reverses the direction in which v grows, while positions, u and
        // normal stay the same. The binormal must turn with v and make the frame left-handed, so N
        // × T without a sign would not be enough.
        const float v0 = mirrored ? 1.0f : 0.0f, v1 = 1.0f - v0;
        UnifiedMeshes::SetUVs(*quad, {{0, v0}, {1, v0}, {1, v1}, {0, v1}});
        UnifiedMeshes::SetVertexNormalsFromFaces(*quad);
        for (int t = 0; t < 2; ++t) {
            gml::Vector4f tangent, binormal, normal;
            GetTriangleFaceNormalTangentBinormal(tangent, binormal, normal, quad.get(), t, nullptr);
            ExpectNear(tangent, Direction(1, 0, 0), 1e-5f);
            ExpectNear(binormal, Direction(0, mirrored ? -1.0f : 1.0f, 0), 1e-5f);
            ExpectNear(normal, Direction(0, 0, 1), 1e-5f);
        }
    }
}

TEST(KivTriangleTangentFrame, ZeroNormalComesBackAsTinyLanes) {
    std::unique_ptr<KivMesh> mesh =
        TexturedTriangle({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0}, {1, 0}, {0, 1}});
    // The positions still span a proper triangle, so the result shows that the stored face normal
    // is read, not one computed from the corners.
    std::memset(mesh->faces[0].normal, 0, sizeof(mesh->faces[0].normal));
    gml::Vector4f tangent, binormal, normal;
    GetTriangleFaceNormalTangentBinormal(tangent, binormal, normal, mesh.get(), 0, nullptr);
    EXPECT_EQ(normal, gml::Vector4f::Splat(1e-12f));
    EXPECT_EQ(binormal, gml::Vector4f::Splat(1e-12f)) << "N × T is zero too";
    ExpectNear(tangent, Direction(1, 0, 0), 1e-5f);
}

TEST(KivMeshMaterialQueries, MaterialSetAndSeamPreservation) {
    std::unique_ptr<KivMesh> mesh = MaterialStrip({4, 1, 4, 2});
    EXPECT_EQ(KivCalculateMeshMaterialSet(mesh.get()), (std::set<int>{1, 2, 4}));
    EXPECT_TRUE(KivCalculateMeshMaterialSet(nullptr).empty());

    // The deleter pairs KivCreateMaterial with KivMemoryFree, and the plain pointers in materials
    // only borrow from these owners. Clearing an entry there later does not lose the material.
    std::vector<std::unique_ptr<KivMaterial, void (*)(KivMaterial*)>> owned;
    std::vector<KivMaterial*> materials;
    for (int i = 0; i < 3; ++i) {
        owned.emplace_back(KivCreateMaterial(), [](KivMaterial* m) { KivMemoryFree(m); });
        materials.push_back(owned.back().get());
    }
    EXPECT_TRUE(KivMeshOKForTextureSeamPreservationDuringSimplification(mesh.get(), materials))
        << "no material runs";
    mesh->materialRunCount = 2;
    EXPECT_FALSE(KivMeshOKForTextureSeamPreservationDuringSimplification(mesh.get(), materials))
        << "runs counted but missing";
    mesh->materialRuns = static_cast<int32_t*>(KIV_ALLOC(2 * sizeof(int32_t), true));
    // Entries are checked as indices into materials, so with three materials the valid range is 0
    // to 2; the -1 and 3 tried below sit just outside each end.
    mesh->materialRuns[0] = 0;
    mesh->materialRuns[1] = 2;
    EXPECT_TRUE(KivMeshOKForTextureSeamPreservationDuringSimplification(mesh.get(), materials));
    for (const int bad : {-1, 3}) {
        mesh->materialRuns[1] = bad;
        EXPECT_FALSE(KivMeshOKForTextureSeamPreservationDuringSimplification(mesh.get(), materials))
            << bad;
    }
    // Going back to a valid index leaves the null material as the one reason to fail. The runs
    // name materials 0 and 2, so the cleared entry is one in use.
    mesh->materialRuns[1] = 2;
    materials[2] = nullptr;
    EXPECT_FALSE(KivMeshOKForTextureSeamPreservationDuringSimplification(mesh.get(), materials));
}
