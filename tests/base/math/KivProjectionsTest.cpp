/*
 * Checks projection, view, viewport, rectangle and triangle helpers against hand-worked values and
 * geometric properties. Matrices are applied as m * point, with translation in col[3] and elements
 * read as (row, column). Several failure cases first fill the output with marker values, then
 * check whether the helper left it alone or wrote a fallback. Random cases use fixed seeds, and
 * the two ExpectNear overloads carry the float comparisons.
 */
#include "base/math/KivProjections.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace {

using gml::Direction;
using gml::Point;
using gml::Vector4f;

// The tolerance is absolute, so 1e-5 suits values near 1. Pixel coordinates around 160 need more,
// since neighbouring floats there are already about 1.5e-5 apart.
void ExpectNear(const Vector4f& a, const Vector4f& b, float tolerance = 1e-5f) {
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(a[i], b[i], tolerance) << "lane " << i;
}

void ExpectNear(const gml::Matrix4f& a, const gml::Matrix4f& b, float tolerance = 1e-5f) {
    for (int c = 0; c < 4; ++c)
        ExpectNear(a.col[c], b.col[c], tolerance);
}

// Four different columns, so an exact comparison reveals even a partial write by a failing call.
const gml::Matrix4f kSentinel =
    gml::Matrix4f::FromColumns(Vector4f(9.f, 9.f, 9.f, 9.f), Vector4f(8.f, 8.f, 8.f, 8.f),
                               Vector4f(7.f, 7.f, 7.f, 7.f), Vector4f(6.f, 6.f, 6.f, 6.f));

// The field of view is vertical and in degrees: cot 30° = 1.7321 scales y, and 1.7321 / 1.5 =
// 1.1547 scales x. Depth gives −100.1 / 99.9 = −1.002 and −20 / 99.9 = −0.2002. The −1 in row 3
// makes clip w equal to −z.
TEST(KivProjections, PerspectiveIsTheSymmetricFrustum) {
    gml::Matrix4f m;
    ASSERT_TRUE(KivMakeSSEMatrixPerspective(m, 60.0f, 1.5f, 0.1f, 100.0f));
    EXPECT_NEAR(m(0, 0), 1.1547f, 1e-4f);
    EXPECT_NEAR(m(1, 1), 1.7321f, 1e-4f);
    EXPECT_NEAR(m(2, 2), -1.002f, 1e-4f);
    EXPECT_EQ(m(3, 3), 0.0f);
    ExpectNear(m.col[3], Vector4f(0.f, 0.f, -0.2002f, 0.f), 1e-4f);
    EXPECT_EQ(m(3, 2), -1.0f);

    const float h = std::tan(static_cast<float>(std::numbers::pi / 6)) * 0.1f, w = 1.5f * h;
    gml::Matrix4f frustum;
    ASSERT_TRUE(KivMakeSSEMatrixFrustum(frustum, -w, w, -h, h, 0.1f, 100.0f));
    ExpectNear(m, frustum, 1e-4f);

    for (const auto& [fov, aspect, n, f] :
         {std::tuple{60.f, 0.f, 0.1f, 100.f}, std::tuple{0.f, 1.f, 0.1f, 100.f},
          std::tuple{60.f, 1.f, 5.f, 5.f}}) {
        // Zero aspect, zero angle and equal planes would each divide by zero; the call must refuse
        // them and keep the output.
        m = kSentinel;
        EXPECT_FALSE(KivMakeSSEMatrixPerspective(m, fov, aspect, n, f));
        EXPECT_EQ(m, kSentinel);
    }
}

