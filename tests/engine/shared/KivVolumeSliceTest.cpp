/*
 * Checks clipping a flat quadrilateral against a box and one extra plane, and turning the
 * remaining polygon into textured triangles. A test builds a slice with Square, clips it in place
 * and then calls PrepareVertexArray, because the triangle list that TriangleListArea reads is made
 * from the polygon as it stands at that call. Expected areas come from plain geometry or, for
 * random planes, from BruteForceSectionArea, which shares no code with the clipper. The edge
 * classifier is also tested alone.
 */
#include "engine/shared/KivVolumeSlice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace {

// Builds a cube with the same range on each axis. The initialiser order is minimum, maximum,
// centre for x, then y, then z.
KivBoundingBox Box(float lo, float hi) {
    const float c = 0.5f * (lo + hi);
    return {lo, hi, c, lo, hi, c, lo, hi, c};
}

// A square of half size h centred at c, spanned by the unit directions u and v.
KivVolumeSlice Square(const float (&c)[3], const float (&u)[3], const float (&v)[3], float h) {
    KivVolumeSlice slice;
    // Neighbouring sign pairs differ in one sign, so the corners run round the perimeter. Swapping
    // the last two would make the outline cross itself.
    const float signs[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k)
            slice.polygon[i][k] = c[k] + h * (signs[i][0] * u[k] + signs[i][1] * v[k]);
    slice.pointCount = 4;
    return slice;
}

// Sums half the cross product length of each triple. Every term is positive, so overlapping
// triangles raise the total instead of cancelling, while winding direction goes unnoticed.
double TriangleListArea(const KivVolumeSlice& slice) {
    double area = 0.0;
    for (int t = 0; t < slice.triangleVertexCount; t += 3) {
        const float* a = slice.trianglePositions[t];
        const float* b = slice.trianglePositions[t + 1];
        const float* c = slice.trianglePositions[t + 2];
        const double e[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double f[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const double x = e[1] * f[2] - e[2] * f[1];
        const double y = e[2] * f[0] - e[0] * f[2];
        const double z = e[0] * f[1] - e[1] * f[0];
        area += 0.5 * std::sqrt(x * x + y * y + z * z);
    }
    return area;
}

// True when the point is within eps of a face and outside the box on no axis. The range test has
// to cover all three axes: for the unit box, (0, 5, 0.5) lies in the plane x = 0 but not on the
// box.
bool OnBoxSurface(const float* p, const KivBoundingBox& box, float eps) {
    const float lo[3] = {box.xMin, box.yMin, box.zMin};
    const float hi[3] = {box.xMax, box.yMax, box.zMax};
    bool onFace = false;
    for (int k = 0; k < 3; ++k) {
        if (p[k] < lo[k] - eps || p[k] > hi[k] + eps) return false;
        onFace = onFace || std::fabs(p[k] - lo[k]) <= eps || std::fabs(p[k] - hi[k]) <= eps;
    }
    return onFace;
}

// The exact cross-section area of plane n · p = d through the unit box, found another way: the
// plane meets the box's twelve edges in the corners of a convex polygon, which sorted by angle
// about their mean give the area by the shoelace formula in the plane's own axes u, v.
double BruteForceSectionArea(const std::array<double, 3>& n, double d,
                             const std::array<double, 3>& u, const std::array<double, 3>& v) {
    std::vector<std::array<double, 2>> corners;
    // Three directions times four pairs of fixed coordinates give the twelve edges.
    for (int axis = 0; axis < 3; ++axis)
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b) {
                std::array<double, 3> p{};  // the edge along axis at the other two coordinates a, b
                p[(axis + 1) % 3] = a;
                p[(axis + 2) % 3] = b;
                const double rest = n[0] * p[0] + n[1] * p[1] + n[2] * p[2];
                // An edge parallel to the plane has no single crossing, and the division below
                // would blow up. If the plane contains the edge, its ends are still found through
                // the edges that meet it there.
                if (std::fabs(n[axis]) < 1e-12) continue;
                const double t = (d - rest) / n[axis];
                // Both ends count, so a plane through a box corner can record that corner up to
                // three times. Repeats add no area, since the shoelace term of two equal points is
                // zero.
                if (t < 0.0 || t > 1.0) continue;
                p[axis] = t;
                corners.push_back({p[0] * u[0] + p[1] * u[1] + p[2] * u[2],
                                   p[0] * v[0] + p[1] * v[1] + p[2] * v[2]});
            }
    if (corners.size() < 3) return 0.0;
    // The mean lies inside a convex polygon, so sorting by angle about it gives the corners in
    // perimeter order.
    double cu = 0.0, cv = 0.0;
    for (const auto& c : corners) {
        cu += c[0] / corners.size();
        cv += c[1] / corners.size();
    }
    std::sort(corners.begin(), corners.end(), [&](const auto& a, const auto& b) {
        return std::atan2(a[1] - cv, a[0] - cu) < std::atan2(b[1] - cv, b[0] - cu);
    });
    double twice = 0.0;
    for (size_t i = 0; i < corners.size(); ++i) {
        const auto& a = corners[i];
        const auto& b = corners[(i + 1) % corners.size()];
        twice += a[0] * b[1] - a[1] * b[0];
    }
    // The sign depends only on which way u and v turn, so it is dropped.
    return 0.5 * std::fabs(twice);
}

constexpr float kX[3] = {1, 0, 0};
constexpr float kY[3] = {0, 1, 0};

}  // namespace

