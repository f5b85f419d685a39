/*
 * Tests two triangulation calls that take points as a flat x, y array and return index triples:
 * one covers the convex hull, the other stays inside a closed loop. Small geometric helpers
 * recompute areas, circumcircles and containment without using the triangulator, and the tests
 * compare its output with them. Counter-clockwise triangles whose areas add up to the expected
 * region show that the cover is complete. The remaining tests fix the results for duplicates,
 * degenerate input, crossing loops and exceeded limits, and the last one checks that concurrent
 * calls agree.
 */
#include "base/math/KivTriangulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace {

using Points = std::vector<double>;

// Point i occupies entries 2i and 2i + 1, so the triangle indices count points, not array entries.
double X(const Points& p, int i) {
    return p[2 * i];
}
double Y(const Points& p, int i) {
    return p[2 * i + 1];
}

// Positive for counter-clockwise corners, negative for clockwise ones: (0,0), (1,0), (0,1) gives
// 0.5.
double SignedArea(const Points& p, const std::array<int, 3>& t) {
    return 0.5 * ((X(p, t[1]) - X(p, t[0])) * (Y(p, t[2]) - Y(p, t[0])) -
                  (Y(p, t[1]) - Y(p, t[0])) * (X(p, t[2]) - X(p, t[0])));
}

// The areas keep their signs, so a clockwise triangle lowers the sum instead of hiding in it.
double TotalArea(const Points& p, const KivTriangulation& r) {
    double sum = 0.0;
    for (const auto& t : r.triangles)
        sum += SignedArea(p, t);
    return sum;
}

double ShoelaceArea(const Points& p) {
    const int n = static_cast<int>(p.size() / 2);
    double twice = 0.0;
    for (int i = 0; i < n; ++i) {
        // The last corner connects back to the first. The loop is closed without repeating a
        // point.
        const int j = (i + 1) % n;
        twice += X(p, i) * Y(p, j) - X(p, j) * Y(p, i);
    }
    // The absolute value makes the area the same for both windings, so reversed polygons can be
    // checked too.
    return std::fabs(0.5 * twice);
}

// Brute-force convex hull area of points in general position: every directed pair a → b
// that leaves all points on its left is a hull edge; the hull is the fan of those edges
// around the centroid.
double HullArea(const Points& p) {
    const int n = static_cast<int>(p.size() / 2);
    double cx = 0.0, cy = 0.0;
    // The centroid lies inside the hull, so the fan triangles around it are all positive and tile
    // the hull without overlap.
    for (int i = 0; i < n; ++i) {
        cx += X(p, i) / n;
        cy += Y(p, i) / n;
    }
    double area = 0.0;
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b) {
            if (a == b) continue;
            bool allLeft = true;
            for (int c = 0; c < n && allLeft; ++c) {
                const double cross = (X(p, b) - X(p, a)) * (Y(p, c) - Y(p, a)) -
                                     (Y(p, b) - Y(p, a)) * (X(p, c) - X(p, a));
                // Points on the line, including a and b themselves, give 0 and pass. With three
                // collinear points on a hull side, the short and long edges would both be added,
                // which is why general position is required.
                if (cross < 0.0) allLeft = false;
            }
            if (allLeft) {
                area += 0.5 * ((X(p, a) - cx) * (Y(p, b) - cy) - (Y(p, a) - cy) * (X(p, b) - cx));
            }
        }
    return area;
}

// Moves q to the origin and takes the sign of the in-circle determinant. If q is a corner of the
// triangle, one set of terms is zero and the determinant vanishes, so corners do not count as
// inside.
bool StrictlyInsideCircumcircle(const Points& p, const std::array<int, 3>& t, int q) {
    const double ax = X(p, t[0]) - X(p, q), ay = Y(p, t[0]) - Y(p, q);
    const double bx = X(p, t[1]) - X(p, q), by = Y(p, t[1]) - Y(p, q);
    const double cx = X(p, t[2]) - X(p, q), cy = Y(p, t[2]) - Y(p, q);
    const double det = (ax * ax + ay * ay) * (bx * cy - cx * by) -
                       (bx * bx + by * by) * (ax * cy - cx * ay) +
                       (cx * cx + cy * cy) * (ax * by - bx * ay);
    return det > 1e-9;  // counter-clockwise triangle: positive means inside
}

bool PointInPolygon(const Points& p, double x, double y) {
    const int n = static_cast<int>(p.size() / 2);
    bool inside = false;
    for (int i = 0, j = n - 1; i < n; j = i++) {
        // Casts a ray towards +x and flips at each edge it crosses. Testing y strictly above on
        // both ends counts a shared vertex once and skips horizontal edges, so the division below
        // has a nonzero divisor.
        if ((Y(p, i) > y) != (Y(p, j) > y) &&
            x < (X(p, j) - X(p, i)) * (y - Y(p, i)) / (Y(p, j) - Y(p, i)) + X(p, i)) {
            inside = !inside;
        }
    }
    return inside;
}

