// Equality and blending of render states for the host: what each comparison looks at, and
// the linear and great-arc camera tweens.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "base/math/KivLegacyPosition.h"
#include "base/math/KivQuaternion.h"
#include "state/source/KivRenderStateCompare.h"
#include "state/source/RenderState.h"

namespace {

using Mutation = std::function<void(RenderState&)>;
using Cases = std::vector<std::pair<const char*, Mutation>>;

// Builds the default state on the heap; the offsets the initialisation test reads run past
// 0x11d1c, so one record is over 70 KB and a test holding several would strain the stack.
std::unique_ptr<RenderState> NewState() {
    return std::make_unique<RenderState>();
}

bool SameBytes(const RenderState& a, const RenderState& b) {
    // Compares representations, not values: padding counts, 0.0 and -0.0 differ, and two NaNs with
    // the same bits match. It therefore suits checks that one state was copied from another, where
    // a field-by-field comparison could miss something.
    return std::memcmp(&a, &b, sizeof(RenderState)) == 0;
}

// For each mutation, whether the comparison still finds the states equal.
void ExpectVerdicts(bool (*equal)(const RenderState&, const RenderState&), const Cases& cases,
                    bool expected) {
    // The reference stays at its defaults, while a new b is made for every case so that one
    // mutation cannot hide or cause the verdict of the next.
    const auto a = NewState();
    for (const auto& [name, change] : cases) {
        auto b = NewState();
        change(*b);
        EXPECT_EQ(equal(*a, *b), expected) << name;
        // Asked in both orders because a comparison that reads a switch from only one of its
        // arguments could answer differently when they are swapped.
        EXPECT_EQ(equal(*b, *a), expected) << name;
    }
}

// Every entry moves a single field off its default by more than the tolerance. The rotation step
// of 2e-6 sits just above the limit of 1e-6, while the 5e-7 step in kNeverCompared sits just below
// it.
const Cases kCameraChanges = {
    {"x", [](RenderState& s) { s.camera.x = 1; }},
    {"rotation z", [](RenderState& s) { s.camera.rotZ = 2e-6f; }},
    {"field of view", [](RenderState& s) { s.fieldOfView = 43; }},
    {"view centre", [](RenderState& s) { s.viewCentre[1] = 0.6f; }},
    {"aperture", [](RenderState& s) { s.depthOfFieldAperture = 1; }},
    {"focus", [](RenderState& s) { s.depthOfFieldFocus = 0.1f; }},
    {"projection", [](RenderState& s) { s.orthographic = 1; }},
};
// The entries named by a number give the field's offset within the cross section. A mutation must
// differ from the constructor's value to mean anything, which is why showAvatar is cleared here
// and not set: it starts out on.
const Cases kCrossSectionChanges = {
    {"avatar colour", [](RenderState& s) { s.crossSection.avatarColor.red = 1; }},
    {"tilt", [](RenderState& s) { s.crossSection.secondTilt = 5; }},
    {"0x84", [](RenderState& s) { s.crossSection.avatarOpacity = 0.25f; }},
    {"0x88", [](RenderState& s) { s.crossSection.axis = KivCrossSectionAxis::Z; }},
    {"0x8a", [](RenderState& s) { s.crossSection.on = 1; }},
    {"0x8b", [](RenderState& s) { s.crossSection.flip = 1; }},
    {"0x8c", [](RenderState& s) { s.crossSection.showAvatar = 0; }},
    {"0x8d", [](RenderState& s) { s.crossSection.showOutline = 1; }},
};
// Kept apart from the other cross-section changes because the full comparison does not see them;
// only AreRenderStatesEqual_CrossSection is expected to report them.
const Cases kSecondSideChanges = {
    {"second side faces", [](RenderState& s) { s.crossSection.secondSide.facesOn = 1; }},
    {"second side width", [](RenderState& s) { s.crossSection.secondSide.edgeWidth = 2; }},
};
const Cases kPrimaryChanges = {
    {"primary style", [](RenderState& s) { s.settings.faceStyle = KivFaceStyle::Flat; }},
    {"primary stereo", [](RenderState& s) { s.settings.stereoOn = 1; }},
};
// Only the full comparison is expected to notice these; the camera and cross-section comparisons
// must both ignore them.
const Cases kTrackerAndViewChanges = {
    {"tracker scale", [](RenderState& s) { s.objectTransform.scale[1] = 2; }},
    {"tracker rotation", [](RenderState& s) { s.objectTransform.rotation[2] = 10; }},
    {"view value", [](RenderState& s) { s.viewValue = 1; }},
};
// These must leave the states equal for both the full and the camera comparison. The NaN entry
// pins down how the tolerance is applied: a NaN difference is not greater than 1e-6, so it does
// not count as a change.
const Cases kNeverCompared = {
    {"tween counter", [](RenderState& s) { s.tweenCounter = 4; }},
    {"texture key", [](RenderState& s) { s.textureKeyID = 3; }},
    {"within 1e-6", [](RenderState& s) { s.camera.y = 5e-7f; }},
    {"NaN difference", [](RenderState& s) { s.camera.y = std::nanf(""); }},
};

// Takes pointers because an initializer_list of Cases would copy each whole table, with its
// std::function objects, before the copy into the result.
Cases Join(std::initializer_list<const Cases*> lists) {
    Cases all;
    for (const Cases* list : lists)
        all.insert(all.end(), list->begin(), list->end());
    return all;
}

}  // namespace

