/*
 * Checks the SSE box (construction, point tests, transformed unions and clipping by a plane) and
 * the comparisons between plain scene boxes. Most cases start from one 2 × 4 × 6 sample box, while
 * unions and clipping are also measured against corners or sample points computed here without the
 * class. The centre is stored apart from the extremes: a union does not update it and clipping
 * leaves it zero, so it has to be recalculated before use.
 */
#include "base/math/KivBoundingBoxes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// The box [0, 2] × [0, 4] × [0, 6], with scene-box centres that disagree on purpose.
KivBoundingBox SampleSceneBox() {
    // Each axis is given as minimum, maximum, centre. A 99 in a result would mean that a stored
    // centre was read.
    return KivBoundingBox{0, 2, 99, 0, 4, 99, 0, 6, 99};
}

void ExpectVector(const gml::Vector4f& v, float x, float y, float z, float w) {
    EXPECT_FLOAT_EQ(v.x(), x);
    EXPECT_FLOAT_EQ(v.y(), y);
    EXPECT_FLOAT_EQ(v.z(), z);
    EXPECT_FLOAT_EQ(v.w(), w);
}

// Emptiness is marked by exact extreme values, so they are compared without a tolerance.
void ExpectEmpty(const KivSSEBoundingBox& box) {
    EXPECT_EQ(box.minimum, KivSSEBoundingBox::kEmptyMinimum);
    EXPECT_EQ(box.maximum, KivSSEBoundingBox::kEmptyMaximum);
    EXPECT_EQ(box.center, gml::Vector4f{});
}

TEST(KivSSEBoundingBox, SceneBoxGivesCornersByBitsAndCentreFromExtremes) {
    // Bit 0 of a corner's number picks the x maximum, bit 1 the y and bit 2 the z. Corner 5 is
    // binary 101, which gives (2, 0, 6).
    const KivSSEBoundingBox box(SampleSceneBox());
    ExpectVector(box.corners[0], 0, 0, 0, 1);
    ExpectVector(box.corners[5], 2, 0, 6, 1);
    ExpectVector(box.corners[6], 0, 4, 6, 1);
    ExpectVector(box.corners[7], 2, 4, 6, 1);
    ExpectVector(box.center, 1, 2, 3, 1);
}

TEST(KivSSEBoundingBox, EdgesJoinCornersThatDifferInOneAxis) {
    const KivSSEBoundingBox box;
    bool seen[8][8] = {};
    for (const auto& [a, b] : box.edges) {
        // An edge changes one axis and so one bit of the corner number: corners 1 and 3 give 1 ^ 3
        // = 2, an edge along y.
        const int diff = a ^ b;
        EXPECT_TRUE(diff == 1 || diff == 2 || diff == 4) << a << "-" << b;
        EXPECT_FALSE(seen[a][b] || seen[b][a]) << "edge listed twice";
        seen[a][b] = true;
    }
}

TEST(KivSSEBoundingBox, EmptyBoxContainsNothingAndZeroedBoxOnlyTheOrigin) {
    KivSSEBoundingBox box;
    ExpectEmpty(box);
    EXPECT_FALSE(box.ContainsPoint(gml::Point(0, 0, 0)));
    // A zeroed box is not an empty one: both extremes sit at the origin, so that single point is
    // inside.
    box.ZeroOut();
    EXPECT_TRUE(box.ContainsPoint(gml::Point(0, 0, 0)));
    EXPECT_FALSE(box.ContainsPoint(gml::Point(1e-6f, 0, 0)));
    ExpectVector(box.corners[7], 0, 0, 0, 1);
    box.ResetBoundingBox();
    ExpectEmpty(box);
}

TEST(KivSSEBoundingBox, ContainsPointIncludesBoundsAndIgnoresW) {
    const KivSSEBoundingBox box(SampleSceneBox());
    EXPECT_TRUE(box.ContainsPoint(gml::Vector4f(2, 4, 6, 99)));
    EXPECT_TRUE(box.ContainsPoint(gml::Vector4f(0, 0, 0, -5)));
    EXPECT_FALSE(box.ContainsPoint(gml::Vector4f(2.01f, 1, 1, 1)));
    EXPECT_FALSE(box.ContainsPoint(gml::Vector4f(1, -0.01f, 1, 1)));
    EXPECT_FALSE(box.ContainsPoint(gml::Vector4f(1, 1, 6.01f, 1)));
}

