#include "engine/quor/src/Math/QuorConvexPolygon.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Quor::ConvexPolygon;
using Quor::float4;

void ExpectNear(const float4& actual, const float4& expected, float tolerance = 1e-5f) {
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "lane " << i;
}

// The triangle (0,0) (2,0) (0,2) in z = 0 with attributes that are its own coordinates
// scaled, so an interpolated attribute shows where along the edge it was taken.
class QuorConvexPolygon : public ::testing::Test {
  protected:
    QuorConvexPolygon() : polygon(10) {
        polygon.initializeWithTriangle(p[0], p[1], p[2], Attribute(p[0]), Attribute(p[1]),
                                       Attribute(p[2]));
    }
    static float4 Attribute(const float4& q) { return float4(10 * q.x(), 10 * q.y(), 7, 1); }

    const float4 p[3] = {float4(0, 0, 0, 1), float4(2, 0, 0, 1), float4(0, 2, 0, 1)};
    ConvexPolygon polygon;
};

TEST_F(QuorConvexPolygon, PlaneWithEverythingOnItsPositiveSideKeepsTheCornersInOrder) {
    EXPECT_TRUE(polygon.clipWithPlane(float4(-1, 0, 0, 1), float4(1, 0, 0, 0)));
    ASSERT_EQ(polygon.getVertexCount(), 3);
    for (int i = 0; i < 3; ++i) {
        ExpectNear(polygon.getVertex(i), p[i], 0.0f);
        ExpectNear(polygon.getAttribute(i), Attribute(p[i]), 0.0f);
    }
}

TEST_F(QuorConvexPolygon, CornerOnThePlaneStays) {
    EXPECT_TRUE(polygon.clipWithPlane(float4(0, 0, 0, 1), float4(1, 1, 0, 0)));
    EXPECT_EQ(polygon.getVertexCount(), 3);
}

TEST_F(QuorConvexPolygon, CuttingOffCornerZeroInsertsBothCrossingsInOrder) {
    // x + y ≥ 1 cuts edge 2→0 at (0, 1) and edge 0→1 at (1, 0).
    EXPECT_TRUE(polygon.clipWithPlane(float4(0.5f, 0.5f, 0, 1), float4(1, 1, 0, 0)));
    ASSERT_EQ(polygon.getVertexCount(), 4);
    const float4 expected[4] = {float4(0, 1, 0, 1), float4(1, 0, 0, 1), p[1], p[2]};
    for (int i = 0; i < 4; ++i) {
        ExpectNear(polygon.getVertex(i), expected[i]);
        ExpectNear(polygon.getAttribute(i), Attribute(expected[i]), 1e-4f);
    }
}

TEST_F(QuorConvexPolygon, PlaneWithEverythingBehindLeavesNothing) {
    EXPECT_FALSE(polygon.clipWithPlane(float4(5, 0, 0, 1), float4(1, 0, 0, 0)));
    EXPECT_EQ(polygon.getVertexCount(), 0);
    EXPECT_FALSE(polygon.clipWithPlane(float4(-5, 0, 0, 1), float4(1, 0, 0, 0)));
}

TEST_F(QuorConvexPolygon, ParallelEdgeCrossesAtItsMidpointAndFarCrossingsClamp) {
    float4 vertex, attribute;
    // Edge 0→1 runs along x; a plane of normal y is parallel to it.
    polygon.linePlaneIntersection(float4(0, 1, 0, 1), float4(0, 1, 0, 0), 0, 1, vertex, attribute);
    ExpectNear(vertex, float4(1, 0, 0, 1));
    ExpectNear(attribute, Attribute(float4(1, 0, 0, 1)));
    // The plane x = 5 lies beyond corner 1: t clamps to 1.
    polygon.linePlaneIntersection(float4(5, 0, 0, 1), float4(1, 0, 0, 0), 0, 1, vertex, attribute);
    ExpectNear(vertex, p[1]);
    // The plane x = −5 lies before corner 0: t clamps to 0.
    polygon.linePlaneIntersection(float4(-5, 0, 0, 1), float4(1, 0, 0, 0), 0, 1, vertex, attribute);
    ExpectNear(vertex, p[0]);
}

// Shoelace area of the polygon in the z = 0 plane.
float Area(const ConvexPolygon& polygon) {
    float twiceArea = 0;
    const int n = polygon.getVertexCount();
    for (int i = 0; i < n; ++i) {
        const float4& a = polygon.getVertex(i);
        const float4& b = polygon.getVertex((i + 1) % n);
        twiceArea += a.x() * b.y() - b.x() * a.y();
    }
    return 0.5f * twiceArea;
}

float PlaneDistance(const float4& c, int k) {
    const float angle = static_cast<float>(k) * 3.14159265f / 4.0f;
    return c.x() * std::cos(angle) + c.y() * std::sin(angle);
}

TEST(QuorConvexPolygonClip, SevenPlanesCarveAHeptagonWithinRoomTen) {
    // Seven sides of the regular octagon of inradius 1 round the origin cut a large
    // triangle. Without the side facing (1, 1) its neighbours meet at the corner (1, 1),
    // so the result has seven corners and the octagon's area 8(√2 − 1) plus the
    // triangle (2 − √2)²/2 that the missing side would have cut away.
    ConvexPolygon polygon(10);
    const float4 a(7, 7, 7, 7);
    polygon.initializeWithTriangle(float4(-10, -10, 0, 1), float4(30, -10, 0, 1),
                                   float4(-10, 30, 0, 1), a, a, a);
    constexpr int kMissingSide = 1;
    for (int k = 0; k < 8; ++k) {
        if (k == kMissingSide) continue;
        const float angle = static_cast<float>(k) * 3.14159265f / 4.0f;
        const float4 outward(std::cos(angle), std::sin(angle), 0, 0);
        ASSERT_TRUE(polygon.clipWithPlane(outward + float4(0, 0, 0, 1), -outward));
    }
    ASSERT_EQ(polygon.getVertexCount(), 7);
    for (int i = 0; i < 7; ++i) {
        ExpectNear(polygon.getAttribute(i), a, 0.0f);
        for (int k = 0; k < 8; ++k) {
            if (k == kMissingSide) continue;
            EXPECT_LE(PlaneDistance(polygon.getVertex(i), k), 1.0f + 1e-5f);
        }
    }
    const float root2 = std::sqrt(2.0f);
    EXPECT_NEAR(Area(polygon), 8 * (root2 - 1) + 0.5f * (2 - root2) * (2 - root2), 1e-4f);
}

}  // namespace
