/*
 * Checks the two steps behind a ground plane separately: KivComputeGroundPlaneQuad, which places
 * and sizes the quad from a bounding box, and KivBuildGroundPlaneMesh, which turns the quad into a
 * mesh of two triangles. The last argument of the first step chooses between a square sized from
 * the diagonal and a fitted rectangle sized from the extents. The mesh tests look at flags,
 * indices, winding, area and tangents for both up directions, and at clean-up when memory runs
 * out.
 */
#include "scene/source/KivGroundPlane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "base/source/KivErrorCodes.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivMeshMeasurements.h"
#include "tests/scene/CountingAllocatorHooks.h"

namespace {

// Fills minimum, maximum and centre for x, then y, then z, in the order of the struct's fields.
KivBoundingBox Box(float x0, float x1, float y0, float y1, float z0, float z1) {
    return {x0, x1, 0.5f * (x0 + x1), y0, y1, 0.5f * (y0 + y1), z0, z1, 0.5f * (z0 + z1)};
}

const KivBoundingBox kUnitCube = Box(0, 1, 0, 1, 0, 1);

}  // namespace

TEST(KivGroundPlane, SquarePlaneLiesAtTheBottomSizedFromTheDiagonal) {
    const KivGroundPlaneQuad quad = KivComputeGroundPlaneQuad(kUnitCube, kKivYUp, 16.0f, 1);
    // The half side is the diagonal √3 divided by √2 and multiplied by the scale of 16.
    const float half = std::sqrt(3.0f) / std::sqrt(2.0f) * 16.0f;  // 19.596
    // The corners go round the quad: first along x, then along z, then back. The triangle indices
    // checked further down depend on this order.
    const float expected[4][3] = {{0.5f - half, 0, 0.5f - half},
                                  {0.5f + half, 0, 0.5f - half},
                                  {0.5f + half, 0, 0.5f + half},
                                  {0.5f - half, 0, 0.5f + half}};
    for (int k = 0; k < 4; ++k)
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(quad.corners[k][a], expected[k][a], 1e-4f) << k << " " << a;
    EXPECT_EQ(quad.normal[1], 1.0f);
}

TEST(KivGroundPlane, FittedPlaneIsSizedFromTheExtentsAndLifted) {
    const KivGroundPlaneQuad quad = KivComputeGroundPlaneQuad(kUnitCube, kKivYUp, 16.0f, 0);
    // Half of the extent 1 times the scale 16 gives 8 on either side of the centre at 0.5.
    EXPECT_NEAR(quad.corners[0][0], 0.5f - 8.0f, 1e-5f);
    EXPECT_NEAR(quad.corners[2][2], 0.5f + 8.0f, 1e-5f);
    // The fitted plane is raised by a ten-thousandth of the diagonal, here about 0.00017. The
    // tolerance has to stay far below that, or a plane without the lift would pass too.
    EXPECT_NEAR(quad.corners[0][1], std::sqrt(3.0f) * 1e-4f, 1e-8f);

    // No depth: the z half-size falls back to R·0.05·scale.
    const KivGroundPlaneQuad flat =
        KivComputeGroundPlaneQuad(Box(0, 2, 1, 3, 5, 5), kKivYUp, 16.0f, 0);
    // The extents 2, 2 and 0 give a diagonal of √8, so R is 2 and the half-size in z is 2 · 0.05 ·
    // 16 = 1.6. The near edge lies at z = 3.4.
    const float r = std::sqrt(8.0f) / std::sqrt(2.0f);
    EXPECT_NEAR(flat.corners[0][2], 5.0f - r * 0.05f * 16.0f, 1e-5f);
    EXPECT_NEAR(flat.corners[0][1], 1.0f + std::sqrt(8.0f) * 1e-4f, 1e-6f);

    const float inf = INFINITY;
    const KivGroundPlaneQuad unbounded =
        KivComputeGroundPlaneQuad(Box(0, inf, 2, 3, 0, 1), kKivYUp, 1.0f, 0);
    // Adding a lift taken from an infinite diagonal would push the plane to infinity, so the
    // height has to stay exactly at the bottom of the box.
    EXPECT_EQ(unbounded.corners[0][1], 2.0f) << "an infinite diagonal lifts nothing";
}

