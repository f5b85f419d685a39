/*
 * Checks the conversions between a tracker, which holds scale, translation and rotation in
 * degrees, and matrices in the legacy and SIMD layouts, taken about a pivot. Points with known
 * images test the forward direction, and round trips test the inverse. Other tests cover equality,
 * bad values, blending and the matrices built around a bounding box. Several also follow hostWord,
 * which some operations keep and others clear, and which equality ignores.
 */
#include "scene/source/KivTransformTrackerOps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "base/math/KivLegacyMatrix.h"
#include "base/math/KivSSEMatrix.h"

namespace {

// The order is scale, translation, rotation. The three have the same type, so swapped arguments
// would still compile.
KivTransformTracker Tracker(const float (&s)[3], const float (&t)[3], const float (&r)[3]) {
    KivTransformTracker k;
    for (int i = 0; i < 3; ++i) {
        k.scale[i] = s[i];
        k.translation[i] = t[i];
        k.rotation[i] = r[i];
    }
    return k;
}

gml::Vector4f Apply(const KivLegacyMatrix& m, float x, float y, float z) {
    const float p[3] = {x, y, z};
    float out[3];
    KivTransformPoint(p, m, out);
    return gml::Point(out[0], out[1], out[2]);
}

void ExpectNear(const gml::Vector4f& a, const gml::Vector4f& b, float tolerance) {
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(a[i], b[i], tolerance) << "lane " << i;
}

void ExpectMatricesNear(const gml::Matrix4f& a, const gml::Matrix4f& b, float tolerance) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.data()[i], b.data()[i], tolerance) << "element " << i;
}

}  // namespace

TEST(KivTransformTrackerOps, InitialisedTrackerIsTheIdentityAboutAnyPivot) {
    KivTransformTracker t = Tracker({3, 3, 3}, {1, 2, 3}, {10, 20, 30});
    t.hostWord = 77;
    InitializeTransformTracker(t);
    EXPECT_EQ(t.hostWord, 77u);
    float m[4][4];
    // The 45 in the pivot's fourth field must leave no trace, since the result is compared with
    // the identity.
    KivTransformTrackerToMatrix(m, KivPosition{5, -2, 7, 45, 0, 0}, t);
    EXPECT_LT(
        KivCompareMatricesForEquality(m, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}),
        1e-10f);
}

TEST(KivTransformTrackerOps, ScaleActsAboutThePivot) {
    const KivTransformTracker t = Tracker({2, 2, 2}, {0, 0, 0}, {0, 0, 0});
    float m[4][4];
    KivTransformTrackerToMatrix(m, KivPosition{1, 0, 0}, t);
    // Measured from the pivot, 1 + 2 · (2 − 1) = 3, while the pivot itself stays put.
    ExpectNear(Apply(m, 2, 0, 0), gml::Point(3, 0, 0), 1e-6f);
    ExpectNear(Apply(m, 1, 0, 0), gml::Point(1, 0, 0), 1e-6f);

    gml::Matrix4f simd;
    KivTransformTrackerToMatrixSSE(simd, gml::Point(1, 0, 0), t);
    ExpectNear(simd * gml::Point(2, 0, 0), gml::Point(3, 0, 0), 1e-6f);
}

TEST(KivTransformTrackerOps, TranslationComesAfterRotationAboutThePivot) {
    // A quarter turn about z through the pivot (1, 0, 0), then a move by (0, 0, 5).
    const KivTransformTracker t = Tracker({1, 1, 1}, {0, 0, 5}, {0, 0, 90});
    float m[4][4];
    KivTransformTrackerToMatrix(m, KivPosition{1, 0, 0}, t);
    // The turn leaves the pivot where it is, so this point shows the translation alone.
    ExpectNear(Apply(m, 1, 0, 0), gml::Point(1, 0, 5), 1e-5f);
    const gml::Vector4f turned = Apply(m, 2, 0, 0);
    EXPECT_NEAR(turned.z(), 5.0f, 1e-5f);
    // The point starts one unit from the pivot and must keep that distance. fabs leaves the sense
    // of the turn open: (1, 1, 5) and (1, −1, 5) both pass.
    EXPECT_NEAR(std::hypot(turned.x() - 1.0f, turned.y()), 1.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(turned.y()), 1.0f, 1e-5f);
}

