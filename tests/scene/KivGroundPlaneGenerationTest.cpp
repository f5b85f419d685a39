/*
 * Runs KivGenerateGroundPlane from bounds to finished mesh and checks the result against the quad
 * from KivComputeGroundPlaneQuad. It covers both up directions, missing bounds and failing
 * allocations. The mesh is compared by sorted positions and by area, since preparation may reorder
 * its vertices.
 */
#include "scene/source/KivGroundPlaneGeneration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "base/source/KivErrorCodes.h"
#include "scene/source/KivGroundPlane.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivMeshMeasurements.h"
#include "tests/scene/CountingAllocatorHooks.h"

namespace {

// The fields go in as minimum, maximum and centre for each axis in turn, so 0 and 1 become 0, 1,
// 0.5.
KivBoundingBox Box(float x0, float x1, float y0, float y1, float z0, float z1) {
    return {x0, x1, 0.5f * (x0 + x1), y0, y1, 0.5f * (y0 + y1), z0, z1, 0.5f * (z0 + z1)};
}

using Point = std::array<float, 3>;

std::vector<Point> SortedPositions(const KivMesh& mesh) {
    std::vector<Point> points;
    for (int v = 0; v < mesh.vertexCount; ++v)
        points.push_back({mesh.vertices[v][0], mesh.vertices[v][1], mesh.vertices[v][2]});
    // Arrays compare element by element, so two meshes with the same points in a different order
    // give equal lists.
    std::sort(points.begin(), points.end());
    return points;
}

}  // namespace

TEST(KivGroundPlaneGeneration, ThePlaneIsPreparedFacesUpAndUsesTheCallersMaterial) {
    const KivBoundingBox cube = Box(0, 1, 0, 1, 0, 1);
    for (const KivUpDirection up : {kKivYUp, kKivZUp}) {
        // Starting at -1 exposes a call that succeeds without writing the code.
        int err = -1;
        std::unique_ptr<KivMesh> mesh(KivGenerateGroundPlane(err, &cube, up, 16.0f, 6, 1));
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(err, kKivNoError);
        EXPECT_EQ(mesh->kind, KivMeshKind::GroundPlane);
        EXPECT_EQ(mesh->catchesShadows, 1);
        EXPECT_EQ(mesh->castsShadows, 0);
        EXPECT_EQ(mesh->invisible, 1);
        EXPECT_EQ(mesh->unified, 1);
        EXPECT_EQ(mesh->edgeCount, 5) << "two triangles sharing a diagonal";
        EXPECT_EQ(mesh->tangentCount, mesh->uvCount);
        ASSERT_EQ(mesh->faceCount, 2);
        for (int f = 0; f < 2; ++f) {
            EXPECT_EQ(mesh->faces[f].materialIndex, 6);
            // The up axis is component 2 for Z up and component 1 for Y up.
            EXPECT_EQ(mesh->faces[f].normal[up == kKivZUp ? 2 : 1], 1.0f) << "facing up";
        }
        for (int r = 0; r < mesh->materialRunCount; ++r)
            EXPECT_EQ(mesh->materialRuns[r], 6);
        for (int n = 0; n < mesh->normalCount; ++n)
            EXPECT_EQ(mesh->normals[n][up == kKivZUp ? 2 : 1], 1.0f);

        // The positions are the quad's corners, whatever order preparation gave them.
        const KivGroundPlaneQuad quad = KivComputeGroundPlaneQuad(cube, up, 16.0f, 1);
        std::vector<Point> corners;
        for (const auto& c : quad.corners)
            corners.push_back({c[0], c[1], c[2]});
        std::sort(corners.begin(), corners.end());
        // The comparison is exact, so preparation may reorder the corners but must not move or
        // round them.
        EXPECT_EQ(SortedPositions(*mesh), corners);
        // The unit cube's diagonal is √3, which gives a half side of √3 / √2 · 16 = 19.596 and an
        // area of 1536.
        const float side = 2.0f * std::sqrt(3.0f) / std::sqrt(2.0f) * 16.0f;
        EXPECT_NEAR(KivComputeMeshSurfaceArea(mesh.get()), side * side, 0.05f);
    }
}

TEST(KivGroundPlaneGeneration, NoBoundsIsBadInput) {
    int err = -1;
    EXPECT_EQ(KivGenerateGroundPlane(err, nullptr, kKivYUp, 16.0f, 0, 1), nullptr);
    EXPECT_EQ(err, kKivErrBadInput);
}

TEST(KivGroundPlaneGeneration, RunningOutOfMemoryGivesNullAndCodeThreeOrAReportedError) {
    const KivBoundingBox box = Box(-2, 2, 0, 3, -1, 1);
    ExpectCleanUnderEachAllocationFailure([&](CountingAllocatorHooks& hooks) {
        int err = -1;
        KivMesh* mesh = KivGenerateGroundPlane(err, &box, kKivZUp, 16.0f, 2, 0);
        // Null has to come with the out-of-memory code, but the reverse does not hold: a mesh can
        // be returned together with that code, and then its faces and materials must still be
        // usable. Callers therefore have to check both the pointer and the code.
        if (mesh == nullptr) {
            EXPECT_EQ(err, kKivErrOutOfMemory);
        }
        if (!hooks.FailureHappened()) {
            EXPECT_NE(mesh, nullptr);
            EXPECT_EQ(err, kKivNoError);
        }
        if (mesh != nullptr) {
            EXPECT_TRUE(err == kKivNoError || err == kKivErrOutOfMemory) << err;
            EXPECT_EQ(mesh->faces[0].materialIndex, 2);
        }
        // The caller owns the mesh, also when an error came with it, and deleting null does
        // nothing.
        delete mesh;
    });
}
