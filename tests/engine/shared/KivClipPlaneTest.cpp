/*
 * Checks the arithmetic of cross-section planes without drawing anything. The helpers build a
 * bounding box and a cross-section record, run them through the plane calculation and compare the
 * resulting equation, whose positive side is the side that is kept. The later tests take a
 * KivClipPlane through its avatar corners, flipping, and the carrying of its equation into world
 * and eye space, then cover record validation and the order of the two half passes. The last test
 * also loads the emulated modelview matrix, inside a scope that puts it back.
 */
#include "engine/shared/KivClipPlane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "opengl_core/KivGLMatrixContext.h"
#include "state/source/KivCrossSection.h"
#include "state/source/RenderState.h"
#include "tests/engine/shared/BridgeProbe.h"

namespace {

// Radians in one degree; dividing an angle in radians by it gives degrees.
constexpr float kDegrees = 3.14159265358979f / 180.0f;

// A cube with low, high and centre for each axis in turn, so Box(2, 4) holds 2, 4, 3 three times.
// The centre has to agree with the limits, because an unshifted plane passes through it.
KivBoundingBox Box(float lo, float hi) {
    const float c = 0.5f * (lo + hi);
    return {lo, hi, c, lo, hi, c, lo, hi, c};
}

// The offset is a percentage of half the box's diagonal and the tilts are in degrees. Fields not
// set here, such as the avatar opacity, stay as the record's construction leaves them.
KivCrossSection Record(KivCrossSectionAxis axis, bool flip = false, float offset = 0.0f,
                       float firstTilt = 0.0f, float secondTilt = 0.0f) {
    KivCrossSection record;
    record.axis = axis;
    record.flip = flip ? 1 : 0;
    record.offset = offset;
    record.firstTilt = firstTilt;
    record.secondTilt = secondTilt;
    return record;
}

// The nines make a calculation that leaves the equation unwritten fail in ExpectPlane, since this
// helper does not look at the return value.
gml::Vector4f PlaneOf(const KivCrossSection& record, const KivBoundingBox& box) {
    gml::Vector4f equation(9.0f, 9.0f, 9.0f, 9.0f);
    KivClipPlaneCalculateClippingPlaneEquation(equation, nullptr, &record, &box, nullptr, nullptr);
    return equation;
}

// Compares sign and scale too: the negated equation describes the same plane but keeps the other
// half, so it must not pass.
void ExpectPlane(const gml::Vector4f& plane, float a, float b, float c, float d) {
    EXPECT_NEAR(plane[0], a, 1e-5f);
    EXPECT_NEAR(plane[1], b, 1e-5f);
    EXPECT_NEAR(plane[2], c, 1e-5f);
    EXPECT_NEAR(plane[3], d, 1e-5f);
}

}  // namespace

// With the equation (-1, 0, 0, 0) the point x = -0.5 gives +0.5 and is kept, while x = 0.5 gives
// -0.5 and is cut. Flipping swaps the two.
TEST(KivClipPlane, UntiltedAxisPlanesKeepTheNegativeSideUnlessFlipped) {
    const KivBoundingBox box = Box(-1.0f, 1.0f);
    struct Case {
        KivCrossSectionAxis axis;
        bool flip;
        float a, b, c;
    };
    const Case cases[] = {
        {KivCrossSectionAxis::X, false, -1, 0, 0}, {KivCrossSectionAxis::X, true, 1, 0, 0},
        {KivCrossSectionAxis::Y, false, 0, -1, 0}, {KivCrossSectionAxis::Y, true, 0, 1, 0},
        {KivCrossSectionAxis::Z, false, 0, 0, -1}, {KivCrossSectionAxis::Z, true, 0, 0, 1},
    };
    for (const Case& c : cases) {
        // Gives each case its own number in a failure message, from 0 for X unflipped to 5 for Z
        // flipped.
        SCOPED_TRACE(static_cast<int>(c.axis) * 2 + c.flip);
        ExpectPlane(PlaneOf(Record(c.axis, c.flip), box), c.a, c.b, c.c, 0.0f);
    }
}

TEST(KivClipPlane, OffsetMovesThePlaneByAFractionOfHalfTheDiagonal) {
    // Offset 50 over the box ±1: half of half the diagonal √12, along +y.
    const gml::Vector4f plane =
        PlaneOf(Record(KivCrossSectionAxis::Y, false, 50.0f), Box(-1.0f, 1.0f));
    // Half the diagonal is √12 / 2 ≈ 1.732 and 50 percent of it is 0.866. The plane y = 0.866 with
    // normal -y has d = +0.866, so for an unflipped plane d carries the sign of the offset.
    ExpectPlane(plane, 0.0f, -1.0f, 0.0f, std::sqrt(12.0f) / 4.0f);
    // A box away from the origin carries the plane through its centre.
    const gml::Vector4f shifted = PlaneOf(Record(KivCrossSectionAxis::Z), Box(2.0f, 4.0f));
    // The centre is z = 3, and -z + 3 is zero there.
    ExpectPlane(shifted, 0.0f, 0.0f, -1.0f, 3.0f);
}

