/*
 * Ties skinned meshes and their skeletons together by rewriting parent ids in the scene's
 * key-frame list, and undoes this again. Grouping first makes sure that each mesh with bones has a
 * key frame, then creates one group and points the tops of the hierarchies at its node id, and
 * only then adds the group to the list. Ungrouping recognises groups by their mark, detaches their
 * children and deletes them.
 */
#include "scene/source/KivSkeletonGrouping.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/source/KivErrorCodes.h"
#include "base/source/KivException.h"
#include "scene/source/KivKeyFrame.h"
#include "scene/source/KivKeyFrameRecord.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivScene.h"
#include "scene/source/KivSceneLists.h"
#include "scene/source/KivSceneQueries.h"

namespace {

constexpr int32_t kSkeletonGroupMark = 1;
constexpr char kGroupNameSuffix[] = "_Skeleton";

bool IsGroup(const KivKeyFrame& keyFrame) {
    return keyFrame.skeletonGroup == kSkeletonGroupMark;
}

bool HasBones(const KivMesh* mesh) {
    return mesh != nullptr && mesh->boneCount != 0;
}

KivKeyFrame* ByNodeID(KivKeyFrame* head, uint32_t id) {
    for (KivKeyFrame* k = head; k != nullptr; k = KivListNext(k)) {
        if (k->nodeID == id) return k;
    }
    return nullptr;
}

std::size_t ListLength(const KivKeyFrame* head) {
    std::size_t length = 0;
    for (const KivKeyFrame* k = head; k != nullptr; k = KivListNext(k))
        ++length;
    return length;
}

// The top of keyFrame's hierarchy, within as many steps as the list is long.
KivKeyFrame* TopOf(KivKeyFrame* head, KivKeyFrame* keyFrame) {
    const std::size_t bound = ListLength(head);
    for (std::size_t step = 0; step < bound && keyFrame->parentNodeID != kKivNoParentNode; ++step) {
        KivKeyFrame* parent = ByNodeID(head, keyFrame->parentNodeID);
        if (parent == nullptr) break;
        keyFrame = parent;
    }
    return keyFrame;
}

// Cuts the name to 255 characters so that the terminator fits the field.
void SetName(char (&field)[256], const char* name) {
    std::snprintf(field, sizeof(field), "%.255s", name);
}

// A new key frame named after (and for) the mesh, at the top of its own hierarchy.
void AddMeshKeyFrame(KivScene& scene, const KivMesh& mesh) {
    KivKeyFrame* keyFrame = KivCreateKeyframe();
    if (keyFrame == nullptr) throw kiv_exception(kKivErrOutOfMemory);
    SetName(keyFrame->list.name, mesh.name);
    SetName(keyFrame->objectName, mesh.name);
    // One above the highest id in use, so no existing parent id that names a listed key frame can
    // come to mean this one.
    keyFrame->nodeID = KivSceneHighestNodeID(scene.keyFrames) + 1;
    keyFrame->parentNodeID = kKivNoParentNode;
    KivListAdd(KivListHead(scene.keyFrames), &keyFrame->list);
}

// Both climbs count on the group not being in the list yet. After the first assignment a shared
// top already has the group's id as parent; the lookup finds no such key frame, so the second
// climb stops at the same top and writes the same id.
void HangUnder(const KivKeyFrame& group, KivScene& scene, const KivMesh& mesh) {
    if (mesh.boneNames == nullptr) return;
    KivKeyFrame* bone = KivFindKeyFrame(scene.keyFrames, mesh.boneNames->name);
    KivKeyFrame* own = KivFindKeyFrame(scene.keyFrames, mesh.name);
    if (bone == nullptr || own == nullptr) return;
    TopOf(scene.keyFrames, own)->parentNodeID = group.nodeID;
    TopOf(scene.keyFrames, bone)->parentNodeID = group.nodeID;
}

}  // namespace

void KivGroupSkeletonMeshes(KivScene* scene) {
    if (scene == nullptr || scene->meshes.empty()) return;
    // A second grouping would hang the existing group under a new one, so one mark anywhere in the
    // list ends the work.
    for (const KivKeyFrame* k = scene->keyFrames; k != nullptr; k = KivListNext(k)) {
        if (IsGroup(*k)) return;
    }
    int64_t bones = 0;
    const KivMesh* last = nullptr;
    for (const KivMesh* mesh : scene->meshes) {
        if (!HasBones(mesh)) continue;
        bones += mesh->boneCount;
        last = mesh;
        if (KivFindKeyFrame(scene->keyFrames, mesh->name) == nullptr)
            AddMeshKeyFrame(*scene, *mesh);
    }
    if (bones <= 0 || last == nullptr) return;
    KivKeyFrame* group = KivCreateKeyframe();
    if (group == nullptr) return;
    // The last mesh with bones gives the name, for instance \"Body\" gives \"Body_Skeleton\".
    // SetName cuts the joined text, so a name of 250 characters keeps just \"_Skel\" of the
    // suffix.
    const std::string groupName =
        std::string(last->name, strnlen(last->name, sizeof(last->name))) + kGroupNameSuffix;
    SetName(group->list.name, groupName.c_str());
    group->kind = KivKeyFrameKind::SkeletonGroup;
    group->skeletonGroup = kSkeletonGroupMark;
    // Taken after the mesh key frames were added, so that their ids count: with a highest id of 7
    // and one key frame added as 8, the group gets 9.
    group->nodeID = KivSceneHighestNodeID(scene->keyFrames) + 1;
    group->parentNodeID = kKivNoParentNode;
    for (const KivMesh* mesh : scene->meshes) {
        if (HasBones(mesh)) HangUnder(*group, *scene, *mesh);
    }
    // Added last on purpose: were the group listed during the loop above, TopOf would climb to the
    // group itself and make it its own parent.
    KivListAdd(KivListHead(scene->keyFrames), &group->list);
}

void KivUnGroupSkeletonMeshes(KivScene* scene) {
    if (scene == nullptr) return;
    std::vector<const KivKeyFrame*> groups;
    for (const KivKeyFrame* k = scene->keyFrames; k != nullptr; k = KivListNext(k)) {
        if (IsGroup(*k)) groups.push_back(k);
    }
    for (KivKeyFrame* k = scene->keyFrames; k != nullptr; k = KivListNext(k)) {
        for (const KivKeyFrame* group : groups) {
            if (k->parentNodeID == group->nodeID) k->parentNodeID = kKivNoParentNode;
        }
    }
    // Deletion waits until all parent ids are cleared, because the loop above still reads each
    // group's node id and walks the list.
    for (const KivKeyFrame* group : groups)
        KivListDeleteElement(KivListHead(scene->keyFrames), static_cast<int>(KivListKind::KeyFrame),
                             &group->list);
}
