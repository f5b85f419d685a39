/*
 * Cuts a unit cube with planes and checks the surface area, vertex positions and record fields
 * that remain. The plane is given in world space as a normal and an offset, while the mesh stays
 * in its own space under the matrix passed along. A cut replaces the mesh's contents in place, so
 * each case starts from a new cube. Area serves as the main measure, because it follows from the
 * plane's position without knowing how the faces were split.
 */
#include "scene/source/KivMeshCutting.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "base/math/KivLegacyMatrix.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivMeshMeasurements.h"
#include "tests/scene/CountingAllocatorHooks.h"
#include "tests/scene/UnifiedMeshes.h"

namespace {

// Exactly 36 characters, the length NamedCube copies. The terminator is not copied, so reading the
// id back as a C string relies on a zero byte after it in the record.
constexpr char kCubeID[] = "0123abcd-0123-4567-89ab-0123456789ab";

// The unified unit cube with per-vertex normals and UVs, named and with a unique id.
std::unique_ptr<KivMesh> NamedCube() {
    std::unique_ptr<KivMesh> cube = UnifiedMeshes::Cube();
    UnifiedMeshes::SetVertexNormalsFromFaces(*cube);
    std::vector<std::array<float, 2>> uvs;
    // Each vertex takes its x and y as UV, giving the cut an attribute that varies along edges.
    for (int v = 0; v < cube->vertexCount; ++v)
        uvs.push_back({cube->vertices[v][0], cube->vertices[v][1]});
    UnifiedMeshes::SetUVs(*cube, uvs);
    std::strcpy(cube->name, "Cube");
    std::memcpy(cube->uniqueID, kCubeID, 36);
    return cube;
}

// Evaluates n·p + d in double, so that rounding stays well below the tolerances used here. The
// result is not divided by the length of n and is a true distance only for unit normals.
double SignedDistance(const float* plane, const float* p) {
    return double(plane[0]) * p[0] + double(plane[1]) * p[1] + double(plane[2]) * p[2] + plane[3];
}

// One static matrix serves all callers, so a write through this reference would reach the later
// tests too.
KivLegacyMatrix& Identity() {
    static KivLegacyMatrix m = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    return m;
}

}  // namespace

TEST(KivMeshCutting, TheTwoSidesOfACutSumToTheWholeArea) {
    // A plane oblique to every face, under a world matrix that turns and moves the cube.
    KivLegacyMatrix turn, move, world;
    SetMatrixToRotateY(turn, 0.4f);
    const float offset[3] = {3, -1, 2};
    KivSetTranslate(offset, move);
    KivMatrixMultiply(turn, move, world);
    // Planes through points near the moved cube's centre.
    const float centre[3] = {0.5f, 0.5f, 0.5f};
    float c[3];
    // The cube's centre is taken to world space because the planes are defined there.
    TransformPoint(world, centre, c);
    const float normals[][3] = {{0.3f, 0.8f, -0.52f}, {0, 0, 1}, {0.577f, 0.577f, 0.577f}};
    const float shifts[] = {0.0f, 0.2f, -0.35f};
    std::vector<std::array<float, 4>> planes;
    // With offset -(n·c) + shift, the centre has signed distance shift from the plane. For n = (0,
    // 0, 1) and shift 0.2, the plane lies 0.2 below the centre. All shifts are small enough to
    // pass through the cube.
    for (const auto& n : normals)
        for (float shift : shifts)
            planes.push_back(
                {n[0], n[1], n[2], -(n[0] * c[0] + n[1] * c[1] + n[2] * c[2]) + shift});
    for (const auto& planeArray : planes) {
        const float* plane = planeArray.data();
        std::unique_ptr<KivMesh> above = NamedCube(), below = NamedCube();
        ASSERT_TRUE(KivCutMeshWithPlane(above.get(), world, 0, plane));
        ASSERT_TRUE(KivCutMeshWithPlane(below.get(), world, 1, plane));
        const double total =
            KivComputeMeshSurfaceArea(above.get()) + KivComputeMeshSurfaceArea(below.get());
        // The two parts add up to the cube's 6 only because the cut leaves the opening uncovered;
        // caps would add the section's area twice. Turning and moving the cube does not change its
        // area.
        EXPECT_NEAR(total, 6.0, 1e-4) << plane[3];
        for (KivMesh* part : {above.get(), below.get()}) {
            const bool positive = part == above.get();
            for (int v = 0; v < part->vertexCount; ++v) {
                float p[3];
                // The cut mesh keeps its vertices in mesh space, so they go through the world
                // matrix before being measured against the plane.
                TransformPoint(world, part->vertices[v], p);
                const double d = SignedDistance(plane, p);
                if (positive) {
                    EXPECT_GE(d, -1e-5);
                } else {
                    EXPECT_LE(d, 1e-5);
                }
            }
        }
    }
}