TEST(KivClipPlane, TiltTurnsXPlanesByHalfTheAngleAndOthersByTheWholeAngle) {
    const KivBoundingBox box = Box(-1.0f, 1.0f);
    struct Case {
        KivCrossSectionAxis axis;
        float tilt, expectedDegrees;
        int axisLane;
    };
    const Case cases[] = {{KivCrossSectionAxis::X, 30.0f, 15.0f, 0},
                          {KivCrossSectionAxis::Y, 30.0f, 30.0f, 1},
                          {KivCrossSectionAxis::Z, 40.0f, 40.0f, 2}};
    for (const Case& c : cases) {
        const gml::Vector4f plane = PlaneOf(Record(c.axis, false, 0.0f, c.tilt), box);
        // The unflipped normal points down its axis, so without fabs a 15 degree turn would read
        // as 165. For X tilted by 30 the lane holds about cos 15° = 0.966 in size.
        const float turned = std::acos(std::fabs(plane[c.axisLane])) / kDegrees;
        EXPECT_NEAR(turned, c.expectedDegrees, 1e-3f) << static_cast<int>(c.axis);
        // The angle above is read from a single component, which is only meaningful while the
        // normal has unit length.
        EXPECT_NEAR(std::sqrt(gml::Dot3(plane, plane)), 1.0f, 1e-6f);
    }
}

TEST(KivClipPlane, SquareCornersLieOnThePlaneAndSpanTheDiagonal) {
    const KivBoundingBox box = Box(-2.0f, 3.0f);
    const float tilts[][2] = {{0, 0}, {20, -35}, {120, 10}, {-150, 95}};
    for (int axis = 0; axis < 3; ++axis) {
        for (const auto& tilt : tilts) {
            // Only the Y records are flipped, so both normal directions meet the tilts and the
            // non-zero offset.
            const KivCrossSection record =
                Record(static_cast<KivCrossSectionAxis>(axis), axis == 1, 25.0f, tilt[0], tilt[1]);
            gml::Vector4f equation, corners[4];
            KivClipPlaneCalculateClippingPlaneEquation(equation, corners, &record, &box, nullptr,
                                                       nullptr);
            // The box has edges of 5, so its diagonal is √(3 × 25) ≈ 8.66, and each side of the
            // square is that long.
            const float side = std::sqrt(75.0f);  // 2 × half the diagonal √75
            for (int i = 0; i < 4; ++i) {
                EXPECT_NEAR(gml::Dot4(equation, corners[i]), 0.0f, 1e-4f);
                // The modulo closes the loop from corner 3 back to corner 0.
                const gml::Vector4f edge = corners[(i + 1) % 4] - corners[i];
                EXPECT_NEAR(std::sqrt(gml::Dot4(edge, edge)), side, 1e-4f);
            }
        }
    }
}

TEST(KivClipPlane, OffsetDirectionIsAUnitVectorAlongTheAxisWithoutTilt) {
    for (int axis = 0; axis < 3; ++axis) {
        const KivCrossSection record = Record(static_cast<KivCrossSectionAxis>(axis));
        gml::Vector4f direction{};
        KivClipPlaneCalculateNormalizedOffsetVector(direction, &record);
        // The fourth lane is checked as well: it must be 0, as for a direction and not a point.
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(direction[k], k == axis ? 1.0f : 0.0f);
    }
    // Both tilts at right angles leave nothing of the axis component: the direction is the
    // normalised pair of tilt components, which stays a unit vector.
    const KivCrossSection record = Record(KivCrossSectionAxis::Z, false, 0.0f, 90.0f, 90.0f);
    gml::Vector4f direction{};
    KivClipPlaneCalculateNormalizedOffsetVector(direction, &record);
    EXPECT_NEAR(std::sqrt(gml::Dot4(direction, direction)), 1.0f, 1e-6f);
    // Against zero this comparison allows only a few of the smallest float steps, so even a
    // residue of 1e-15 from rounded cosines would fail.
    EXPECT_FLOAT_EQ(direction[2], 0.0f);
}