TEST(KivTransformTrackerOps, MatrixRoundTripsThroughTheTracker) {
    std::mt19937 random(144);
    // Angles stay clear of ±90 degrees, where Euler angles can stop being unique. Scales stay
    // positive, since a matrix cannot tell two flipped axes from a half turn.
    std::uniform_real_distribution<float> angle(-80.0f, 80.0f), scale(0.2f, 3.0f),
        offset(-10.0f, 10.0f);
    for (int trial = 0; trial < 100; ++trial) {
        const KivTransformTracker t = Tracker({scale(random), scale(random), scale(random)},
                                              {offset(random), offset(random), offset(random)},
                                              {angle(random), angle(random), angle(random)});
        const KivPosition pivot{offset(random), offset(random), offset(random), 30, 0, 0};
        float m[4][4];
        KivTransformTrackerToMatrix(m, pivot, t);
        // Starting from zeros shows that the nine values are really written; hostWord, in
        // contrast, has to survive the conversion.
        KivTransformTracker back = Tracker({0, 0, 0}, {0, 0, 0}, {0, 0, 0});
        back.hostWord = 9;
        KivMatrixToTransformTracker(back, pivot, m);
        EXPECT_EQ(back.hostWord, 9u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(back.scale[i], t.scale[i], 1e-4f * t.scale[i]) << trial;
            EXPECT_NEAR(back.translation[i], t.translation[i], 1e-3f) << trial;
            EXPECT_NEAR(back.rotation[i], t.rotation[i], 2e-2f) << trial;
        }
        float again[4][4];
        KivTransformTrackerToMatrix(again, pivot, back);
        // The bound is relative for large elements and close to absolute near zero.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(again[r][c], m[r][c], 2e-4f * (1.0f + std::fabs(m[r][c])))
                    << trial << " [" << r << "][" << c << "]";
    }
}

TEST(KivTransformTrackerOps, SimdFormsRoundTripWithAVectorPivot) {
    const KivTransformTracker t = Tracker({1.5f, 1.5f, 1.5f}, {4, -3, 2}, {20, -35, 50});
    const gml::Vector4f pivot = gml::Point(1, 2, 3);
    gml::Matrix4f m;
    KivTransformTrackerToMatrixSSE(m, pivot, t);
    KivTransformTracker back;
    KivSSEMatrixToTransformTracker(back, pivot, m);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(back.scale[i], t.scale[i], 1e-4f);
        EXPECT_NEAR(back.translation[i], t.translation[i], 1e-4f);
        EXPECT_NEAR(back.rotation[i], t.rotation[i], 1e-3f);
    }
}

TEST(KivTransformTrackerOps, EqualityAndValidity) {
    KivTransformTracker a;
    KivTransformTracker b = a;
    // A difference of 5e-7 is within the tolerance, while 2e-6 is beyond it.
    b.rotation[1] += 5e-7f;
    EXPECT_TRUE(AreTransformTrackersEqual(a, b));
    b.rotation[1] = 2e-6f;
    EXPECT_FALSE(AreTransformTrackersEqual(a, b));
    b = a;
    b.hostWord = 5;
    EXPECT_TRUE(AreTransformTrackersEqual(a, b));
    // Comparisons with NaN are false, so a NaN does not register as a difference here;
    // KivIsTransformTrackerBAD is the check that finds it.
    b.scale[2] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(AreTransformTrackersEqual(a, b));

    EXPECT_FALSE(KivIsTransformTrackerBAD(a));
    EXPECT_TRUE(KivIsTransformTrackerBAD(b));
    b = a;
    b.translation[0] = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(KivIsTransformTrackerBAD(b));
    // Both calls have to return normally, for a tracker holding an infinity as well as for null.
    DebugCheckTransformTracker(&b);
    DebugCheckTransformTracker(nullptr);
}