TEST(KivMeshCutting, CutCubeKeepsItsIdentityAndGetsCutFaces) {
    std::unique_ptr<KivMesh> cube = NamedCube();
    // The plane z = 0.5, with side 0 keeping the part above it.
    const float centre[4] = {0, 0, 1, -0.5f};
    ASSERT_TRUE(KivCutMeshWithPlane(cube.get(), Identity(), 0, centre));
    EXPECT_STREQ(cube->name, "Cube");
    EXPECT_EQ(std::string(cube->uniqueID), kCubeID);
    ASSERT_GT(cube->faceCount, 0);
    for (int f = 0; f < cube->faceCount; ++f) {
        const KivFace& face = cube->faces[f];
        EXPECT_EQ(face.cornerCount, 3);
        EXPECT_EQ(face.flags, 87u);
        // New vertices on the plane are computed in float, hence the small allowance below 0.5.
        for (int k = 0; k < 3; ++k)
            EXPECT_GE(cube->vertices[face.vertexIndices[k]][2], 0.5f - 1e-6f);
    }
    // The upper half: the top face, and half of each side.
    EXPECT_NEAR(KivComputeMeshSurfaceArea(cube.get()), 3.0, 1e-5);
    EXPECT_EQ(cube->unified, 1) << "prepared again";
    EXPECT_GT(cube->triangleCount, 0);
}

TEST(KivMeshCutting, SideOneKeepsTheNegativeSideAndOthersThePositive) {
    const float plane[4] = {1, 0, 0, -0.25f};  // x = 0.25
    struct Case {
        int side;
        // A slab of width w keeps four side strips of area w and one whole end face: 0.25 * 4 + 1
        // = 2 on the negative side and 0.75 * 4 + 1 = 4 on the positive one.
        double area;
    } cases[] = {{1, 0.25 * 4 + 1}, {0, 0.75 * 4 + 1}, {-1, 0.75 * 4 + 1}, {2, 0.75 * 4 + 1}};
    for (const Case& c : cases) {
        std::unique_ptr<KivMesh> cube = NamedCube();
        ASSERT_TRUE(KivCutMeshWithPlane(cube.get(), Identity(), c.side, plane)) << c.side;
        EXPECT_NEAR(KivComputeMeshSurfaceArea(cube.get()), c.area, 1e-5) << c.side;
    }
}

TEST(KivMeshCutting, NothingOnTheKeptSideOrBadArgumentsLeaveTheMeshUntouched) {
    std::unique_ptr<KivMesh> cube = NamedCube();
    KivMesh before;
    // A byte copy of the record catches any changed count or replaced array pointer, but not a
    // change inside an array.
    std::memcpy(static_cast<void*>(&before), cube.get(), sizeof(KivMesh));
    const float farAway[4] = {0, 0, 1, -10};  // z = 10: the cube lies on the negative side
    EXPECT_FALSE(KivCutMeshWithPlane(cube.get(), Identity(), 0, farAway));
    EXPECT_FALSE(KivCutMeshWithPlane(cube.get(), Identity(), -2, farAway));
    EXPECT_FALSE(KivCutMeshWithPlane(cube.get(), Identity(), 1, nullptr));
    EXPECT_FALSE(KivCutMeshWithPlane(nullptr, Identity(), 1, farAway));
    EXPECT_EQ(std::memcmp(static_cast<void*>(&before), cube.get(), sizeof(KivMesh)), 0);
    // The copy shares the cube's pointers, so its destructor would release them a second time.
    // Only EXPECT checks stand above, which means that a failed one cannot return early and skip
    // this.
    std::memset(static_cast<void*>(&before), 0, sizeof(KivMesh));  // owns nothing
    EXPECT_TRUE(KivCutMeshWithPlane(cube.get(), Identity(), 1, farAway)) << "all kept";
    EXPECT_NEAR(KivComputeMeshSurfaceArea(cube.get()), 6.0, 1e-5);
}

TEST(KivMeshCutting, MissingNormalsAndUVsReadAsZero) {
    std::unique_ptr<KivMesh> cube = UnifiedMeshes::Cube();  // positions only
    const float plane[4] = {0, 1, 0, -0.5f};
    // Plane y = 0.5 splits four sides, so the cut has to interpolate corners whose normals and UVs
    // do not exist. The kept half measures 1 + 4 * 0.5 = 3.
    ASSERT_TRUE(KivCutMeshWithPlane(cube.get(), Identity(), 0, plane));
    EXPECT_NEAR(KivComputeMeshSurfaceArea(cube.get()), 3.0, 1e-5);
}

TEST(KivMeshCutting, FailedPreparationIsReported) {
    int cutButUnprepared = 0;
    ExpectCleanUnderEachAllocationFailure([&](CountingAllocatorHooks& hooks) {
        std::unique_ptr<KivMesh> cube;
        // The cube is built without injected failures, which leaves them all to the cut.
        hooks.Reliably([&] { cube = NamedCube(); });
        const float plane[4] = {0.3f, 0.8f, -0.52f, -0.4f};
        const bool cut = KivCutMeshWithPlane(cube.get(), Identity(), 0, plane);
        if (!hooks.FailureHappened()) {
            EXPECT_TRUE(cut);
        }
        // A cut mesh's faces carry the cut flags; the cube's own carry Visible only.
        const bool replaced = cube->faceCount > 0 && cube->faces[0].flags == 87u;
        // Here the faces were already replaced when a later allocation failed: the call returns
        // false although the mesh is cut. Callers therefore cannot take false to mean an unchanged
        // mesh.
        if (!cut && replaced) ++cutButUnprepared;
        if (!replaced) {
            EXPECT_EQ(cube->faceCount, 12) << "a failed gathering leaves the mesh";
        }
        hooks.Reliably([&] { cube.reset(); });
    });
    // At least one failure must have struck after the replacement; otherwise the case this test is
    // about never occurred.
    EXPECT_GT(cutButUnprepared, 0);
}
