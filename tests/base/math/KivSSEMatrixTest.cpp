/*
 * Compares the SSE matrix functions with hand-written products, legacy row-form matrices and
 * worked numbers. The conversion tests fix the memory layout first: sixteen elements in the same
 * order in each form, read as columns on the SIMD side and as rows on the legacy side. The
 * multiply, stack, transform and invert tests build on that layout, with matrices that come from a
 * generator seeded inside each test, so no state passes between tests. Exact comparison is used
 * where values are merely copied or are small integers, and a tolerance where float products
 * round.
 */
#include "base/math/KivSSEMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "base/math/KivLegacyMatrix.h"

namespace {

// Draws the elements in memory order and advances the caller's generator, so successive calls on
// one generator give different matrices. Nothing makes the result invertible; the inversion test
// has to filter for that.
gml::Matrix4f RandomMatrix(std::mt19937& rng) {
    std::uniform_real_distribution<float> d(-2.0f, 2.0f);
    gml::Matrix4f m;
    for (int i = 0; i < 16; ++i)
        m.data()[i] = d(rng);
    return m;
}

gml::Matrix4f Translation(float x, float y, float z) {
    gml::Matrix4f m = gml::Matrix4f::Identity();
    // The offset lives in the fourth column, whose w must be 1: it multiplies the w of a
    // transformed point, and products of translations stay affine only with it.
    m.col[3] = gml::Point(x, y, z);
    return m;
}

// The tolerance is absolute and applies to each element. In a failure message, element i is column
// i / 4, row i % 4, so element 12 is the x translation.
void ExpectNearMatrix(const gml::Matrix4f& a, const gml::Matrix4f& b, float tolerance) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.data()[i], b.data()[i], tolerance) << "element " << i;
}

// Compares w as well, so a point and a direction with equal x, y and z do not match.
void ExpectNearVector(const gml::Vector4f& a, const gml::Vector4f& b, float tolerance) {
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(a[i], b[i], tolerance) << "lane " << i;
}

TEST(KivSSEMatrixConversion, LegacyRoundTripKeepsEveryFloatAndPutsRowThreeInTheTranslation) {
    float legacy[4][4];
    // The values run from -0.7 to 0.8 in steps of 0.1, all different, so a transposed or swapped
    // element cannot go unnoticed.
    for (int i = 0; i < 16; ++i)
        (&legacy[0][0])[i] = 0.1f * static_cast<float>(i) - 0.7f;
    legacy[3][0] = 5.0f, legacy[3][1] = 6.0f, legacy[3][2] = 7.0f;
    gml::Matrix4f m;
    KivConvertLegacyKivMatrixToSSEMatrix(m, legacy);
    // Legacy row 3 occupies floats 12 to 14, which are the x, y and z of the fourth column when
    // the same memory is read by columns.
    EXPECT_EQ(m.data()[12], 5.0f);
    EXPECT_EQ(m.data()[13], 6.0f);
    EXPECT_EQ(m.data()[14], 7.0f);
    EXPECT_EQ(m(0, 3), 5.0f) << "row 0, column 3 is the x translation";
    float back[4][4];
    KivConvertSSEMatrixToLegacyKivMatrix(back, m);
    EXPECT_EQ(std::memcmp(back, legacy, sizeof legacy), 0);
}

