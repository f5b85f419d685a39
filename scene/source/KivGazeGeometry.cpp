/*
 * Finds four named joints by walking a skeleton's bone segments, then derives a gaze origin,
 * direction and head box from their positions. The walk fills a Rig of optionals, and the geometry
 * starts once all four are set. Its plane is first turned towards the eyes, then normalised, then
 * used to measure their distance, so these steps must keep their order.
 */
#include "scene/source/KivGazeGeometry.h"

#include <cmath>
#include <cstring>
#include <optional>

#include "base/math/KivPlanes.h"
#include "scene/source/KivBoneDrawerIterator.h"
#include "scene/source/KivDisplayListNode.h"

const std::string headName = "zentovarig_Head";
const std::string headTop = "zentovarig_HeadTop_End";
const std::string leftEye = "zentovarig_LeftEye";
const std::string rightEye = "zentovarig_RightEye";

namespace {

constexpr float kCoincidentJoints = 1e-8f;
constexpr float kDegenerate = 1e-12f;
constexpr float kHeadBoxShare = 0.7f;

enum RigJoint { kHead, kHeadTop, kLeftEye, kRightEye, kRigJoints };

bool IsJoint(const KivDisplayListNode* node) {
    return node != nullptr && node->kind == KivNodeKind::Group && node->isJoint != 0;
}

gml::Vector4f PositionOf(const KivDisplayListNode& joint) {
    return gml::Point(joint.matrix[3][0], joint.matrix[3][1], joint.matrix[3][2]);
}

// Compares axis by axis, not by distance: one coordinate differing by 1e-8 or more is enough. A
// NaN difference does not count as apart.
bool Apart(const gml::Vector4f& a, const gml::Vector4f& b) {
    for (int i = 0; i < 3; ++i)
        if (std::fabs(a[i] - b[i]) >= kCoincidentJoints) return true;
    return false;
}

struct Rig {
    std::optional<gml::Vector4f> joints[kRigJoints];

    void Record(const KivDisplayListNode& joint) {
        if (joint.jointName == nullptr) return;
        // Must list the names in RigJoint order, because j indexes both this table and joints.
        const std::string* names[kRigJoints] = {&headName, &headTop, &leftEye, &rightEye};
        for (int j = 0; j < kRigJoints; ++j) {
            if (*names[j] == joint.jointName) {
                joints[j] = PositionOf(joint);
                return;
            }
        }
    }
    bool Complete() const {
        for (const auto& joint : joints)
            if (!joint) return false;
        return true;
    }
};

Rig FindRig(const KivDisplayListNode* start) {
    Rig rig;
    KivBoneDrawerIterator walk(start);
    for (walk.First(); !walk.IsDone(); walk.Next()) {
        const KivDisplayListNode* from = walk.GetDrawFromNode();
        const KivDisplayListNode* to = walk.GetDrawToNode();
        // A segment without two joints ends the whole walk, while one of zero length is merely
        // skipped.
        if (!IsJoint(from) || !IsJoint(to)) break;
        if (!Apart(PositionOf(*from), PositionOf(*to))) continue;
        rig.Record(*from);
        rig.Record(*to);
    }
    return rig;
}

}  // namespace

bool KivCalculateGazeGeometry(gml::Vector4f& origin, gml::Vector4f& direction,
                              KivBoundingBox& headBox, gml::Vector4f* joints,
                              const KivDisplayListNode* node) {
    if (!IsJoint(node)) return false;
    const Rig rig = FindRig(node);
    if (!rig.Complete()) return false;
    const gml::Vector4f head = *rig.joints[kHead], top = *rig.joints[kHeadTop];
    const gml::Vector4f left = *rig.joints[kLeftEye], right = *rig.joints[kRightEye];
    if (joints != nullptr) {
        joints[0] = head, joints[1] = top, joints[2] = left, joints[3] = right;
    }

    const gml::Vector4f centre = 0.75f * head + 0.25f * top;
    gml::Vector4f normal = gml::Cross(head - top, right - left);
    normal[3] = 0.0f;
    gml::Vector4f plane;
    KivPlanePointAndNormalToABCD(plane, centre, normal);

    const float sideLeft = gml::Dot4(plane, left), sideRight = gml::Dot4(plane, right);
    if ((sideLeft < 0) != (sideRight < 0)) return false;
    // Negates all four coefficients, so the plane stays in place and the eyes get its positive
    // side.
    if (sideLeft < 0) plane = -plane;
    const float length = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
    // The negated comparison rejects NaN as well as a near-zero normal, which arises when the head
    // axis is parallel to the eye line.
    if (!(length >= kDegenerate)) return false;
    // Scaling the offset with the normal makes Dot4 a true distance. For head (0, 0, 0), top (0,
    // 4, 0) and eyes (±1, 1, 2), the centre is (0, 1, 0), the distance 2, the half-size 1.4 and
    // the direction (0, 0, 1).
    plane = plane / length;
    const float distance = gml::Dot4(plane, left);
    if (!(distance >= kDegenerate)) return false;

    const float h = kHeadBoxShare * distance;
    headBox = {centre[0] - h, centre[0] + h, centre[0],     centre[1] - h, centre[1] + h,
               centre[1],     centre[2] - h, centre[2] + h, centre[2]};
    direction = gml::Normalized(gml::Direction(plane[0], plane[1], plane[2]));
    origin = centre;
    return true;
}
