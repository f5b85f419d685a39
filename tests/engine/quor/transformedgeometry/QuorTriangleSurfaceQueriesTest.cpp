#include "engine/quor/src/transformedgeometry/QuorTriangleSurfaceQueries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "engine/quor/src/Math/QuorFloat4.h"

namespace {

using Quor::float4;

float4 P(float x, float y, float z) {
    return float4(x, y, z, 1.0f);
}
float4 D(float x, float y, float z) {
    return float4(x, y, z, 0.0f);
}

float4 Unit(const float4& v) {
    const float l = std::sqrt(gml::Dot3(v, v));
    return D(v[0] / l, v[1] / l, v[2] / l);
}

// The twelve outward-facing triangles of the regular icosahedron of circumradius 1.
std::vector<std::array<float4, 3>> Icosahedron() {
    const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
    const float4 raw[12] = {P(-1, t, 0), P(1, t, 0), P(-1, -t, 0), P(1, -t, 0),
                            P(0, -1, t), P(0, 1, t), P(0, -1, -t), P(0, 1, -t),
                            P(t, 0, -1), P(t, 0, 1), P(-t, 0, -1), P(-t, 0, 1)};
    const int faces[20][3] = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                              {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                              {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                              {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    std::vector<std::array<float4, 3>> triangles;
    for (const auto& f : faces) {
        std::array<float4, 3> tri;
        for (int c = 0; c < 3; ++c) {
            const float4 u = Unit(raw[f[c]]);
            tri[c] = P(u[0], u[1], u[2]);
        }
        triangles.push_back(tri);
    }
    return triangles;
}

TEST(QuorTriangleSurfaceQueries, ClosedMeshSubtendsTheWholeSphereFromInside) {
    const auto triangles = Icosahedron();
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> coordinate(-0.45f, 0.45f);
    for (int trial = 0; trial < 50; ++trial) {
        const float4 inside = P(coordinate(rng), coordinate(rng), coordinate(rng));
        double sum = 0.0;
        for (const auto& t : triangles)
            sum += Quor::TriangleSolidAngle(t[0], t[1], t[2], inside);
        EXPECT_NEAR(sum, 4.0 * M_PI, 1e-4) << "trial " << trial;
    }
}

TEST(QuorTriangleSurfaceQueries, SolidAngleIsZeroInThePlaneAndTendsToHalfTheSphereAbove) {
    const float4 A = P(0, 0, 0), B = P(1, 0, 0), C = P(0, 1, 0);
    EXPECT_NEAR(Quor::TriangleSolidAngle(A, B, C, P(3, 3, 0)), 0.0f, 1e-6f);
    const float4 justAbove = P(1.0f / 3, 1.0f / 3, 1e-4f);
    EXPECT_NEAR(Quor::TriangleSolidAngle(A, B, C, justAbove), 2.0f * M_PI, 2e-3f);
    // From behind the face the angle is the same: it is unsigned.
    EXPECT_FLOAT_EQ(Quor::TriangleSolidAngle(A, B, C, P(0.2f, 0.2f, 0.5f)),
                    Quor::TriangleSolidAngle(A, B, C, P(0.2f, 0.2f, -0.5f)));
}

// The smallest distance to points of a fine barycentric grid, and the grid's worst gap.
double BruteForceDistance(const float4& A, const float4& B, const float4& C, const float4& X) {
    constexpr int kSteps = 400;
    double best = 1e30;
    for (int i = 0; i <= kSteps; ++i) {
        for (int j = 0; i + j <= kSteps; ++j) {
            const double u = double(i) / kSteps, v = double(j) / kSteps, w = 1 - u - v;
            double d2 = 0;
            for (int a = 0; a < 3; ++a) {
                const double q = w * A[a] + u * B[a] + v * C[a] - X[a];
                d2 += q * q;
            }
            best = std::min(best, d2);
        }
    }
    return std::sqrt(best);
}

TEST(QuorTriangleSurfaceQueries, DistanceMatchesBruteForceAroundRandomTriangles) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> coordinate(-1.0f, 1.0f);
    const auto random = [&] { return P(coordinate(rng), coordinate(rng), coordinate(rng)); };
    for (int trial = 0; trial < 60; ++trial) {
        const float4 A = random(), B = random(), C = random(), X = random();
        const double brute = BruteForceDistance(A, B, C, X);
        const float d = Quor::DistanceToTriangle(A, B, C, X);
        // The grid spacing is below 2/400 on edges of length up to 2√3.
        EXPECT_LE(d, brute + 1e-5) << "trial " << trial;
        EXPECT_GE(d, brute - 0.01) << "trial " << trial;
    }
}

TEST(QuorTriangleSurfaceQueries, DistanceClosedForms) {
    const float4 A = P(0, 0, 0), B = P(2, 0, 0), C = P(0, 2, 0);
    EXPECT_FLOAT_EQ(Quor::DistanceToTriangle(A, B, C, A), 0.0f);
    EXPECT_FLOAT_EQ(Quor::DistanceToTriangle(A, B, C, P(0.5f, 0.5f, -3.0f)), 3.0f);
    EXPECT_FLOAT_EQ(Quor::DistanceToTriangle(A, B, C, P(5, 0, 0)), 3.0f);  // beyond B along AB
    EXPECT_FLOAT_EQ(Quor::DistanceToTriangle(A, B, C, P(2, 2, 0)), std::sqrt(2.0f));
    // A triangle a ten-thousandth across keeps its own plane: seen from 1 along its normal
    // (x), the distance is 1, not the 0 of a plane through A with normal z.
    const float4 a = P(0, 0, 0), b = P(0, 1e-4f, 0), c = P(0, 0, 1e-4f);
    EXPECT_NEAR(Quor::DistanceToTriangle(a, b, c, P(1, 2e-5f, 2e-5f)), 1.0f, 1e-6f);
}

// A patch of the unit sphere around the north pole, with the sphere's radial normals.
struct SpherePatch {
    float4 p[3], n[3];
    explicit SpherePatch(float spread) {
        for (int i = 0; i < 3; ++i) {
            const float phi = 2.0f * float(M_PI) * i / 3.0f;
            n[i] = Unit(D(spread * std::cos(phi), spread * std::sin(phi), 1.0f));
            p[i] = P(n[i][0], n[i][1], n[i][2]);
        }
    }
    float4 faceNormal() const { return Unit(gml::Cross(p[1] - p[0], p[2] - p[0])); }
    float offset(const float4& b, bool inward, bool flip) const {
        const float s = inward ? -1.0f : 1.0f;
        const float4 N = faceNormal() * (inward ? -1.0f : 1.0f);
        return Quor::TriangleSurfaceOffset(p[0], p[1], p[2], n[0] * s, n[1] * s, n[2] * s, b, N,
                                           flip);
    }
};

TEST(QuorTriangleSurfaceQueries, ConvexPatchRisesToTheSphereAboveItsCentre) {
    const SpherePatch patch(0.2f);
    const float4 centre = float4(1.0f / 3, 1.0f / 3, 1.0f / 3, 0.0f);
    // The sphere lies 1 − (height of the face's plane) above the face's centre.
    const float plane = patch.p[0][2];
    const float sagitta = 1.0f - plane;
    const float offset = patch.offset(centre, false, false);
    // The second curve bends its end tangent only along N, as it does its start; on a dome that
    // end runs downhill and keeps the straight edge, so the curve stays below the sphere.
    EXPECT_GT(offset, 0.5f * sagitta);
    EXPECT_LE(offset, sagitta);
}

TEST(QuorTriangleSurfaceQueries, SurfaceOffsetVanishesAtVerticesFlatFacesAndConcavePatches) {
    const SpherePatch patch(0.2f);
    const float4 centre = float4(1.0f / 3, 1.0f / 3, 1.0f / 3, 0.0f);
    for (int v = 0; v < 3; ++v) {
        float4 corner{};
        corner[v] = 1.0f;
        EXPECT_NEAR(patch.offset(corner, false, false), 0.0f, 1e-6f) << "vertex " << v;
    }
    const float4 N = patch.faceNormal();
    EXPECT_EQ(
        Quor::TriangleSurfaceOffset(patch.p[0], patch.p[1], patch.p[2], N, N, N, centre, N, false),
        0.0f);
    // Normals splayed inwards: the bends fall back to straight edges and the height clamps at 0.
    EXPECT_EQ(patch.offset(centre, true, false), 0.0f);
}

TEST(QuorTriangleSurfaceQueries, FlippedFaceGivesTheOffsetOfTheMirroredSituation) {
    const SpherePatch patch(0.3f);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> weight(0.05f, 1.0f);
    for (int trial = 0; trial < 20; ++trial) {
        float b0 = weight(rng), b1 = weight(rng), b2 = weight(rng);
        const float sum = b0 + b1 + b2;
        const float4 b(b0 / sum, b1 / sum, b2 / sum, 0.0f);
        // Seen from behind, the concave inside of the patch is the convex outside.
        EXPECT_NEAR(patch.offset(b, true, true), patch.offset(b, false, false), 1e-6f);
        EXPECT_GT(patch.offset(b, true, true), 0.0f);
    }
}

TEST(QuorTriangleSurfaceQueries, ReflectionNormalBendsOnlyNormalsFacingAway) {
    const float4 up = D(0, 0, 1);
    const float4 keep = D(9, 9, 9);
    float4 normal = keep;
    EXPECT_FALSE(Quor::TriangleReflectionNormal(up, up, up, float4(1, 0, 0, 0), false,
                                                D(0, 0.5f, 0.5f), normal));
    EXPECT_EQ(normal, keep);

    // (0, 0, 1) faces away from (0, 1, −1)/√2; its part perpendicular to it is (0, 1, 1)/√2.
    const float4 view = Unit(D(0, 1, -1));
    EXPECT_TRUE(
        Quor::TriangleReflectionNormal(up, up, up, float4(1, 0, 0, 0), false, view, normal));
    const float h = 1.0f / std::sqrt(2.0f);
    EXPECT_NEAR(normal[0], 0.0f, 1e-5f);
    EXPECT_NEAR(normal[1], h, 1e-5f);
    EXPECT_NEAR(normal[2], h, 1e-5f);

    // flip negates the vertex normals first: (0, 0, −1) faces the view direction (0, 0, −1).
    normal = keep;
    EXPECT_FALSE(Quor::TriangleReflectionNormal(up, up, up, float4(0.2f, 0.3f, 0.5f, 0), true,
                                                D(0, 0, -1), normal));
    EXPECT_EQ(normal, keep);
}

}  // namespace