TEST(KivSSEBoundingBox, TransformedUnionMatchesBruteForceCorners) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> d(-3.0f, 3.0f);
    const KivSSEBoundingBox a(SampleSceneBox());
    const KivSSEBoundingBox b(KivBoundingBox{-1, 1, 0, 5, 7, 0, -2, -1, 0});
    const gml::Matrix4f ma = gml::Matrix4f::Identity();
    gml::Matrix4f mb = ma;
    // Row 3 keeps the identity's (0, 0, 0, 1), so the transform is affine and w stays 1.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 3; ++r)
            mb(r, c) = d(rng);

    KivSSEBoundingBox u;
    // The union has to start from the empty box; starting from a zeroed one would pull the origin
    // into the result.
    u.ResetBoundingBox();
    u.AddTransformedBoundingBoxToBoundingBox(ma, a);
    u.AddTransformedBoundingBoxToBoundingBox(mb, b);
    EXPECT_EQ(u.center, gml::Vector4f{}) << "the union leaves the centre alone";

    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (int i = 0; i < 8; ++i) {
        const float ca[3] = {i & 1 ? 2.0f : 0.0f, i & 2 ? 4.0f : 0.0f, i & 4 ? 6.0f : 0.0f};
        const float cb[3] = {i & 1 ? 1.0f : -1.0f, i & 2 ? 7.0f : 5.0f, i & 4 ? -1.0f : -2.0f};
        for (int r = 0; r < 3; ++r) {
            // This is row r of mb times the corner with w = 1. The corners of the first box are
            // used as they are, since ma is the identity.
            const float pb = mb(r, 0) * cb[0] + mb(r, 1) * cb[1] + mb(r, 2) * cb[2] + mb(r, 3);
            lo[r] = std::min({lo[r], ca[r], pb});
            hi[r] = std::max({hi[r], ca[r], pb});
        }
    }
    for (int r = 0; r < 3; ++r) {
        EXPECT_NEAR(u.minimum[r], lo[r], 1e-5f);
        EXPECT_NEAR(u.maximum[r], hi[r], 1e-5f);
    }
    EXPECT_EQ(u.minimum.w(), 1.0f);
    EXPECT_EQ(u.maximum.w(), 1.0f);
    u.RecalcPointsAndSegments();
    EXPECT_NEAR(u.center.x(), (lo[0] + hi[0]) * 0.5f, 1e-5f);
}

constexpr gml::Vector4f V(float x, float y, float z, float w) {
    return gml::Vector4f(x, y, z, w);
}

// A plane (a, b, c, d) keeps the points where ax + by + cz + d ≥ 0. The extremes are those
// expected for the sample box after the cut.
struct CullCase {
    const char* name;
    gml::Vector4f plane;
    gml::Vector4f minimum, maximum;
};

