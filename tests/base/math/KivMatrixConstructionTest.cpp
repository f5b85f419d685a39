/*
 * Checks how matrices for column vectors are built and taken apart: from Euler codes, axes, lines,
 * up-axis changes, positions and camera frames. Expected rotations are composed in double
 * precision from Elementary, where the rightmost factor acts first, and compared with the upper
 * 3x3 block; points and directions differ by a w of 1 or 0, which decides whether the translation
 * applies. Degenerate input has its own tests, because several builders answer it with the
 * identity while others leave the output alone or fall back to another frame.
 */
#include "base/math/KivMatrixConstruction.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <string>

namespace {

using Mat3 = std::array<std::array<double, 3>, 3>;  // [row][column], column vectors

Mat3 Elementary(int axis, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    // a and b are the two axes after the turning one, in cyclic order, which makes every turn
    // right-handed. For axis 1, a is 2 and b is 0, so z is carried towards x.
    const int a = (axis + 1) % 3, b = (axis + 2) % 3;
    Mat3 m{};
    m[axis][axis] = 1.0;
    m[a][a] = c, m[a][b] = -s;
    m[b][a] = s, m[b][b] = c;
    return m;
}

Mat3 operator*(const Mat3& x, const Mat3& y) {
    // The array must start at zero, because the innermost loop adds to it.
    Mat3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                r[i][j] += x[i][k] * y[k][j];
    return r;
}

double Radians(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}

void ExpectRotationBlock(const gml::Matrix4f& m, const Mat3& expected, float tolerance) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(m(r, c), expected[r][c], tolerance) << "row " << r << " column " << c;
}

void ExpectVector(const gml::Vector4f& v, const gml::Vector4f& expected, float tolerance) {
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(v[i], expected[i], tolerance) << "lane " << i;
}

gml::Vector4f Apply(const gml::Matrix4f& m, float x, float y, float z) {
    // A point has w = 1, so the translation in column 3 takes part; a direction would only be
    // turned.
    return m * gml::Point(x, y, z);
}

TEST(KivEulerConversion, EveryAxisCodeIsAProductOfElementaryRotations) {
    // sABC turns about A, then B, then C of the fixed frame: R_C·R_B·R_A. rABC turns about
    // A, then the moved B, then the moved C: R_A·R_B·R_C.
    std::mt19937 rng(29);
    std::uniform_real_distribution<float> angle(-3.1f, 3.1f);
    int codes = 0;
    for (const auto& [code, tuple] : Axis2Tuple()) {
        ++codes;
        // Letters become indices by their distance from 'x': "sxyz" gives 0, 1 and 2. The angles
        // follow the order of the letters in the code, not the order of the axes.
        const int a = code[1] - 'x', b = code[2] - 'x', c = code[3] - 'x';
        for (int trial = 0; trial < 20; ++trial) {
            const gml::Vector4f angles(angle(rng), angle(rng), angle(rng), 0.0f);
            const Mat3 ra = Elementary(a, angles.x()), rb = Elementary(b, angles.y()),
                       rc = Elementary(c, angles.z());
            const Mat3 expected = code[0] == 's' ? rc * rb * ra : ra * rb * rc;
            gml::Matrix4f m;
            KivConvertEulerAnglesToSSERotationMatrix(m, angles, code.c_str());
            SCOPED_TRACE(code);
            ExpectRotationBlock(m, expected, 2e-6f);
            EXPECT_EQ(m.col[3], gml::Point(0, 0, 0));
            EXPECT_EQ(m(3, 0), 0.0f);
        }
    }
    // Each of the two frames has 12 sequences: three choices for the first axis and two for each
    // later one, as no axis may follow itself directly.
    EXPECT_EQ(codes, 24);
}

TEST(KivEulerConversion, QuaternionOfPublishedAngles) {
    gml::Quaternionf q;
    KivConvertEulerAnglesToSSEQuaternion(q, gml::Vector4f(0.3f, 0.2f, 0.1f, 0.0f), "sxyz");
    // The half angles are 0.15, 0.1 and 0.05, and x = sin·cos·cos − cos·sin·sin = 0.148505 −
    // 0.004934, close to 0.143572. Another turning order would change the sign between the terms
    // or mix the angles differently.
    EXPECT_NEAR(q.x(), 0.143572f, 1e-6f);
    EXPECT_NEAR(q.y(), 0.106021f, 1e-6f);
    EXPECT_NEAR(q.z(), 0.034271f, 1e-6f);
    EXPECT_NEAR(q.w(), 0.983347f, 1e-6f);
}