TEST(KivVolumeSlice, SquareThroughTheMiddleBecomesTheBoxCrossSection) {
    const KivBoundingBox box = Box(0.0f, 1.0f);
    // The square reaches from -2.5 to 3.5 in x and y, so every original corner is cut away and the
    // four that remain are all made by the clipper.
    KivVolumeSlice slice = Square({0.5f, 0.5f, 0.5f}, kX, kY, 3.0f);
    slice.ClipAgainsBoundingBox(&box);
    ASSERT_EQ(slice.pointCount, 4);
    for (int i = 0; i < 4; ++i) {
        // Holds only for exactly 0 or 1, so a clipped coordinate must land on the box plane
        // without rounding error.
        EXPECT_TRUE(std::fabs(slice.polygon[i][0] - 0.5f) == 0.5f);
        EXPECT_TRUE(std::fabs(slice.polygon[i][1] - 0.5f) == 0.5f);
        EXPECT_FLOAT_EQ(slice.polygon[i][2], 0.5f);
    }
    slice.PrepareVertexArray(&box, &box);
    // A convex polygon of n points makes n - 2 triangles: here 2 triangles, 6 vertices.
    EXPECT_EQ(slice.triangleVertexCount, 6);
    EXPECT_NEAR(TriangleListArea(slice), 1.0, 1e-5);
}

TEST(KivVolumeSlice, DiagonalPlaneCutsTheRegularHexagon) {
    // x + y + z = 1.5 through the unit box: a regular hexagon of side √2 / 2, area 3√3 / 4.
    const KivBoundingBox box = Box(0.0f, 1.0f);
    // With these factors u and v have length 1, are at right angles, and each has components
    // summing to zero, so the square stays in the plane x + y + z = 1.5.
    const float s = 1.0f / std::sqrt(2.0f);
    const float t = 1.0f / std::sqrt(6.0f);
    const float u[3] = {s, -s, 0.0f};
    const float v[3] = {t, t, -2.0f * t};
    KivVolumeSlice slice = Square({0.5f, 0.5f, 0.5f}, u, v, 2.0f);
    slice.ClipAgainsBoundingBox(&box);
    ASSERT_EQ(slice.pointCount, 6);
    for (int i = 0; i < slice.pointCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(OnBoxSurface(slice.polygon[i], box, 1e-5f));
        EXPECT_NEAR(slice.polygon[i][0] + slice.polygon[i][1] + slice.polygon[i][2], 1.5f, 1e-5f);
    }
    slice.PrepareVertexArray(&box, &box);
    EXPECT_EQ(slice.triangleVertexCount, 12);
    EXPECT_NEAR(TriangleListArea(slice), 3.0 * std::sqrt(3.0) / 4.0, 1e-4);

    // The seventh plane x >= 0.5 keeps the half on one side of a symmetry axis.
    const float keepPositiveX[4] = {1.0f, 0.0f, 0.0f, -0.5f};
    // The four numbers are a, b, c, d, and points with ax + by + cz + d >= 0 stay: here x - 0.5 >=
    // 0. The cut passes through two opposite hexagon corners, (0.5, 1, 0) and (0.5, 0, 1), so it
    // also tries points lying on the plane.
    slice.ClipAgainstSeventhClippingPlane(keepPositiveX);
    for (int i = 0; i < slice.pointCount; ++i)
        EXPECT_GE(slice.polygon[i][0], 0.5f - 1e-6f);
    slice.PrepareVertexArray(&box, &box);
    EXPECT_NEAR(TriangleListArea(slice), 3.0 * std::sqrt(3.0) / 8.0, 1e-4);
}

