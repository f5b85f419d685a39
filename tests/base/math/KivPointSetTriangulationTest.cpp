/*
 * Checks that a small set of points is cut into triangles after projection along a chosen axis.
 * The results go into a caller-supplied array, three vertices per triangle, and the number of
 * triangles is returned through a pointer; the capacity counts vertices, not triangles. The return
 * value tells failure from an empty result, since collinear input succeeds with a count of zero.
 */
#include "base/math/KivPointSetTriangulation.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

using gml::Vector4f;

// The square of side 2 in the plane y = 5, with distinct w lanes so that copies can be
// told from recomputed points.
std::vector<Vector4f> SquareInPlaneY5() {
    return {Vector4f(0.f, 5.f, 0.f, 1.f), Vector4f(2.f, 5.f, 0.f, 0.5f),
            Vector4f(2.f, 5.f, 2.f, 0.25f), Vector4f(0.f, 5.f, 2.f, 0.125f)};
}

// Exact comparison including w, so a vertex rebuilt from its projected coordinates would not pass
// as a copy.
bool IsOneOf(const Vector4f& p, const std::vector<Vector4f>& inputs) {
    for (const Vector4f& q : inputs)
        if (p == q) return true;
    return false;
}

TEST(KivPointSetTriangulation, ProjectionChoosesThePlaneOfTheTriangulation) {
    struct Case {
        int projection;
        int triangles;
    };
    // The square lies in y = 5: only the (x, z) projection sees it unflattened.
    for (const Case c : {Case{kKivProjectAlongY, 2}, Case{kKivProjectAlongZ, 0}, Case{-1, 0}}) {
        std::vector<Vector4f> points = SquareInPlaneY5();
        std::array<Vector4f, 12> out{};
        // Starts at -1 to tell a written zero from an untouched count. Projection along z leaves
        // the four points on the line y = 5, so that call succeeds without a triangle, as does the
        // one with projection -1.
        int count = -1;
        EXPECT_TRUE(
            KivTriangulateABunchOfPoints(points.data(), 4, c.projection, out.data(), &count, 12));
        EXPECT_EQ(count, c.triangles) << "projection " << c.projection;
        double area = 0.0;
        for (int t = 0; t < count; ++t) {
            const Vector4f& a = out[3 * t];
            const Vector4f& b = out[3 * t + 1];
            const Vector4f& d = out[3 * t + 2];
            for (const Vector4f* v : {&a, &b, &d})
                EXPECT_TRUE(IsOneOf(*v, points));
            // Counter-clockwise in the (x, z) plane.
            const double twice =
                (b.x() - a.x()) * (d.z() - a.z()) - (b.z() - a.z()) * (d.x() - a.x());
            EXPECT_GT(twice, 0.0);
            area += 0.5 * twice;
        }
        // The two triangles must add up to the area of the 2 × 2 square.
        if (count == 2) {
            EXPECT_NEAR(area, 4.0, 1e-6);
        }
    }
}

TEST(KivPointSetTriangulation, ThreePointsGiveOneTriangle) {
    std::vector<Vector4f> points = {gml::Point(0, 0, 0), gml::Point(1, 0, 0), gml::Point(0, 1, 0)};
    std::array<Vector4f, 6> out{};
    int count = 0;
    EXPECT_TRUE(
        KivTriangulateABunchOfPoints(points.data(), 3, kKivProjectAlongZ, out.data(), &count, 6));
    EXPECT_EQ(count, 1);
}

TEST(KivPointSetTriangulation, BadArgumentsFailWithNoTriangles) {
    std::vector<Vector4f> points(33, gml::Point(0, 0, 0));
    // Points on the unit circle, 0.19 rad apart. The last, at 32 · 0.19 = 6.08, stays below a full
    // turn, so the points are distinct and in convex order.
    for (int i = 0; i < 33; ++i)
        points[i] = gml::Point(std::cos(0.19f * i), std::sin(0.19f * i), 0.f);
    std::array<Vector4f, 200> out{};
    struct Case {
        Vector4f* points;
        int count;
        Vector4f* out;
        int capacity;
    };
    // In order: more than 32 points, fewer than three, null input, null output, and a capacity of
    // 5. One triangle would fit into five entries, yet the call is refused with a count of zero.
    for (const Case c :
         {Case{points.data(), 33, out.data(), 200}, Case{points.data(), 2, out.data(), 200},
          Case{nullptr, 4, out.data(), 200}, Case{points.data(), 4, nullptr, 200},
          Case{points.data(), 4, out.data(), 5}}) {
        // Preset to a wrong value to show that a failing call resets the count.
        int count = 99;
        EXPECT_FALSE(KivTriangulateABunchOfPoints(c.points, c.count, kKivProjectAlongZ, c.out,
                                                  &count, c.capacity));
        EXPECT_EQ(count, 0);
    }
    // 32 points are still accepted. A convex n-gon gives n - 2 triangles, here 30 with 90
    // vertices, well within 200.
    int count = 0;
    EXPECT_TRUE(KivTriangulateABunchOfPoints(points.data(), 32, kKivProjectAlongZ, out.data(),
                                             &count, 200));
    EXPECT_EQ(count, 30);  // a convex 32-gon
}

TEST(KivPointSetTriangulation, NullCountFailsAndTouchesNothing) {
    std::vector<Vector4f> points = SquareInPlaneY5();
    std::array<Vector4f, 6> out;
    // A recognisable filler, so that a write to the output would show.
    out.fill(gml::Point(7, 7, 7));
    EXPECT_FALSE(
        KivTriangulateABunchOfPoints(points.data(), 4, kKivProjectAlongY, out.data(), nullptr, 6));
    for (const Vector4f& v : out)
        EXPECT_EQ(v, gml::Point(7, 7, 7));
}

TEST(KivPointSetTriangulation, TooSmallOutputKeepsTheCompleteTriangles) {
    // A pentagon triangulates into three triangles: nine entries do not fit into six.
    std::vector<Vector4f> points;
    // 1.2566 rad is about a fifth of a full turn.
    for (int i = 0; i < 5; ++i)
        points.push_back(gml::Point(std::cos(1.2566f * i), std::sin(1.2566f * i), 0.f));
    std::array<Vector4f, 6> out{};
    int count = 0;
    // False still comes with usable output here: the two triangles that fit into six entries are
    // kept and counted.
    EXPECT_FALSE(
        KivTriangulateABunchOfPoints(points.data(), 5, kKivProjectAlongZ, out.data(), &count, 6));
    EXPECT_EQ(count, 2);
}

TEST(KivPointSetTriangulation, CollinearPointsGiveNoTriangle) {
    std::vector<Vector4f> points = {gml::Point(0, 0, 0), gml::Point(1, 1, 0), gml::Point(2, 2, 0),
                                    gml::Point(3, 3, 0)};
    std::array<Vector4f, 6> out{};
    int count = -1;
    EXPECT_TRUE(
        KivTriangulateABunchOfPoints(points.data(), 4, kKivProjectAlongZ, out.data(), &count, 6));
    EXPECT_EQ(count, 0);
}

}  // namespace