TEST(KivSSEBoundingBox, CullWithAPlaneKeepsTheNonNegativeSide) {
    // In the x + y case, y = 4 still allows x = 0, so the x minimum stays. The largest x is 2, so
    // y must be at least 1 and its minimum rises from 0 to 1.
    const CullCase cases[] = {
        {"x above 1", V(1, 0, 0, -1), V(1, 0, 0, 1), V(2, 4, 6, 1)},
        {"x + y above 3", V(1, 1, 0, -3), V(0, 1, 0, 1), V(2, 4, 6, 1)},
        {"z below 2", V(0, 0, -1, 2), V(0, 0, 0, 1), V(2, 4, 2, 1)},
        {"whole box kept", V(0, 1, 0, 0), V(0, 0, 0, 1), V(2, 4, 6, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KivSSEBoundingBox box(SampleSceneBox());
        box.CullWithAPlane(c.plane);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(box.minimum[i], c.minimum[i], 1e-6f);
            EXPECT_NEAR(box.maximum[i], c.maximum[i], 1e-6f);
        }
        // The constructor had set the centre to (1, 2, 3), so a zero here shows that clipping
        // cleared it.
        EXPECT_EQ(box.center, gml::Vector4f{});
    }
}

TEST(KivSSEBoundingBox, PlaneBeyondTheBoxLeavesItEmpty) {
    KivSSEBoundingBox box(SampleSceneBox());
    // Keeping x ≥ 10 discards the whole box, whose x ends at 2. The result must be the exact empty
    // markers, not an arbitrary inverted box.
    box.CullWithAPlane(gml::Vector4f(1, 0, 0, -10));
    ExpectEmpty(box);
}

TEST(KivSSEBoundingBox, CullingKeepsEveryPointOnTheKeptSide) {
    // Brute force: sample the box, keep the points with plane·p ≥ 0; the clipped box must
    // hold all of them and stay inside the original box.
    std::mt19937 rng(21);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f), coeff(-1.0f, 1.0f);
    for (int trial = 0; trial < 50; ++trial) {
        const gml::Vector4f plane(coeff(rng), coeff(rng), coeff(rng), coeff(rng) * 4.0f);
        KivSSEBoundingBox box(SampleSceneBox());
        box.CullWithAPlane(plane);
        for (int s = 0; s < 200; ++s) {
            const gml::Vector4f p = gml::Point(2 * unit(rng), 4 * unit(rng), 6 * unit(rng));
            // A point on the discarded side proves nothing: the clipped box is axis-aligned and
            // may still hold some of them when the plane is slanted.
            if (gml::Dot4(plane, p) < 0.0f) continue;
            for (int i = 0; i < 3; ++i) {
                EXPECT_LE(box.minimum[i], p[i] + 1e-4f);
                EXPECT_GE(box.maximum[i], p[i] - 1e-4f);
            }
        }
        // A plane may discard everything, and the empty markers that remain are not bounds within
        // the original box.
        if (box.minimum.x() <= box.maximum.x()) {
            EXPECT_GE(box.minimum.x(), -1e-6f);
            EXPECT_LE(box.maximum.z(), 6.0f + 1e-6f);
        }
    }
}

TEST(KivBoundingBox, InitialisedWhenAnyFloatLeavesTheMarker) {
    KivBoundingBox box;
    KivSetBoxUnset(box);
    EXPECT_FALSE(BoundingBoxInitialized(box));
    box.yCenter = 0.0f;
    EXPECT_TRUE(BoundingBoxInitialized(box));
}

TEST(KivBoundingBox, ComparisonsUseAMillionthPerFloat) {
    KivBoundingBox a = SampleSceneBox(), b = a;
    EXPECT_TRUE(Compare3DBoundingBoxes(a, b));
    // Floats near 6 lie about 4.8e-7 apart, so this moves zMax by one step, still under the 1e-6
    // tolerance.
    b.zMax += 5e-7f;
    EXPECT_TRUE(Compare3DBoundingBoxes(a, b));
    b.zMax = a.zMax + 1e-5f;
    EXPECT_FALSE(Compare3DBoundingBoxes(a, b));
    // Restoring b first leaves the centre as the only difference, which shows that centres are
    // compared too.
    b = a;
    b.xCenter += 1e-5f;
    EXPECT_FALSE(Compare3DBoundingBoxes(a, b));
}

TEST(KivBoundingBox, StayingInPlaceComparesOnlyTheCentres) {
    KivBoundingBox a{0, 2, 1, 0, 4, 2, 0, 6, 3};
    // Every extreme differs from a, but the box has grown evenly about the same centre: (−5 + 7) /
    // 2 = 1 on x.
    KivBoundingBox b{-5, 7, 1, -1, 5, 2, -9, 15, 3};
    EXPECT_TRUE(Did3DBoundingBoxStayInSamePlace(a, b));
    EXPECT_FALSE(Compare3DBoundingBoxes(a, b));
    b.yCenter = 2.01f;
    EXPECT_FALSE(Did3DBoundingBoxStayInSamePlace(a, b));
}

}  // namespace