TEST(KivVolumeSlice, SquareLyingOnABoxFaceKeepsEveryCornerOnce) {
    // Every corner lies exactly on two of the box's planes, the edges on one.
    const KivBoundingBox box = Box(-1.0f, 1.0f);
    KivVolumeSlice slice = Square({0.0f, 0.0f, -1.0f}, kX, kY, 1.0f);
    slice.ClipAgainsBoundingBox(&box);
    ASSERT_EQ(slice.pointCount, 4);
    // Clipping changes the slice in place, so the comparison needs a freshly built square.
    const KivVolumeSlice original = Square({0.0f, 0.0f, -1.0f}, kX, kY, 1.0f);
    for (int i = 0; i < 4; ++i) {
        // A lost corner would count 0 and a doubled one 2. The comparison is exact because corners
        // on a plane must not be moved.
        int matches = 0;
        for (int j = 0; j < 4; ++j)
            matches += slice.polygon[j][0] == original.polygon[i][0] &&
                       slice.polygon[j][1] == original.polygon[i][1] &&
                       slice.polygon[j][2] == original.polygon[i][2];
        EXPECT_EQ(matches, 1) << "corner " << i;
    }
    // A square across the face cut at one of its own edges keeps the corners on that edge.
    KivVolumeSlice half = Square({1.0f, 0.0f, 0.0f}, kX, kY, 1.0f);
    // The square spans x from 0 to 2 and y from -1 to 1. Cutting at x = 1 leaves a rectangle of 1
    // by 2, hence the area 2.
    half.ClipAgainsBoundingBox(&box);
    ASSERT_EQ(half.pointCount, 4);
    // Triangle positions are produced without boxes too; only the area is checked here.
    half.PrepareVertexArray(nullptr, nullptr);
    EXPECT_NEAR(TriangleListArea(half), 2.0, 1e-5);
}

TEST(KivVolumeSlice, EmptyAndFullClipsStayEmptyAndUnchanged) {
    const KivBoundingBox box = Box(0.0f, 1.0f);
    KivVolumeSlice outside = Square({0.5f, 0.5f, 3.0f}, kX, kY, 5.0f);
    outside.ClipAgainsBoundingBox(&box);
    EXPECT_EQ(outside.pointCount, 0);
    // Keeps z + 100 >= 0, which is true of every point used here.
    const float keepAll[4] = {0.0f, 0.0f, 1.0f, 100.0f};
    outside.ClipAgainstSeventhClippingPlane(keepAll);
    EXPECT_EQ(outside.pointCount, 0);
    outside.PrepareVertexArray(&box, &box);
    EXPECT_EQ(outside.triangleVertexCount, 0);

    KivVolumeSlice inside = Square({0.5f, 0.5f, 0.5f}, kX, kY, 0.25f);
    const KivVolumeSlice before = inside;
    inside.ClipAgainsBoundingBox(&box);
    inside.ClipAgainstSeventhClippingPlane(keepAll);
    ASSERT_EQ(inside.pointCount, 4);
    // Exact equality: corners that no plane cuts must be passed through, not recomputed.
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(inside.polygon[i][k], before.polygon[i][k]);
    const float keepNothing[4] = {0.0f, 0.0f, 1.0f, -100.0f};
    inside.ClipAgainstSeventhClippingPlane(keepNothing);
    EXPECT_EQ(inside.pointCount, 0);
}

TEST(KivVolumeSlice, TextureCoordinatesMapTheGeometryBoxOntoTheTextureBox) {
    // A slice across the whole diagonal from the geometry box's minimum to its maximum.
    const KivBoundingBox geometry = {-2.0f, 2.0f, 0.0f, 0.0f, 4.0f, 2.0f, 10.0f, 20.0f, 15.0f};
    const KivBoundingBox texture = {0.0f, 1.0f, 0.5f, 0.25f, 0.75f, 0.5f, 0.1f, 0.9f, 0.5f};
    KivVolumeSlice slice;
    const float corners[4][3] = {{-2, 0, 10}, {2, 0, 10}, {2, 4, 20}, {-2, 4, 20}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k)
            slice.polygon[i][k] = corners[i][k];
    slice.pointCount = 4;
    slice.PrepareVertexArray(&geometry, &texture);
    const float expectMin[3] = {0.0f, 0.25f, 0.1f};
    const float expectMax[3] = {1.0f, 0.75f, 0.9f};
    // Points 0 and 2 are opposite corners of the geometry box, so they must map to the two ends of
    // the texture range on each axis. For y, 4 is the top of 0 to 4 and becomes 0.75, the top of
    // 0.25 to 0.75.
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(slice.vertexTextureCoordinates[0][k], expectMin[k], 1e-6f);
        EXPECT_NEAR(slice.vertexTextureCoordinates[2][k], expectMax[k], 1e-6f);
    }
    // Each triangle corner carries the coordinate of the polygon point it came from.
    ASSERT_EQ(slice.triangleVertexCount, 6);
    for (int v = 0; v < 6; ++v) {
        // Finds the polygon point by position, which is unambiguous because the four corners
        // differ. This leaves the test independent of how the polygon is split into triangles.
        int source = -1;
        for (int i = 0; i < 4; ++i)
            if (slice.trianglePositions[v][0] == corners[i][0] &&
                slice.trianglePositions[v][1] == corners[i][1] &&
                slice.trianglePositions[v][2] == corners[i][2])
                source = i;
        ASSERT_GE(source, 0);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(slice.triangleTextureCoordinates[v][k],
                      slice.vertexTextureCoordinates[source][k]);
    }
}