TEST(KivGroundPlane, ZUpPlaneLiesUnderTheBoxAlongZ) {
    const KivGroundPlaneQuad quad =
        KivComputeGroundPlaneQuad(Box(0, 1, 0, 1, -2, 1), kKivZUp, 1.0f, 1);
    // The square plane gets no lift, which is why an exact comparison with the box's minimum
    // works.
    for (const auto& corner : quad.corners)
        EXPECT_EQ(corner[2], -2.0f);
    EXPECT_LT(quad.corners[0][1], quad.corners[3][1]);
    EXPECT_EQ(quad.normal[2], 1.0f);
}

TEST(KivGroundPlane, MeshFacesUpAndCatchesShadowsOnly) {
    for (const KivUpDirection up : {kKivYUp, kKivZUp}) {
        const KivGroundPlaneQuad quad = KivComputeGroundPlaneQuad(kUnitCube, up, 16.0f, 1);
        int err = -1;
        std::unique_ptr<KivMesh> mesh(KivBuildGroundPlaneMesh(err, quad, 7));
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(err, kKivNoError);
        EXPECT_STREQ(mesh->name, "Ground Plane");
        EXPECT_EQ(mesh->kind, KivMeshKind::GroundPlane);
        EXPECT_EQ(mesh->catchesShadows, 1);
        EXPECT_EQ(mesh->castsShadows, 0);
        EXPECT_EQ(mesh->invisible, 1);
        EXPECT_EQ(mesh->hasTransform, 0);
        // The matrix is filled in even though hasTransform is 0.
        EXPECT_EQ(mesh->transform[3][3], 1.0f);
        ASSERT_EQ(mesh->vertexCount, 4);
        ASSERT_EQ(mesh->faceCount, 2);
        ASSERT_EQ(mesh->triangleCount, 2);
        // The up direction is used as the index, so the first row belongs to Y up and the second
        // to Z up. The rows wind oppositely because the same round of corners runs clockwise seen
        // from above in x and z, but counter-clockwise in x and y.
        const int32_t expected[2][2][3] = {{{1, 0, 3}, {1, 3, 2}}, {{1, 3, 0}, {1, 2, 3}}};
        for (int f = 0; f < 2; ++f) {
            const KivFace& face = mesh->faces[f];
            EXPECT_EQ(face.materialIndex, 7);
            EXPECT_EQ(face.flags, KivFaceFlags::Visible);
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(face.vertexIndices[k], expected[up][f][k]);
                EXPECT_EQ(face.uvIndices[k], expected[up][f][k]);
                EXPECT_EQ(mesh->triangles[f][k], expected[up][f][k]);
            }
        }
        // Counter-clockwise seen from above: positive signed area in the horizontal axes
        // (z, x) for Y up, (x, y) for Z up.
        const int a = up == kKivZUp ? 0 : 2, b = up == kKivZUp ? 1 : 0;
        for (int f = 0; f < 2; ++f) {
            const float* p[3];
            for (int k = 0; k < 3; ++k)
                p[k] = mesh->vertices[mesh->faces[f].vertexIndices[k]];
            // This is twice the signed area of the triangle, and swapping any two corners flips
            // its sign.
            const float cross = (p[1][a] - p[0][a]) * (p[2][b] - p[0][b]) -
                                (p[1][b] - p[0][b]) * (p[2][a] - p[0][a]);
            EXPECT_GT(cross, 0.0f) << "face " << f;
        }
        EXPECT_NEAR(KivComputeMeshSurfaceArea(mesh.get()), 4 * 19.596f * 19.596f, 0.05f);
        EXPECT_EQ(mesh->uvs[2][0], 1.0f);
        EXPECT_EQ(mesh->normals[3][up == kKivZUp ? 2 : 1], 1.0f);
        ASSERT_EQ(mesh->tangentCount, 4);
        ASSERT_EQ(mesh->binormalCount, 4);
        // A positive x fits the texture coordinates, where corner 2 on the far x side has u = 1.
        EXPECT_GT(mesh->tangents[0][0], 0.0f) << "u grows along x";
    }
}

TEST(KivGroundPlane, MeshBuildingCleansUpAfterAnyFailedAllocation) {
    const KivGroundPlaneQuad quad = KivComputeGroundPlaneQuad(kUnitCube, kKivYUp, 16.0f, 1);
    ExpectCleanUnderEachAllocationFailure([&](CountingAllocatorHooks& hooks) {
        int err = 0;
        KivMesh* mesh = KivBuildGroundPlaneMesh(err, quad, 0);
        // Here null is returned exactly when an allocation failed, so no half-built mesh gets out.
        EXPECT_EQ(mesh == nullptr, hooks.FailureHappened());
        EXPECT_EQ(err, hooks.FailureHappened() ? kKivErrOutOfMemory : kKivNoError);
        delete mesh;
    });
}