TEST(KivTransformTrackerOps, TweenBlendsLinearlyAndClearsTheHostWord) {
    KivTransformTracker a = Tracker({1, 1, 1}, {0, 0, 0}, {0, 0, 0});
    KivTransformTracker b = Tracker({3, 1, 2}, {10, -4, 1}, {90, 0, -30});
    a.padding36[0] = 0x5a;
    a.hostWord = b.hostWord = 123;
    KivTransformTracker out;
    // A blend of 0 gives a, padding byte included, but hostWord is cleared and not copied. It
    // needs its own check because equality ignores it.
    TweenTransformTrackers(a, b, 0.0, out);
    EXPECT_TRUE(AreTransformTrackersEqual(out, a));
    EXPECT_EQ(out.padding36[0], 0x5a);
    EXPECT_EQ(out.hostWord, 0u);
    TweenTransformTrackers(a, b, 1.0, out);
    EXPECT_TRUE(AreTransformTrackersEqual(out, b));
    // The blend factor is not clamped: at 2.0 the first scale is 1 + 2 · (3 − 1) = 5 and the last
    // rotation 2 · −30 = −60.
    TweenTransformTrackers(a, b, 2.0, out);
    EXPECT_FLOAT_EQ(out.translation[0], 20.0f);
    EXPECT_FLOAT_EQ(out.rotation[2], -60.0f);
    EXPECT_FLOAT_EQ(out.scale[0], 5.0f);
    EXPECT_EQ(out.hostWord, 0u);
    TweenTransformTrackers(a, b, 0.5, a);  // the output may be an input
    EXPECT_FLOAT_EQ(a.translation[1], -2.0f);
}

TEST(KivTransformTrackerOps, StuffCopiesThreeLanesOfEachVector) {
    KivTransformTracker t;
    t.hostWord = 99;
    // The fourth lanes 4, 8 and 12 are dropped, and hostWord is cleared as in the tween.
    KivStuffPositionRotationScaleToTracker(t, gml::Vector4f(1, 2, 3, 4), gml::Vector4f(5, 6, 7, 8),
                                           gml::Vector4f(9, 10, 11, 12));
    EXPECT_FLOAT_EQ(t.translation[2], 3.0f);
    EXPECT_FLOAT_EQ(t.rotation[0], 5.0f);
    EXPECT_FLOAT_EQ(t.scale[1], 10.0f);
    EXPECT_EQ(t.hostWord, 0u);
}

TEST(KivTransformTrackerOps, ObjectMatrixPutsTheBoxCentreAtTheTranslation) {
    // The nine numbers are minimum, maximum and centre for x, then y, then z. The centre is
    // written by hand, so it has to agree with the other two.
    const KivBoundingBox box{0, 2, 1, 0, 2, 1, 0, 2, 1};  // centred at (1, 1, 1)
    const KivTransformTracker t = Tracker({2, 3, 4}, {5, 0, 0}, {30, 40, 50});
    gml::Matrix4f simd;
    KivCalculateObjectTransformationMatrixSSEFromTracker(simd, t, box);
    ExpectNear(simd * gml::Point(1, 1, 1), gml::Point(5, 0, 0), 1e-5f);
    float legacy[4][4];
    KivCalculateObjectTransformationMatrixFromTracker(legacy, t, box);
    gml::Matrix4f converted;
    KivConvertLegacyKivMatrixToSSEMatrix(converted, legacy);
    // With a tolerance of zero, the converted legacy matrix must equal the SIMD one exactly.
    ExpectMatricesNear(converted, simd, 0.0f);
    // Without rotation the scale is per axis about the centre.
    const KivTransformTracker plain = Tracker({2, 3, 4}, {5, 0, 0}, {0, 0, 0});
    KivCalculateObjectTransformationMatrixSSEFromTracker(simd, plain, box);
    // The corner lies (1, 1, 1) from the centre; that is scaled to (2, 3, 4) and then moved by (5,
    // 0, 0).
    ExpectNear(simd * gml::Point(2, 2, 2), gml::Point(7, 3, 4), 1e-5f);
}

TEST(KivTransformTrackerOps, BottomCentreStaysFixedUnderScale) {
    const KivBoundingBox box{-1, 3, 1, 2, 6, 4, -5, 5, 0};
    struct Case {
        bool zUp;
        gml::Vector4f pivot;
    };
    // With z up the fixed point is the centre in x and y at the lowest z, −5. Otherwise it is the
    // centre in x and z at the lowest y, 2.
    for (const Case c : {Case{true, gml::Point(1, 4, -5)}, Case{false, gml::Point(1, 2, 0)}}) {
        gml::Matrix4f m;
        KivSSEMatrixMakeScaleMatrixAroundBottomCenterPoint(m, 2.5f, box, c.zUp);
        ExpectNear(m * c.pivot, c.pivot, 1e-5f);
        const gml::Vector4f p = gml::Point(3, 6, 5);
        // For z up, p lies (2, 2, 10) from the pivot; scaled to (5, 5, 25), it lands at (6, 9,
        // 20).
        ExpectNear(m * p, c.pivot + (p - c.pivot) * 2.5f, 1e-4f);
    }
}
