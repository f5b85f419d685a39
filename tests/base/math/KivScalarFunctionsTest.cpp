/*
 * Pins down the results of small scalar helpers, from rounding and angles to rectangles, bounding
 * boxes and roughness curves, mostly through tables of inputs and expected values. The tests share
 * no state and can run in any order. Where a rule can be restated simply, as for powers of two or
 * angles, the result is also compared with a brute-force or inverse calculation over many inputs.
 * Exact comparisons mark results that must be a particular float, and tolerances mark results that
 * go through rounding arithmetic.
 */
#include "base/math/KivScalarFunctions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <numbers>
#include <random>

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

TEST(KivScalarFunctions, RoundingSendsHalvesAwayFromZero) {
    struct Case {
        float in, round, trunc;
    };
    // 0.49999997 is the largest float below one half. Adding 0.5 to it rounds up to 1.0, so
    // rounding by "add a half and floor" would return 1 instead of 0.
    const Case cases[] = {{2.5f, 3.0f, 2.0f},        {-2.5f, -3.0f, -2.0f}, {-1.7f, -2.0f, -1.0f},
                          {0.49999997f, 0.0f, 0.0f}, {1.5f, 2.0f, 1.0f},    {-0.4f, -0.0f, -0.0f}};
    for (const Case& c : cases) {
        EXPECT_EQ(KivRoundF(c.in), c.round) << c.in;
        EXPECT_EQ(KivTruncF(c.in), c.trunc) << c.in;
    }
    // The table cannot check the sign of zero, since -0 equals 0 in a comparison.
    EXPECT_TRUE(std::signbit(KivRoundF(-0.4f)));
    EXPECT_TRUE(std::isnan(KivRoundF(NAN)));
}

TEST(KivScalarFunctions, WrapKeepsTheUnitRangeAndTakesFractionsOutside) {
    // Both ends of the unit range stay as they are, so 1 remains 1 while 3 becomes 0. Outside the
    // range the result is x - floor(x): -0.25 gives 0.75, and -3.75 + 4 gives 0.25.
    const float cases[][2] = {{1.0f, 1.0f}, {0.0f, 0.0f},    {0.3f, 0.3f},  {3.0f, 0.0f},
                              {2.5f, 0.5f}, {-0.25f, 0.75f}, {-1.0f, 0.0f}, {-3.75f, 0.25f}};
    for (const auto& [in, out] : cases)
        EXPECT_FLOAT_EQ(WrapAround01Range(in), out) << in;
}

TEST(KivScalarFunctions, SmallRulesFollowTheirDefinitions) {
    EXPECT_DOUBLE_EQ(KivSmoothStep(0.0, 2.0, 1.0), 0.5);
    EXPECT_DOUBLE_EQ(KivSmoothStep(0.0, 2.0, -1.0), 0.0);
    // t = 0.5 / 2 = 0.25, and 3t² - 2t³ = 0.1875 - 0.03125 = 0.15625. The line above it shows that
    // t is held at 0 below the range.
    EXPECT_DOUBLE_EQ(KivSmoothStep(0.0, 2.0, 0.5), 0.15625);
    float out = 0.0f;
    LinearInterpolate(0.25f, 2.0f, 6.0f, out);
    EXPECT_FLOAT_EQ(out, 3.0f);
    // The sign follows the comparison x >= 0, not the sign bit: it holds for -0 and fails for NaN.
    EXPECT_EQ(KivSignFloat(-0.0f), 1.0f);
    EXPECT_EQ(KivSignFloat(NAN), -1.0f);
    // Sizes below 0.001 are pushed out to 0.001 on their own side of zero, and zero itself goes to
    // the positive side. Larger scales pass unchanged.
    const float scales[][2] = {
        {-0.0005f, -0.001f}, {0.0f, 0.001f}, {0.0005f, 0.001f}, {-2.0f, -2.0f}};
    for (const auto& [in, out] : scales) {
        float s = in;
        KivAssertNonZeroScale(s);
        EXPECT_EQ(s, out) << in;
    }
    float negative = -5.0f;
    // Unlike the function above, this one does not keep the sign: -5 becomes the small positive
    // minimum.
    KivLimitScaleToPositive(negative);
    EXPECT_EQ(negative, 0.001f);
    EXPECT_FLOAT_EQ(degrees2rads(180.0f), kPi);
    EXPECT_FLOAT_EQ(rads2degrees(kPi / 2.0f), 90.0f);
}