TEST(KivClipPlane, StoredPlaneCentresItsAvatarOnThePlane) {
    KivClipPlane plane;
    const KivCrossSection record = Record(KivCrossSectionAxis::Y, false, 50.0f);
    const KivBoundingBox planeBox = Box(-1.0f, 1.0f);
    const KivBoundingBox sceneBox = Box(-2.0f, 2.0f);
    // The two boxes have separate jobs: the first places the plane, the second sizes the avatar.
    // Swapping them would give a height of 1.73 instead of 0.87 and a half size of 1.73 instead of
    // 3.46.
    ASSERT_TRUE(plane.CalculateClippingPlaneEquation(&record, &planeBox, &sceneBox));
    EXPECT_EQ(plane.fAvatarTriangleCount, kKivClipPlaneAvatarIsSquare);
    EXPECT_TRUE(plane.fOutlineOutOfDate);
    const float h = std::sqrt(48.0f) * 0.5f;  // half the scene box's diagonal
    const float y = std::sqrt(12.0f) / 4.0f;
    // The order of the corners around the square is fixed here too, not just their positions.
    const float expected[4][3] = {{-h, y, -h}, {h, y, -h}, {h, y, h}, {-h, y, h}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(plane.fAvatarCorners[i][k], expected[i][k], 1e-4f) << i << k;
    // Without the box that places the plane there is no result, and the call reports false.
    EXPECT_FALSE(plane.CalculateClippingPlaneEquation(&record, nullptr, &sceneBox));
}

TEST(KivClipPlane, FlipNegatesBothEquationsAndTwoFlipsRestoreThem) {
    KivClipPlane plane;
    const float model[4] = {0.0f, 0.6f, 0.8f, -2.0f};
    const float eye[4] = {1.0f, 0.0f, 0.0f, 0.5f};
    for (int k = 0; k < 4; ++k) {
        plane.fEquation[k] = model[k];
        plane.fEyeSpaceEquation[k] = eye[k];
    }
    plane.Flip();
    EXPECT_TRUE(plane.fFlipped);
    for (int k = 0; k < 4; ++k) {
        // Exact comparison is right here, because negating a float does not round.
        EXPECT_EQ(plane.fEquation[k], -model[k]);
        EXPECT_EQ(plane.fEyeSpaceEquation[k], -eye[k]);
    }
    plane.Flip();
    EXPECT_FALSE(plane.fFlipped);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(plane.fEquation[k], model[k]);
}

TEST(KivClipPlane, WorldSpaceEquationFollowsTheMatrix) {
    KivClipPlane plane;
    const float model[4] = {0.0f, 0.0f, 1.0f, -2.0f};  // z = 2
    for (int k = 0; k < 4; ++k)
        plane.fEquation[k] = model[k];
    gml::Vector4f out;
    plane.GetWorldSpaceClipPlaneEquation(out, gml::Matrix4f::Identity());
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(out[k], model[k]);

    // A quarter turn about x and a shift: points of the plane must stay on the carried plane.
    gml::Matrix4f m = gml::Matrix4f::Identity();
    m(1, 1) = 0.0f;
    m(1, 2) = -1.0f;
    m(2, 1) = 1.0f;
    m(2, 2) = 0.0f;
    m.col[3] = gml::Vector4f(1.0f, 2.0f, 3.0f, 1.0f);
    plane.GetWorldSpaceClipPlaneEquation(out, m);
    // The three points are not in one line, so together they determine the carried plane up to
    // scale and sign.
    const gml::Vector4f onPlane[] = {gml::Point(0, 0, 2), gml::Point(5, -3, 2),
                                     gml::Point(-1, 7, 2)};
    for (const gml::Vector4f& p : onPlane)
        EXPECT_NEAR(gml::Dot4(out, m * p), 0.0f, 1e-5f);
    // Settles the sign, which the points on the plane cannot: a negated equation is zero there as
    // well. This point lies 3 units on the kept side of z = 2.
    const gml::Vector4f kept = gml::Point(0, 0, 5);
    EXPECT_GT(gml::Dot4(out, m * kept), 0.0f);
}

TEST(KivClipPlane, BadRecordsAreTheNonFiniteOnesAndAxesOutsideXToZ) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    KivCrossSection good = Record(KivCrossSectionAxis::Z, true, 10.0f, 30.0f, -30.0f);
    EXPECT_FALSE(KivBadCrossectionData(good));
    // Each case starts again from the good record, so a single field is at fault and no check can
    // hide behind another.
    KivCrossSection bad = good;
    bad.offset = nan;
    EXPECT_TRUE(KivBadCrossectionData(bad));
    bad = good;
    bad.firstTilt = inf;
    EXPECT_TRUE(KivBadCrossectionData(bad));
    bad = good;
    bad.secondTilt = -inf;
    EXPECT_TRUE(KivBadCrossectionData(bad));
    bad = good;
    bad.avatarOpacity = nan;
    EXPECT_TRUE(KivBadCrossectionData(bad));
    bad = good;
    // X to Z are 0 to 2, so 3 is the first value past the end.
    bad.axis = static_cast<KivCrossSectionAxis>(3);
    EXPECT_TRUE(KivBadCrossectionData(bad));
    // A negative axis would pick no rotation row and place the plane by the Z rules.
    bad.axis = static_cast<KivCrossSectionAxis>(-1);
    EXPECT_TRUE(KivBadCrossectionData(bad));
}