TEST(KivEulerConversion, UnknownCodeLeavesTheQuaternionAndGivesTheIdentity) {
    // Four ways to be unknown: no frame letter, capitals, an axis that repeats at once, and a null
    // pointer.
    for (const char* code : {"xyz", "SXYZ", "sxxz", static_cast<const char*>(nullptr)}) {
        gml::Quaternionf q(0.5f, 0.5f, 0.5f, 0.5f);
        KivConvertEulerAnglesToSSEQuaternion(q, gml::Vector4f(1, 2, 3, 0), code);
        EXPECT_EQ(q, gml::Quaternionf(0.5f, 0.5f, 0.5f, 0.5f));
        // Four equal columns can never be the identity, so the identity below must have been
        // written by the call. The quaternion form, in contrast, leaves its output as it was.
        gml::Matrix4f m = gml::Matrix4f::FromColumns({}, {}, {}, {});
        KivConvertEulerAnglesToSSERotationMatrix(m, gml::Vector4f(1, 2, 3, 0), code);
        EXPECT_EQ(m, gml::Matrix4f::Identity());
    }
}

TEST(KivEulerConversion, StaticXyzDegreesBecomeEngineAngles) {
    const KivPosition in{5, 6, 7, 10, 20, 30};
    KivPosition out{9, 9, 9, 9, 9, 9};
    KivConvertSXYZEulerAnglesToKivEulerAngles(out, in);
    // The input's coordinates 5, 6 and 7 are not carried over: the call sets all three to 0,
    // replacing the nines as well.
    EXPECT_NEAR(out.x, 0.0f, 1e-6f);
    EXPECT_NEAR(out.y, 0.0f, 1e-6f);
    EXPECT_NEAR(out.z, 0.0f, 1e-6f);
    // The engine turns X and Z in the reverse sense, so these two angles change sign while Y keeps
    // its own.
    EXPECT_NEAR(out.rotX, -10.0f, 1e-3f);
    EXPECT_NEAR(out.rotY, 20.0f, 1e-3f);
    EXPECT_NEAR(out.rotZ, -30.0f, 1e-3f);
    gml::Matrix4f m;
    KivPositionToSSEMatrix(m, out);
    const Mat3 expected =
        Elementary(2, Radians(30)) * Elementary(1, Radians(20)) * Elementary(0, Radians(10));
    ExpectRotationBlock(m, expected, 1e-5f);
}

TEST(KivRotationAroundAxis, TurnsCounterClockwiseAboutTheUnitAxis) {
    gml::Matrix4f m;
    KivMakeSSEMatrixRotationAroundAxis(m, 90.0f, gml::Direction(0, 0, 1));
    ExpectVector(m * gml::Direction(1, 0, 0), gml::Direction(0, 1, 0), 1e-6f);
    // An axis of length 5 must give the same turn as the unit axis; without normalising it, the
    // matrix would also scale.
    KivMakeSSEMatrixRotationAroundAxis(m, 90.0f, gml::Direction(0, 0, 5));
    ExpectVector(m * gml::Direction(1, 0, 0), gml::Direction(0, 1, 0), 1e-6f);

    std::mt19937 rng(31);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    for (int trial = 0; trial < 50; ++trial) {
        const gml::Vector4f axis = gml::Direction(d(rng), d(rng), d(rng));
        const float degrees = 170.0f * d(rng);
        KivMakeSSEMatrixRotationAroundAxis(m, degrees, axis);
        const Mat3 expected = [&] {
            // Rodrigues' formula in double from the exact unit axis.
            const double len = std::sqrt(double(axis.x()) * axis.x() + double(axis.y()) * axis.y() +
                                         double(axis.z()) * axis.z());
            const double n[3] = {axis.x() / len, axis.y() / len, axis.z() / len};
            const double a = Radians(degrees), c = std::cos(a), s = std::sin(a);
            // k is the cross product written as a matrix: k·v = n × v.
            const Mat3 k = {{{0, -n[2], n[1]}, {n[2], 0, -n[0]}, {-n[1], n[0], 0}}};
            const Mat3 k2 = k * k;
            Mat3 r{};
            // This is I + sin·K + (1 − cos)·K². For the z axis and a quarter turn, I + K² leaves
            // only the z entry and K takes x to y.
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    r[i][j] = (i == j ? 1.0 : 0.0) + s * k[i][j] + (1 - c) * k2[i][j];
            return r;
        }();
        ExpectRotationBlock(m, expected, 1e-5f);
        EXPECT_EQ(m.col[3], gml::Point(0, 0, 0));
    }
}

