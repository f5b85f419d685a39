/*
 * Small hand-built meshes with known answers check face normals, vertex smoothing, degenerate
 * faces and duplicate removal. A triangle's normal comes from the order of its corners; the
 * face-level calls add a default of (0, 0, 1) for faces that have none, and resmoothing sums those
 * stored face normals at the vertices. So the face normals must be stored before the vertices are
 * smoothed. The last two tests look at calls that change the mesh they are given, one by repairing
 * vertices and one by removing faces.
 */
#include "scene/source/KivFaceNormals.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <cmath>

#include "engine/rendercore/source/animation/skinning/TulSkinTransformer.h"
#include "scene/source/KivDegenerateFace.h"
#include "scene/source/KivDuplicateFaces.h"
#include "scene/source/KivMesh.h"
#include "tests/engine/rendercore/source/datasources/FakeMeshSources.h"
#include "tests/scene/HostMeshes.h"

namespace {

constexpr float kUnitTolerance = 1e-5f;

std::unique_ptr<KivMesh> Triangle(std::vector<HostMeshes::Point> corners) {
    return HostMeshes::FromPolygons(corners, {{0, 1, 2}});
}

// The first three components may differ by rounding, but the fourth must be exactly 0: a normal is
// a direction, and any other value would let a translation move it.
void ExpectDirection(const gml::Vector4f& n, float x, float y, float z) {
    EXPECT_NEAR(n[0], x, kUnitTolerance);
    EXPECT_NEAR(n[1], y, kUnitTolerance);
    EXPECT_NEAR(n[2], z, kUnitTolerance);
    EXPECT_EQ(n[3], 0.0f);
}

}  // namespace

