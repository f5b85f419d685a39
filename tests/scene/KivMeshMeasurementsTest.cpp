/*
 * Checks surface area, signed volume, point containment, buffer size, scene centre and camera
 * clipping planes against values worked out by hand. Most mesh tests start from a unit cube,
 * change one thing such as winding, scale or transform, and measure again, so the expected numbers
 * follow from area 6 and volume 1. Containment is compared with a plain box test over a repeatable
 * set of probe points. A mesh's own transform counts only while its flag is set. The camera tests
 * hand in bounding boxes directly, so their expectations reduce to a distance and a radius.
 */
#include "scene/source/KivMeshMeasurements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "base/math/KivLegacyMatrix.h"
#include "base/source/KivAlloc.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivMeshPreparation.h"
#include "scene/source/KivScene.h"
#include "scene/source/KivSceneBounds.h"
#include "tests/scene/MeshShapes.h"

namespace {

// Turns each triangle (a, b, c) into (a, c, b), which flips its facing but keeps its corners, so
// area stays and volume changes sign. Needs faces of at least three corners; on larger polygons
// the swap would change the outline instead.
void ReverseWinding(KivMesh& mesh) {
    for (int f = 0; f < mesh.faceCount; ++f)
        std::swap(mesh.faces[f].vertexIndices[1], mesh.faces[f].vertexIndices[2]);
}

// Scales the mesh's positions about the origin.
void ScalePositions(KivMesh& mesh, float s) {
    for (int v = 0; v < mesh.vertexCount; ++v)
        for (float& c : mesh.vertices[v])
            c *= s;
}

// The comparisons are strict, so a point exactly on a wall counts as outside. One lo and hi serve
// all three axes, which limits this to cubes placed alike on each axis.
bool InsideBox(const float (&p)[3], float lo, float hi) {
    return p[0] > lo && p[0] < hi && p[1] > lo && p[1] < hi && p[2] > lo && p[2] < hi;
}

// Points spread through and around the unit cube, and points a small step inside and
// outside every face, away from its edges.
std::vector<std::array<float, 3>> ProbePoints() {
    std::vector<std::array<float, 3>> points;
    // The fixed seed gives the same points on every run, so a failing point can be reproduced.
    std::mt19937 random(20240611);
    std::uniform_real_distribution<float> around(-0.5f, 1.5f), across(0.05f, 0.95f);
    for (int i = 0; i < 400; ++i)
        points.push_back({around(random), around(random), around(random)});
    // Adds 3 steps * 3 axes * 2 walls * 2 sides * 10 samples = 360 points to the 400 scattered
    // ones.
    for (float step : {1e-3f, 1e-2f, 5e-2f}) {
        for (int axis = 0; axis < 3; ++axis) {
            for (float wall : {0.0f, 1.0f}) {
                for (float side : {-1.0f, 1.0f}) {
                    for (int i = 0; i < 10; ++i) {
                        std::array<float, 3> p = {across(random), across(random), across(random)};
                        // Only this coordinate decides the answer, since the other two stay
                        // between 0.05 and 0.95. With wall 1 and step 1e-3, side -1 gives 0.999,
                        // inside, and side 1 gives 1.001, outside.
                        p[axis] = wall + side * step;
                        points.push_back(p);
                    }
                }
            }
        }
    }
    // Seen from here the top face subtends more than a hemisphere's worth of angle in its
    // quarter: the case that a plain arctangent folds to the wrong side.
    points.push_back({0.7f, 0.3f, 1.05f});
    return points;
}

}  // namespace

TEST(KivMeshMeasurements, UnitCubeHasAreaSixAndVolumeOneReversedMinusOne) {
    std::unique_ptr<KivMesh> cube = MeshShapes::TriangulatedCube();
    EXPECT_NEAR(KivComputeMeshSurfaceArea(cube.get()), 6.0f, 1e-6f);
    EXPECT_NEAR(KivComputeMeshVolume(cube.get()), 1.0f, 1e-6f);
    // The same cube is measured again inside out: area ignores facing, while volume is a signed
    // sum and becomes -1.
    ReverseWinding(*cube);
    EXPECT_NEAR(KivComputeMeshSurfaceArea(cube.get()), 6.0f, 1e-6f);
    EXPECT_NEAR(KivComputeMeshVolume(cube.get()), -1.0f, 1e-6f);
}