TEST(KivRotationAroundAxis, PointAxisOrTinyAxisGivesTheIdentity) {
    gml::Matrix4f m;
    // With w = 1 the vector is a point and not a direction, so it is refused as an axis even
    // though its length is 1.
    KivMakeSSEMatrixRotationAroundAxis(m, 90.0f, gml::Vector4f(0, 0, 1, 1));
    EXPECT_EQ(m, gml::Matrix4f::Identity());
    // A length of 0.0005 falls under the limit for normalising, and the call returns no turn
    // rather than an unreliable one.
    KivMakeSSEMatrixRotationAroundAxis(m, 90.0f, gml::Direction(0.0005f, 0, 0));
    EXPECT_EQ(m, gml::Matrix4f::Identity());
}

TEST(KivRotationAroundLine, TurnsAboutTheLineThroughThePoint) {
    gml::Matrix4f m;
    ASSERT_TRUE(
        KivMakeSSEMatrixRotationAroundLine(m, 90.0f, gml::Point(1, 2, 3), gml::Direction(0, 0, 2)));
    // (2, 2, 3) lies (1, 0, 0) from the given point; the quarter turn makes that (0, 1, 0), which
    // leads to (1, 3, 3). The second point is on the line and stays where it is.
    ExpectVector(Apply(m, 2, 2, 3), gml::Point(1, 3, 3), 1e-5f);
    ExpectVector(Apply(m, 1, 2, 7), gml::Point(1, 2, 7), 1e-5f);

    std::mt19937 rng(37);
    std::uniform_real_distribution<float> d(-2.0f, 2.0f);
    for (int trial = 0; trial < 30; ++trial) {
        const gml::Vector4f p = gml::Point(d(rng), d(rng), d(rng));
        const gml::Vector4f dir = gml::Direction(d(rng), d(rng), d(rng));
        const float degrees = 80.0f * d(rng);
        ASSERT_TRUE(KivMakeSSEMatrixRotationAroundLine(m, degrees, p, dir));
        gml::Matrix4f about;
        KivMakeSSEMatrixRotationAroundAxis(about, degrees, dir);
        // Points on the line stay; every other point turns as about the axis through 0.
        ExpectVector(m * (p + dir * 0.7f), p + dir * 0.7f, 1e-4f);
        const gml::Vector4f q = gml::Point(d(rng), d(rng), d(rng));
        // q − p has w = 0, so about turns it as a direction, and adding p brings w back to 1.
        ExpectVector(m * q, p + about * (q - p), 1e-4f);
    }
}

TEST(KivRotationAroundLine, ShortDirectionFailsWithTheIdentity) {
    gml::Matrix4f m = gml::Matrix4f::FromColumns({}, {}, {}, {});
    // The failure is reported by the return value, yet the output is still overwritten with the
    // identity, so a caller who ignores the result gets no turn at all.
    EXPECT_FALSE(KivMakeSSEMatrixRotationAroundLine(m, 90.0f, gml::Point(1, 2, 3),
                                                    gml::Direction(0.0001f, 0, 0)));
    EXPECT_EQ(m, gml::Matrix4f::Identity());
}