TEST(KivRenderStateCompare, EachComparisonLooksAtItsOwnFields) {
    ExpectVerdicts(
        AreRenderStatesEqual,
        Join({&kCameraChanges, &kCrossSectionChanges, &kPrimaryChanges, &kTrackerAndViewChanges}),
        false);
    // A change confined to the second side passes as equal here, so code that must notice it has
    // to ask the cross-section comparison as well.
    ExpectVerdicts(AreRenderStatesEqual, Join({&kSecondSideChanges, &kNeverCompared}), true);

    ExpectVerdicts(AreRenderStatesEqual_CameraPosition, kCameraChanges, false);
    ExpectVerdicts(
        AreRenderStatesEqual_CameraPosition,
        Join({&kCrossSectionChanges, &kPrimaryChanges, &kTrackerAndViewChanges, &kNeverCompared}),
        true);

    // Looks at the primary settings only; the same kind of settings stored in the second side must
    // not affect it.
    ExpectVerdicts(AreRenderStatesEqual_RenderSettings, kPrimaryChanges, false);
    ExpectVerdicts(AreRenderStatesEqual_RenderSettings,
                   Join({&kCameraChanges, &kSecondSideChanges, &kCrossSectionChanges}), true);

    ExpectVerdicts(AreRenderStatesEqual_CrossSection,
                   Join({&kCrossSectionChanges, &kSecondSideChanges}), false);
    ExpectVerdicts(AreRenderStatesEqual_CrossSection,
                   Join({&kCameraChanges, &kPrimaryChanges, &kTrackerAndViewChanges}), true);
}

TEST(KivRenderStateCompare, OrthographicScaleCountsOnlyInOrthographicProjection) {
    auto a = NewState();
    auto b = NewState();
    // With both projections left in perspective the scale has no effect on the picture, so a
    // difference in it is ignored.
    b->orthographicScale = 3;
    EXPECT_TRUE(AreRenderStatesEqual_CameraPosition(*a, *b));
    EXPECT_TRUE(AreRenderStatesEqual(*a, *b));
    // Both flags are set together; setting only one would make the states differ by projection and
    // prove nothing about the scale.
    a->orthographic = b->orthographic = 1;
    EXPECT_FALSE(AreRenderStatesEqual_CameraPosition(*a, *b));
}

