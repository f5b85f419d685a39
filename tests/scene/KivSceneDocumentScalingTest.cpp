/*
 * Checks how a scene's bounding boxes are computed and how the scene is scaled to a document's
 * size. The tests build block meshes with known corners, scale them and compare the result with
 * the same formula worked out in double precision. For finite input the expected factor is
 * document size / height / 2, times the caller's own factor, applied about the centre of the
 * model's bottom. Scaling rewrites the scene in place, so positions are copied beforehand.
 */
#include "scene/source/KivSceneDocumentScaling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/math/KivLegacyMatrix.h"
#include "base/source/KivErrorCodes.h"
#include "scene/source/KivCamera.h"
#include "scene/source/KivCameraRecord.h"
#include "scene/source/KivSceneBoxes.h"
#include "tests/scene/HostMeshes.h"
#include "tests/scene/SceneFixtures.h"

using namespace SceneFixtures;

namespace {

using Point = std::array<double, 3>;

// The unit cube stretched to [x0, x0 + sx] × [y0, y0 + sy] × [z0, z0 + sz].
KivMesh* Block(const char* name, float x0, float sx, float y0, float sy, float z0, float sz) {
    // release() leaves the caller as owner; the tests pass the mesh on to a scene.
    KivMesh* mesh = HostMeshes::QuadCube().release();
    Name(mesh->name, name);
    for (int v = 0; v < mesh->vertexCount; ++v) {
        float* p = mesh->vertices[v];
        p[0] = x0 + sx * p[0];
        p[1] = y0 + sy * p[1];
        p[2] = z0 + sz * p[2];
    }
    return mesh;
}

std::vector<Point> Positions(const KivMesh& mesh) {
    std::vector<Point> points;
    for (int v = 0; v < mesh.vertexCount; ++v)
        points.push_back({mesh.vertices[v][0], mesh.vertices[v][1], mesh.vertices[v][2]});
    return points;
}

// base + s·(p − base), the scaling about a base point, then moved to `to`.
Point Scaled(const Point& p, const Point& base, double s, const Point& to) {
    return {to[0] + s * (p[0] - base[0]), to[1] + s * (p[1] - base[1]),
            to[2] + s * (p[2] - base[2])};
}

void ExpectNear(const float* actual, const Point& expected, double tolerance = 1e-4) {
    for (int a = 0; a < 3; ++a)
        EXPECT_NEAR(actual[a], expected[a], tolerance) << "axis " << a;
}

}  // namespace

TEST(KivSceneBoxes, SceneBoxCoversTheMeshesButNotTheGroundPlane) {
    int err = -1;
    ScenePtr empty = SceneOf({});
    // With no mesh to measure, the box keeps its inverted start values: a minimum of 1e7 above a
    // maximum of -1e7 marks it as empty.
    KivGenerateMeshBoundingBoxes(err, empty.get());
    EXPECT_EQ(err, kKivErrBadInput);
    EXPECT_EQ(empty->boundingBox.xMin, 1e7f);
    EXPECT_EQ(empty->boundingBox.yMax, -1e7f);
    EXPECT_EQ(empty->boundingBox.zCenter, 0.0f);

    KivMesh* moved = Block("moved", 0, 1, 0, 1, 0, 1);
    KivIdentityMatrix(moved->transform);
    // Row 3 holds the translation, so this unit cube covers x from 3 to 4. Joined with the cube at
    // 0 to 1, the scene spans 0 to 4 with centre 2, while untransformedBox still ends at 1.
    moved->transform[3][0] = 3.0f;
    moved->hasTransform = 1;
    // Reaches down to y = -1 and out to x = -50, so the scene's minimums would show it if it were
    // counted.
    KivMesh* ground = Block("ground", -50, 100, -1, 0.5f, -50, 100);
    ground->kind = KivMeshKind::GroundPlane;
    ScenePtr scene = SceneOf({Block("cube", 0, 1, 0, 1, 0, 1), moved, ground});
    KivGenerateMeshBoundingBoxes(err, scene.get());
    EXPECT_EQ(err, kKivNoError);
    const KivBoundingBox& box = scene->boundingBox;
    EXPECT_EQ(box.xMin, 0.0f);
    EXPECT_EQ(box.xMax, 4.0f);
    EXPECT_EQ(box.xCenter, 2.0f);
    EXPECT_EQ(box.yMin, 0.0f);
    EXPECT_EQ(box.zMax, 1.0f);
    EXPECT_EQ(moved->untransformedBox.xMax, 1.0f);
    EXPECT_EQ(moved->boundingBox.xMin, 3.0f);
}