// Reverses the order of the points but keeps each x before its y, which changes the winding
// without moving a corner.
Points Reversed(const Points& p) {
    Points r;
    for (int i = static_cast<int>(p.size() / 2) - 1; i >= 0; --i) {
        r.push_back(X(p, i));
        r.push_back(Y(p, i));
    }
    return r;
}

// The limit on the number of triangles, far above what the inputs here need. The failure test
// passes smaller limits on purpose.
constexpr int kBound = 1000;

// An L shape of area 3. The corner (1, 1) is concave, and the hull adds the triangle (2, 1), (1,
// 2), (1, 1) of area 0.5.
const Points kLHexagon = {0, 0, 2, 0, 2, 1, 1, 1, 1, 2, 0, 2};

TEST(KivTriangulator, RandomPointSetsGiveCounterClockwiseDelaunayHullCover) {
    std::mt19937 rng(1471);
    std::uniform_real_distribution<double> d(-5.0, 5.0);
    for (int trial = 0; trial < 40; ++trial) {
        Points p;
        const int n = 3 + trial % 30;
        for (int i = 0; i < 2 * n; ++i)
            p.push_back(d(rng));
        const KivTriangulation r = KivTriangulatePoints(p, kBound);
        EXPECT_EQ(r.pointCount, n);
        ASSERT_FALSE(r.triangles.empty());
        for (const auto& t : r.triangles) {
            // Stops the test on a bad index, because the area helpers would otherwise read outside
            // the array.
            for (int k : t)
                ASSERT_TRUE(k >= 0 && k < n);
            EXPECT_GT(SignedArea(p, t), 0.0);
            // The Delaunay property: no input point lies strictly inside the circumcircle of any
            // triangle.
            for (int q = 0; q < n; ++q)
                EXPECT_FALSE(StrictlyInsideCircumcircle(p, t, q)) << "trial " << trial;
        }
        EXPECT_NEAR(TotalArea(p, r), HullArea(p), 1e-9);
    }
}

TEST(KivTriangulator, HullCallCoversTheNotchOfAConcavePolygon) {
    const KivTriangulation r = KivTriangulatePoints(kLHexagon, kBound);
    EXPECT_NEAR(TotalArea(kLHexagon, r), 3.5, 1e-12);
    EXPECT_EQ(r.pointCount, 6);
}

TEST(KivTriangulator, DuplicatePointsResolveToTheLowestIndex) {
    // Point 2 repeats point 1 and point 5 repeats point 0, leaving a unit square. The triangles
    // must name 0 and 1, never the later copies.
    const Points p = {0, 0, 1, 0, 1, 0, 1, 1, 0, 1, 0, 0};
    for (const auto& r : {KivTriangulatePoints(p, kBound), KivTriangulatePolygon(p, kBound)}) {
        EXPECT_EQ(r.TriangleCount(), 2);
        EXPECT_NEAR(TotalArea(p, r), 1.0, 1e-12);
        for (const auto& t : r.triangles)
            for (int k : t)
                EXPECT_TRUE(k != 2 && k != 5);
    }
}

TEST(KivTriangulator, CollinearOrTooFewPointsGiveNoTriangle) {
    // A line of points, one point repeated and a pair of points enclose no area. They give an
    // empty result, not an exception.
    const Points cases[] = {{0, 0, 1, 1, 2, 2, 3, 3}, {1, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 1, 0}};
    for (const Points& p : cases) {
        EXPECT_TRUE(KivTriangulatePoints(p, kBound).triangles.empty());
        EXPECT_TRUE(KivTriangulatePolygon(p, kBound).triangles.empty());
    }
}

TEST(KivTriangulator, FailuresThrowTriangleFailure) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Points square = {0, 0, 1, 0, 1, 1, 0, 1};
    EXPECT_THROW(KivTriangulatePoints(Points{0, 0, 1, 0, nan, 1}, kBound), TriangleFailure);
    EXPECT_THROW(KivTriangulatePolygon(Points{0, 0, 1, 0, 1, inf, 0, 1}, kBound), TriangleFailure);
    // An odd number of coordinates leaves a point without its y.
    EXPECT_THROW(KivTriangulatePoints(Points{0, 0, 1}, kBound), TriangleFailure);
    // The square needs two triangles, so a limit of 1 throws while a limit of exactly 2 is enough.
    EXPECT_THROW(KivTriangulatePoints(square, 1), TriangleFailure);
    EXPECT_THROW(KivTriangulatePolygon(square, 1), TriangleFailure);
    EXPECT_EQ(KivTriangulatePolygon(square, 2).TriangleCount(), 2);
}

TEST(KivTriangulator, PolygonCallRemovesConcavitiesInEitherWinding) {
    for (const Points& p : {kLHexagon, Reversed(kLHexagon)}) {
        const KivTriangulation r = KivTriangulatePolygon(p, kBound);
        EXPECT_EQ(r.TriangleCount(), 4);
        EXPECT_EQ(r.pointCount, 6);
        // The area is 3, not the 3.5 of the hull, so the notch stays empty. The triangles come out
        // counter-clockwise even when the loop runs clockwise.
        EXPECT_NEAR(TotalArea(p, r), 3.0, 1e-12);
        for (const auto& t : r.triangles)
            EXPECT_GT(SignedArea(p, t), 0.0);
    }
}

