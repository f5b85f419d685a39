/*
 * Merges the boxes of placed meshes into one box by walking the tree or a group's member list, and
 * derives a light's attenuation distances from such a box. A mesh's share comes either from its
 * vertices, measured again under the full matrix, or from its stored untransformed box, which is
 * cheaper and reads no vertices. Merging starts from an inverted box, with minima above maxima, so
 * that the first merge replaces both extremes. The light function builds on the walk over stored
 * boxes.
 */
#include "scene/source/KivDisplayListBoxes.h"

#include <algorithm>
#include <cmath>

#include "base/math/KivLegacyMatrix.h"
#include "base/math/KivSSEMatrix.h"
#include "scene/source/KivDisplayList.h"
#include "scene/source/KivDisplayListNodeState.h"
#include "scene/source/KivDisplayListWalk.h"
#include "scene/source/KivLight.h"
#include "scene/source/KivLightPlacement.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivMeshBoundingBoxes.h"
#include "scene/source/KivScene.h"

namespace {

// The refined reciprocal of a usable group determinant is larger than this; a zero or
// non-finite determinant fails too.
constexpr float kLeastReciprocalDeterminant = 1e-20f;

// Every render pass but the invisible shadow caster's.
constexpr unsigned int kAttenuationPassMask = 15;
constexpr float kFarthestStart = -1e16f;
constexpr float kNearestStart = 1e16f;
// Start values of the scene box and of the world box under an extra matrix.
constexpr float kSceneBoxStart = 1e7f;
constexpr float kWorldBoxStart = 1e16f;

const KivMesh* BoxedMeshOf(const KivDisplayListNode* node) {
    if (node == nullptr) return nullptr;
    const KivMesh* mesh = KivMeshOfNode(*node);
    if (mesh == nullptr || mesh->kind == KivMeshKind::GroundPlane) return nullptr;
    return mesh;
}

// Relies on nine consecutive floats from xMin, each axis holding minimum, maximum and centre in
// that order: axis 1 begins three floats on, at the y minimum.
float* Minima(KivBoundingBox& box, int axis) {
    return &box.xMin + 3 * axis;
}

// Grows target's extremes by source's, axis by axis, and recomputes target's centres.
void MergeBox(KivBoundingBox& target, const KivBoundingBox& source) {
    for (int axis = 0; axis < 3; ++axis) {
        float* to = Minima(target, axis);
        const float* from = &source.xMin + 3 * axis;
        to[0] = std::min(to[0], from[0]);
        to[1] = std::max(to[1], from[1]);
        to[2] = (to[0] + to[1]) * 0.5f;
    }
}

// Leaves the box inverted and its centres untouched; MergeBox computes those. The first merge
// replaces both extremes only for coordinates within plus or minus extent.
void StartBox(KivBoundingBox& box, float extent) {
    for (int axis = 0; axis < 3; ++axis) {
        Minima(box, axis)[0] = extent;
        Minima(box, axis)[1] = -extent;
    }
}

void GrowByBox(KivSSEBoundingBox& box, const KivBoundingBox& other) {
    box.minimum = gml::Min(box.minimum, gml::Point(other.xMin, other.yMin, other.zMin));
    box.maximum = gml::Max(box.maximum, gml::Point(other.xMax, other.yMax, other.zMax));
}

void FinishGroupBox(KivSSEBoundingBox& box) {
    box.RecalcPointsAndSegments();
    for (int axis = 0; axis < 3; ++axis) {
        // Still inverted after the merges means that no member contributed, so the corners just
        // computed from it are discarded.
        if (box.maximum[axis] < box.minimum[axis]) {
            box.ZeroOut();
            return;
        }
    }
}

}  // namespace

void KivGenerateMeshBoundingBoxesDL(KivDisplayListNode* start, KivScene* scene) {
    if (start == nullptr || scene == nullptr) return;
    bool merged = false;
    KivWalkDisplayList(start, [&](KivDisplayListNode& node) {
        KivMesh* mesh = KivMeshOfNode(node);
        if (mesh == nullptr) return true;
        // A null last argument puts the result in the mesh record, which the merge below reads.
        // Ground planes are refreshed here too, before they are left out of the merge.
        KivGenerateMeshBoundingBox(mesh, &node.matrix, node.bones, nullptr);
        if (mesh->kind == KivMeshKind::GroundPlane) return true;
        if (!merged) StartBox(scene->boundingBox, kSceneBoxStart);
        merged = true;
        // Merged at once, since a mesh placed again later in the walk has its box overwritten
        // under that other node.
        MergeBox(scene->boundingBox, mesh->boundingBox);
        return true;
    });
}

void KivGenerateMeshBoundingBoxesWorldCoordinate(KivDisplayListNode* start, KivScene* scene,
                                                 const float (&matrix)[4][4], KivBoundingBox& box) {
    if (start == nullptr || scene == nullptr) return;
    StartBox(box, kWorldBoxStart);
    KivWalkDisplayList(start, [&](KivDisplayListNode& node) {
        KivMesh* mesh = KivMeshOfNode(node);
        if (mesh == nullptr || mesh->kind == KivMeshKind::GroundPlane) return true;
        KivLegacyMatrix world;
        // Row vectors take the left factor first: the node's placement, then the extra matrix.
        KivMatrixMultiply(node.matrix, matrix, world);
        KivBoundingBox local{};
        KivGenerateMeshBoundingBox(mesh, &world, node.bones, &local);
        MergeBox(box, local);
        return true;
    });
}

