#include "scene/source/Kiv3DTriangle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace {

struct Vec {
    double x, y, z;
};
Vec ToVec(const Kiv3DPoint& p) {
    return {p.x, p.y, p.z};
}
Vec Sub(const Vec& a, const Vec& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec Cross(const Vec& a, const Vec& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(const Vec& a, const Vec& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// Twice the vector area: its length is twice the area, its direction the winding.
Vec AreaVector(const Kiv3DTriangle& t) {
    return Cross(Sub(ToVec(t.position[1]), ToVec(t.position[0])),
                 Sub(ToVec(t.position[2]), ToVec(t.position[0])));
}
double SignedDistance(const float* plane, const Kiv3DPoint& p) {
    return double(plane[0]) * p.x + double(plane[1]) * p.y + double(plane[2]) * p.z + plane[3];
}

// A triangle whose normals and texture coordinates are affine functions of position, so
// that every point of a piece must carry the value that the function gives there.
Kiv3DTriangle Affine(const Kiv3DPoint (&p)[3]) {
    Kiv3DTriangle t;
    for (int k = 0; k < 3; ++k) {
        t.position[k] = p[k];
        t.normal[k] = {p[k].x + 2 * p[k].y, p[k].z - p[k].x, 0.5f * p[k].y + 1};
        t.uv[k][0] = 0.25f * p[k].x - p[k].z;
        t.uv[k][1] = p[k].y + p[k].z;
    }
    return t;
}
void ExpectAffineAttributes(const Kiv3DTriangle& t, float tolerance) {
    for (int k = 0; k < 3; ++k) {
        const Kiv3DPoint& p = t.position[k];
        EXPECT_NEAR(t.normal[k].x, p.x + 2 * p.y, tolerance);
        EXPECT_NEAR(t.normal[k].y, p.z - p.x, tolerance);
        EXPECT_NEAR(t.normal[k].z, 0.5f * p.y + 1, tolerance);
        EXPECT_NEAR(t.uv[k][0], 0.25f * p.x - p.z, tolerance);
        EXPECT_NEAR(t.uv[k][1], p.y + p.z, tolerance);
    }
}

struct Split {
    Kiv3DTriangle negative[2], positive[2];
    int negatives = 0, positives = 0, total = 0;
};
Split SplitBy(const Kiv3DTriangle& t, const float* plane) {
    Split s;
    s.total = t.SplitTriangle(plane, s.negative, s.negatives, s.positive, s.positives);
    return s;
}

const float kZ0[4] = {0, 0, 1, 0};  // z = 0, positive above

}  // namespace

TEST(Kiv3DTriangle, PiecesTileTheTriangleOnTheirSidesWithItsWindingAndAttributes) {
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> coordinate(-2.0f, 2.0f), unit(-1.0f, 1.0f);
    int threes = 0, twos = 0;
    for (int i = 0; i < 2000; ++i) {
        Kiv3DPoint p[3];
        for (auto& corner : p)
            corner = {coordinate(random), coordinate(random), coordinate(random)};
        // Every fourth triangle gets a corner exactly on the plane.
        float plane[4] = {unit(random), unit(random), unit(random), unit(random)};
        if (i % 4 == 0) {
            plane[0] = 0;
            plane[1] = 0;
            plane[2] = 1;
            plane[3] = 0;
            p[i % 3].z = 0;
        }
        const Kiv3DTriangle whole = Affine(p);
        const Split s = SplitBy(whole, plane);
        ASSERT_EQ(s.total, s.negatives + s.positives);
        threes += s.total == 3;
        twos += s.total == 2;
        const Vec wholeArea = AreaVector(whole);
        Vec sum = {0, 0, 0};
        for (int side = 0; side < 2; ++side) {
            const Kiv3DTriangle* pieces = side ? s.positive : s.negative;
            const int count = side ? s.positives : s.negatives;
            for (int k = 0; k < count; ++k) {
                const Vec a = AreaVector(pieces[k]);
                EXPECT_GE(Dot(a, wholeArea), -1e-9) << "winding of piece " << k;
                sum = {sum.x + a.x, sum.y + a.y, sum.z + a.z};
                for (const Kiv3DPoint& corner : pieces[k].position) {
                    const double d = SignedDistance(plane, corner);
                    if (side) {
                        EXPECT_GE(d, -1e-5) << i;
                    } else {
                        EXPECT_LE(d, 1e-5) << i;
                    }
                }
                ExpectAffineAttributes(pieces[k], 2e-4f);
            }
        }
        const Vec gap = Sub(sum, wholeArea);
        EXPECT_LT(std::sqrt(Dot(gap, gap)), 1e-4 * (1 + std::sqrt(Dot(wholeArea, wholeArea)))) << i;
    }
    EXPECT_GT(threes, 200);
    EXPECT_GT(twos, 100);
}

TEST(Kiv3DTriangle, LoneCornerSideGetsOneTriangleTheOtherSideTwo) {
    const Kiv3DPoint p[3] = {{0, 0, -1}, {1, 0, -1}, {0, 1, 1}};
    const Split s = SplitBy(Affine(p), kZ0);
    EXPECT_EQ(s.total, 3);
    EXPECT_EQ(s.positives, 1);
    EXPECT_EQ(s.negatives, 2);
    // The positive piece starts at the lone corner.
    EXPECT_EQ(s.positive[0].position[0].z, 1.0f);
    const Kiv3DPoint q[3] = {{0, 0, 1}, {1, 0, 1}, {0, 1, -1}};
    const Split mirrored = SplitBy(Affine(q), kZ0);
    EXPECT_EQ(mirrored.positives, 2);
    EXPECT_EQ(mirrored.negatives, 1);
    // Counts left over from an earlier split neither offset the pieces past the arrays'
    // room nor add up.
    Kiv3DTriangle negative[2], positive[2];
    int negatives = 2, positives = 2;
    EXPECT_EQ(Affine(q).SplitTriangle(kZ0, negative, negatives, positive, positives), 3);
    EXPECT_EQ(positives, 2);
    EXPECT_EQ(negatives, 1);
    EXPECT_EQ(negative[0].position[0].z, -1.0f) << "the lone corner's piece comes first";
}

TEST(Kiv3DTriangle, TrianglesOnThePlaneAndWithinItsToleranceStayWhole) {
    struct Case {
        float z[3];
        int negatives, positives;
    } cases[] = {
        {{0, 0, 0}, 0, 1},            // in the plane: positive
        {{-1, -1, -1}, 1, 0},         // all below
        {{-1, 0, 0}, 1, 0},           // one below, two on the plane
        {{-1, -1, 0}, 1, 0},          // two below, one on the plane
        {{1, 0, 0}, 0, 1},            // one above, two on the plane
        {{1, 1e-16f, -1e-16f}, 0, 1}  // within 1e-15 counts as on the plane
    };
    for (const Case& c : cases) {
        const Kiv3DPoint p[3] = {{0, 0, c.z[0]}, {1, 0, c.z[1]}, {0, 1, c.z[2]}};
        const Kiv3DTriangle whole = Affine(p);
        const Split s = SplitBy(whole, kZ0);
        EXPECT_EQ(s.total, 1);
        EXPECT_EQ(s.negatives, c.negatives) << c.z[0] << " " << c.z[1] << " " << c.z[2];
        EXPECT_EQ(s.positives, c.positives);
        const Kiv3DTriangle& kept = s.negatives ? s.negative[0] : s.positive[0];
        EXPECT_EQ(std::memcmp(&kept, &whole, sizeof(whole)), 0) << "unchanged";
    }
}

TEST(Kiv3DTriangle, CutPointInterpolatesNormalAndTextureCoordinate) {
    // Corner 0 on the plane, the edge from corner 1 to corner 2 crosses it at its middle.
    Kiv3DTriangle t;
    t.position[0] = {1, 0, 0};
    t.position[1] = {0, 0, -1};
    t.position[2] = {0, 0, 1};
    t.normal[1] = {0, 0, -1};
    t.normal[2] = {0, 1, 0};
    t.uv[1][0] = 0.2f;
    t.uv[2][0] = 0.6f;
    t.uv[2][1] = 1.0f;
    const Split s = SplitBy(t, kZ0);
    ASSERT_EQ(s.total, 2);
    ASSERT_EQ(s.positives, 1);
    // Each side: the corner on the plane, its own corner and the cut point, in winding order.
    const Kiv3DTriangle& up = s.positive[0];
    EXPECT_EQ(up.position[0].x, 1.0f);
    EXPECT_EQ(up.position[1].z, 0.0f);
    EXPECT_EQ(up.position[1].x, 0.0f);
    EXPECT_FLOAT_EQ(up.normal[1].y, 0.5f);
    EXPECT_FLOAT_EQ(up.normal[1].z, -0.5f) << "interpolated, not renormalised";
    EXPECT_FLOAT_EQ(up.uv[1][0], 0.4f);
    EXPECT_FLOAT_EQ(up.uv[1][1], 0.5f);
    EXPECT_EQ(up.position[2].z, 1.0f);
    EXPECT_EQ(s.negative[0].position[1].z, -1.0f);
}

TEST(Kiv3DTriangle, PointArithmeticIsComponentWise) {
    const Kiv3DPoint a{1, 2, 3}, b{0.5f, -1, 4};
    const Kiv3DPoint sum = a + b, difference = a - b;
    EXPECT_EQ(sum.y, 1.0f);
    EXPECT_EQ(difference.z, -1.0f);
    EXPECT_EQ(difference.x, 0.5f);
}