TEST(KivProjections, FrustumMapsItsWindowCornersToTheClipCube) {
    const float l = -0.3f, r = 0.7f, b = -0.2f, t = 0.4f, n = 0.5f, f = 20.0f;
    gml::Matrix4f m;
    ASSERT_TRUE(KivMakeSSEMatrixFrustum(m, l, r, b, t, n, f));
    for (int corner = 0; corner < 4; ++corner) {
        // Bit 0 picks right over left, bit 1 top over bottom.
        const float x = corner & 1 ? r : l, y = corner & 2 ? t : b;
        for (const float depth : {n, f}) {
            // The window is measured on the near plane, so it widens by depth / n: r = 0.7 becomes
            // 0.7 · 20 / 0.5 = 28 at the far plane. The view looks down −z.
            const Vector4f c = m * Point(x * depth / n, y * depth / n, -depth);
            // Clip w equals the depth, 0.5 or 20 here, so corners reach ±1 only after this
            // division.
            ExpectNear(c * (1.0f / c.w()),
                       Vector4f(corner & 1 ? 1.f : -1.f, corner & 2 ? 1.f : -1.f,
                                depth == n ? -1.f : 1.f, 1.f),
                       1e-4f);
        }
    }
    float gl[16];
    ASSERT_TRUE(KivMakeGLMatrixFrustum(gl, l, r, b, t, n, f));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(gl[i], m.data()[i]);
    EXPECT_EQ(gl[15], 0.0f);

    gml::Matrix4f viaLegacy;
    // With false as last argument this builds the same frustum, but its failure result differs:
    // see the identity check in the ortho test.
    ASSERT_TRUE(KivGenerateProjectionMatrixSSE(viaLegacy, l, r, b, t, n, f, false));
    ExpectNear(viaLegacy, m, 1e-5f);

    m = kSentinel;
    EXPECT_FALSE(KivMakeSSEMatrixFrustum(m, 1, 1, b, t, n, f));
    EXPECT_FALSE(KivMakeGLMatrixFrustum(gl, l, r, b, t, 2, 2));
    EXPECT_EQ(m, kSentinel);
}

TEST(KivProjections, OrthoMapsItsBoxToTheClipCubeOrFailsToTheIdentity) {
    gml::Matrix4f m;
    // The box has centre (2, 1, −6) and half sizes 4, 2 and 5, so x = 6 gives (6 − 2) / 4 = 1. w
    // stays 1 and no division is needed.
    ASSERT_TRUE(KivMakeSSEMatrixOrtho(m, -2, 6, -1, 3, 1, 11));
    ExpectNear(m * Point(-2, -1, -1), Point(-1, -1, -1));
    ExpectNear(m * Point(6, 3, -11), Point(1, 1, 1));
    ExpectNear(m * Point(2, 1, -6), Point(0, 0, 0));

    // Failure here overwrites the output with the identity, whereas KivMakeSSEMatrixFrustum leaves
    // it untouched.
    m = kSentinel;
    EXPECT_FALSE(KivMakeSSEMatrixOrtho(m, 1, 1, -1, 3, 1, 11));
    EXPECT_EQ(m, gml::Matrix4f::Identity());
    m = kSentinel;
    EXPECT_FALSE(KivGenerateProjectionMatrixSSE(m, -1, 1, -1, 1, 3, 3, false));
    EXPECT_EQ(m, gml::Matrix4f::Identity());
}

TEST(KivProjections, LookAtPutsTheTargetOnTheNegativeZAxis) {
    std::mt19937 rng(1174);
    std::uniform_real_distribution<float> d(-4.0f, 4.0f);
    for (int trial = 0; trial < 30; ++trial) {
        const Vector4f eye = Point(d(rng), d(rng), d(rng));
        const Vector4f target = Point(d(rng), d(rng), d(rng));
        // As a direction it has w = 0, so the view's translation does not move it.
        const Vector4f up = Direction(0, 1, 0);
        gml::Matrix4f view;
        KivMakeSSEMatrixLookAt(view, eye, target, up);
        ExpectNear(view * eye, Point(0, 0, 0), 1e-3f);
        const float distance = std::sqrt(gml::LengthSquared(target - eye));
        ExpectNear(view * target, Point(0, 0, -distance), 2e-3f * distance);
        // The world's up stays in the upper half of the image plane, without roll.
        const Vector4f upInView = view * up;
        EXPECT_NEAR(upInView.x(), 0.0f, 1e-3f);
        EXPECT_GE(upInView.y(), 0.0f);
    }
}