TEST(KivTriangulator, PolygonCallKeepsCollinearCorners) {
    // The point (1, 0) lies in the middle of the bottom side. It must still be used, giving 5 - 2
    // = 3 triangles, so neighbouring shapes that share that corner leave no gap.
    const Points p = {0, 0, 1, 0, 2, 0, 2, 1, 0, 1};
    const KivTriangulation r = KivTriangulatePolygon(p, kBound);
    EXPECT_EQ(r.TriangleCount(), 3);
    std::set<int> used;
    for (const auto& t : r.triangles)
        used.insert(t.begin(), t.end());
    EXPECT_EQ(used.size(), 5u);
    EXPECT_NEAR(TotalArea(p, r), 2.0, 1e-12);
}

TEST(KivTriangulator, CrossingLoopIsRejectedByItsPointCountNotByException) {
    // The two diagonals cross at (0.5, 0.5), which adds a fifth point. A caller recognises the bad
    // loop by a count above the 4 points it passed in.
    const Points bowTie = {0, 0, 1, 1, 1, 0, 0, 1};
    KivTriangulation r;
    ASSERT_NO_THROW(r = KivTriangulatePolygon(bowTie, kBound));
    EXPECT_TRUE(r.triangles.empty());
    EXPECT_EQ(r.pointCount, 5);
    // A loop that touches itself at a vertex needs no new point.
    const Points touching = {0, 0, 2, 0, 1, 1, 2, 2, 0, 2, 1, 1};
    r = KivTriangulatePolygon(touching, kBound);
    EXPECT_EQ(r.pointCount, 6);
    EXPECT_NEAR(TotalArea(touching, r), 2.0, 1e-12);
}

// Random star-shaped polygons: n − 2 triangles that tile the polygon exactly.
TEST(KivTriangulator, RandomSimplePolygonsAreTiledWithoutNewPoints) {
    std::mt19937 rng(4102);
    std::uniform_real_distribution<double> radius(0.3, 2.0);
    for (int trial = 0; trial < 40; ++trial) {
        const int n = 4 + trial % 20;
        Points p;
        for (int i = 0; i < n; ++i) {
            // The angles increase steadily around the origin, so the loop cannot cross itself
            // whatever radii are drawn.
            const double a = 2.0 * std::numbers::pi * i / n, r = radius(rng);
            p.push_back(r * std::cos(a));
            p.push_back(r * std::sin(a));
        }
        if (trial % 2 == 1) p = Reversed(p);
        const KivTriangulation r = KivTriangulatePolygon(p, kBound);
        EXPECT_EQ(r.pointCount, n);
        EXPECT_EQ(r.TriangleCount(), n - 2) << "trial " << trial;
        EXPECT_NEAR(TotalArea(p, r), ShoelaceArea(p), 1e-9);
        for (const auto& t : r.triangles) {
            // A triangle lying across a concavity has its centroid outside the polygon, which the
            // area sum alone might not reveal.
            const double cx = (X(p, t[0]) + X(p, t[1]) + X(p, t[2])) / 3.0;
            const double cy = (Y(p, t[0]) + Y(p, t[1]) + Y(p, t[2])) / 3.0;
            EXPECT_TRUE(PointInPolygon(p, cx, cy));
        }
    }
}

// The corners share one circle, so many triangulations satisfy the Delaunay rule equally. The
// choice between them must then be repeatable.
Points RegularPolygon(int n) {
    Points p;
    for (int i = 0; i < n; ++i) {
        p.push_back(std::cos(2.0 * std::numbers::pi * i / n));
        p.push_back(std::sin(2.0 * std::numbers::pi * i / n));
    }
    return p;
}

TEST(KivTriangulatorThreaded, CocircularInputGivesTheSameTrianglesOnEveryThread) {
    const Points octagon = RegularPolygon(8);
    const KivTriangulation hull = KivTriangulatePoints(octagon, kBound);
    const KivTriangulation loop = KivTriangulatePolygon(octagon, kBound);
    ASSERT_EQ(hull.TriangleCount(), 6);
    ASSERT_EQ(loop.TriangleCount(), 6);
    // The triangles come back in sorted order, so the comparisons below can test the lists
    // directly.
    EXPECT_TRUE(std::is_sorted(hull.triangles.begin(), hull.triangles.end()));
    // Each worker counts in its own element, so the threads need no lock. The expectations run on
    // the main thread afterwards.
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    // The worker number is captured by value, because the loop variable changes while the threads
    // are running.
    for (int w = 0; w < 4; ++w)
        threads.emplace_back([&, w] {
            for (int i = 0; i < 200; ++i) {
                if (KivTriangulatePoints(octagon, kBound).triangles != hull.triangles ||
                    KivTriangulatePolygon(octagon, kBound).triangles != loop.triangles) {
                    ++mismatches[w];
                }
            }
        });
    // Joining first makes the workers' counts visible here, and a thread destroyed while still
    // joinable would end the program.
    for (auto& t : threads)
        t.join();
    for (int m : mismatches)
        EXPECT_EQ(m, 0);
}

}  // namespace
