/*
 * Checks both directions between key frame tracks and a 4x4 matrix: KivCalculateKeyFrameMatrix
 * reads one sample per track into a matrix, and KivDecomposeKeyFrameMatrix writes a matrix back
 * into samples that already exist. Each test builds a KeyFrame, fills samples through the pointer
 * Add returns, and judges the matrix by its elements or by the points it moves. Points are row
 * vectors, so translation sits in row 3 of the matrix.
 */
#include "scene/source/KivKeyFrameMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>

#include "base/math/KivLegacyMatrix.h"
#include "base/source/KivAlloc.h"
#include "scene/source/KivKeyFrameRecord.h"
#include "scene/source/KivTransformTrackerOps.h"

namespace {

constexpr float kHalfPi = std::numbers::pi_v<float> / 2;

// A key frame owning its tracks, released at the end of the test.
struct KeyFrame {
    KivKeyFrame* k = KivCreateKeyframe();
    // The order matters: the tracks are reached through the record, so they go first, and
    // KivKillKeyframeData leaves the record itself to be freed here. Keep a KeyFrame as an
    // uncopied local, since a copy would share k and release it twice.
    ~KeyFrame() {
        KivKillKeyframeData(k, true);
        KivMemoryFree(k);
    }
    // The key frame owns the new track, and the returned pointer reaches into it. Adding the same
    // type again releases the old track along with its samples, so earlier pointers then dangle.
    // With a count of 0 there are no samples and the result must not be indexed.
    KivAnimationSample* Add(KivAnimType type, int count) {
        KivAnimationData* track = KivCreateAnimation(static_cast<int>(type), count);
        AddToKeyframeType(type, k, track, 0);
        return track->samples;
    }
};

void Set(float (&v)[3], float x, float y, float z) {
    v[0] = x, v[1] = y, v[2] = z;
}

gml::Vector4f Apply(const KivLegacyMatrix& m, float x, float y, float z) {
    const float p[3] = {x, y, z};
    float out[3];
    KivTransformPoint(p, m, out);
    return gml::Point(out[0], out[1], out[2]);
}

// Only x, y and z are compared; the fourth lane is left out.
void ExpectNear(const gml::Vector4f& a, const gml::Vector4f& b, float tolerance) {
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(a[i], b[i], tolerance) << "lane " << i;
}

void ExpectMatricesNear(const KivLegacyMatrix& a, const KivLegacyMatrix& b, float tolerance) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a[r][c], b[r][c], tolerance) << "[" << r << "][" << c << "]";
}

}  // namespace

TEST(KivKeyFrameMatrix, KeyFrameWithoutTracksIsTheIdentity) {
    KeyFrame frame;
    KivPosition pivot{};
    float m[4][4];
    KivCalculateKeyFrameMatrix(frame.k, 3, pivot, m);
    EXPECT_TRUE(KivIsIdentityMatrix(m));
    frame.Add(KivAnimType::Translation, 0);  // an empty track counts as none
    KivCalculateKeyFrameMatrix(frame.k, 0, pivot, m);
    EXPECT_TRUE(KivIsIdentityMatrix(m));
    KivCalculateKeyFrameMatrix(nullptr, 0, pivot, m);
    EXPECT_TRUE(KivIsIdentityMatrix(m));
}

TEST(KivKeyFrameMatrix, FramesBeyondTheTrackReadItsLastSample) {
    KeyFrame frame;
    KivAnimationSample* moves = frame.Add(KivAnimType::Translation, 3);
    for (int i = 0; i < 3; ++i)
        Set(moves[i].value, static_cast<float>(i), 0, 0);
    KivPosition pivot{};
    float m[4][4];
    KivCalculateKeyFrameMatrix(frame.k, 1, pivot, m);
    EXPECT_FLOAT_EQ(m[3][0], 1.0f);
    // Samples 0, 1 and 2 hold x = 0, 1 and 2, so frame 7 falls back to index 2 and gives 2.
    KivCalculateKeyFrameMatrix(frame.k, 7, pivot, m);
    EXPECT_FLOAT_EQ(m[3][0], 2.0f);
    // A negative frame is held at the other end: -4 reads sample 0.
    KivCalculateKeyFrameMatrix(frame.k, -4, pivot, m);
    EXPECT_FLOAT_EQ(m[3][0], 0.0f);
}