TEST(KivSSEMatrixConversion, EveryFormKeepsTheElementOrder) {
    double gld[16];
    float glf[16];
    for (int i = 0; i < 16; ++i) {
        // Thirds have no exact float form, so the double and float arrays really differ and the
        // checks below can tell a narrowed value from one that kept full precision.
        gld[i] = 1.0 / 3.0 + i;
        glf[i] = static_cast<float>(gld[i]);
    }
    gml::Matrix4f f;
    gml::Matrix4d d;
    KivConvertGLMatrixToSSEMatrix(f, gld);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(f.data()[i], glf[i]);
    KivConvertGLMatrixToDoubleSSEMatrix(d, gld);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(d.data()[i], gld[i]);
    // Widening is exact, so the doubles must equal the rounded floats, not the original thirds in
    // gld.
    KivConvertGLMatrixToDoubleSSEMatrix(d, glf);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(d.data()[i], static_cast<double>(glf[i]));
    KivConvertGLMatrixToSSEMatrix(f, glf);
    float outf[16];
    double outd[16];
    KivConvertSSEMatrixToGLMatrix(outf, f);
    EXPECT_EQ(std::memcmp(outf, glf, sizeof glf), 0);
    KivConvertSSEMatrixToGLMatrixd(outd, f);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(outd[i], static_cast<double>(glf[i]));
    // The previous float conversion left rounded values in d. It must be refilled from gld, or the
    // byte comparison with gld would fail.
    KivConvertGLMatrixToDoubleSSEMatrix(d, gld);
    KivConvertDoubleSSEMatrixToGLMatrixd(outd, d);
    EXPECT_EQ(std::memcmp(outd, gld, sizeof gld), 0);
    float legacy[4][4];
    KivConvertDoubleSSEMatrixToLegacyKivMatrix(legacy, d);
    EXPECT_EQ(std::memcmp(legacy, glf, sizeof glf), 0);
    KivConvertLegacyKivMatrixToDoubleSSEMatrix(d, legacy);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(d.data()[i], static_cast<double>(glf[i]));
}

TEST(KivSSEMatrixConversion, LegacyRowProductEqualsTheReversedSimdProduct) {
    // The legacy product applies its left factor first (out[r][c] = Σ a[r][k]·b[k][c]); on
    // the same memory the SIMD product B·A applies A first too.
    std::mt19937 rng(3);
    for (int trial = 0; trial < 20; ++trial) {
        const gml::Matrix4f a = RandomMatrix(rng), b = RandomMatrix(rng);
        float la[4][4], lb[4][4], lab[4][4];
        KivConvertSSEMatrixToLegacyKivMatrix(la, a);
        KivConvertSSEMatrixToLegacyKivMatrix(lb, b);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                lab[r][c] = 0.0f;
                for (int k = 0; k < 4; ++k)
                    lab[r][c] += la[r][k] * lb[k][c];
            }
        gml::Matrix4f expected;
        KivConvertLegacyKivMatrixToSSEMatrix(expected, lab);
        // Reading rows as columns transposes a matrix, and the transpose of A·B is Bᵀ·Aᵀ, which is
        // why the factors swap sides.
        ExpectNearMatrix(b * a, expected, 1e-5f);

        // The library product takes its factors in the same order as the loop above and must agree
        // with it.
        float product[4][4];
        KivMatrixMultiply(la, lb, product);
        KivConvertLegacyKivMatrixToSSEMatrix(expected, product);
        ExpectNearMatrix(b * a, expected, 1e-5f);
    }
}

TEST(KivSSEMatrixConversion, LegacyListProductEqualsTheSimdListProduct) {
    // The legacy list gives Mn·…·M1 in row form, the SIMD list M1·…·Mn on columns: the
    // same transformation in the same memory.
    std::mt19937 rng(4);
    const gml::Matrix4f a = RandomMatrix(rng), b = RandomMatrix(rng), c = RandomMatrix(rng);
    float la[4][4], lb[4][4], lc[4][4], lout[4][4];
    KivConvertSSEMatrixToLegacyKivMatrix(la, a);
    KivConvertSSEMatrixToLegacyKivMatrix(lb, b);
    KivConvertSSEMatrixToLegacyKivMatrix(lc, c);
    // The list functions take the result first, then operand addresses, and a null pointer that
    // marks the end of the list.
    KivMatrixStack(&lout, &la, &lb, &lc, nullptr);
    gml::Matrix4f simd, legacy;
    KivSSEMatrixMultiply(&simd, &a, &b, &c, nullptr);
    KivConvertLegacyKivMatrixToSSEMatrix(legacy, lout);
    ExpectNearMatrix(simd, legacy, 1e-4f);
}