void KivRecalculateWorldSpaceBoundingBoxDL(KivSSEBoundingBox& box, KivDisplayList* list,
                                           unsigned int passMask) {
    if (list == nullptr || list->root == nullptr) return;
    box.ResetBoundingBox();
    try {
        KivWalkDisplayList(list->root, [&](const KivDisplayListNode& node) {
            const KivMesh* mesh = BoxedMeshOf(&node);
            if (mesh == nullptr || (GetNodeVisibilityMask(&node) & passMask) == 0) return true;
            KivBoundingBox world{};
            // This boxes a box that has been transformed, so under rotation the result can exceed
            // the vertices' own extent: a sphere of radius 1 turned 45 degrees about z gets a
            // width near 2.83 instead of 2.
            KivGetTransformedBoundingBoxCenter(world, mesh->untransformedBox, node.matrix);
            GrowByBox(box, world);
            return true;
        });
    } catch (...) {
        // What has been merged so far still makes a box.
    }
    box.RecalcPointsAndSegments();
}

void KivSlowCalculateWorldSpaceGroupBoundingBoxUsingVertices(
    KivSSEBoundingBox& box, const std::vector<KivDisplayListNode*>& group,
    const gml::Matrix4f& matrix) {
    if (group.empty() || group[0] == nullptr || group[0]->kind != KivNodeKind::Group) return;
    box.ResetBoundingBox();
    KivLegacyMatrix after;
    KivConvertSSEMatrixToLegacyKivMatrix(after, matrix);
    for (std::size_t i = 1; i < group.size(); ++i) {
        KivDisplayListNode* member = group[i];
        KivMesh* mesh = member != nullptr ? KivMeshOfNode(*member) : nullptr;
        if (mesh == nullptr || mesh->kind == KivMeshKind::GroundPlane) continue;
        // Has to precede the box call below, which receives the same bone block.
        FlagBoneDataToRecalculateBoundingBoxPrecisely(member);
        KivLegacyMatrix world;
        KivMatrixMultiply(member->matrix, after, world);
        KivBoundingBox local{};
        KivGenerateMeshBoundingBox(mesh, &world, member->bones, &local);
        GrowByBox(box, local);
    }
    FinishGroupBox(box);
}

void KivFastCalculateUntransformedGroupBoundingBoxUsingSubmeshBoundingBoxes(
    KivSSEBoundingBox& box, const std::vector<KivDisplayListNode*>& group) {
    if (group.empty() || group[0] == nullptr || group[0]->kind != KivNodeKind::Group) return;
    box.ResetBoundingBox();

    gml::Matrix4f groupMatrix;
    KivConvertLegacyKivMatrixToSSEMatrix(groupMatrix, group[0]->matrix);
    float reciprocal = 0.0f;
    const gml::Matrix4f toGroup = gml::Inverse(groupMatrix, &reciprocal);
    // Negated so that a NaN, which fails the comparison, returns as well. Very large scales also
    // end here: a uniform scale of 1e7 has determinant 1e21 and reciprocal 1e-21.
    if (!(std::fabs(reciprocal) > kLeastReciprocalDeterminant)) return;

    for (std::size_t i = 1; i < group.size(); ++i) {
        const KivMesh* mesh = BoxedMeshOf(group[i]);
        if (mesh == nullptr) continue;
        gml::Matrix4f member;
        KivConvertLegacyKivMatrixToSSEMatrix(member, group[i]->matrix);
        // In this matrix type the right factor applies first, the reverse of KivMatrixMultiply:
        // member to world, then world to group.
        box.AddTransformedBoundingBoxToBoundingBox(toGroup * member,
                                                   KivSSEBoundingBox(mesh->untransformedBox));
    }
    FinishGroupBox(box);
}

void KivGenerateDefaultAttenuationRanges(KivLight* light, KivDisplayList* list) {
    if (light == nullptr ||
        (light->kind != KivLightKind::Spot && light->kind != KivLightKind::Point))
        return;
    if (list == nullptr || list->root == nullptr) return;
    gml::Vector4f position;
    gml::Vector4f target;
    KivComputeLightPositionAndTargetFromOrientationMatrix(position, target, light);
    KivSSEBoundingBox box;
    KivRecalculateWorldSpaceBoundingBoxDL(box, list, kAttenuationPassMask);

    float nearest = kNearestStart;
    float farthest = kFarthestStart;
    auto measure = [&](const gml::Vector4f& p) {
        gml::Vector4f apart = p - position;
        // Squares keep the order of distances, so roots are needed only for the two results.
        const float distance2 = gml::Dot3(apart, apart);
        nearest = std::min(nearest, distance2);
        farthest = std::max(farthest, distance2);
    };
    // Only the corners and the centre count, not the box's faces. With a box from 0 to 2 on each
    // axis and a light at (1, 1, 5), the nearest corners give 1 + 1 + 9 = 11 and the farthest 1 +
    // 1 + 25 = 27, so the range runs from about 3.32 to 5.20, although the top face is 3 away.
    for (const gml::Vector4f& corner : box.corners)
        measure(corner);
    measure(box.center);
    light->attenuationInner = std::sqrt(nearest);
    light->attenuationOuter = std::sqrt(farthest);
}
