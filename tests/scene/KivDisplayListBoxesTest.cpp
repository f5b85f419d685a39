/*
 * Covers the bounding box functions for display lists and groups: scene and world boxes, boxes
 * chosen by render pass, a group's box in its own space or from skinned vertices, and the light
 * ranges that follow from the scene's extent. The tests build a node tree with DisplayListBuilder,
 * place nodes through their matrices and compare the extremes with values worked out by hand.
 * Where a call must refuse its input, the output's bytes are compared with a copy taken before.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "base/math/KivBoundingBoxes.h"
#include "scene/source/KivDisplayListBoxes.h"
#include "scene/source/KivScene.h"
#include "tests/scene/DisplayListBuilder.h"

namespace {

// Sets only the stored untransformed box, as minimum, maximum and centre per axis, and leaves the
// vertices alone. The expected boxes in the tests that use it follow from these numbers, not from
// the mesh's strip of triangles.
void SetBox(KivMesh* mesh, float lo, float hi) {
    mesh->untransformedBox = {lo, hi, (lo + hi) / 2, lo, hi, (lo + hi) / 2, lo, hi, (lo + hi) / 2};
}

// Overwrites only the translation row, so a scale already on the diagonal survives, as the group
// space test needs.
void Translate(KivDisplayListNode* node, float x, float y, float z) {
    node->matrix[3][0] = x;
    node->matrix[3][1] = y;
    node->matrix[3][2] = z;
}

void ExpectExtremes(const KivSSEBoundingBox& box, const float (&lo)[3], const float (&hi)[3]) {
    for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR(box.minimum[a], lo[a], 1e-5f) << "axis " << a;
        EXPECT_NEAR(box.maximum[a], hi[a], 1e-5f) << "axis " << a;
        EXPECT_NEAR(box.center[a], (lo[a] + hi[a]) / 2, 1e-5f) << "axis " << a;
    }
}

void ExpectBox(const KivBoundingBox& box, const float (&lo)[3], const float (&hi)[3]) {
    // Reads the box as nine consecutive floats, so it depends on KivBoundingBox keeping minimum,
    // maximum and centre together for each axis, in that order and without gaps.
    const float* f = &box.xMin;
    for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR(f[3 * a], lo[a], 1e-5f) << "axis " << a;
        EXPECT_NEAR(f[3 * a + 1], hi[a], 1e-5f) << "axis " << a;
        EXPECT_NEAR(f[3 * a + 2], (lo[a] + hi[a]) / 2, 1e-5f) << "axis " << a;
    }
}

// Every vertex follows bone 0 alone, with weight 1.
void GiveOneBone(KivMesh* mesh) {
    mesh->boneCount = 1;
    mesh->bones = static_cast<KivBone*>(KIV_ALLOC(sizeof(KivBone), true));
    // Gives the fields that are not set below a known zero value.
    std::memset(static_cast<void*>(mesh->bones), 0, sizeof(KivBone));
    KivBone& bone = mesh->bones[0];
    bone.weightCount = mesh->vertexCount;
    bone.weights = static_cast<KivBoneWeight*>(
        KIV_ALLOC(sizeof(KivBoneWeight) * static_cast<uint64_t>(mesh->vertexCount), true));
    for (int v = 0; v < mesh->vertexCount; ++v)
        bone.weights[v] = {v, 1.0f};
}

}  // namespace

TEST(KivDisplayListBoxes, SceneBoxMergesThePlacedMeshesButGroundPlanes) {
    DisplayListBuilder host;
    KivScene scene;
    const KivBoundingBox untouched{1, 2, 1.5f, 1, 2, 1.5f, 1, 2, 1.5f};
    scene.boundingBox = untouched;
    KivMesh* ground = host.NewMesh(3);
    ground->kind = KivMeshKind::GroundPlane;
    Translate(host.AddMesh(host.Root(), ground), -50, -50, -50);
    KivGenerateMeshBoundingBoxesDL(host.Root(), &scene);
    // A ground plane does not count, so nothing was merged, and the scene must then keep its
    // former box instead of receiving an empty one.
    EXPECT_EQ(std::memcmp(&scene.boundingBox, &untouched, sizeof untouched), 0);

    // Strips of 2 and 4 triangles span x 0..3 and 0..5, y 0..1, z 0.
    Translate(host.AddMesh(host.Root(), host.NewMesh(2)), 10, 0, 0);
    Translate(host.AddMesh(host.AddGroup(host.Root()), host.NewMesh(4)), 0, 0, -2);
    KivGenerateMeshBoundingBoxesDL(host.Root(), &scene);
    // The first strip lies at x 10..13 and the second at x 0..5 with z -2, so together they span x
    // 0..13 and z -2..0. The ground plane at -50 would show on every axis.
    ExpectBox(scene.boundingBox, {0, 0, -2}, {13, 1, 0});
    KivGenerateMeshBoundingBoxesDL(nullptr, &scene);
    KivGenerateMeshBoundingBoxesDL(host.Root(), nullptr);
}

TEST(KivDisplayListBoxes, WorldBoxUnderAnExtraMatrix) {
    DisplayListBuilder host;
    KivScene scene;
    KivMesh* ground = host.NewMesh(3);
    ground->kind = KivMeshKind::GroundPlane;
    host.AddMesh(host.Root(), ground);
    // The last row holds the translation, so this matrix moves everything by 5 in z on top of the
    // node's own placement.
    KivLegacyMatrix lift = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 5, 1}};
    KivBoundingBox box{};
    KivGenerateMeshBoundingBoxesWorldCoordinate(host.Root(), &scene, lift, box);
    // Unlike the scene box, this output is reset first. With nothing merged it keeps the inverted
    // start values, a minimum above its maximum.
    EXPECT_EQ(box.xMin, 1e16f);
    EXPECT_EQ(box.xMax, -1e16f);

    KivMesh* strip = host.NewMesh(2);
    const KivBoundingBox stored = strip->boundingBox;
    Translate(host.AddMesh(host.Root(), strip), 10, 0, 0);
    KivGenerateMeshBoundingBoxesWorldCoordinate(host.Root(), &scene, lift, box);
    ExpectBox(box, {10, 0, 5}, {13, 1, 5});
    // The result goes to the caller's box alone; the mesh's own box must not serve as working
    // space.
    EXPECT_EQ(std::memcmp(&strip->boundingBox, &stored, sizeof stored), 0);
}

TEST(KivDisplayListBoxes, SlowGroupBoxSkinsItsMembersPrecisely) {
    DisplayListBuilder host;
    KivDisplayListNode* group = host.AddGroup(host.Root());
    KivMesh* skinned = host.NewMesh(2);  // x 0..3, y 0..1
    GiveOneBone(skinned);
    KivDisplayListNode* member = host.AddMesh(group, skinned);
    KivBoneInfo* pose = host.BonesOf(member);
    pose->boneMatrices[0][3][1] = 2.0f;  // the bone lifts every vertex by 2
    Translate(member, 1, 0, 0);
    const gml::Matrix4f after =
        gml::Matrix4f::FromColumns(gml::Direction(1, 0, 0), gml::Direction(0, 1, 0),
                                   gml::Direction(0, 0, 1), gml::Point(0, 0, 7));

    KivSSEBoundingBox box;
    KivSlowCalculateWorldSpaceGroupBoundingBoxUsingVertices(box, {group, member}, after);
    // Each step shows on its own axis: the member's node moves x 0..3 to 1..4, the bone moves y
    // 0..1 to 2..3, and the final matrix moves z from 0 to 7.
    ExpectExtremes(box, {1, 2, 7}, {4, 3, 7});

    box.ZeroOut();
    const KivSSEBoundingBox untouched = box;
    // The list has to start with the group. With a mesh node in first place the call returns and
    // leaves the output as it was.
    KivSlowCalculateWorldSpaceGroupBoundingBoxUsingVertices(box, {member, member}, after);
    EXPECT_EQ(std::memcmp(&box, &untouched, sizeof box), 0);
}

TEST(KivDisplayListBoxes, PassMaskSelectsWhichPlacementsEnterTheWorldBox) {
    DisplayListBuilder host;
    // A caster at x 10..11, a catcher at x -5..-4, an invisible non-catcher at y 20..21 and a
    // ground plane far away; all unit cubes moved by their nodes.
    KivMesh* caster = host.NewMesh(1);
    caster->catchesShadows = 0;
    KivMesh* catcher = host.NewMesh(1);
    catcher->castsShadows = 0;
    KivMesh* hidden = host.NewMesh(1);
    hidden->invisible = 1;
    hidden->catchesShadows = 0;
    hidden->castsShadows = 0;
    KivMesh* ground = host.NewMesh(1);
    ground->kind = KivMeshKind::GroundPlane;
    for (KivMesh* mesh : {caster, catcher, hidden, ground})
        SetBox(mesh, 0.0f, 1.0f);
    Translate(host.AddMesh(host.Root(), caster), 10, 0, 0);
    Translate(host.AddMesh(host.AddGroup(host.Root()), catcher), -5, 0, 0);
    Translate(host.AddMesh(host.Root(), hidden), 0, 20, 0);
    Translate(host.AddMesh(host.Root(), ground), 100, 100, 100);

    KivSSEBoundingBox box;
    KivRecalculateWorldSpaceBoundingBoxDL(box, &host.List(), KivRenderPassMask::ShadowCatcher);
    ExpectExtremes(box, {-5, 0, 0}, {-4, 1, 1});
    // Mask 15 also lets in the hidden mesh, which raises y to 21, but still not the ground plane
    // at 100.
    KivRecalculateWorldSpaceBoundingBoxDL(box, &host.List(), 15);
    ExpectExtremes(box, {-5, 0, 0}, {11, 21, 1});
    // This box is smaller than the one before, which shows that the function starts afresh instead
    // of growing what it is given.
    KivRecalculateWorldSpaceBoundingBoxDL(box, &host.List(), KivRenderPassMask::ShadowCaster);
    ExpectExtremes(box, {10, 0, 0}, {11, 1, 1});
    EXPECT_FLOAT_EQ(box.corners[7].x(), 11.0f);

    const KivSSEBoundingBox kept = box;
    // A null list must leave the box alone, not reset it.
    KivRecalculateWorldSpaceBoundingBoxDL(box, nullptr, 15);
    EXPECT_EQ(std::memcmp(&box, &kept, sizeof box), 0);
}

TEST(KivDisplayListBoxes, GroupBoxIsInTheGroupsOwnSpace) {
    DisplayListBuilder host;
    KivDisplayListNode* group = host.AddGroup(host.Root());
    // Group: scale 2 and translation (1, 2, 3); members placed in world space.
    for (int i = 0; i < 3; ++i)
        group->matrix[i][i] = 2.0f;
    Translate(group, 1, 2, 3);
    KivMesh* a = host.NewMesh(1);
    SetBox(a, 0.0f, 1.0f);
    KivMesh* b = host.NewMesh(1);
    SetBox(b, -1.0f, 1.0f);
    KivMesh* ground = host.NewMesh(1);
    ground->kind = KivMeshKind::GroundPlane;
    SetBox(ground, -100.0f, 100.0f);
    KivDisplayListNode* nodeA = host.AddMesh(group, a);
    KivDisplayListNode* nodeB = host.AddMesh(group, b);
    KivDisplayListNode* nodeGround = host.AddMesh(group, ground);
    Translate(nodeA, 1, 2, 3);  // a in group space: 0 to 0.5
    Translate(nodeB, 5, 2, 3);  // b in group space: 1.5 to 2.5 in x, -0.5 to 0.5 in y and z

    // A world point p maps to (p - translation) / 2 in the group's space. Mesh b spans x 4..6 in
    // the world, which gives (4 - 1) / 2 = 1.5 to (6 - 1) / 2 = 2.5.
    KivSSEBoundingBox box;
    // The ground plane, with its box of ±100, and the root node are in the list on purpose and
    // must add nothing.
    KivFastCalculateUntransformedGroupBoundingBoxUsingSubmeshBoundingBoxes(
        box, {group, nodeA, nodeB, nodeGround, host.Root()});
    ExpectExtremes(box, {0.0f, -0.5f, -0.5f}, {2.5f, 0.5f, 0.5f});
}

TEST(KivDisplayListBoxes, GroupBoxRefusals) {
    DisplayListBuilder host;
    KivDisplayListNode* group = host.AddGroup(host.Root());
    KivMesh* mesh = host.NewMesh(1);
    SetBox(mesh, 0.0f, 1.0f);
    KivDisplayListNode* member = host.AddMesh(group, mesh);

    KivSSEBoundingBox box;
    box.ZeroOut();
    const KivSSEBoundingBox untouched = box;
    // An empty list and a list that does not start with a group are both refused before the box is
    // touched.
    KivFastCalculateUntransformedGroupBoundingBoxUsingSubmeshBoundingBoxes(box, {});
    KivFastCalculateUntransformedGroupBoundingBoxUsingSubmeshBoundingBoxes(box, {member, member});
    EXPECT_EQ(std::memcmp(&box, &untouched, sizeof box), 0);

    // Only the group itself: nothing merged, the box collapses to zero.
    KivFastCalculateUntransformedGroupBoundingBoxUsingSubmeshBoundingBoxes(box, {group});
    EXPECT_EQ(box.minimum, gml::Point(0, 0, 0));
    EXPECT_EQ(box.maximum, gml::Point(0, 0, 0));

    // A singular group matrix stops with the reset box.
    group->matrix[1][1] = 0.0f;
    // Here the refusal comes after the reset, so the output holds the inverted empty extremes and
    // not its former contents. A caller has to tell this from the zero box of a group without
    // members.
    KivFastCalculateUntransformedGroupBoundingBoxUsingSubmeshBoundingBoxes(box, {group, member});
    EXPECT_EQ(box.minimum, KivSSEBoundingBox::kEmptyMinimum);
    EXPECT_EQ(box.maximum, KivSSEBoundingBox::kEmptyMaximum);
}

TEST(KivDisplayListBoxes, AttenuationSpansTheSceneFromTheLight) {
    DisplayListBuilder host;
    KivMesh* cube = host.NewMesh(1);
    SetBox(cube, -0.5f, 0.5f);
    host.AddMesh(host.Root(), cube);
    KivLight* point = host.NewLight(KivLightKind::Point);  // identity orientation: at the origin
    KivGenerateDefaultAttenuationRanges(point, &host.List());
    EXPECT_NEAR(point->attenuationInner, 0.0f, 1e-6f);
    // The light sits inside the cube, so the nearest distance is 0. The farthest point is a
    // corner, at √(3 · 0.5²) = √0.75, about 0.866.
    EXPECT_NEAR(point->attenuationOuter, std::sqrt(0.75f), 1e-6f);

    KivLight* infinite = host.NewLight(KivLightKind::Infinite);
    KivGenerateDefaultAttenuationRanges(infinite, &host.List());
    // An infinite light gets 0 for both ranges even though the scene is not empty.
    EXPECT_EQ(infinite->attenuationInner, 0.0f);
    EXPECT_EQ(infinite->attenuationOuter, 0.0f);
}