TEST(KivUpAxisTransformation, TurnsOnlyForTheOtherWorld) {
    gml::Matrix4f m;
    KivMakeSSEMatrixTransformationFromZUp(m, kKivYUp);
    // Going to the Y-up world takes z to y and y to −z. The minus sign keeps the frame
    // right-handed; a plain swap of the two axes would mirror it.
    EXPECT_EQ(m * gml::Direction(0, 0, 1), gml::Direction(0, 1, 0));
    EXPECT_EQ(m * gml::Direction(0, 1, 0), gml::Direction(0, 0, -1));
    KivMakeSSEMatrixTransformationFromZUp(m, kKivZUp);
    EXPECT_EQ(m, gml::Matrix4f::Identity());
    KivMakeSSEMatrixTransformationFromYUp(m, kKivZUp);
    EXPECT_EQ(m * gml::Direction(0, 1, 0), gml::Direction(0, 0, 1));
    KivMakeSSEMatrixTransformationFromYUp(m, kKivYUp);
    EXPECT_EQ(m, gml::Matrix4f::Identity());
    gml::Matrix4f there, back;
    KivMakeSSEMatrixTransformationFromZUp(there, kKivYUp);
    KivMakeSSEMatrixTransformationFromYUp(back, kKivZUp);
    // Exact equality works because the elements are only 0, 1 and −1, so the two turns cancel
    // without rounding.
    EXPECT_EQ(back * there, gml::Matrix4f::Identity());
}

TEST(KivPositionMatrix, PositionAnglesFollowTheEngineConvention) {
    gml::Matrix4f m;
    KivPositionToSSEMatrix(m, KivPosition{1, 2, 3, 90, 0, 0});
    // Columns 1 and 2 here are what rows 1 and 2 are in the row-vector form: an X angle of 90
    // carries y to −z and z to y.
    ExpectVector(m.col[1], gml::Direction(0, 0, -1), 1e-6f);
    ExpectVector(m.col[2], gml::Direction(0, 1, 0), 1e-6f);
    EXPECT_EQ(m.col[3], gml::Point(1, 2, 3));
    // R_X(−rx)·R_Y(ry)·R_Z(−rz) in row form is Rz(−rz)·Ry(ry)·Rx(−rx) on columns.
    KivPositionToSSEMatrix(m, KivPosition{0, 0, 0, 25, -40, 70});
    ExpectRotationBlock(
        m, Elementary(2, Radians(-70)) * Elementary(1, Radians(-40)) * Elementary(0, Radians(-25)),
        1e-5f);
}

TEST(KivPositionMatrix, ScaleDoesNotReachTheAngles) {
    std::mt19937 rng(41);
    // Angles stay within 80 degrees, clear of gimbal lock, where X and Z could no longer be told
    // apart.
    std::uniform_real_distribution<float> deg(-80.0f, 80.0f), scale(0.01f, 50.0f);
    for (int trial = 0; trial < 30; ++trial) {
        const KivPosition in{deg(rng), deg(rng), deg(rng), deg(rng), deg(rng), deg(rng)};
        gml::Matrix4f m;
        KivPositionToSSEMatrix(m, in);
        KivPosition plain, scaled;
        KivSSEMatrixToPosition(plain, m);
        // Each column gets its own positive factor. The angles survive only if every column is
        // brought to unit length before they are read.
        for (int c = 0; c < 3; ++c)
            m.col[c] = m.col[c] * scale(rng);
        KivSSEMatrixToPosition(scaled, m);
        EXPECT_NEAR(plain.rotX, in.rotX, 2e-3f);
        EXPECT_NEAR(plain.rotY, in.rotY, 2e-3f);
        EXPECT_NEAR(plain.rotZ, in.rotZ, 2e-3f);
        EXPECT_NEAR(scaled.rotX, plain.rotX, 2e-3f);
        EXPECT_NEAR(scaled.rotY, plain.rotY, 2e-3f);
        EXPECT_NEAR(scaled.rotZ, plain.rotZ, 2e-3f);
        EXPECT_EQ(scaled.x, in.x);
        EXPECT_EQ(scaled.z, in.z);
    }
    // A collapsed column is read as its unit axis.
    gml::Matrix4f flat = gml::Matrix4f::Identity();
    flat.col[1] = gml::Vector4f{};
    KivPosition out;
    KivSSEMatrixToPosition(out, flat);
    EXPECT_NEAR(out.rotX, 0.0f, 1e-5f);
    EXPECT_NEAR(out.rotY, 0.0f, 1e-5f);
    EXPECT_NEAR(out.rotZ, 0.0f, 1e-5f);
}