TEST(KivScalarFunctions, AngleByXYPointsAtTheCoordinatesWithinItsRange) {
    EXPECT_EQ(KivGetAngleByXY(0.0f, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(KivGetAngleByXY(0.0f, -3.0f), -kPi / 2.0f);
    EXPECT_FLOAT_EQ(KivGetAngleByXY(-1.0f, 0.0f), kPi);
    // The range runs from -π/2 to 3π/2, not from -π to π as with atan2. For (-1, -1), atan(1) + π
    // = 1.25π, where atan2 would give -0.75π.
    EXPECT_FLOAT_EQ(KivGetAngleByXY(-1.0f, -1.0f), 1.25f * kPi);
    EXPECT_FLOAT_EQ(KivGetAngleByXY(1.0f, -1.0f), -0.25f * kPi);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> d(-10.0f, 10.0f);
    for (int i = 0; i < 1000; ++i) {
        const float x = d(rng), y = d(rng);
        const float a = KivGetAngleByXY(x, y);
        EXPECT_GT(a, -kPi / 2.0f - 1e-6f);
        EXPECT_LE(a, 1.5f * kPi + 1e-6f);
        const float r = std::hypot(x, y);
        // Turns the angle back into coordinates. The tolerance grows with r, so the angular error
        // allowed is the same near the origin and far from it.
        EXPECT_NEAR(std::cos(a) * r, x, 1e-4f * r);
        EXPECT_NEAR(std::sin(a) * r, y, 1e-4f * r);
    }
}

TEST(KivScalarFunctions, PowersOfTwoMatchBruteForce) {
    for (int32_t n = -5; n <= 5000; ++n) {
        bool power = false;
        // Stops at 2^30, the largest power of two an int32_t can hold. Zero and negative numbers
        // match none of these.
        for (int k = 0; k < 31; ++k)
            power = power || n == (int32_t{1} << k);
        EXPECT_EQ(KivIsPowerOfTwo(n), power) << n;
        EXPECT_EQ(IsPowerOfTwo(n), power) << n;
        // The expected root is the floor of log2, so 5000 gives 12. Below 2 it is 0, which also
        // keeps zero and negative values away from log2.
        const int32_t root = n < 2 ? 0 : static_cast<int32_t>(std::floor(std::log2(n)));
        EXPECT_EQ(KivFindPowerOfTwoRoot(n), root) << n;
    }
    // Rounds up to a power of two between 32 and 2^30. 33 gives 64, -7 gives the lower limit, and
    // INT_MAX gives the upper one because 2^31 would not fit.
    const int32_t sizes[][2] = {{1, 32},      {32, 32}, {33, 64},           {64, 64},
                                {1000, 1024}, {-7, 32}, {1 << 30, 1 << 30}, {INT_MAX, 1 << 30}};
    for (const auto& [n, p] : sizes)
        EXPECT_EQ(FindPowerOfTwo(n), p) << n;
}

TEST(KivScalarFunctions, RectanglesIntersectEdgesIncluded) {
    KivVRect out;
    // The fields are in the order top, left, bottom, right, and the edges belong to the rectangle,
    // so equal edges still overlap.
    EXPECT_TRUE(KivIntersectRects(out, {0, 0, 10, 10}, {5, 5, 20, 20}));
    EXPECT_EQ(out.top, 5);
    EXPECT_EQ(out.left, 5);
    EXPECT_EQ(out.bottom, 10);
    EXPECT_EQ(out.right, 10);
    EXPECT_TRUE(KivIntersectRects(out, {0, 0, 10, 10}, {10, 0, 20, 10}));  // one shared row
    EXPECT_FALSE(KivIntersectRects(out, {0, 0, 10, 10}, {11, 0, 20, 10}));
    // The output is written even when there is no overlap: top = max(0, 11) = 11 and bottom =
    // min(10, 20) = 10. Callers must go by the return value, not by the contents.
    EXPECT_EQ(out.top, 11);
    EXPECT_EQ(out.bottom, 10);
    EXPECT_TRUE(KivDoesRectAContainRectB({0, 0, 10, 10}, {0, 0, 10, 10}));
    EXPECT_TRUE(KivDoesRectAContainRectB({0, 0, 10, 10}, {2, 3, 4, 5}));
    EXPECT_FALSE(KivDoesRectAContainRectB({0, 0, 10, 10}, {2, 3, 4, 11}));
}

// Fills the fields axis by axis as minimum, maximum, centre, with the centre at the midpoint.
// Tests that need a misplaced centre change it afterwards.
KivBoundingBox Box(float x0, float x1, float y0, float y1, float z0, float z1) {
    return {x0, x1, (x0 + x1) / 2, y0, y1, (y0 + y1) / 2, z0, z1, (z0 + z1) / 2};
}

TEST(KivScalarFunctions, BoxValidationCountsFlatAxesAndRejectsInversion) {
    struct Case {
        KivBoundingBox box;
        int expected;
    };
    // The result is the number of axes whose minimum equals their maximum, from 0 to 3. A minimum
    // above its maximum gives the separate inverted code.
    const Case cases[] = {{Box(0, 1, 0, 1, 0, 1), 0},
                          {Box(0, 1, 2, 2, 0, 1), 1},
                          {Box(0, 1, 2, 2, 3, 3), 2},
                          {Box(5, 5, 2, 2, 3, 3), 3},
                          {Box(1, 0, 0, 1, 0, 1), kKivBoxInverted}};
    for (const Case& c : cases)
        EXPECT_EQ(KivValidateBoundingBox(c.box), c.expected);
}

TEST(KivScalarFunctions, BoxRepairWidensOnlyFlatAxesThroughTheirCentre) {
    KivBoundingBox box = Box(0, 1, 2, 2, 3, 3);
    box.zCenter = 4.0f;  // flat, but the centre is elsewhere: left alone
    // Success does not mean that no flat axis remains: z is skipped, yet the call returns true.
    ASSERT_TRUE(AttemptToFixABoundingBox(box));
    EXPECT_EQ(box.xMin, 0.0f);
    EXPECT_EQ(box.xMax, 1.0f);
    EXPECT_FLOAT_EQ(box.yMin, 2.0f - 0.0001f);
    EXPECT_FLOAT_EQ(box.yMax, 2.0f + 0.0001f);
    EXPECT_EQ(box.zMin, 3.0f);
    EXPECT_EQ(box.zMax, 3.0f);

    KivBoundingBox inverted = Box(1, 0, 2, 2, 0, 1);
    // An inverted axis makes the repair give up before changing anything, so the flat y axis,
    // which could have been widened, stays flat.
    EXPECT_FALSE(AttemptToFixABoundingBox(inverted));
    EXPECT_EQ(inverted.yMin, 2.0f);
}

TEST(KivScalarFunctions, BadFloatBoxCatchesNonFiniteAndMisplacedCentres) {
    EXPECT_FALSE(KIV_BAD_FLOAT_BBOX(Box(0, 1, 0, 1, 0, 1)));
    KivBoundingBox b = Box(0, 1, 0, 1, 0, 1);
    b.yMax = INFINITY;
    EXPECT_TRUE(KIV_BAD_FLOAT_BBOX(b));
    b = Box(0, 1, 0, 1, 0, 1);
    b.zCenter = NAN;
    EXPECT_TRUE(KIV_BAD_FLOAT_BBOX(b));
    b = Box(0, 1, 0, 1, 0, 1);
    // A finite centre can still be bad: 1.5 lies outside the x range from 0 to 1.
    b.xCenter = 1.5f;
    EXPECT_TRUE(KIV_BAD_FLOAT_BBOX(b));
    EXPECT_TRUE(KIV_BAD_FLOAT_BBOX(Box(1, 0, 0, 1, 0, 1)));
}

TEST(KivScalarFunctions, PositionComparisonsUseTheirTolerances) {
    const KivPosition p{1.0f, 2.0f, 3.0f, 10.0f, 20.0f, 30.0f};
    KivPosition q = p;
    EXPECT_TRUE(KivArePositionsSame(p, q));
    // The next float after 30 is the smallest possible change, so this comparison has no tolerance
    // at all.
    q.rotZ = std::nextafter(30.0f, 31.0f);
    EXPECT_FALSE(KivArePositionsSame(p, q));
    // The w lane is ignored, as the 99 shows. A difference of 0.00005 counts as equal and 0.0002
    // does not.
    EXPECT_TRUE(KivEulerPositionsEqual(p, gml::Vector4f(1.00005f, 2.0f, 3.0f, 99.0f)));
    EXPECT_FALSE(KivEulerPositionsEqual(p, gml::Vector4f(1.0f, 2.0f, 3.0002f, 0.0f)));
    EXPECT_TRUE(KivEulerAnglesEqual(p, gml::Vector4f(10.0f, 20.00005f, 30.0f, 0.0f)));
    EXPECT_FALSE(KivEulerAnglesEqual(p, gml::Vector4f(10.0f, 20.0f, 29.999f, 0.0f)));
    EXPECT_TRUE(KivEulerScalesEqual(gml::Vector4f(1.0f, 1.0f, 1.0f, 0.0f),
                                    gml::Vector4f(1.0f, 1.0f, 1.0f, 5.0f)));
    // The literal becomes the next float above 1, so scales are compared exactly, though w is
    // again ignored.
    EXPECT_FALSE(KivEulerScalesEqual(gml::Vector4f(1.0f, 1.0f, 1.0f, 0.0f),
                                     gml::Vector4f(1.0f, 1.0000001f, 1.0f, 0.0f)));
}

TEST(KivScalarFunctions, RoughnessMappingsAreInversePiecewiseLines) {
    // The two lines meet where UI 0.6 equals engine 0.1. Below that, 0.3 maps to 0.3 / 6 = 0.05;
    // above it, 0.8 maps to 0.1 + (0.2 / 0.4)·0.9 = 0.55.
    EXPECT_FLOAT_EQ(KivTransferFromUIRoughnessToEngineRoughness(0.6f), 0.1f);
    EXPECT_FLOAT_EQ(KivTransferFromEngineRoughnessToUIRoughness(0.1f), 0.6f);
    EXPECT_NEAR(KivTransferFromUIRoughnessToEngineRoughness(0.8f), 0.55f, 1e-6f);
    EXPECT_NEAR(KivTransferFromUIRoughnessToEngineRoughness(0.3f), 0.05f, 1e-7f);
    // Input outside 0 to 1 is clamped, while NaN passes through rather than turning into a limit.
    EXPECT_EQ(KivTransferFromUIRoughnessToEngineRoughness(-1.0f), 0.0f);
    EXPECT_EQ(KivTransferFromEngineRoughnessToUIRoughness(2.0f), 1.0f);
    EXPECT_TRUE(std::isnan(KivTransferFromUIRoughnessToEngineRoughness(NAN)));
    for (float u = 0.0f; u <= 1.0f; u += 0.01f) {
        const float e = KivTransferFromUIRoughnessToEngineRoughness(u);
        EXPECT_NEAR(KivTransferFromEngineRoughnessToUIRoughness(e), u, 1e-5f) << u;
    }
}

TEST(KivScalarFunctions, StereoSkewAimsBothEyesAtOneWindowOnTheFocalPlane) {
    const float nearPlane = 0.5f, focal = 10.0f, nearWidth = 0.8f;
    // The window is 0.4·10 / 0.5 = 8 to each side. For an eye at 0.3, left is (-8 - 0.3) / 20 =
    // -0.415 and right is (8 - 0.3) / 20 = 0.385, so the frustum shifts but keeps its near width
    // of 0.8.
    const float halfWindow = nearWidth * 0.5f * focal / nearPlane;
    for (const float eye : {0.0f, 0.3f, -0.3f}) {
        float left = 0.0f, right = 0.0f;
        KivCalculateStereoFrustumSkew(eye, focal, nearPlane, nearWidth, left, right);
        // The near-plane edges, carried out to the focal plane from the eye.
        EXPECT_NEAR(eye + left * focal / nearPlane, -halfWindow, 1e-5f);
        EXPECT_NEAR(eye + right * focal / nearPlane, halfWindow, 1e-5f);
    }
}

TEST(KivScalarFunctions, TimeIsSecondsSinceTheEpoch) {
    const double now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    // The clock is read twice, once here and once in the function, so the two values differ
    // slightly.
    EXPECT_NEAR(GetTimeAsDouble(), now, 1.0);
}

}  // namespace