TEST(KivRenderStateCompare, LinearCameraTweenBlendsTheViewAndKeepsTheRest) {
    auto a = NewState();
    auto b = NewState();
    a->tweenCounter = 9;
    // The six values are x, y, z and then the rotations about X, Y and Z. Since a's camera is all
    // zero, each blended value at 0.25 is a quarter of b's.
    b->camera = {10, -20, 30, 90, 180, -90};
    b->fieldOfView = 82;
    b->viewCentre[0] = 1.5f;
    b->depthOfFieldAperture = 4;
    b->orthographicScale = 8;
    b->settings.facesOn = 1;  // not blended: a's stays
    b->crossSection.offset = 50;

    // Starts from the blank record instead of a default state, so that the result does not already
    // hold a's defaults, such as the field of view of 42.
    auto result = std::make_unique<RenderState>(kKivBlankRecord);
    TweenRenderStates_CameraPosition(*a, *b, 0.25, *result);
    EXPECT_FLOAT_EQ(result->camera.x, 2.5f);
    EXPECT_FLOAT_EQ(result->camera.y, -5.0f);
    EXPECT_FLOAT_EQ(result->camera.rotY, 45.0f);
    EXPECT_FLOAT_EQ(result->camera.rotZ, -22.5f);
    // The default field of view is 42, so this is 42 + (82 − 42) · 0.25 = 52.
    EXPECT_FLOAT_EQ(result->fieldOfView, 52.0f);
    EXPECT_FLOAT_EQ(result->viewCentre[0], 0.75f);
    EXPECT_FLOAT_EQ(result->viewCentre[1], 0.5f);
    EXPECT_FLOAT_EQ(result->depthOfFieldAperture, 1.0f);
    EXPECT_FLOAT_EQ(result->orthographicScale, 2.0f);
    // The counter is reset, not taken from a, whose value is 9.
    EXPECT_EQ(result->tweenCounter, 0);
    EXPECT_EQ(result->settings.facesOn, 0);
    EXPECT_EQ(result->crossSection.offset, 0.0f);

    // At zero the result must be a in every byte apart from the reset counter, which also shows
    // that all the unblended parts come from a.
    TweenRenderStates_CameraPosition(*a, *b, 0.0, *result);
    auto expected = std::make_unique<RenderState>(*a);
    expected->tweenCounter = 0;
    EXPECT_TRUE(SameBytes(*result, *expected));

    // Into b itself: b's values are read before it is overwritten.
    TweenRenderStates_CameraPosition(*a, *b, 1.0, *b);
    EXPECT_EQ(b->camera.z, 30.0f);
    EXPECT_EQ(b->settings.facesOn, 0);
}

// Two cameras a quarter turn apart about Y: their quaternions are 45 degrees apart, so the
// translation weights are sin((1 − t)·π/4) / sin(π/4) and sin(t·π/4) / sin(π/4), and a's
// object-transform translation is added.
TEST(KivRenderStateCompare, SphericalTweenFollowsTheArcOfTheOrientations) {
    auto a = NewState();
    auto b = NewState();
    // The positions lie on different axes, so x shows b's weight alone and z shows a's weight
    // alone.
    a->camera = {0, 0, 10, 0, 0, 0};
    b->camera = {10, 0, 0, 0, 90, 0};
    b->fieldOfView = 62;
    a->objectTransform.translation[0] = 1;
    a->objectTransform.translation[1] = 2;
    a->objectTransform.translation[2] = 3;
    b->objectTransform.translation[0] = 100;  // b's is not used
    // Both ends are included: at 0 the camera is at (1, 2, 13) and at 1 it is at (11, 2, 3), each
    // being the camera's own position plus a's translation.
    for (double t : {0.0, 0.3, 0.5, 1.0}) {
        auto result = NewState();
        TweenRenderStates_CameraPositionSpherical(*a, *b, t, *result);
        const double theta = std::numbers::pi / 4;
        const double wa = std::sin((1 - t) * theta) / std::sin(theta);
        const double wb = std::sin(t * theta) / std::sin(theta);
        // At t = 0.5 both weights are sin(22.5°) / sin(45°) ≈ 0.541, so x is about 6.41, where a
        // linear blend would give 6.
        EXPECT_NEAR(result->camera.x, 10 * wb + 1, 1e-4) << t;
        EXPECT_NEAR(result->camera.y, 2, 1e-4) << t;
        EXPECT_NEAR(result->camera.z, 10 * wa + 3, 1e-4) << t;
        // Turning about a single axis at constant speed advances the angle in proportion to t; the
        // field of view is blended linearly whatever the orientations.
        EXPECT_NEAR(result->camera.rotY, 90 * t, 1e-4) << t;
        EXPECT_NEAR(result->fieldOfView, 42 + 20 * t, 1e-4) << t;
        EXPECT_EQ(result->tweenCounter, 0);
    }
}

TEST(KivRenderStateCompare, SphericalTweenOfOneOrientationIsLinear) {
    auto a = NewState();
    auto b = NewState();
    a->camera = {0, 0, 10, 20, 30, 40};
    b->camera = {4, 8, 2, 20, 30, 40};
    // For equal orientations this translation is not added: x is expected to be 2, the midpoint of
    // 0 and 4, and not 7. The arc weights cannot be used here since they divide by the sine of a
    // zero angle.
    a->objectTransform.translation[0] = 5;
    auto result = NewState();
    TweenRenderStates_CameraPositionSpherical(*a, *b, 0.5, *result);
    EXPECT_FLOAT_EQ(result->camera.x, 2.0f);
    EXPECT_FLOAT_EQ(result->camera.y, 4.0f);
    EXPECT_FLOAT_EQ(result->camera.z, 6.0f);
}