TEST(KivClipPlane, FartherHalfIsDrawnFirstAndTheSecondSideAlwaysFlipped) {
    RenderState state(kKivBlankRecord);
    KivClipPlane plane;
    KivRenderSettings* last = nullptr;
    KivRenderSettings* first = nullptr;
    bool flipFirst = false;

    // With the cross section off there is just one pass: it comes back as the last one and the
    // first is null.
    DetermineDoubleSidedCrossectionRenderOrder(&state, &plane, &last, &first, flipFirst);
    EXPECT_EQ(last, &state.settings);
    EXPECT_EQ(first, nullptr);
    EXPECT_TRUE(flipFirst);

    state.crossSection.on = 1;
    // Zero and NaN both fail c > 0 and so must take the same branch as a negative value.
    const float cs[] = {0.5f, 0.0f, -0.5f, std::numeric_limits<float>::quiet_NaN()};
    for (float c : cs) {
        // A new capture each time, so that a message from an earlier value cannot satisfy the
        // check.
        LogCapture log;
        plane.fEyeSpaceEquation[2] = c;
        DetermineDoubleSidedCrossectionRenderOrder(&state, &plane, &last, &first, flipFirst);
        const bool back = c > 0.0f;
        EXPECT_TRUE(log.Contains(back ? "CLIPS BACK!\n" : "CLIPS FRONT!\n")) << c;
        EXPECT_EQ(last, back ? &state.settings : &state.crossSection.secondSide) << c;
        EXPECT_EQ(first, back ? &state.crossSection.secondSide : &state.settings) << c;
        // The second side goes with the flipped plane in both orders.
        EXPECT_EQ(flipFirst, back) << c;
    }
}

TEST(KivClipPlane, EyeSpaceEquationKeepsEveryPointsSideUnderTheModelview) {
    KivClipPlane plane;
    const float model[4] = {0.6f, 0.0f, 0.8f, -1.0f};
    for (int k = 0; k < 4; ++k)
        plane.fEquation[k] = model[k];
    // A turn about y and a shift, as a legacy row-vector matrix.
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    const float modelview[4][4] = {{c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {1, -2, -7, 1}};
    plane.glUpdateEyeSpaceEquation(nullptr);  // disabled: zeros
    for (float e : plane.fEyeSpaceEquation)
        EXPECT_EQ(e, 0.0f);

    plane.fEnabled = true;
    plane.glUpdateEyeSpaceEquation(&modelview);
    const float points[][3] = {{0, 0, 0}, {1, 2, 3}, {-4, 1, 0.5f}};
    for (const auto& p : points) {
        // The point is a row vector with w = 1, so the matrix's last row, the shift, is added
        // whole.
        float eye[3];
        for (int j = 0; j < 3; ++j)
            eye[j] = p[0] * modelview[0][j] + p[1] * modelview[1][j] + p[2] * modelview[2][j] +
                     modelview[3][j];
        // The sample points give -1, 2 and -3, so both sides of the plane are covered.
        const float inModel = model[0] * p[0] + model[1] * p[1] + model[2] * p[2] + model[3];
        const float* e = plane.fEyeSpaceEquation;
        EXPECT_NEAR(e[0] * eye[0] + e[1] * eye[1] + e[2] * eye[2] + e[3], inModel, 1e-4f);
    }

    // Without a matrix the emulated modelview matrix serves.
    float fromMatrix[4];
    // Copied because the next update overwrites the equation in place.
    std::copy(std::begin(plane.fEyeSpaceEquation), std::end(plane.fEyeSpaceEquation), fromMatrix);
    {
        // Restores the modelview matrix at the end of the block, so the one loaded here does not
        // reach other tests.
        CScopeGLMatrixSave keep(kKivModelviewMatrixMode);
        KivLoadLegacyKivMatrixAsGL(kKivModelviewMatrixMode, modelview);
        plane.glUpdateEyeSpaceEquation(nullptr);
    }
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(plane.fEyeSpaceEquation[k], fromMatrix[k], 1e-6f);
}