TEST(KivMeshMeasurements, PreparedQuadCubeMeasuresAreaSixAndVolumeOne) {
    // Eight corners, six outward quads, one normal per side.
    std::vector<MeshShapes::Point> corners;
    // The bits of i are the coordinates: bit 0 is x, bit 1 is y and bit 2 is z, so corner 6 is (0,
    // 1, 1). The quads below rely on this numbering.
    for (int i = 0; i < 8; ++i)
        corners.push_back({float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)});
    std::unique_ptr<KivMesh> cube = MeshShapes::FromPolygons(
        corners,
        {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}});
    // Listed in the order of the quads above, because face f takes normal f: the first quad, 0 2 3
    // 1, lies at z = 0 and faces (0, 0, -1).
    const float sideNormals[6][3] = {{0, 0, -1}, {0, 0, 1},  {0, -1, 0},
                                     {0, 1, 0},  {-1, 0, 0}, {1, 0, 0}};
    cube->normalCount = 6;
    cube->normals = static_cast<float(*)[3]>(KIV_ALLOC(sizeof(sideNormals), true));
    std::memcpy(cube->normals, sideNormals, sizeof(sideNormals));
    for (int f = 0; f < 6; ++f) {
        KivFace& face = cube->faces[f];
        // Each face gets its own normal index array with f in all four entries, which makes the
        // side flat. UV and colour indices share the vertex index array instead of having their
        // own.
        face.normalIndices = static_cast<int32_t*>(KIV_ALLOC(4 * sizeof(int32_t), true));
        for (int k = 0; k < 4; ++k)
            face.normalIndices[k] = f;
        face.uvIndices = face.colorIndices = face.vertexIndices;
    }
    int err = 0, names = 0;
    unsigned int triangles = 0;
    // The last four arguments are the material count and the switches for tessellation,
    // unification and welding, all on here. Tessellation cuts each quad in two, hence the 12 faces
    // expected below.
    KivPrepareMesh(err, cube.get(), names, triangles, 1, 1, 1, 1);
    ASSERT_EQ(err, 0);
    EXPECT_EQ(cube->faceCount, 12);
    EXPECT_NEAR(KivComputeMeshSurfaceArea(cube.get()), 6.0f, 1e-6f);
    EXPECT_NEAR(KivComputeMeshVolume(cube.get()), 1.0f, 1e-6f);
    for (const auto& p : ProbePoints()) {
        const float point[3] = {p[0], p[1], p[2]};
        EXPECT_EQ(KivIsPointInMesh(cube.get(), point), InsideBox(point, 0.0f, 1.0f));
    }
}

TEST(KivMeshMeasurements, OwnTransformAppliesWhenItsFlagIsSet) {
    std::unique_ptr<KivMesh> cube = MeshShapes::TriangulatedCube();
    // Scale by 2, turn about z, move away from the origin: area 24, volume 8.
    KivLegacyMatrix scale, turn, move;
    SetMatrixToScaleXYZ(scale, 2.0f, 2.0f, 2.0f);
    SetMatrixToRotateZ(turn, 0.7f);
    const float offset[3] = {5.0f, -3.0f, 2.0f};
    KivSetTranslate(offset, move);
    // Turning and moving change neither measurement, so only the scale shows: area 6 * 2² = 24 and
    // volume 1 * 2³ = 8.
    KivMatrixStack(&cube->transform, &move, &turn, &scale, nullptr);
    EXPECT_NEAR(KivComputeMeshVolume(cube.get()), 1.0f, 1e-6f) << "flag clear: as stored";
    cube->hasTransform = 1;
    EXPECT_NEAR(KivComputeMeshSurfaceArea(cube.get()), 24.0f, 1e-4f);
    EXPECT_NEAR(KivComputeMeshVolume(cube.get()), 8.0f, 1e-4f);
}

TEST(KivMeshMeasurements, FacesOfFewerThanThreeCornersAreSkipped) {
    // A tetrahedron, interleaved with faces that would be read past their arrays (two
    // corners, none) or that name a vertex that does not exist.
    std::unique_ptr<KivMesh> mesh = MeshShapes::FromPolygons(
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 2, 1}, {0, 1}, {0, 1, 3}, {}, {0, 3, 2}, {9, 1, 2}, {1, 2, 3}});
    // Three right triangles of area 0.5 give 1.5; the slanted face is equilateral with side √2, so
    // its area is √3 / 4 * 2 = √3 / 2. The other three faces must add nothing.
    EXPECT_NEAR(KivComputeMeshSurfaceArea(mesh.get()), 1.5f + std::sqrt(3.0f) / 2.0f, 1e-6f);
    EXPECT_NEAR(KivComputeMeshVolume(mesh.get()), 1.0f / 6.0f, 1e-7f);
    // The slanted face is the plane x + y + z = 1. The coordinates sum to 0.3 for the first point
    // and 1.5 for the second, which still lies inside the bounding box.
    const float inside[3] = {0.1f, 0.1f, 0.1f}, outside[3] = {0.5f, 0.5f, 0.5f};
    EXPECT_TRUE(KivIsPointInMesh(mesh.get(), inside));
    EXPECT_FALSE(KivIsPointInMesh(mesh.get(), outside));
}