TEST(KivSSEMatrixMultiply, ListProductAppliesTheLastOperandFirst) {
    std::mt19937 rng(9);
    const gml::Matrix4f a = RandomMatrix(rng), b = RandomMatrix(rng), c = RandomMatrix(rng);
    const gml::Vector4f p(0.5f, -1.5f, 2.0f, 1.0f);
    gml::Matrix4f r;
    // A list of one is a plain copy, hence the exact comparison.
    KivSSEMatrixMultiply(&r, &a, nullptr);
    EXPECT_EQ(r, a);
    KivSSEMatrixMultiply(&r, &a, &b, nullptr);
    // Applying the matrices to the point one at a time, rightmost first, gives a reference that
    // does not depend on the list code. The three-operand check allows more error because rounding
    // accumulates.
    ExpectNearVector(r * p, a * (b * p), 1e-4f);
    KivSSEMatrixMultiply(&r, &a, &b, &c, nullptr);
    ExpectNearVector(r * p, a * (b * (c * p)), 1e-3f);

    const gml::Matrix4f t = Translation(1, 2, 3);
    // A quarter turn about z: x goes to y and y goes to -x. The point (1, 0, 0) turns to (0, 1,
    // 0), then moves to (1, 3, 3). With the order reversed it would move to (2, 2, 3) and turn to
    // (-2, 2, 3). Small integers are exact in float, so the tolerance can be 0.
    gml::Matrix4f rot = gml::Matrix4f::Identity();
    rot.col[0] = gml::Direction(0, 1, 0);
    rot.col[1] = gml::Direction(-1, 0, 0);
    KivSSEMatrixMultiply(&r, &t, &rot, nullptr);
    ExpectNearVector(r * gml::Point(1, 0, 0), gml::Point(1, 3, 3), 0.0f);
}

TEST(KivSSEMatrixMultiply, ResultMayBeAnyOperand) {
    std::mt19937 rng(13);
    const gml::Matrix4f a = RandomMatrix(rng), b = RandomMatrix(rng), c = RandomMatrix(rng);
    gml::Matrix4f expected2 = a * b, expected3;
    KivSSEMatrixMultiply(&expected3, &a, &b, &c, nullptr);
    gml::Matrix4f x = a;
    // The result shares memory with an operand here, so storing columns before the operand has
    // been fully read would corrupt the product.
    KivSSEMatrixMultiply(&x, &x, &b, nullptr);
    ExpectNearMatrix(x, expected2, 1e-5f);
    x = b;
    KivSSEMatrixMultiply(&x, &a, &x, nullptr);
    ExpectNearMatrix(x, expected2, 1e-5f);
    for (int slot = 0; slot < 3; ++slot) {
        // Rebuilt for each slot, because the call overwrites one of its own operands.
        gml::Matrix4f ops[3] = {a, b, c};
        KivSSEMatrixMultiply(&ops[slot], &ops[0], &ops[1], &ops[2], nullptr);
        ExpectNearMatrix(ops[slot], expected3, 1e-5f);
    }
}

TEST(KivSSEMatrixMultiply, EmptyListAndNullResultChangeNothing) {
    // Starts from a translation rather than the identity, so that an empty list which reset the
    // result to identity would be caught.
    gml::Matrix4f r = Translation(4, 5, 6);
    const gml::Matrix4f before = r;
    KivSSEMatrixMultiply(&r, nullptr);
    EXPECT_EQ(r, before);
    const gml::Matrix4f a = Translation(1, 1, 1);
    KivSSEMatrixMultiply(nullptr, &a, &a, nullptr);  // must not crash
    gml::Matrix4d rd = gml::Matrix4d::Identity();
    KivSSEMatrixDoubleStack(&rd, nullptr);
    EXPECT_EQ(rd, gml::Matrix4d::Identity());
}