TEST(KivKeyFrameMatrix, RotationSamplesTurnAsTheirQuaternion) {
    KeyFrame frame;
    KivAnimationSample* turns = frame.Add(KivAnimType::Rotation, 2);
    // A quarter turn about z, as angle and axis, then as a quaternion with stale angle data.
    turns[0].angle = kHalfPi;
    Set(turns[0].value, 0, 0, 1);
    // One radian about x is deliberately the wrong turn. If it were used in place of the
    // quaternion, the z axis would not stay put in the checks below.
    turns[1].angle = 1.0f;
    Set(turns[1].value, 1, 0, 0);
    turns[1].quaternionGiven = 1;
    // A quaternion stores half the angle, with the scalar part first: a quarter turn about z is
    // roughly (0.7071, 0, 0, 0.7071).
    turns[1].quaternion = KivQuat{std::cos(kHalfPi / 2), 0, 0, std::sin(kHalfPi / 2)};
    KivPosition pivot{};
    for (int n = 0; n < 2; ++n) {
        float m[4][4];
        KivCalculateKeyFrameMatrix(frame.k, n, pivot, m);
        // The quaternion's matrix turns row vectors the other way: x goes to −y.
        ExpectNear(Apply(m, 1, 0, 0), gml::Point(0, -1, 0), 1e-5f);
        ExpectNear(Apply(m, 0, 0, 1), gml::Point(0, 0, 1), 1e-5f);
    }
}

TEST(KivKeyFrameMatrix, ScaleAndRotationActAboutThePivot) {
    KeyFrame frame;
    Set(frame.Add(KivAnimType::Scale, 1)[0].value, 2, 2, 2);
    Set(frame.Add(KivAnimType::Translation, 1)[0].value, 0, 0, 5);
    KivPosition pivot{1, 1, 1, 45, 0, 0};  // the angles are ignored
    float m[4][4];
    KivCalculateKeyFrameMatrix(frame.k, 0, pivot, m);
    ExpectNear(Apply(m, 1, 1, 1), gml::Point(1, 1, 6), 1e-5f);
    // Relative to the pivot the point is (1, 0, 0); doubling gives (2, 0, 0), going back gives (3,
    // 1, 1), and the translation then lifts z to 6. The pivot itself feels only the translation.
    ExpectNear(Apply(m, 2, 1, 1), gml::Point(3, 1, 6), 1e-5f);
}

TEST(KivKeyFrameMatrix, MatrixRoundTripsThroughTheSamples) {
    std::mt19937 random(142);
    // Scales stay positive and well away from zero, so the matrix is invertible and holds no
    // mirroring that could be split between scale and rotation in several ways.
    std::uniform_real_distribution<float> angle(-170.0f, 170.0f), scale(0.2f, 3.0f),
        offset(-10.0f, 10.0f);
    KivPosition origin{};
    for (int trial = 0; trial < 50; ++trial) {
        KivTransformTracker t;
        for (int i = 0; i < 3; ++i) {
            t.scale[i] = scale(random);
            t.translation[i] = offset(random);
            t.rotation[i] = angle(random);
        }
        float m[4][4];
        KivTransformTrackerToMatrix(m, origin, t);

        KeyFrame frame;
        frame.Add(KivAnimType::Translation, 3);
        frame.Add(KivAnimType::Rotation, 3);
        frame.Add(KivAnimType::Scale, 3);
        KivDecomposeKeyFrameMatrix(m, 2, frame.k);
        // Decomposition stores the turn as a quaternion and sets the flag that makes the
        // calculation read it. Sample 1 shows that only the requested index is written.
        EXPECT_EQ(frame.k->rotationTrack->samples[2].quaternionGiven, 1);
        EXPECT_EQ(frame.k->rotationTrack->samples[1].quaternionGiven, 0);
        float back[4][4];
        KivCalculateKeyFrameMatrix(frame.k, 2, origin, back);
        // Matrices are compared instead of tracker values, because different angle triples can
        // describe the same rotation. The tolerance grows with the offsets: a translation of (10,
        // -5, 0) allows 2e-4 * 16 = 3.2e-3.
        ExpectMatricesNear(back, m,
                           2e-4f * (1.0f + std::fabs(t.translation[0]) +
                                    std::fabs(t.translation[1]) + std::fabs(t.translation[2])));
    }
}

TEST(KivKeyFrameMatrix, DecompositionNeverCreatesSamples) {
    KeyFrame frame;
    KivAnimationSample* moves = frame.Add(KivAnimType::Translation, 2);
    Set(moves[1].value, 7, 7, 7);
    float m[4][4];
    KivIdentityMatrix(m);
    m[3][0] = 3.0f;
    // Index 2 is one past the end of this track. Reading would fall back to the last sample, but
    // writing must not, or sample 1 would lose its 7.
    KivDecomposeKeyFrameMatrix(m, 2, frame.k);
    EXPECT_FLOAT_EQ(moves[1].value[0], 7.0f);
    EXPECT_EQ(frame.k->rotationTrack, nullptr);
    KivDecomposeKeyFrameMatrix(m, -1, frame.k);
    KivDecomposeKeyFrameMatrix(m, 0, nullptr);
    // The same matrix with a valid index does get through, so the calls above were dropped because
    // of their index or their null key frame.
    KivDecomposeKeyFrameMatrix(m, 0, frame.k);
    EXPECT_FLOAT_EQ(moves[0].value[0], 3.0f);
}