TEST(KivProjections, ClipAndBufferSpaceMapOntoTheViewport) {
    const int viewport[4] = {10, 20, 200, 100};
    const gml::Matrix4f identity = gml::Matrix4f::Identity();
    // The viewport is x, y, width, height: x = 10 + 200 · (0.5 + 1) / 2 = 160, y = 20 + 100 · 0.25
    // = 45, and depth goes from −1..1 to 0..1, so 0.2 gives 0.6.
    ExpectNear(KivProjectIntoBufferSpace(identity, viewport, Vector4f(0.5f, -0.5f, 0.2f, 1.f)),
               Vector4f(160.f, 45.f, 0.6f, 1.f), 1e-4f);
    // Division by w = 2 comes first, turning the point into (0.5, 0.5, 0.5).
    ExpectNear(KivProjectIntoBufferSpace(identity, viewport, Vector4f(1.f, 1.f, 1.f, 2.f)),
               Vector4f(160.f, 95.f, 0.75f, 1.f), 1e-4f);
    ExpectNear(
        KivTransformPointFromBufferSpaceToClipSpace(viewport, Vector4f(160.f, 45.f, 0.6f, 1.f)),
        Vector4f(0.5f, -0.5f, 0.2f, 1.f), 1e-4f);
    ExpectNear(
        KivTransformPointFromBufferSpaceToClipSpace(viewport, Vector4f(10.f, 120.f, 0.f, 1.f)),
        Vector4f(-1.f, 1.f, -1.f, 1.f), 1e-4f);
    // w = 0 is not caught: the division yields a non-finite result, which callers have to expect.
    const Vector4f atInfinity =
        KivProjectIntoBufferSpace(identity, viewport, Vector4f(1.f, 1.f, 1.f, 0.f));
    EXPECT_FALSE(std::isfinite(atInfinity.x()));
}

TEST(KivProjections, RectangleMappingPutsCornersOnCorners) {
    // Fields run top, left, bottom, right. Width 200 maps to 100 and height 100 to 50, so both
    // scales are 0.5; the offsets are −20 · 0.5 = −10 in x and −10 · 0.5 = −5 in y.
    const KivVRect from{10, 20, 110, 220}, to{0, 0, 50, 100};
    gml::Matrix4f m;
    ASSERT_TRUE(KivCalculateRect2RectTransformationMatrix(m, from, to));
    EXPECT_FLOAT_EQ(m(0, 0), 0.5f);
    EXPECT_FLOAT_EQ(m(1, 1), 0.5f);
    ExpectNear(m.col[3], Vector4f(-10.f, -5.f, 0.f, 1.f));
    KivVRect out;
    KivTransformRect(out, m, from);
    EXPECT_EQ(out.top, 0);
    EXPECT_EQ(out.left, 0);
    EXPECT_EQ(out.bottom, 50);
    EXPECT_EQ(out.right, 100);

    // A mirroring map still gives an ordered rectangle; edges round to the nearest pixel.
    gml::Matrix4f flip = gml::Matrix4f::Identity();
    flip(0, 0) = -1.0f;
    flip(1, 1) = 0.5f;
    KivTransformRect(out, flip, KivVRect{3, 4, 9, 10});
    EXPECT_EQ(out.left, -10);
    EXPECT_EQ(out.right, -4);
    EXPECT_EQ(out.top, 2);  // 1.5 rounds away from zero
    EXPECT_EQ(out.bottom, 5);

    m = kSentinel;
    // A source without height and then a target without width are refused, with m kept.
    EXPECT_FALSE(KivCalculateRect2RectTransformationMatrix(m, KivVRect{10, 20, 10, 220}, to));
    EXPECT_FALSE(KivCalculateRect2RectTransformationMatrix(m, from, KivVRect{0, 5, 50, 5}));
    EXPECT_EQ(m, kSentinel);
}

TEST(KivProjections, ChangedRectangleAsFractionsOfTheBase) {
    Vector4f uv;
    // Each pair is start and end along one axis: (35 − 10) / 100 = 0.25 and (60 − 10) / 100 = 0.5
    // vertically, (70 − 20) / 200 and (120 − 20) / 200 horizontally.
    KivCalculateUVRectOfChangedRectToOriginalRect(uv, KivVRect{10, 20, 110, 220},
                                                  KivVRect{35, 70, 60, 120});
    ExpectNear(uv, Vector4f(0.25f, 0.5f, 0.25f, 0.5f));
    for (const KivVRect& empty :
         {KivVRect{10, 20, 10, 220}, KivVRect{10, 20, 110, 20}, KivVRect{}}) {
        // A base without width or height cannot be divided by, so the result falls back to the
        // full range 0 to 1.
        KivCalculateUVRectOfChangedRectToOriginalRect(uv, empty, KivVRect{35, 70, 60, 120});
        EXPECT_EQ(uv, Vector4f(0.f, 1.f, 0.f, 1.f));
    }
}