TEST(KivMeshMeasurements, PointInMeshAgreesWithTheAnalyticBox) {
    std::unique_ptr<KivMesh> cube = MeshShapes::TriangulatedCube();
    for (const auto& p : ProbePoints()) {
        const float point[3] = {p[0], p[1], p[2]};
        EXPECT_EQ(KivIsPointInMesh(cube.get(), point), InsideBox(point, 0.0f, 1.0f))
            << p[0] << ", " << p[1] << ", " << p[2];
    }
    const float nearTop[3] = {0.7f, 0.3f, 1.05f};
    EXPECT_FALSE(KivIsPointInMesh(cube.get(), nearTop));
}

TEST(KivMeshMeasurements, PointInMeshWorksAtAnyScale) {
    // A cube of a millimetre: every solid-angle denominator is below 1e-6.
    std::unique_ptr<KivMesh> cube = MeshShapes::TriangulatedCube();
    // The centre is about 8.7e-4 from each corner, and a solid-angle denominator grows with the
    // cube of such lengths, here about 6.5e-10. A fixed cutoff for small denominators would drop
    // every triangle.
    ScalePositions(*cube, 1e-3f);
    const float centre[3] = {5e-4f, 5e-4f, 5e-4f};
    const float beside[3] = {1.5e-3f, 5e-4f, 5e-4f};
    EXPECT_TRUE(KivIsPointInMesh(cube.get(), centre));
    EXPECT_FALSE(KivIsPointInMesh(cube.get(), beside));
}

TEST(KivMeshMeasurements, PointInMeshTakesThePointIntoTheMeshsOwnSpace) {
    std::unique_ptr<KivMesh> cube = MeshShapes::TriangulatedCube();
    // The cube's world box is [10, 12]³.
    KivLegacyMatrix scale, move;
    SetMatrixToScaleXYZ(scale, 2.0f, 2.0f, 2.0f);
    const float offset[3] = {10.0f, 10.0f, 10.0f};
    KivSetTranslate(offset, move);
    // The scale must act before the move: coordinate 1 becomes 1 * 2 + 10 = 12. The other order
    // would give (1 + 10) * 2 = 22 and a different box.
    KivMatrixMultiply(scale, move, cube->transform);
    cube->hasTransform = 1;
    for (const auto& p : ProbePoints()) {
        // Maps the probe by hand exactly as the transform maps the cube, so each point keeps its
        // side of the wall. The smallest step becomes 0.002, well above float spacing near 12.
        const float point[3] = {10.0f + 2.0f * p[0], 10.0f + 2.0f * p[1], 10.0f + 2.0f * p[2]};
        EXPECT_EQ(KivIsPointInMesh(cube.get(), point), InsideBox(point, 10.0f, 12.0f))
            << point[0] << ", " << point[1] << ", " << point[2];
    }
}

TEST(KivMeshMeasurements, ReversedOrEmptyMeshesHaveNoInside) {
    std::unique_ptr<KivMesh> cube = MeshShapes::TriangulatedCube();
    // Seen from within, inward faces sum to a negative solid angle, and that must not count as
    // containment.
    ReverseWinding(*cube);
    const float centre[3] = {0.5f, 0.5f, 0.5f};
    EXPECT_FALSE(KivIsPointInMesh(cube.get(), centre));
    // Three vertices but no faces, so there is nothing to measure or to enclose a point. A null
    // mesh must give the same answers.
    std::unique_ptr<KivMesh> empty(KivMesh::CreateAndInitializeMesh("empty", 3, 0, 0, 0, 0, 0));
    EXPECT_FALSE(KivIsPointInMesh(empty.get(), centre));
    EXPECT_FALSE(KivIsPointInMesh(nullptr, centre));
    EXPECT_EQ(KivComputeMeshSurfaceArea(empty.get()), 0.0f);
    EXPECT_EQ(KivComputeMeshVolume(nullptr), 0.0f);
}

TEST(KivMeshMeasurements, VertexBufferSizeCountsTrianglesAndVertices) {
    KivMesh mesh;
    mesh.vertexCount = 100;
    mesh.triangleCount = 50;
    EXPECT_EQ(KivCalculateVertexBufferSize(&mesh), 6200u);
    EXPECT_EQ(KivCalculateVertexBufferSize(nullptr), 0u);
}

