#include "tolvan/inc/KivDistance3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using V3 = KivDistance3Dd::Vec3;
using V3f = KivDistance3D::Vec3;

V3f ToFloat(const V3& v) {
    return V3f(float(v[0]), float(v[1]), float(v[2]));
}
double Dist(const V3& a, const V3& b) {
    const V3 d = a - b;
    return std::sqrt(gml::Dot3(d, d));
}

// How many of the triangle's three edge lines have the point's projection on their outer
// side: 0 in the face region, 1 in an edge region, 2 in a vertex region.
int OuterSides(const V3& p, const V3& a, const V3& b, const V3& c) {
    const V3 e0 = b - a, e1 = c - a, w = p - a;
    const double aa = gml::Dot3(e0, e0), ab = gml::Dot3(e0, e1), cc = gml::Dot3(e1, e1);
    const double det = aa * cc - ab * ab;
    const double u = (cc * gml::Dot3(w, e0) - ab * gml::Dot3(w, e1)) / det;
    const double v = (aa * gml::Dot3(w, e1) - ab * gml::Dot3(w, e0)) / det;
    return (u < 0) + (v < 0) + (u + v > 1);
}

// The nearest of (n + 1)(n + 2) / 2 points spread evenly over the triangle.
double SampledDistance(const V3& p, const V3& a, const V3& b, const V3& c, int n) {
    double best = 1e300;
    for (int i = 0; i <= n; ++i)
        for (int j = 0; i + j <= n; ++j) {
            const V3 q = a + (b - a) * (double(i) / n) + (c - a) * (double(j) / n);
            best = std::min(best, Dist(p, q));
        }
    return best;
}

TEST(KivDistance3D, MatchesDenseSamplingInFaceAndEdgeRegions) {
    std::mt19937 rng(31);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    constexpr int kSamples = 300;
    int regions[2] = {0, 0};
    for (int trial = 0; trial < 600; ++trial) {
        const V3 a(u(rng), u(rng), u(rng)), b(u(rng), u(rng), u(rng)), c(u(rng), u(rng), u(rng));
        const V3 p(1.5 * u(rng), 1.5 * u(rng), 1.5 * u(rng));
        const int outer = OuterSides(p, a, b, c);
        if (outer > 1) continue;
        ++regions[outer];
        // The sampling spacing bounds how far the sampled minimum is above the true one.
        const double spacing = std::max({Dist(a, b), Dist(b, c), Dist(a, c)}) / kSamples;
        const double sampled = SampledDistance(p, a, b, c, kSamples);

        KivDistance3Dd::KivTrianglePointData dd{};
        const V3 nearest = KivDistance3Dd::NearestPointOnTriangle(p, a, b, c, &dd);
        EXPECT_LE(Dist(p, nearest), sampled + 1e-12);
        EXPECT_GE(Dist(p, nearest), sampled - spacing);
        EXPECT_GE(dd.weight2, 0.0);
        EXPECT_GE(dd.weight3, 0.0);
        EXPECT_LE(dd.weight2 + dd.weight3, 1.0 + 1e-12);
        EXPECT_NEAR(Dist(dd.point, a + (b - a) * dd.weight2 + (c - a) * dd.weight3), 0.0, 1e-12);

        KivDistance3D::KivTrianglePointData df{};
        const float d =
            KivDistance3D::PointToTriangle(ToFloat(p), ToFloat(a), ToFloat(b), ToFloat(c), &df);
        EXPECT_NEAR(d, Dist(p, nearest), 1e-4);
        EXPECT_NEAR(df.weight2, dd.weight2, 1e-3);
        EXPECT_FLOAT_EQ(KivDistance3D::PointToTriangleSq(ToFloat(p), ToFloat(a), ToFloat(b),
                                                         ToFloat(c), nullptr),
                        d * d);
    }
    EXPECT_GT(regions[0], 50);
    EXPECT_GT(regions[1], 50);
}

TEST(KivDistance3D, FaceRegionProjectsAndPointsOnTheTriangleAreTheirOwnNearest) {
    const V3f a(0, 0, 0), b(2, 0, 0), c(0, 2, 0);
    KivDistance3D::KivTrianglePointData data{};
    const V3f q = KivDistance3D::NearestPointOnTriangle(V3f(0.5f, 0.25f, 3.0f), a, b, c, &data);
    EXPECT_EQ(q, V3f(0.5f, 0.25f, 0.0f));
    EXPECT_FLOAT_EQ(data.weight2, 0.25f);
    EXPECT_FLOAT_EQ(data.weight3, 0.125f);
    EXPECT_EQ(KivDistance3D::PointToTriangle(V3f(0.5f, 0.5f, 0.0f), a, b, c, nullptr), 0.0f);
}

TEST(KivDistance3D, VertexRegionsAnswerWithTheVertex) {
    // Beyond corner B where the nearest point of the triangle lies on edge B–C: the vertex
    // regions deliberately answer with B itself.
    const V3f a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    KivDistance3D::KivTrianglePointData data{};
    const V3f p(1.2f, -0.05f, 0.0f);
    EXPECT_EQ(KivDistance3D::NearestPointOnTriangle(p, a, b, c, &data), b);
    EXPECT_EQ(data.weight2, 1.0f);
    EXPECT_EQ(data.weight3, 0.0f);
    EXPECT_EQ(KivDistance3D::NearestPointOnTriangle(V3f(-1, -1, 0), a, b, c, nullptr), a);
    EXPECT_EQ(KivDistance3D::NearestPointOnTriangle(V3f(-0.1f, 1.5f, 0), a, b, c, nullptr), c);
}

TEST(KivDistance3D, DegenerateTrianglesGiveTheNearestPointOfTheirEdges) {
    // All corners in one place: that place.
    const V3f p(1, 2, 3), a(4, 4, 4);
    KivDistance3D::KivTrianglePointData data{};
    EXPECT_EQ(KivDistance3D::NearestPointOnTriangle(p, a, a, a, &data), a);
    EXPECT_TRUE(std::isfinite(data.weight2) && std::isfinite(data.weight3));
    // Collinear corners: the nearest point of the segment they span.
    const V3 q = KivDistance3Dd::NearestPointOnTriangle(V3(3, 1, 0), V3(0, 0, 0), V3(1, 0, 0),
                                                        V3(4, 0, 0), nullptr);
    EXPECT_EQ(q, V3(3, 0, 0));
    EXPECT_FLOAT_EQ(KivDistance3D::PointToTriangle(V3f(9, 0, 0), V3f(0, 0, 0), V3f(1, 0, 0),
                                                   V3f(4, 0, 0), nullptr),
                    5.0f);
}

}  // namespace