TEST(KivSSEMatrixMultiply, ListIsCutAfterThirtyTwoOperands) {
    // 33 unit translations without a terminating null: only 32 are read.
    const gml::Matrix4f t = Translation(1, 0, 0);
    const gml::Matrix4f* p = &t;
    gml::Matrix4f r;
    KivSSEMatrixMultiply(&r, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p,
                         p, p, p, p, p, p, p, p, p);
    // Each unit translation adds 1 to x, so the x of the last column counts the operands
    // multiplied. Without the limit, the search for a null would run past the 33rd argument, which
    // is undefined behaviour for variadic arguments.
    EXPECT_EQ(r.col[3], gml::Point(32, 0, 0));
    gml::Matrix4d td = gml::Matrix4d::Identity(), rd;
    td.col[3] = gml::Vector4d(0.0, 1.0, 0.0, 1.0);
    const gml::Matrix4d* q = &td;
    KivSSEMatrixDoubleStack(&rd, q, q, q, q, q, q, q, q, q, q, q, q, q, q, q, q, q, q, q, q, q, q,
                            q, q, q, q, q, q, q, q, q, q, q);
    EXPECT_EQ(rd.col[3], gml::Vector4d(0.0, 32.0, 0.0, 1.0));
}

TEST(KivSSEMatrixMultiply, DoubleStackMatchesTheFloatProduct) {
    std::mt19937 rng(17);
    const gml::Matrix4f a = RandomMatrix(rng), b = RandomMatrix(rng), c = RandomMatrix(rng);
    const gml::Matrix4d ad = gml::Convert<double>(a), bd = gml::Convert<double>(b),
                        cd = gml::Convert<double>(c);
    gml::Matrix4d rd;
    KivSSEMatrixDoubleStack(&rd, &ad, &bd, &cd, nullptr);
    // The reference groups the factors as a·(b·c). Regrouping changes only the rounding, which the
    // tolerance covers.
    ExpectNearMatrix(gml::Convert<float>(rd), a * (b * c), 1e-4f);
    KivSSEMatrixDoubleStack(&rd, &ad, &bd, nullptr);
    ExpectNearMatrix(gml::Convert<float>(rd), a * b, 1e-5f);
}

TEST(KivTransformPointWithDoubleMatrixSSE, MovesByTheAffinePartAndIgnoresRowFour) {
    gml::Matrix4d m = gml::Matrix4d::Identity();
    m.col[0] = gml::Vector4d(0.0, 2.0, 0.0, 7.0);  // the 7, 8, 9, 10 form the fourth row
    m.col[1] = gml::Vector4d(-1.0, 0.0, 0.0, 8.0);
    m.col[2] = gml::Vector4d(0.0, 0.0, 3.0, 9.0);
    m.col[3] = gml::Vector4d(10.0, 20.0, 30.0, 10.0);
    const float in[3] = {1.0f, 2.0f, 3.0f};
    float out[3];
    // x = -1·2 + 10 = 8, y = 2·1 + 20 = 22 and z = 3·3 + 30 = 39. The fourth row would give w = 7
    // + 16 + 27 + 10 = 60, so a division by w would show at once.
    KivTransformPointWithDoubleMatrixSSE(in, m, out);
    EXPECT_FLOAT_EQ(out[0], 8.0f);
    EXPECT_FLOAT_EQ(out[1], 22.0f);
    EXPECT_FLOAT_EQ(out[2], 39.0f);
}

TEST(KivSSEMatrixInvertDoublePrecision, ProductWithTheInverseIsIdentity) {
    std::mt19937 rng(19);
    int inverted = 0;
    for (int trial = 0; trial < 200; ++trial) {
        const gml::Matrix4f m = RandomMatrix(rng);
        gml::Matrix4f inv;
        // The last argument is the smallest determinant size accepted. Matrices close to singular
        // are skipped, since their inverses have large elements that would break the fixed
        // tolerance.
        if (!KivSSEMatrixInvertDoublePrecision(inv, m, 0.05)) continue;
        ++inverted;
        ExpectNearMatrix(m * inv, gml::Matrix4f::Identity(), 1e-4f);
    }
    // Keeps the test from passing by skipping. Random determinants are negative half the time, so
    // this count also needs negative ones to be accepted.
    EXPECT_GT(inverted, 150);
}