TEST(KivMeshMeasurements, SceneCenterAveragesBoxCentresWithoutGroundPlanes) {
    KivMesh a, b, ground;
    a.boundingBox.xCenter = 2.0f;
    b.boundingBox.yCenter = 2.0f;
    ground.kind = KivMeshKind::GroundPlane;
    ground.boundingBox.zCenter = -40.0f;
    // The two kept centres, (2, 0, 0) and (0, 2, 0), average to (1, 1, 0). Counting the ground as
    // well would divide by three and pull z down to about -13.3.
    EXPECT_EQ(KivComputeSceneCenter({&a, &b, &ground}), gml::Point(1.0f, 1.0f, 0.0f));
    // With the only mesh left out, the number of averaged boxes is zero; the result must be the
    // origin and not a division by zero.
    EXPECT_EQ(KivComputeSceneCenter({&ground}), gml::Point(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(KivComputeSceneCenter({}), gml::Point(0.0f, 0.0f, 0.0f));
}

TEST(KivCameraNearFarPlane, PlanesLieAroundTheSceneCentre) {
    KivScene scene;
    KivMesh mesh;
    // Each axis is given as minimum, maximum, centre.
    mesh.boundingBox = {0, 1, 0.5f, 0, 1, 0.5f, 0, 1, 0.5f};
    scene.meshes.push_back(&mesh);
    const KivBoundingBox unitCube = mesh.boundingBox;
    // Straight above the box centre along z: 10.5 - 0.5 = 10, the distance expected below.
    const KivPosition camera{0.5f, 0.5f, 10.5f, 0.0f, 0.0f, 0.0f};
    float near = 0, far = 0, distance = 0, radius = 0;
    KivComputeCameraNearFarPlane(&scene, unitCube, unitCube, camera, false, 60.0f, false, near, far,
                                 distance, radius);
    // Half the diagonal of the unit cube, about 0.866. Padded by 1.6 it puts the far plane near
    // 11.39.
    const float r = std::sqrt(3.0f) / 2.0f;
    EXPECT_FLOAT_EQ(distance, 10.0f);
    EXPECT_FLOAT_EQ(radius, r);
    EXPECT_FLOAT_EQ(far, 10.0f + 1.6f * r);
    // In perspective the padded near distance shrinks by the cosine of half the 60 degree field of
    // view: 8.614 * 0.866 is about 7.46.
    EXPECT_NEAR(near, (10.0f - 1.6f * r) * std::cos(30.0 * 3.14159265358979 / 180.0), 1e-5);
    KivComputeCameraNearFarPlane(&scene, unitCube, unitCube, camera, true, 60.0f, false, near, far,
                                 distance, radius);
    EXPECT_FLOAT_EQ(near, 10.0f - 1.6f * r) << "orthographic: no field-of-view factor";

    // The ground reaches 6 extents beyond its box: from −6 to 7 on x and z at y = 0; its
    // farthest corner from the centre (0.5, 0.5, 0.5) is 6.5 away on both axes.
    KivComputeCameraNearFarPlane(&scene, unitCube, unitCube, camera, true, 60.0f, true, near, far,
                                 distance, radius);
    // 6.5 along x and z and 0.5 down to y = 0, so the root of 84.75, about 9.21. With the ground
    // shown the far padding is 3.2 instead of 1.6.
    const float ground = std::sqrt(6.5f * 6.5f * 2.0f + 0.25f);
    EXPECT_FLOAT_EQ(radius, ground);
    EXPECT_FLOAT_EQ(far, 10.0f + 3.2f * ground);
}

TEST(KivCameraNearFarPlane, PerspectiveNearPlaneStaysInFrontOfTheCamera) {
    KivScene scene;
    // The camera sits at the centre of both boxes, so the distance is 0 and the unclamped near
    // plane would be -1.6 * radius, behind the camera.
    const KivPosition inside{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    float near = 0, far = 0, distance = 0, radius = 0;
    const KivBoundingBox small = {-1, 1, 0, -1, 1, 0, -1, 1, 0};
    KivComputeCameraNearFarPlane(&scene, small, small, inside, false, 40.0f, false, near, far,
                                 distance, radius);
    // The far plane is 1.6 * √3, about 2.77, and 2.77 / 16000 is below 0.001, so the fixed floor
    // wins.
    EXPECT_FLOAT_EQ(near, 0.001f);
    const KivBoundingBox large = {-1000, 1000, 0, -1000, 1000, 0, -1000, 1000, 0};
    KivComputeCameraNearFarPlane(&scene, large, large, inside, false, 40.0f, false, near, far,
                                 distance, radius);
    // Now the far plane is about 2771, and its 16000th part, 0.173, exceeds the floor. This bound
    // keeps the far to near ratio at 16000.
    EXPECT_FLOAT_EQ(near, far / 16000.0f);
    KivComputeCameraNearFarPlane(&scene, large, large, inside, true, 40.0f, false, near, far,
                                 distance, radius);
    EXPECT_LT(near, 0.0f) << "an orthographic camera may clip behind itself";
}