TEST(TriangleNormal, PointsWhereTheCornersRunCounterClockwise) {
    std::unique_ptr<KivMesh> mesh = Triangle({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    gml::Vector4f n;
    ASSERT_TRUE(KivCalculateTriangleNormal(n, mesh.get(), 0, 1, 2, nullptr));
    ExpectDirection(n, 0, 0, 1);
    // Swapping the last two corners reverses the cross product: (0, 1, 0) × (1, 0, 0) = (0, 0,
    // -1).
    ASSERT_TRUE(KivCalculateTriangleNormal(n, mesh.get(), 0, 2, 1, nullptr));
    ExpectDirection(n, 0, 0, -1);
    // A slanted one against the exact cross product.
    std::unique_ptr<KivMesh> slanted = Triangle({{1, 2, 3}, {4, -1, 2}, {0, 5, 7}});
    ASSERT_TRUE(KivCalculateTriangleNormal(n, slanted.get(), 0, 1, 2, nullptr));
    const HostMeshes::Vec exact =
        HostMeshes::Normalised(HostMeshes::DoubleArea({1, 2, 3}, {4, -1, 2}, {0, 5, 7}));
    ExpectDirection(n, exact[0], exact[1], exact[2]);
}

TEST(TriangleNormal, DegenerateTrianglesLeaveTheCallersVector) {
    const float nan = std::nanf("");
    struct Case {
        const char* what;
        std::vector<HostMeshes::Point> corners;
    };
    const std::vector<Case> cases = {
        {"first two corners 1e-7 apart", {{0, 0, 0}, {1e-7f, 0, 0}, {0, 5, 0}}},
        {"collinear", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}},
        {"a NaN corner", {{0, 0, 0}, {1, 0, 0}, {0, nan, 0}}},
        {"an infinite corner", {{INFINITY, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<KivMesh> mesh = Triangle(c.corners);
        // (7, 8, 9) is a marker that no unit normal can equal, so finding it afterwards proves
        // that a failed call wrote nothing.
        gml::Vector4f n = gml::Direction(7, 8, 9);
        EXPECT_FALSE(KivCalculateTriangleNormal(n, mesh.get(), 0, 1, 2, nullptr)) << c.what;
        EXPECT_EQ(n, gml::Direction(7, 8, 9)) << c.what;
    }
    std::unique_ptr<KivMesh> mesh = Triangle({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    gml::Vector4f n;
    // The mesh has vertices 0 to 2, so index 3 is the first one out of range and must be refused.
    EXPECT_FALSE(KivCalculateTriangleNormal(n, mesh.get(), 0, 1, 3, nullptr)) << "no vertex 3";
}

TEST(TriangleNormal, FollowsTheSkinnedPositions) {
    const std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    auto geometry = boost::make_shared<fake::Geometry>();
    geometry->positions = positions;
    geometry->indices = {0, 1, 2};
    auto bones = boost::make_shared<fake::Bones>();
    bones->AddBone(gml::Matrix4f::Identity());
    bones->AddBone(fake::Translation(0, 0, 5));
    // The arguments run bone, vertex, weight: vertices 0 and 2 follow the identity bone, and
    // vertex 1 follows the bone that moves it by 5 in z.
    bones->AddInfluence(0, 0, 1.0f);
    bones->AddInfluence(1, 1, 1.0f);
    bones->AddInfluence(0, 2, 1.0f);
    const auto source = fake::MakeMesh(geometry, bones);
    const TulSkinTransformer skin(source, 0);
    ASSERT_TRUE(skin.TransformerActive());
    // This mesh keeps the unskinned corners, whose own normal is (0, 0, 1). Only positions taken
    // from the skin, with vertex 1 at (1, 0, 5), give the slanted result expected below.
    std::unique_ptr<KivMesh> mesh = Triangle({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    gml::Vector4f n;
    ASSERT_TRUE(KivCalculateTriangleNormal(n, mesh.get(), 0, 1, 2, &skin));
    const float l = std::sqrt(26.0f);
    ExpectDirection(n, -5 / l, 0, 1 / l);  // (1, 0, 5) × (0, 1, 0)
}

TEST(FaceNormal, ShortFacesHaveTheDefaultAndStoringWritesIt) {
    std::unique_ptr<KivMesh> mesh =
        HostMeshes::FromPolygons({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {{0, 1}, {0, 1, 2}, {0, 0, 1}});
    gml::Vector4f n;
    // Unlike the triangle call, the face call does write on failure: it returns false and still
    // hands back the default. Face 0 has two corners, too few for a normal.
    EXPECT_FALSE(KivCalculateFaceNormal(n, mesh.get(), 0, nullptr));
    EXPECT_EQ(n, gml::Direction(0, 0, 1));
    EXPECT_TRUE(KivCalculateAndStoreFaceNormal(mesh.get(), 1));
    EXPECT_NEAR(mesh->faces[1].normal[2], -1.0f, kUnitTolerance);
    // The 5 is a stale value. Face 2 repeats vertex 0 and has no normal, so the store returns
    // false yet must overwrite all of the old normal with the default.
    mesh->faces[2].normal[0] = 5;
    EXPECT_FALSE(KivCalculateAndStoreFaceNormal(mesh.get(), 2));
    EXPECT_EQ(mesh->faces[2].normal[0], 0.0f);
    EXPECT_EQ(mesh->faces[2].normal[2], 1.0f);
}

TEST(FaceNormal, ResmoothingSumsTheStoredNormalsAroundEachVertex) {
    // Two faces at a right angle along the edge 0-1 (normals +z and +y), and a vertex no
    // face uses.
    std::unique_ptr<KivMesh> mesh = HostMeshes::FromPolygons(
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {9, 9, 9}}, {{0, 1, 2}, {1, 0, 3}});
    for (int f = 0; f < 2; ++f)
        KivCalculateAndStoreFaceNormal(mesh.get(), f);
    // Vertices 0 and 1 belong to both faces: (0, 0, 1) + (0, 1, 0) scaled to unit length is (0, h,
    // h). Vertices 2 and 3 take their single face's normal, and the unused vertex 4 gets zero, not
    // the default.
    KivReSmoothVertexNormalsWithFaceNormals(mesh.get());
    ASSERT_EQ(mesh->normalCount, 5);
    const float h = std::sqrt(0.5f);
    const float expected[5][3] = {{0, h, h}, {0, h, h}, {0, 0, 1}, {0, 1, 0}, {0, 0, 0}};
    for (int v = 0; v < 5; ++v)
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(mesh->normals[v][a], expected[v][a], 3e-3f) << v;
}

TEST(DegenerateFace, TableOfFaces) {
    const float nan = std::nanf("");
    struct Case {
        const char* what;
        std::vector<HostMeshes::Point> corners;
        bool degenerate;
    };
    const std::vector<Case> cases = {
        {"a unit quad", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, false},
        {"corners within 1e-13",
         {{0, 0, 0}, {1e-13f, 0, 0}, {0, 1e-13f, 0}, {1e-13f, 1e-13f, 0}},
         true},
        {"last corner repeats the first", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}}, true},
        {"a NaN at the second corner", {{0, 0, 0}, {1, nan, 0}, {1, 1, 0}, {0, 1, 0}}, true},
    };
    for (const Case& c : cases) {
        // Each corner gets a vertex of its own, so the repeated last corner has index 3 and not 0.
        // It can be recognised only by position.
        HostMeshes::Index corners;
        for (std::size_t k = 0; k < c.corners.size(); ++k)
            corners.push_back(static_cast<int>(k));
        std::unique_ptr<KivMesh> mesh = HostMeshes::FromPolygons(c.corners, {corners});
        EXPECT_EQ(KivIsDegenerateFace(mesh->faces[0], mesh->vertices, 1e-12f), c.degenerate)
            << c.what;
    }
    // The repair: the non-finite vertex moves to the origin.
    std::unique_ptr<KivMesh> mesh =
        HostMeshes::FromPolygons({{0, 0, 0}, {1, nan, 0}, {1, 1, 0}}, {{0, 1, 2}});
    // Called here for its side effect: the vertex array is written to. The whole vertex is reset,
    // so x goes from 1 to 0 although only y was NaN.
    KivIsDegenerateFace(mesh->faces[0], mesh->vertices, 1e-12f);
    EXPECT_EQ(mesh->vertices[1][0], 0.0f);
    EXPECT_EQ(mesh->vertices[1][1], 0.0f);
    KivFace empty;
    EXPECT_TRUE(KivIsDegenerateFace(empty, mesh->vertices, 1e-12f));
}

TEST(DuplicateFaces, RepeatsWithTheSameAttributesAreRemovedInTheirOwnWinding) {
    struct Case {
        const char* what;
        HostMeshes::Index second;
        int secondMaterial;
        HostMeshes::Index secondNormals;  // normal indices of the second face
        // How many of faces 0 and 2 remain; faces 1 and 3 stay in every case.
        int kept;
    };
    // Normals 0 and 2 are equal vectors; normal 1 differs.
    const std::vector<Case> cases = {
        {"same corners, rotated", {7, 9, 3}, 0, {0, 0, 0}, 1},
        {"opposite winding", {3, 9, 7}, 0, {0, 0, 0}, 2},
        {"another material", {3, 7, 9}, 1, {0, 0, 0}, 2},
        {"equal normal vectors under other indices", {3, 7, 9}, 0, {2, 2, 2}, 1},
        {"another normal vector", {9, 3, 7}, 0, {0, 1, 0}, 2},
    };
    for (const Case& c : cases) {
        std::vector<HostMeshes::Point> points(10, {0, 0, 0});
        for (int i = 0; i < 10; ++i)
            points[static_cast<std::size_t>(i)] = {static_cast<float>(i), static_cast<float>(i * i),
                                                   0};
        // Face 0 is the reference and face 2 the candidate. {7, 9, 3} is {3, 7, 9} started one
        // corner later, hence a repeat, while {3, 9, 7} runs the other way and is a different
        // face.
        std::unique_ptr<KivMesh> mesh =
            HostMeshes::FromPolygons(points, {{3, 7, 9}, {0, 1}, c.second, {1, 2, 3}});
        HostMeshes::SetNormals(*mesh, {{0, 0, 1}, {1, 0, 0}, {0, 0, 1}},
                               {{0, 0, 0}, {0, 0}, c.secondNormals, {1, 1, 1}});
        mesh->faces[2].materialIndex = c.secondMaterial;
        // Material 5 marks the last face, so that it can be recognised after the faces behind a
        // removed one have moved down.
        mesh->faces[3].materialIndex = 5;
        // Set by hand to the number of faces, so one removal must take both counts from 4 to 3.
        mesh->triangleCount = 4;
        KivRemoveDuplicateFaces(mesh.get());
        EXPECT_EQ(mesh->faceCount, 2 + c.kept) << c.what;
        EXPECT_EQ(mesh->triangleCount, 2 + c.kept) << c.what;
        // Kept faces in their old order; the short face takes part in nothing.
        EXPECT_EQ(mesh->faces[1].cornerCount, 2) << c.what;
        EXPECT_EQ(mesh->faces[mesh->faceCount - 1].materialIndex, 5) << c.what;
    }
}
