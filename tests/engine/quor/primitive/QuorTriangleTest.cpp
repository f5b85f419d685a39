/*
 * Checks one triangle record, from its set-up through the ray tests to bounds and slabs.
 * SingleTriangle owns the corners and indices and calls setUp, whose result tells whether the face
 * gets a record. The tests then query the record through intersectAnalytic, which sees the front
 * only, or through the TestTriangle template, used here for rays that must see both sides and for
 * shadow visibility. The last test compares float hits with points placed in double precision.
 */
#include "engine/quor/src/primitive/QuorTriangle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "engine/quor/src/primitive/QuorTriangleRayTest.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"
#include "tests/engine/quor/asset/QuorLogCapture.h"

namespace {

using Quor::float4;
using Quor::RayQueryContext;
using Quor::Triangle;
using Quor::TriangleVisibility;

// One triangle record over three vertex records of its own.
struct SingleTriangle {
    SingleTriangle(const float4& a, const float4& b, const float4& c, uint32_t flags = 3) {
        corners[0] = a;
        corners[1] = b;
        corners[2] = c;
        // The source describes this object's own arrays as raw bytes with strides, one index
        // triple per face and one float4 per vertex. It is filled before setUp, which is handed
        // its address.
        source.mpFaceIndices = reinterpret_cast<const uint8_t*>(indices);
        source.mnFaceIndexStride = sizeof indices;
        source.mpVertexRecords = reinterpret_cast<const uint8_t*>(corners);
        source.mnVertexRecordStride = sizeof(float4);
        const double A[3] = {a[0], a[1], a[2]};
        // The corners are widened before they are subtracted, so the edges do not pick up float
        // rounding from the difference.
        const double e1[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
        const double e2[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
        kept = triangle.setUp(A, e1, e2, 0, flags, nullptr, nullptr, &source);
    }
    // source points into corners and indices of this same object, so a copied one would go on
    // pointing at the original's arrays.
    SingleTriangle(const SingleTriangle&) = delete;

    float4 corners[3];
    uint32_t indices[3] = {0, 1, 2};
    Quor::TriangleVertexSource source;
    Triangle triangle;
    bool kept = false;
};

RayQueryContext Ray(const float4& origin, const float4& direction, float tmin = 0.0f,
                    float tmax = 1e16f, uint32_t kind = 0) {
    RayQueryContext query;
    query.mvOrigin = origin;
    query.setDirection(direction);
    query.mfTMin = tmin;
    query.mfTMax = tmax;
    query.mnKindBits = kind;
    return query;
}

// The unit right triangle in z = 0, counter-clockwise seen from +z: its normal is +z.
SingleTriangle& Unit() {
    // Built once and shared, which works because the tests only query it. A test that needs other
    // flags or corners builds its own.
    static SingleTriangle unit(float4(0, 0, 0, 1), float4(1, 0, 0, 1), float4(0, 1, 0, 1));
    return unit;
}

TEST(QuorTriangle, IsHitFromTheFrontAndNeverFromTheBack) {
    // From z = 1 straight down the distance is 1. Weights 1 and 2 belong to the second and third
    // corners, which lie one unit out on x and y, so they equal the hit's x and y of 0.25.
    RayQueryContext front = Ray(float4(0.25f, 0.25f, 1, 1), float4(0, 0, -1, 0));
    ASSERT_TRUE(Unit().triangle.intersectAnalytic(front, false));
    EXPECT_EQ(front.mfTMax, 1.0f);
    EXPECT_FLOAT_EQ(front.mvBarycentric[1], 0.25f);
    EXPECT_FLOAT_EQ(front.mvBarycentric[2], 0.25f);
    EXPECT_EQ(front.mpHit, &Unit().triangle);

    // Along the normal: the record's own test is one-sided whatever it is asked.
    RayQueryContext back = Ray(float4(0.25f, 0.25f, -1, 1), float4(0, 0, 1, 0));
    EXPECT_FALSE(Unit().triangle.intersectAnalytic(back, false));
    // The miss must leave the query as it was, since the same one is asked again below.
    EXPECT_EQ(back.mpHit, nullptr);
    EXPECT_EQ(back.mfTMax, 1e16f);
    // Ray casting without culling sees it.
    EXPECT_TRUE(
        (Quor::TestTriangle<false, TriangleVisibility::ByRayKind, true>(Unit().triangle, back)));
    EXPECT_EQ(back.mfTMax, 1.0f);
}

TEST(QuorTriangle, ParallelRayMissesAfterReport) {
    quor_test::LogCapture log;
    // The ray lies in the triangle's own plane, so the divisor along the normal is 0. The
    // direction is written again after setDirection so that the exact zero reaches the test,
    // whatever was stored before.
    RayQueryContext query = Ray(float4(-1, 0.25f, 0, 1), float4(1, 0, 0, 0));
    query.mvDirection = float4(1, 0, 0, 0);  // an exact zero along the normal
    // The inner parentheses keep the commas between the template arguments from splitting the
    // macro's argument.
    EXPECT_FALSE(
        (Quor::TestTriangle<false, TriangleVisibility::ByRayKind, true>(Unit().triangle, query)));
    EXPECT_NE(log.text().find("division by 0 imminent!"), std::string::npos);
    EXPECT_NE(log.text().find("[ false ]"), std::string::npos);
}

TEST(QuorTriangle, EdgesAndCornersCount) {
    struct Case {
        float x, y;
        bool hit;
    };
    // The first three rows are edge midpoints, the next three the corners, and the last three lie
    // just outside. In the last one the two weights add up to 1.02, which is past the slanted
    // edge.
    const Case cases[] = {{0.5f, 0.0f, true},    {0.0f, 0.5f, true},    {0.5f, 0.5f, true},
                          {0.0f, 0.0f, true},    {1.0f, 0.0f, true},    {0.0f, 1.0f, true},
                          {0.5f, -1e-3f, false}, {-1e-3f, 0.5f, false}, {0.51f, 0.51f, false}};
    for (const Case& c : cases) {
        RayQueryContext query = Ray(float4(c.x, c.y, 2, 1), float4(0, 0, -1, 0));
        EXPECT_EQ(Unit().triangle.intersectAnalytic(query, true), c.hit) << c.x << ", " << c.y;
    }
}

TEST(QuorTriangle, FlagWordsDecideWhichRaysSeeIt) {
    struct Case {
        uint32_t flags;
        bool ordinary, transparent, shadow;
    };
    // The value 8 hides the face from the ordinary and shadow tests, while 1 shows it to
    // transparent rays even together with 8, as the row for 9 tells. Without 1 the transparent ray
    // passes through, for flags 0 and 2 alike. Shadow answers as ordinary does in each row.
    const Case cases[] = {{8, false, false, false}, {9, false, true, false}, {0, true, false, true},
                          {2, true, false, true},   {1, true, true, true},   {3, true, true, true}};
    for (const Case& c : cases) {
        SingleTriangle t(float4(0, 0, 0, 1), float4(1, 0, 0, 1), float4(0, 1, 0, 1), c.flags);
        RayQueryContext ordinary = Ray(float4(0.2f, 0.2f, 1, 1), float4(0, 0, -1, 0));
        RayQueryContext transparent = ordinary;
        transparent.mnKindBits = Quor::kRayKindTransparent | (3u << 4);
        // The shadow query carries the same kind bits as the transparent one, yet for flags 0 one
        // hits and the other misses. The difference therefore comes from the form of the test and
        // not from the ray. The copies are taken before the first test, so no hit can shorten the
        // range of another.
        RayQueryContext shadow = transparent;
        EXPECT_EQ(t.triangle.intersectAnalytic(ordinary, true), c.ordinary) << c.flags;
        EXPECT_EQ(t.triangle.intersectAnalytic(transparent, true), c.transparent) << c.flags;
        EXPECT_EQ((Quor::TestTriangle<true, TriangleVisibility::Shadow, true>(t.triangle, shadow)),
                  c.shadow)
            << c.flags;
    }
}

TEST(QuorTriangle, DominantAxisTiesGoToTheLaterAxis) {
    // e1 × e2 = (−1, −1, 0) and (1, 1, 1).
    SingleTriangle xy(float4(0, 0, 0, 1), float4(0, 0, 1, 1), float4(-1, 1, 0, 1));
    SingleTriangle xyz(float4(0, 0, 0, 1), float4(1, -1, 0, 1), float4(0, 1, -1, 1));
    // k is the axis on which the normal is largest in size, and sign is the sign of that
    // component. The sizes tie between x and y in the first triangle, which gives y, and between
    // all three in the second, which gives z.
    EXPECT_EQ(xy.triangle.k, 1);
    EXPECT_EQ(xy.triangle.sign, -1.0f);
    EXPECT_EQ(xyz.triangle.k, 2);
    EXPECT_EQ(xyz.triangle.sign, 1.0f);
}

TEST(QuorTriangle, RangeEndsAreInclusive) {
    // t = ((0 − 2) + 0 + 0) × (1 / −1) = 2 exactly.
    RayQueryContext atMin = Ray(float4(0.25f, 0.25f, 2, 1), float4(0, 0, -1, 0), 2.0f, 10.0f);
    // This range is closed at both ends, unlike the sphere's, which leaves out its far end. The
    // distance 2 is exact in float, so a bound can be set equal to it, and an end of 1.999 falls
    // just short.
    EXPECT_TRUE(Unit().triangle.intersectAnalytic(atMin, true));
    RayQueryContext atMax = Ray(float4(0.25f, 0.25f, 2, 1), float4(0, 0, -1, 0), 0.0f, 2.0f);
    EXPECT_TRUE(Unit().triangle.intersectAnalytic(atMax, true));
    RayQueryContext short_ = Ray(float4(0.25f, 0.25f, 2, 1), float4(0, 0, -1, 0), 0.0f, 1.999f);
    EXPECT_FALSE(Unit().triangle.intersectAnalytic(short_, true));
}

TEST(QuorTriangle, DegenerateFaceGetsNoRecord) {
    // The edges (1, 1, 1) and (2, 2, 2) are parallel, and the edges of the point are zero. Both
    // cross products vanish, so there is no normal to build a record from.
    SingleTriangle line(float4(0, 0, 0, 1), float4(1, 1, 1, 1), float4(2, 2, 2, 1));
    SingleTriangle point(float4(1, 2, 3, 1), float4(1, 2, 3, 1), float4(1, 2, 3, 1));
    EXPECT_FALSE(line.kept);
    EXPECT_FALSE(point.kept);
    EXPECT_TRUE(Unit().kept);
}

TEST(QuorTriangle, BoundsAreSeededWithTheEmptyBox) {
    // The minimum starts from 1e16, so corners beyond that cannot raise it: the smallest x is
    // 2e16, yet the result stays at 1e16. The y values lie under the seed and give their true
    // minimum of 1.
    SingleTriangle far(float4(2e16f, 1, 3e16f, 1), float4(4e16f, 2, 3e16f, 1),
                       float4(2e16f, 1, 5e16f, 1));
    const float4 lo = far.triangle.getBoundsMin();
    const float4 hi = far.triangle.getBoundsMax();
    EXPECT_EQ(lo[0], 1e16f);  // every x is above the seed
    EXPECT_EQ(lo[1], 1.0f);
    EXPECT_EQ(lo[2], 1e16f);
    EXPECT_EQ(hi[0], 4e16f);
    EXPECT_EQ(hi[2], 5e16f);

    const float4 centroid = Unit().triangle.getCentroid();
    EXPECT_FLOAT_EQ(centroid[0], 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(centroid[1], 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(centroid[3], 1.0f);
}

TEST(QuorTriangle, SlabsUnderTheIdentityAreTheBox) {
    SingleTriangle t(float4(1, -2, 3, 1), float4(4, 5, -6, 1), float4(-7, 8, 9, 1));
    const gml::Matrix4f identity = gml::Matrix4f::Identity();
    // Each row of the matrix is an axis, and a slab is the range of its dot products with the
    // corners. Under the identity the first row gives 1, 4 and -7, hence -7 to 4.
    const float4 lo = t.triangle.getSlabMin(identity);
    const float4 hi = t.triangle.getSlabMax(identity);
    EXPECT_EQ(lo, float4(-7, -2, -6, 1));
    EXPECT_EQ(hi, float4(4, 8, 9, 1));

    // A row (1, 1, 0, 0): the extremes of x + y over the corners, -1, 9 and 1.
    gml::Matrix4f diagonal{};
    diagonal(0, 0) = 1;
    diagonal(0, 1) = 1;
    EXPECT_EQ(t.triangle.getSlabMin(diagonal)[0], -1.0f);
    EXPECT_EQ(t.triangle.getSlabMax(diagonal)[0], 9.0f);
}

// Hits well inside random triangles, against the same intersection in double precision.
TEST(QuorTriangle, HitsAgreeWithDoublePrecision) {
    // The fixed seed makes a failure repeatable.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> u(-10.0f, 10.0f);
    std::uniform_real_distribution<double> w(0.05, 0.9);
    int hits = 0;
    for (int i = 0; i < 2000; ++i) {
        const float4 a(u(random), u(random), u(random), 1), b(u(random), u(random), u(random), 1),
            c(u(random), u(random), u(random), 1);
        SingleTriangle t(a, b, c);
        ASSERT_TRUE(t.kept);
        // A target point with weights (1 − p − q, p, q), all at least 0.05 inside.
        double p = w(random), q = w(random);
        // Both weights are below 0.9, so halving brings their sum below 0.9 and leaves more than
        // 0.1 for the first corner. Without it the sum could pass 1 and put the target outside the
        // triangle.
        if (p + q > 0.95) {
            p *= 0.5;
            q *= 0.5;
        }
        double target[3], origin[3], direction[3];
        for (int k = 0; k < 3; ++k) {
            target[k] = a[k] + p * (double(b[k]) - a[k]) + q * (double(c[k]) - a[k]);
            origin[k] = static_cast<double>(u(random)) * 3.0;
            direction[k] = (target[k] - origin[k]) * 0.5;  // the hit lies at t = 2
        }
        RayQueryContext query =
            Ray(float4(float(origin[0]), float(origin[1]), float(origin[2]), 1),
                float4(float(direction[0]), float(direction[1]), float(direction[2]), 0));
        // Origins fall on either side of the triangle, so the form that does not cull is needed.
        // After a miss the round ends here, because the query then holds no distance or weights to
        // compare.
        if (!(Quor::TestTriangle<false, TriangleVisibility::ByRayKind, true>(t.triangle, query))) {
            ADD_FAILURE() << "missed a hit at weights " << p << ", " << q;
            continue;
        }
        ++hits;
        // Origin and direction were rounded to float after the target was worked out in double, so
        // the distance and weights can only come near 2, p and q.
        EXPECT_NEAR(query.mfTMax, 2.0, 2e-3);
        EXPECT_NEAR(query.mvBarycentric[1], p, 2e-3);
        EXPECT_NEAR(query.mvBarycentric[2], q, 2e-3);
    }
    EXPECT_EQ(hits, 2000);
}

}  // namespace