TEST(KivSceneBoxes, APivotMovesTheBoxesAndAZeroPivotLosesItsFlag) {
    KivMesh* cube = Block("cube", 0, 1, 0, 1, 0, 1);
    KivMesh* other = Block("other", 5, 1, 0, 1, 0, 1);
    ScenePtr scene = SceneOf({cube, other});
    KivKeyFrame* pivoted = AddKeyFrame(*scene, "cube", 1);
    pivoted->pivotSet = 1;
    // The pivot is subtracted from the box: 0 to 1 becomes -1 to 0 on each axis.
    pivoted->pivot[0] = pivoted->pivot[1] = pivoted->pivot[2] = 1.0f;
    KivKeyFrame* zero = AddKeyFrame(*scene, "other", 2);
    zero->pivotSet = 1;
    int err = -1;
    KivGenerateMeshBoundingBoxes(err, scene.get());
    EXPECT_EQ(err, kKivNoError);
    EXPECT_EQ(cube->boundingBox.xMin, -1.0f);
    EXPECT_EQ(cube->boundingBox.yMax, 0.0f);
    EXPECT_EQ(scene->boundingBox.zMin, -1.0f);
    EXPECT_EQ(zero->pivotSet, 0);
    EXPECT_EQ(other->boundingBox.xMin, 5.0f);
}

TEST(KivSceneDocumentScaling, ATenUnitModelFitsAHundredUnitDocumentAboutItsBase) {
    // Spans y from 2 to 12, so the height is 10 and the factor 100 / 10 / 2 = 5. The base is the
    // middle of the bottom, (0, 2, 0), and the light at (1, 3, 0) goes to (5, 2 + 5 · 1, 0) = (5,
    // 7, 0).
    KivMesh* block = Block("block", -1, 2, 2, 10, -1, 2);
    ScenePtr scene = SceneOf({block});
    KivLight* light = AddLight(*scene, "lamp", KivLightKind::Point);
    light->position[0] = 1;
    light->position[1] = 3;
    light->attenuationOuter = 2.0f;
    light->attenuationInner = NAN;
    KivCamera* camera = KivCreateCamera();
    camera->eye[1] = 2;
    camera->eye[2] = 10;
    KivListAdd(KivListHead(scene->cameras), &camera->list);
    int err = -1;
    KivGenerateMeshBoundingBoxes(err, scene.get());
    const std::vector<Point> before = Positions(*block);

    EXPECT_FLOAT_EQ(KivScaleSceneForDocument(100, scene.get(), 1, nullptr), 5.0f);
    const Point base = {0, 2, 0};
    for (int v = 0; v < block->vertexCount; ++v)
        ExpectNear(block->vertices[v], Scaled(before[v], base, 5, base));
    ExpectNear(light->position, {5, 7, 0});
    EXPECT_FLOAT_EQ(light->attenuationOuter, 10.0f);
    EXPECT_EQ(light->attenuationInner, 0.0f) << "a distance that is not finite becomes 0";
    ExpectNear(camera->eye, {0, 2, 50});
    EXPECT_FLOAT_EQ(camera->viewLength, 5.0f);
    EXPECT_FLOAT_EQ(KivScaleSceneForDocument(100, nullptr, 1, nullptr), 1.0f);

    // Sizes or boxes that are not finite leave the positions alone.
    const std::vector<Point> scaled = Positions(*block);
    // Fields run minimum, maximum, centre for each axis in turn, so only x is unbounded here.
    const KivBoundingBox unbounded = {0, INFINITY, INFINITY, 0, 1, 0.5f, 0, 1, 0.5f};
    EXPECT_FLOAT_EQ(KivScaleSceneForDocument(NAN, scene.get(), 1, nullptr), 1.0f);
    EXPECT_FLOAT_EQ(KivScaleSceneForDocument(100, scene.get(), 1, &unbounded), 1.0f);
    EXPECT_EQ(Positions(*block), scaled);
    ExpectNear(light->position, {5, 7, 0});
}