// Rounding can make the dot product of a unit quaternion with itself exceed 1, where acos
// is not a number; the tween must still give finite, linear translations there.
TEST(KivRenderStateCompare, SphericalTweenSurvivesRoundingPastOne) {
    // The fixed seed repeats the same orientations on each run. The distribution's algorithm is
    // left to the standard library, though, so another library may draw different angles.
    std::mt19937 random(4242);
    std::uniform_real_distribution<float> angle(-180.0f, 180.0f);
    int pastOne = 0;
    for (int i = 0; i < 2000; ++i) {
        const KivPosition orientation{0, 0, 0, angle(random), angle(random), angle(random)};
        // Converts the angles to a quaternion through the matrix in order to find orientations
        // whose dot product really rounds above 1; the others are skipped, as would be one whose
        // product is NaN.
        KivLegacyMatrix m;
        KivPositionToMatrix(&orientation, m);
        KivQuat q;
        KivMatrixToQuat(m, q);
        if (!(std::fabs(KivDotQuat(q, q)) > 1.0f)) continue;
        ++pastOne;
        auto a = NewState();
        auto b = NewState();
        a->camera = orientation;
        b->camera = orientation;
        // The cameras differ only in x, so the linear midpoint is (2 + 6) / 2 = 4 and y must stay
        // exactly zero; a NaN would fail both checks.
        a->camera.x = 2;
        b->camera.x = 6;
        auto result = NewState();
        TweenRenderStates_CameraPositionSpherical(*a, *b, 0.5, *result);
        EXPECT_FLOAT_EQ(result->camera.x, 4.0f) << i;
        EXPECT_EQ(result->camera.y, 0.0f) << i;
    }
    // Without this the test would pass without checking anything if no drawn orientation rounded
    // past 1.
    EXPECT_GT(pastOne, 0) << "no orientation exercised the clamp";
}

TEST(KivRenderStateCompare, SettingsTweenTouchesOnlyThePrimarySettings) {
    auto a = NewState();
    auto b = NewState();
    // A default RenderState leaves its primary settings blank, so both sides get constructed
    // settings first, with faces on and an edge width of 1.
    b->settings = KivRenderSettings{};
    a->settings = KivRenderSettings{};
    b->settings.edgeWidth = 9;
    b->camera.x = 100;
    auto result = NewState();
    // Marks result with values found in neither input, so a tween that copied the whole of a would
    // be caught.
    result->camera.x = -1;
    result->tweenCounter = 5;
    TweenRenderStates_RenderSettings(*a, *b, 0.5, *result);
    // Halfway between the default width of 1 and 9.
    EXPECT_FLOAT_EQ(result->settings.edgeWidth, 5.0f);
    EXPECT_EQ(result->settings.facesOn, 1) << "the rest of the settings is a's";
    EXPECT_EQ(result->camera.x, -1.0f) << "the rest of result is left as it was";
    EXPECT_EQ(result->tweenCounter, 0);
}

TEST(KivRenderStateCompare, CrossSectionTweenBlendsPlaneAndSecondSide) {
    auto a = NewState();
    auto b = NewState();
    a->crossSection.secondSide = KivRenderSettings{};
    b->crossSection.secondSide = KivRenderSettings{};
    b->crossSection.offset = 40;
    b->crossSection.outlineColor.blue = 1;
    b->crossSection.avatarOpacity = 1;
    b->crossSection.axis = KivCrossSectionAxis::Y;  // not blended
    b->crossSection.secondSide.vertexSize = 5;
    b->camera.z = 10;
    a->tweenCounter = 3;
    // The result is b itself, so b's cross section has to be read before a's state is copied over
    // it; otherwise the offset would come out as 0 and not 20.
    TweenRenderStates_CrossSection(*a, *b, 0.5, *b);
    EXPECT_FLOAT_EQ(b->crossSection.offset, 20.0f);
    EXPECT_FLOAT_EQ(b->crossSection.outlineColor.blue, 0.5f);
    // The default opacity is 0.5, so halfway to 1 is 0.75.
    EXPECT_FLOAT_EQ(b->crossSection.avatarOpacity, 0.75f);
    EXPECT_EQ(b->crossSection.axis, KivCrossSectionAxis::X);
    // The second side's settings are blended along with the plane: the default vertex size of 1
    // and b's 5 meet at 3.
    EXPECT_FLOAT_EQ(b->crossSection.secondSide.vertexSize, 3.0f);
    EXPECT_EQ(b->camera.z, 0.0f) << "the rest is a's";
    EXPECT_EQ(b->tweenCounter, 0);
}