TEST(KivProjections, RightTriangleIncenterAnglesAndOffset) {
    const Vector4f t[3] = {Point(0, 0, 0), Point(4, 0, 0), Point(0, 3, 0)};
    Vector4f incenter;
    // Corners are weighted by their opposite sides 5, 3 and 4: x = 3 · 4 / 12 = 1 and y = 4 · 3 /
    // 12 = 1.
    KivComputeTriangleIncenter(incenter, t);
    ExpectNear(incenter, Point(1, 1, 0));
    float angles[3];
    KivComputeTriangleAnglesRadians(angles, t);
    EXPECT_NEAR(angles[0], std::numbers::pi / 2, 1e-5);
    EXPECT_NEAR(angles[1], 0.6435f, 1e-4f);
    EXPECT_NEAR(angles[2], 0.9273f, 1e-4f);
    Vector4f out[3];
    // The inradius grows from 1 to 1.5, so corners move to 1.5 times their offset from the
    // incenter: (4, 0) becomes (1 + 1.5 · 3, 1 − 1.5) = (5.5, −0.5).
    KivExpandTriangleByValue(out, t, 0.5f);
    ExpectNear(out[0], Point(-0.5f, -0.5f, 0), 1e-4f);
    ExpectNear(out[1], Point(5.5f, -0.5f, 0), 1e-4f);
    ExpectNear(out[2], Point(-0.5f, 4, 0), 1e-4f);
}

// Distance of p from the line through a and b.
float DistanceFromLine(const Vector4f& p, const Vector4f& a, const Vector4f& b) {
    // The cross product's length is base times height; dividing by the base leaves the height. a
    // and b must differ.
    const Vector4f n = gml::Cross(b - a, p - a);
    return std::sqrt(gml::Dot3(n, n) / gml::Dot3(b - a, b - a));
}

TEST(KivProjections, ExpandedTriangleEdgesLieAtTheDistanceOfTheOriginals) {
    std::mt19937 rng(2274);
    std::uniform_real_distribution<float> d(-3.0f, 3.0f);
    for (int trial = 0; trial < 40; ++trial) {
        const Vector4f t[3] = {Point(d(rng), d(rng), d(rng)), Point(d(rng), d(rng), d(rng)),
                               Point(d(rng), d(rng), d(rng))};
        float angles[3];
        KivComputeTriangleAnglesRadians(angles, t);
        // A corner moves by distance / sin(angle / 2), which grows without bound as the angle
        // closes and magnifies rounding errors.
        if (std::min({angles[0], angles[1], angles[2]}) < 0.2f) continue;  // slivers
        EXPECT_NEAR(angles[0] + angles[1] + angles[2], std::numbers::pi, 1e-3);
        Vector4f incenter;
        KivComputeTriangleIncenter(incenter, t);
        const float distance = 0.25f;
        Vector4f out[3];
        KivExpandTriangleByValue(out, t, distance);
        for (int k = 0; k < 3; ++k) {
            const Vector4f& a = out[k];
            const Vector4f& b = out[(k + 1) % 3];
            // Both ends of the new edge lie distance away from the old edge's line.
            EXPECT_NEAR(DistanceFromLine(a, t[k], t[(k + 1) % 3]), distance, 1e-3f);
            EXPECT_NEAR(DistanceFromLine(b, t[k], t[(k + 1) % 3]), distance, 1e-3f);
            // The incenter is now farther from each edge by the distance.
            EXPECT_NEAR(DistanceFromLine(incenter, a, b),
                        DistanceFromLine(incenter, t[k], t[(k + 1) % 3]) + distance, 1e-3f);
        }
    }
}

TEST(KivProjections, CollinearTriangleHasStraightAnglesAndIsNotExpanded) {
    const Vector4f t[3] = {Point(0, 0, 0), Point(1, 0, 0), Point(2, 0, 0)};
    float angles[3];
    KivComputeTriangleAnglesRadians(angles, t);
    EXPECT_EQ(angles[0], 0.0f);
    EXPECT_NEAR(angles[1], std::numbers::pi, 1e-6);
    EXPECT_EQ(angles[2], 0.0f);
    // The zero angles at the ends allow no finite corner offset, so the output must keep these
    // markers.
    Vector4f out[3] = {Point(7, 7, 7), Point(7, 7, 7), Point(7, 7, 7)};
    KivExpandTriangleByValue(out, t, 1.0f);
    for (const Vector4f& v : out)
        EXPECT_EQ(v, Point(7, 7, 7));

    // A triangle of zero perimeter has its first corner as incenter.
    const Vector4f point[3] = {Point(2, 3, 4), Point(2, 3, 4), Point(2, 3, 4)};
    Vector4f incenter;
    KivComputeTriangleIncenter(incenter, point);
    EXPECT_EQ(incenter, Point(2, 3, 4));
}

}  // namespace