TEST(KivSceneDocumentScaling, GivenBoundsTheModelMovesOntoTheirBaseScaledByTheFactor) {
    KivMesh* block = Block("block", 0, 2, 0, 2, 1, 3);  // Z up: base (1, 1, 1)
    ScenePtr scene = SceneOf({block});
    scene->up = kKivZUp;
    const std::vector<Point> before = Positions(*block);
    const KivBoundingBox bounds = {8, 12, 10, 18, 22, 20, 0, 4, 2};  // base (10, 20, 0), height 4
    const float s = KivScaleSceneForDocument(100, scene.get(), 0.5f, &bounds);
    // The height comes from the given bounds, 4, and not from the block's own 3: 100 / 4 / 2 · 0.5
    // = 12.5. A corner at (0, 0, 1) therefore lands on (10 - 12.5, 20 - 12.5, 0) = (-2.5, 7.5, 0).
    EXPECT_FLOAT_EQ(s, 100.0f / 4.0f / 2.0f * 0.5f);
    for (int v = 0; v < block->vertexCount; ++v)
        ExpectNear(block->vertices[v], Scaled(before[v], {1, 1, 1}, s, {10, 20, 0}), 1e-3);
    int err = -1;
    KivGenerateMeshBoundingBoxes(err, scene.get());
    EXPECT_NEAR(scene->boundingBox.zMin, 0.0f, 1e-4f);
    EXPECT_NEAR(scene->boundingBox.xCenter, 10.0f, 1e-4f);
}

TEST(KivSceneDocumentScaling, AnAnimatedMeshIsScaledThroughItsTransform) {
    KivMesh* block = Block("block", -1, 2, 0, 4, -1, 2);
    KivIdentityMatrix(block->transform);
    block->hasTransform = 1;
    ScenePtr scene = SceneOf({block});
    KivKeyFrame* key = AddKeyFrame(*scene, "block", 1);
    key->baseMatrixSet = 1;  // the scene counts as animated
    KivIdentityMatrix(key->baseMatrix);
    int err = -1;
    KivGenerateMeshBoundingBoxes(err, scene.get());
    const std::vector<Point> before = Positions(*block);
    // The height is 4, so a document of 8 gives 8 / 4 / 2 = 1 and changes nothing, while 16 gives
    // 2.
    EXPECT_FLOAT_EQ(KivScaleSceneForDocument(8, scene.get(), 1, nullptr), 1.0f);
    EXPECT_EQ(Positions(*block), before) << "the vertices stay";
    EXPECT_FLOAT_EQ(KivScaleSceneForDocument(16, scene.get(), 1, nullptr), 2.0f);
    EXPECT_EQ(Positions(*block), before);
    // The transform (row vectors) now scales by 2 about the base (0, 0, 0).
    const float p[4] = {1, 4, 1, 1};
    for (int c = 0; c < 3; ++c) {
        float mapped = 0;
        for (int k = 0; k < 4; ++k)
            mapped += p[k] * block->transform[k][c];
        EXPECT_NEAR(mapped, 2 * p[c], 1e-5f);
        // The key frame's base matrix must take the same scale as the mesh transform; comparing
        // the diagonals shows it.
        EXPECT_EQ(key->baseMatrix[c][c], block->transform[c][c]);
    }
}