TEST(KivVolumeSlice, FastIntersectPlaneClassifiesEdgesAgainstAMinimumPlane) {
    struct Case {
        float a, b;
        int expected;
        float crossing;
    };
    // Plane x = 1, inside above it.
    const Case cases[] = {
        {2.0f, 3.0f, kKivSliceEdgeInside, 0.0f},
        {0.0f, -1.0f, kKivSliceEdgeOutside, 0.0f},
        {0.0f, 4.0f, kKivSliceEdgeEntering, 1.0f},
        {3.0f, -1.0f, kKivSliceEdgeLeaving, 1.0f},
    };
    for (const Case& c : cases) {
        const float a[3] = {c.a, 0.0f, 0.0f};
        const float b[3] = {c.b, 2.0f, 4.0f};
        // The 7s show whether out is written: edges that do not cross must still come back with
        // out[0] set to 0.
        float out[3] = {7.0f, 7.0f, 7.0f};
        EXPECT_EQ(KivVolumeSlice::fastIntersectPlane(a, b, 1.0f, kKivSliceMinimumPlane, 0, out),
                  c.expected);
        EXPECT_FLOAT_EQ(out[0], c.crossing);
        // A crossing of 0 marks the cases without an intersection. For the edge from x = 0 to 4, t
        // = 0.25, giving y = 0.5 and z = 1.
        if (c.crossing != 0.0f) {
            const float t = (1.0f - c.a) / (c.b - c.a);
            EXPECT_FLOAT_EQ(out[1], 2.0f * t);
            EXPECT_FLOAT_EQ(out[2], 4.0f * t);
        }
    }
}

TEST(KivVolumeSlice, RandomPlanesMatchABruteForceClip) {
    const KivBoundingBox box = Box(0.0f, 1.0f);
    // A fixed seed repeats the same planes on each run with a given standard library, so a failing
    // trial number can be reproduced.
    std::mt19937 random(20261229);
    std::normal_distribution<double> gauss;
    // The plane passes through a point well inside the box, so it always cuts a real polygon and
    // at least three points can be demanded below.
    std::uniform_real_distribution<double> inside(0.05, 0.95);
    for (int trial = 0; trial < 200; ++trial) {
        SCOPED_TRACE(trial);
        std::array<double, 3> n = {gauss(random), gauss(random), gauss(random)};
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (double& c : n)
            c /= length;
        const std::array<double, 3> centre = {inside(random), inside(random), inside(random)};
        const double d = n[0] * centre[0] + n[1] * centre[1] + n[2] * centre[2];
        // u is any unit vector across n, v = n x u.
        const std::array<double, 3> helper =
            std::fabs(n[0]) < 0.9 ? std::array<double, 3>{1, 0, 0} : std::array<double, 3>{0, 1, 0};
        // The helper axis is swapped when n is close to x, since the cross product would then be
        // nearly zero and lose precision when normalised.
        std::array<double, 3> u = {n[1] * helper[2] - n[2] * helper[1],
                                   n[2] * helper[0] - n[0] * helper[2],
                                   n[0] * helper[1] - n[1] * helper[0]};
        const double ul = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
        for (double& c : u)
            c /= ul;
        // Needs no normalising, as n and u are unit vectors at right angles.
        const std::array<double, 3> v = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2],
                                         n[0] * u[1] - n[1] * u[0]};
        const float c[3] = {float(centre[0]), float(centre[1]), float(centre[2])};
        const float uf[3] = {float(u[0]), float(u[1]), float(u[2])};
        const float vf[3] = {float(v[0]), float(v[1]), float(v[2])};
        // The half size 2 exceeds the unit box's diagonal, about 1.73, so no edge of the square
        // can fall inside the box.
        KivVolumeSlice slice = Square(c, uf, vf, 2.0f);  // covers the box wherever c lies
        slice.ClipAgainsBoundingBox(&box);
        ASSERT_GE(slice.pointCount, 3);
        for (int i = 0; i < slice.pointCount; ++i) {
            EXPECT_TRUE(OnBoxSurface(slice.polygon[i], box, 1e-5f)) << i;
            // As n has length 1, this is the signed distance from the plane, and the tolerance is
            // a true length.
            const double side = n[0] * slice.polygon[i][0] + n[1] * slice.polygon[i][1] +
                                n[2] * slice.polygon[i][2] - d;
            EXPECT_NEAR(side, 0.0, 1e-5) << i;
        }
        slice.PrepareVertexArray(&box, &box);
        EXPECT_NEAR(TriangleListArea(slice), BruteForceSectionArea(n, d, u, v), 1e-4);
    }
}
