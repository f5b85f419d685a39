/*
 * Checks the matrices that place a unit square at a world point so that it covers a given number
 * of pixels whatever its depth. The tests send corners of the square through the billboard matrix
 * and then the projection, and measure the result in pixels of a small viewport. One test has no
 * viewport and one feeds in input that must be refused, where the caller's matrix has to stay as
 * it was. The square runs from -1 to 1, so its corners lie half the pixel size from its centre.
 */
#include "ui/source/widgets/KivUnitSquareBillboard.h"

#include <gtest/gtest.h>

#include <limits>

#include "base/math/KivProjections.h"

namespace {

gml::Vector4f Divided(const gml::Vector4f& v) {
    return v / v[3];
}

}  // namespace

TEST(KivUnitSquareBillboard, SquareSpansThePixelsAroundThePoint) {
    gml::Matrix4f projection;
    // The frustum window of 2 by 1.5 has the same 4:3 ratio as the 400 × 300 viewport, so pixels
    // are square.
    ASSERT_TRUE(KivGenerateProjectionMatrixSSE(projection, -1, 1, -0.75f, 0.75f, 1, 100, false));
    const gml::Matrix4f inverse = gml::Inverse(projection);
    const int viewport[4] = {0, 0, 400, 300};
    const gml::Vector4f point = gml::Point(0.5f, -0.25f, -6.0f);
    gml::Matrix4f out;
    ASSERT_TRUE(CalculateWorldTransformationMatrixForUnitSquareBillboardAtPoint(
        out, point, projection, inverse, viewport, 20.0f));
    const gml::Vector4f centre = Divided(projection * point);
    const gml::Vector4f corner = Divided(projection * Divided(out * gml::Point(1, 1, 0)));
    // From the centre to a corner: 20 / 2 pixels each way, in normalised units 20 / W, 20 / H.
    EXPECT_NEAR((corner[0] - centre[0]) * 0.5f * 400.0f, 10.0f, 1e-3f);
    EXPECT_NEAR((corner[1] - centre[1]) * 0.5f * 300.0f, 10.0f, 1e-3f);
    const gml::Vector4f middle = Divided(out * gml::Point(0, 0, 0));
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(middle[k], point[k], 1e-4f);
}

TEST(KivUnitSquareBillboard, WithoutViewportTheScaleIsATenth) {
    const gml::Matrix4f identity = gml::Matrix4f::Identity();
    gml::Matrix4f out;
    // With a null viewport the pixel size cannot be converted, so the 123 has no influence: x = 1
    // lands at 0.2 + 0.1 = 0.3.
    ASSERT_TRUE(CalculateWorldTransformationMatrixForUnitSquareBillboardAtPoint(
        out, gml::Point(0.2f, 0.0f, 0.0f), identity, identity, nullptr, 123.0f));
    const gml::Vector4f x = out * gml::Point(1, 0, 0);
    EXPECT_FLOAT_EQ(x[0], 0.3f);
}

TEST(KivUnitSquareBillboard, RefusesScalesOutOfRangeAndPointsBehindTheEye) {
    const gml::Matrix4f identity = gml::Matrix4f::Identity();
    const int viewport[4] = {0, 0, 100, 100};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        gml::Vector4f point;
        float pixels;
    };
    // With identity matrices a point's own w is its clip w, so the table can set it directly. In
    // the last row both inputs are finite, but the quotient of 1e39 exceeds the largest float,
    // about 3.4e38.
    const Case cases[] = {
        {gml::Point(0, 0, 0), 600.0f},               // 6 viewports wide
        {gml::Point(0, 0, 0), 1e-6f},                // below 1e-7 of the viewport
        {gml::Point(0, 0, 0), -10.0f},               // negative
        {gml::Vector4f(0, 0, 0, 0), 10.0f},          // clip w 0
        {gml::Vector4f(0, 0, 0, -1), 10.0f},         // behind the eye
        {gml::Point(nan, 0, 0), 10.0f},              // not finite
        {gml::Vector4f(1e32f, 0, 0, 1e-7f), 10.0f},  // 1e32 / 1e-7 overflows
    };
    for (const Case& c : cases) {
        gml::Matrix4f out = identity;
        // The odd entry makes the matrix differ from identity, so a refused call that still wrote
        // its output, even an identity, would be noticed.
        out(0, 3) = 42.0f;
        const gml::Matrix4f before = out;
        const bool accepted = CalculateWorldTransformationMatrixForUnitSquareBillboardAtPoint(
            out, c.point, identity, identity, viewport, c.pixels);
        EXPECT_FALSE(accepted) << c.pixels << " " << c.point[3];
        EXPECT_EQ(out, before);
    }
}

TEST(KivUnitSquareBillboard, NonSquareSpansWidthAndHeightAndPutsTheAnchorOnThePoint) {
    gml::Matrix4f projection;
    ASSERT_TRUE(KivGenerateProjectionMatrixSSE(projection, -1, 1, -0.75f, 0.75f, 1, 100, false));
    const gml::Matrix4f inverse = gml::Inverse(projection);
    const int viewport[4] = {0, 0, 400, 300};
    const gml::Vector4f point = gml::Point(-0.3f, 0.2f, -8.0f);
    // The anchor is given in the square's own coordinates. This one is the right edge at y = -1,
    // so that corner, not the centre, must land on the point.
    const gml::Vector4f anchor = gml::Point(1, -1, 0);
    gml::Matrix4f out;
    ASSERT_TRUE(CalculateWorldTransformationMatrixForUnitNonSquareBillboardAtPoint(
        out, point, projection, inverse, viewport, 40.0f, 10.0f, &anchor));
    // Maps an object point to pixels: normalised -1 to 1 becomes 0 to 400 across, by adding 1 and
    // multiplying by 200, and 0 to 300 along y with 150.
    const auto window = [&](const gml::Vector4f& object) {
        const gml::Vector4f ndc = Divided(projection * Divided(out * object));
        return gml::Vector4f((ndc[0] + 1) * 200.0f, (ndc[1] + 1) * 150.0f, 0, 1);
    };
    const gml::Vector4f onPoint = Divided(out * anchor);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(onPoint[k], point[k], 1e-4f);
    // From -1 to 1 is the whole extent of the square, so the full 40 and 10 pixels are expected,
    // not their halves.
    EXPECT_NEAR(window(gml::Point(1, 1, 0))[0] - window(gml::Point(-1, 1, 0))[0], 40.0f, 1e-2f);
    EXPECT_NEAR(window(gml::Point(1, 1, 0))[1] - window(gml::Point(1, -1, 0))[1], 10.0f, 1e-2f);
}