TEST(KivDecomposeTransformation, RecoversTranslationRotationAndScale) {
    gml::Matrix4f r, t = gml::Matrix4f::Identity(), s = gml::Matrix4f::Identity();
    KivPositionToSSEMatrix(r, KivPosition{0, 0, 0, 10, 20, 30});
    t.col[3] = gml::Point(1, 2, 3);
    s(0, 0) = 2, s(1, 1) = 3, s(2, 2) = 4;
    // On column vectors the scale acts first, then the turn, then the shift, so each scale factor
    // is the length of one column.
    const gml::Matrix4f m = t * r * s;
    gml::Vector4f translation, rotation, scale;
    KivDecomposeSSETransformationMatrixSSE(m, gml::Point(0, 0, 0), translation, rotation, scale);
    ExpectVector(translation, gml::Direction(1, 2, 3), 1e-4f);
    ExpectVector(rotation, gml::Direction(10, 20, 30), 2e-3f);
    ExpectVector(scale, gml::Direction(2, 3, 4), 1e-5f);

    gml::Vector4f pivotTranslation, pivotRotation, pivotScale;
    float legacy[4][4];
    // The legacy rows are this type's columns, so copying the bytes is the whole conversion.
    std::memcpy(legacy, m.data(), sizeof legacy);
    KivDecomposeTransformationMatrixSSE(legacy, gml::Point(5, 5, 5), pivotTranslation,
                                        pivotRotation, pivotScale);
    ExpectVector(pivotRotation, rotation, 2e-3f);
    ExpectVector(pivotScale, scale, 1e-5f);
    // Moving the pivot away from the origin changes the translation alone; rotation and scale had
    // to match above.
    EXPECT_GT(gml::LengthSquared(pivotTranslation - translation), 1e-2f);
    EXPECT_EQ(pivotTranslation.w(), 0.0f);
}

TEST(KivCameraFrame, LooksDownMinusZWithARightHandedFrame) {
    gml::Matrix4f m;
    KivPositionTargetAndUpVectorToSSEMatrix(m, gml::Point(1, 2, 3), gml::Point(4, 6, 3),
                                            gml::Direction(0, 0, 1));
    // The view (3, 4, 0) has length 5 and becomes (0.6, 0.8, 0). Column 0 is view × up = (0.8,
    // −0.6, 0), and column 2 is the view negated.
    ExpectVector(m.col[0], gml::Direction(0.8f, -0.6f, 0), 1e-5f);
    ExpectVector(m.col[1], gml::Direction(0, 0, 1), 1e-5f);
    ExpectVector(m.col[2], gml::Direction(-0.6f, -0.8f, 0), 1e-5f);
    EXPECT_EQ(m.col[3], gml::Point(1, 2, 3));
    ExpectVector(m * gml::Direction(0, 0, -1), gml::Direction(0.6f, 0.8f, 0), 1e-5f);
}

TEST(KivCameraFrame, DegenerateViewsFallBack) {
    gml::Matrix4f m;
    // Up along the view: the orthogonals of position − target and that vector unscaled.
    KivPositionTargetAndUpVectorToSSEMatrix(m, gml::Point(1, 2, 3), gml::Point(1, 2, 10),
                                            gml::Direction(0, 0, 1));
    // Position minus target is (0, 0, −7) and is stored at that length, while column 1 has length
    // 1. A caller cannot count on unit columns in this case.
    EXPECT_EQ(m.col[2], gml::Direction(0, 0, -7));
    EXPECT_EQ(m.col[3], gml::Point(1, 2, 3));
    EXPECT_NEAR(gml::Dot3(m.col[0], m.col[2]), 0.0f, 1e-5f);
    EXPECT_NEAR(gml::LengthSquared(m.col[1]), 1.0f, 1e-5f);
    // Target on the position, or no up: the identity.
    KivPositionTargetAndUpVectorToSSEMatrix(m, gml::Point(1, 2, 3), gml::Point(1, 2, 3),
                                            gml::Direction(0, 1, 0));
    EXPECT_EQ(m, gml::Matrix4f::Identity());
    // A zero up vector gives no second direction to build a frame from. The identity returned here
    // also drops the position.
    KivPositionTargetAndUpVectorToSSEMatrix(m, gml::Point(1, 2, 3), gml::Point(4, 2, 3),
                                            gml::Vector4f{});
    EXPECT_EQ(m, gml::Matrix4f::Identity());
}

}  // namespace
