/*
 * Feeds small trees of joints to KivCalculateGazeGeometry and checks the gaze origin, the
 * direction, the box and the four joint positions it returns. AddJoint marks a group as a joint,
 * names it and places it, and Skeleton uses it to build the usual neck, head, head top and eyes.
 * The success case works through the geometry by hand. The others take away one condition at a
 * time: a missing joint, a degenerate plane, eyes lying in the plane, or a chain broken by a plain
 * group.
 */
#include "scene/source/KivGazeGeometry.h"

#include <gtest/gtest.h>

#include <string>

#include "scene/source/KivDisplayListNode.h"
#include "tests/scene/DisplayListBuilder.h"

namespace {

KivDisplayListNode* AddJoint(DisplayListBuilder& host, KivDisplayListNode* parent,
                             const std::string& name, float x, float y, float z) {
    KivDisplayListNode* joint = host.AddGroup(parent);
    joint->isJoint = 1;
    joint->jointName = name.c_str();
    // The translation sits in the fourth row of the matrix.
    joint->matrix[3][0] = x, joint->matrix[3][1] = y, joint->matrix[3][2] = z;
    return joint;
}

void ExpectVector(const gml::Vector4f& v, float x, float y, float z, float w) {
    EXPECT_NEAR(v[0], x, 1e-5f);
    EXPECT_NEAR(v[1], y, 1e-5f);
    EXPECT_NEAR(v[2], z, 1e-5f);
    EXPECT_NEAR(v[3], w, 1e-5f);
}

// neck → head → head top, with the eyes hanging from the head.
struct Skeleton {
    // With the default the eyes mirror each other at x = 1 and x = -1. Passing -1 puts the left
    // eye exactly on the right one.
    explicit Skeleton(float leftX = 1.0f, bool withTop = true) {
        neck = AddJoint(host, host.Root(), "zentovarig_Neck", 0, -2, 0);
        head = AddJoint(host, neck, headName, 0, 0, 0);
        if (withTop) AddJoint(host, head, headTop, 0, 4, 0);
        AddJoint(host, head, leftEye, leftX, 1, 2);
        AddJoint(host, head, rightEye, -1, 1, 2);
    }
    DisplayListBuilder host;
    KivDisplayListNode* neck;
    KivDisplayListNode* head;
};

TEST(KivCalculateGazeGeometry, LooksFromTheHeadAlongTheFaceNormal) {
    Skeleton skeleton;
    gml::Vector4f origin, direction, joints[4];
    KivBoundingBox box{};
    ASSERT_TRUE(KivCalculateGazeGeometry(origin, direction, box, joints, skeleton.neck));
    // The eyes' midpoint is (0, 1, 2) and the head axis is x = z = 0, so the origin is the axis
    // point at eye height and the gaze runs from there towards the eyes. w is 1 for the point and
    // 0 for the direction.
    ExpectVector(origin, 0, 1, 0, 1);
    ExpectVector(direction, 0, 0, 1, 0);
    EXPECT_NEAR(box.xMin, -1.4f, 1e-5f);
    EXPECT_NEAR(box.xMax, 1.4f, 1e-5f);
    EXPECT_NEAR(box.yMin, 1 - 1.4f, 1e-5f);
    EXPECT_NEAR(box.yMax, 1 + 1.4f, 1e-5f);
    EXPECT_NEAR(box.zMin, -1.4f, 1e-5f);
    EXPECT_NEAR(box.zCenter, 0.0f, 1e-5f);
    // The slots hold head, head top, left eye and right eye. The neck's own offset of -2 in y does
    // not show in them.
    ExpectVector(joints[0], 0, 0, 0, 1);
    ExpectVector(joints[1], 0, 4, 0, 1);
    ExpectVector(joints[2], 1, 1, 2, 1);
    ExpectVector(joints[3], -1, 1, 2, 1);
}

TEST(KivCalculateGazeGeometry, FailsWithoutTouchingItsOutputs) {
    struct Case {
        const char* name;
        float leftX;
        bool withTop;
    };
    // With both eyes at one point the eye line, and so the head plane, degenerates.
    const Case cases[] = {{"no head top", 1.0f, false}, {"eyes at one point", -1.0f, true}};
    for (const Case& c : cases) {
        Skeleton skeleton(c.leftX, c.withTop);
        // Sevens mark the outputs, so that any write on the failing path shows up.
        gml::Vector4f origin(7, 7, 7, 7), direction(7, 7, 7, 7), joints[4] = {};
        KivBoundingBox box{7, 7, 7, 7, 7, 7, 7, 7, 7};
        EXPECT_FALSE(KivCalculateGazeGeometry(origin, direction, box, joints, skeleton.neck))
            << c.name;
        ExpectVector(origin, 7, 7, 7, 7);
        ExpectVector(direction, 7, 7, 7, 7);
        EXPECT_EQ(box.xMin, 7.0f);
        // A joint that was not found leaves its slot as it was. Slots of joints that were found
        // are not checked, so callers should not count on them after a failure.
        if (!c.withTop) ExpectVector(joints[1], 0, 0, 0, 0);
    }
}

// The head plane runs parallel to the eye line, so both eyes are always equally far from it
// (up to rounding); eyes whose line crosses the head axis lie in the plane.
TEST(KivCalculateGazeGeometry, EyesInTheHeadPlaneFail) {
    DisplayListBuilder host;
    KivDisplayListNode* head = AddJoint(host, host.Root(), headName, 0, 0, 0);
    AddJoint(host, head, headTop, 0, 4, 0);
    AddJoint(host, head, leftEye, 1, 1, 2);
    // The line from (1, 1, 2) to (-1, 1, -2) crosses the head axis at (0, 1, 0), so neither side
    // of the plane can count as the front.
    AddJoint(host, head, rightEye, -1, 1, -2);
    gml::Vector4f origin, direction;
    KivBoundingBox box{};
    // The joint positions are optional: null is passed where they are not wanted.
    EXPECT_FALSE(KivCalculateGazeGeometry(origin, direction, box, nullptr, head));
}

TEST(KivCalculateGazeGeometry, TheWalkEndsAtTheFirstNodeThatIsNoJoint) {
    Skeleton skeleton;
    gml::Vector4f origin, direction;
    KivBoundingBox box{};
    EXPECT_FALSE(KivCalculateGazeGeometry(origin, direction, box, nullptr, skeleton.host.Root()));

    // A plain group between the neck and the head hides the head and everything after it.
    DisplayListBuilder host;
    KivDisplayListNode* neck = AddJoint(host, host.Root(), "zentovarig_Neck", 0, -2, 0);
    KivDisplayListNode* plain = host.AddGroup(neck);
    KivDisplayListNode* head = AddJoint(host, plain, headName, 0, 0, 0);
    AddJoint(host, head, headTop, 0, 4, 0);
    AddJoint(host, head, leftEye, 1, 1, 2);
    AddJoint(host, head, rightEye, -1, 1, 2);
    EXPECT_FALSE(KivCalculateGazeGeometry(origin, direction, box, nullptr, neck));
    // Starting below the plain group succeeds on the same tree, so the failure above comes from
    // the group alone.
    EXPECT_TRUE(KivCalculateGazeGeometry(origin, direction, box, nullptr, head));
}

}  // namespace
