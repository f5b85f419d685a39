/*
 * Checks that skinned meshes and the hierarchies of their first bones are hung under one added
 * group key frame, and that ungrouping takes it away again. Hierarchy is expressed in node IDs and
 * not pointers, so parents may be missing or circular, and the tests cover both. Results are read
 * back from the scene's key frame list after each call.
 */
#include "scene/source/KivSkeletonGrouping.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/source/KivException.h"
#include "scene/source/KivSceneQueries.h"
#include "tests/scene/CountingAllocatorHooks.h"
#include "tests/scene/SceneFixtures.h"

using namespace SceneFixtures;

namespace {

// The bone count and the list are independent here: whatever bones says, the list receives the
// single name firstBone.
KivMesh* Skinned(const char* name, const char* firstBone, int bones) {
    KivMesh* mesh = Faces(name, {0}, true);
    mesh->boneCount = bones;
    auto* element = static_cast<KivList*>(KIV_ALLOC(sizeof(KivList), true));
    new (element) KivList{};
    Name(element->name, firstBone);
    KivListAdd(&mesh->boneNames, element);
    return mesh;
}

}  // namespace

TEST(KivSkeletonGrouping, MeshAndSkeletonHierarchiesHangUnderOneGroup) {
    ScenePtr scene =
        SceneOf({Skinned("Body", "Hip", 2), Faces("Rock", {0}), Skinned("Hair", "Root", 1)});
    KivKeyFrame* pelvis = AddKeyFrame(*scene, "Pelvis", 4);
    KivKeyFrame* hip = AddKeyFrame(*scene, "Hip", 5, 4);
    KivKeyFrame* head = AddKeyFrame(*scene, "Head", 6);
    KivKeyFrame* hair = AddKeyFrame(*scene, "Hair", 7, 6);
    // IDs 4 to 7 are taken, so the key frame created for Body gets 8 and the group gets 9. Rock is
    // not skinned and gets none, which brings the list to 4 + 2 = 6.
    KivGroupSkeletonMeshes(scene.get());

    const std::vector<const KivKeyFrame*> keys = KeyFrames(*scene);
    ASSERT_EQ(keys.size(), 6u);
    const KivKeyFrame* body = KivFindKeyFrame(scene->keyFrames, "Body");
    ASSERT_NE(body, nullptr);
    EXPECT_STREQ(body->objectName, "Body");
    EXPECT_EQ(body->nodeID, 8u);
    const KivKeyFrame* group = keys.back();
    EXPECT_STREQ(group->list.name, "Hair_Skeleton") << "named after the last skinned mesh";
    EXPECT_EQ(group->kind, KivKeyFrameKind::SkeletonGroup);
    EXPECT_EQ(group->skeletonGroup, 1);
    EXPECT_EQ(group->nodeID, 9u);
    EXPECT_EQ(group->parentNodeID, kKivNoParentNode);
    EXPECT_EQ(body->parentNodeID, 9u);
    EXPECT_EQ(pelvis->parentNodeID, 9u) << "the top of the first bone's hierarchy";
    EXPECT_EQ(hip->parentNodeID, 4u);
    EXPECT_EQ(head->parentNodeID, kKivNoParentNode) << "Hair's first bone has no key frame";
    EXPECT_EQ(hair->parentNodeID, 6u);

    KivGroupSkeletonMeshes(scene.get());
    EXPECT_EQ(KeyFrames(*scene).size(), 6u) << "a grouped scene is left alone";

    KivUnGroupSkeletonMeshes(scene.get());
    // The group goes but the key frame made for Body stays, so six become five. Body and Pelvis,
    // which hung under the group, are roots again.
    EXPECT_EQ(KeyFrames(*scene).size(), 5u);
    EXPECT_EQ(body->parentNodeID, kKivNoParentNode);
    EXPECT_EQ(pelvis->parentNodeID, kKivNoParentNode);
    EXPECT_EQ(hip->parentNodeID, 4u);
}

TEST(KivSkeletonGrouping, CyclicAndBrokenParentChainsEndTheClimb) {
    ScenePtr scene = SceneOf({Skinned("A", "B", 1), Skinned("C", "D", 1)});
    KivKeyFrame* a = AddKeyFrame(*scene, "A", 1, 2);
    KivKeyFrame* b = AddKeyFrame(*scene, "B", 2, 1);
    KivKeyFrame* c = AddKeyFrame(*scene, "C", 3, 3);   // its own parent
    KivKeyFrame* d = AddKeyFrame(*scene, "D", 4, 40);  // a parent that is not there
    // Simply following parent IDs would circle between A and B, or stay on C. The climb has to
    // stop and still reach the group; for A and B either may be the one attached, as a cycle has
    // no top.
    KivGroupSkeletonMeshes(scene.get());
    const KivKeyFrame* group = KeyFrames(*scene).back();
    ASSERT_EQ(group->skeletonGroup, 1);
    EXPECT_TRUE(a->parentNodeID == group->nodeID || b->parentNodeID == group->nodeID);
    EXPECT_EQ(c->parentNodeID, group->nodeID);
    EXPECT_EQ(d->parentNodeID, group->nodeID);
}

TEST(KivSkeletonGrouping, UngroupingRemovesTheGroupItselfNotANamesake) {
    ScenePtr scene = SceneOf({Skinned("M", "Bone", 1)});
    KivKeyFrame* namesake = AddKeyFrame(*scene, "M_Skeleton", 1);
    AddKeyFrame(*scene, "Bone", 2);
    KivGroupSkeletonMeshes(scene.get());
    // Two were given, one is made for M and one is the group.
    ASSERT_EQ(KeyFrames(*scene).size(), 4u);
    KivUnGroupSkeletonMeshes(scene.get());
    const std::vector<const KivKeyFrame*> keys = KeyFrames(*scene);
    ASSERT_EQ(keys.size(), 3u);
    // A removal by name could hit this key frame, which comes first in the list.
    EXPECT_EQ(keys[0], namesake);
    for (const KivKeyFrame* k : keys) {
        EXPECT_EQ(k->skeletonGroup, 0);
        EXPECT_EQ(k->parentNodeID, kKivNoParentNode);
    }
    KivGroupSkeletonMeshes(nullptr);
    KivUnGroupSkeletonMeshes(nullptr);
    ScenePtr still = SceneOf({Faces("plain", {0})});
    KivGroupSkeletonMeshes(still.get());
    EXPECT_EQ(still->keyFrames, nullptr) << "no skinned mesh, no group";
}

TEST(KivSkeletonGrouping, RunningOutOfMemoryThrowsAndLeaksNothing) {
    ExpectCleanUnderEachAllocationFailure([](CountingAllocatorHooks& hooks) {
        ScenePtr scene;
        // Building the scene under Reliably keeps failures out of the setup, so a failing
        // allocation is one made by the grouping.
        hooks.Reliably([&] {
            scene = SceneOf({Skinned("A", "Bone", 1), Skinned("B", "Bone", 1)});
        });
        try {
            KivGroupSkeletonMeshes(scene.get());
        } catch (const kiv_exception& e) {
            EXPECT_EQ(e.Code(), 3u);
        }
        // Without a failure there are key frames for A, for B and for the group; Bone has none in
        // this scene. After a failure the count is left open.
        if (!hooks.FailureHappened()) {
            EXPECT_EQ(KeyFrames(*scene).size(), 3u);
        }
        scene.reset();
    });
}