TEST(KivSSEMatrixInvertDoublePrecision, SingularMatrixFailsAndLeavesTheOutputAlone) {
    gml::Matrix4f m = Translation(1, 2, 3);
    // A zero column makes the determinant 0, which must be refused even with a threshold of 0.
    m.col[1] = gml::Vector4f{};
    gml::Matrix4f out = Translation(9, 9, 9);
    const gml::Matrix4f before = out;
    EXPECT_FALSE(KivSSEMatrixInvertDoublePrecision(out, m, 0.0));
    EXPECT_EQ(out, before);
    // The determinant is now 1e-7: below the threshold 1e-6, above 1e-8. The inverse element is 1
    // / 1e-7 = 1e7, where neighbouring floats are 1 apart, hence the tolerance of 1.
    m.col[1] = gml::Direction(0, 1e-7f, 0);
    EXPECT_FALSE(KivSSEMatrixInvertDoublePrecision(out, m, 1e-6));
    EXPECT_TRUE(KivSSEMatrixInvertDoublePrecision(out, m, 1e-8));
    EXPECT_NEAR(out(1, 1), 1e7f, 1.0f);
    m.col[2].x() = std::nanf("");
    // The successful call above replaced out, so it is restored before checking that a NaN input
    // fails without writing.
    out = before;
    EXPECT_FALSE(KivSSEMatrixInvertDoublePrecision(out, m, 1e-8));
    EXPECT_EQ(out, before);
}

TEST(KivSSEVectorGetOrthogonals, PublishedCasesAndZeroVector) {
    gml::Vector4f u, v;
    KivSSEVectorGetOrthogonals(gml::Direction(1, 1, 1), u, v);
    const float s6 = std::sqrt(6.0f), s2 = std::sqrt(2.0f);
    ExpectNearVector(u, gml::Direction(2 / s6, -1 / s6, -1 / s6), 1e-5f);
    ExpectNearVector(v, gml::Direction(0, -1 / s2, 1 / s2), 1e-5f);
    // A zero vector has no perpendicular plane, so the fixed x and y axes are returned instead of
    // a division by zero.
    KivSSEVectorGetOrthogonals(gml::Vector4f{}, u, v);
    EXPECT_EQ(u, gml::Direction(1, 0, 0));
    EXPECT_EQ(v, gml::Direction(0, 1, 0));
    // y wins a tie with z: (−1, (x + z)/y, −1) normalised.
    KivSSEVectorGetOrthogonals(gml::Direction(0, 2, -2), u, v);
    // Here (0 - 2) / 2 = -1, so the vector is (-1, -1, -1) before scaling, with length √3.
    ExpectNearVector(u, gml::Direction(-1, -1, -1) * (1 / std::sqrt(3.0f)), 1e-5f);
}

TEST(KivSSEVectorGetOrthogonals, GivesALeftHandedOrthonormalFrame) {
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> d(-5.0f, 5.0f);
    for (int trial = 0; trial < 100; ++trial) {
        const gml::Vector4f n = gml::Direction(d(rng), d(rng), d(rng));
        // The input has arbitrary length, while the dot products below need a unit normal for
        // their tolerances to mean the same in each trial.
        const gml::Vector4f nu = gml::Normalized(n);
        gml::Vector4f u, v;
        KivSSEVectorGetOrthogonals(n, u, v);
        EXPECT_EQ(u.w(), 0.0f);
        EXPECT_EQ(v.w(), 0.0f);
        EXPECT_NEAR(gml::LengthSquared(u), 1.0f, 1e-5f);
        EXPECT_NEAR(gml::LengthSquared(v), 1.0f, 1e-5f);
        EXPECT_NEAR(gml::Dot3(u, nu), 0.0f, 1e-5f);
        EXPECT_NEAR(gml::Dot3(v, nu), 0.0f, 1e-5f);
        EXPECT_NEAR(gml::Dot3(u, v), 0.0f, 1e-5f);
        // Left-handed means that u × v points against the normal, so the dot product is -1 rather
        // than +1.
        EXPECT_NEAR(gml::Dot3(gml::Cross(u, v), nu), -1.0f, 1e-4f);
    }
}

TEST(GmlVector, NegationFlipsTheSignOfZero) {
    const gml::Vector4f n = -gml::Vector4f{};
    // An equality check cannot see this, because -0 equals 0. Computing 0 - x would give +0 and
    // fail here.
    EXPECT_TRUE(std::signbit(n.x()));
}

}  // namespace
