// The emulated matrix stacks against closed-form products, computed here with plain
// element loops.

#include "opengl_core/KivGLMatrixContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using gml::Matrix4f;

// Draws from the caller's generator, so successive calls give different matrices, while a
// generator with a fixed seed gives the same ones on each run. Entries lie in [-2, 2).
Matrix4f RandomMatrix(std::mt19937& random) {
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    Matrix4f m;
    for (int i = 0; i < 16; ++i)
        m.data()[i] = value(random);
    return m;
}

// (a·b)(r, c) = Σ a(r, k)·b(k, c).
Matrix4f Product(const Matrix4f& a, const Matrix4f& b) {
    Matrix4f r;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            // Summing in double rounds the reference to float just once per element, at the cast
            // below, so its own error stays small against the tolerances used with it.
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += static_cast<double>(a(row, k)) * b(k, col);
            r(row, col) = static_cast<float>(sum);
        }
    return r;
}

// The tolerance is absolute, not relative, so callers whose products grow large must pass a bigger
// one. The index in a failure message counts in storage order.
void ExpectNear(const Matrix4f& actual, const Matrix4f& expected, float tolerance = 1e-5f) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.data()[i], expected.data()[i], tolerance) << "element " << i;
}

// A mode with no stack behind it reads as identity, so comparing the result with identity cannot
// by itself tell a valid mode from an ignored one.
Matrix4f Current(unsigned mode) {
    Matrix4f m;
    KivGetCurrentGLMatrix(m, mode);
    return m;
}

// The stacks are reached through free functions and outlive a fixture object, hence the reset on
// both sides of a test.
class MatrixStacks : public ::testing::Test {
  protected:
    void SetUp() override {
        // Loading replaces the current matrix and pops nothing, so a test has to balance its own
        // pushes; leftovers would surface in a later test that pops an empty stack.
        KivLoadSSEIdentityMatrixAsGL(kKivProjectionMatrixMode);
        KivLoadSSEIdentityMatrixAsGL(kKivModelviewMatrixMode);
    }
    void TearDown() override { SetUp(); }
    // A new fixture object is built for each test, so each one starts the same random sequence and
    // does not depend on which tests ran before it.
    std::mt19937 mRandom{20261228};
};

// Loads p, then multiplies by a as floats, b as doubles, c as a 4 by 4 array and d as a Matrix4f,
// expecting p·a·b·c·d. Random matrices do not commute in general, so a factor applied on the wrong
// side or in the wrong order shows up.
TEST_F(MatrixStacks, MultiplyPostMultipliesInEveryInputForm) {
    const Matrix4f p = RandomMatrix(mRandom), a = RandomMatrix(mRandom), b = RandomMatrix(mRandom),
                   c = RandomMatrix(mRandom), d = RandomMatrix(mRandom);
    double asDoubles[16];
    float legacy[4][4];
    for (int i = 0; i < 16; ++i) {
        asDoubles[i] = b.data()[i];
        // Keeps the memory order of data(): element 6, for example, goes to legacy[1][2].
        legacy[i / 4][i % 4] = c.data()[i];
    }
    KivLoadSSEMatrixAsGL(kKivModelviewMatrixMode, p);
    KivMultiplyGLfloatMatrixAsGL(kKivModelviewMatrixMode, a.data());
    KivMultiplyGLdoubleMatrixAsGL(kKivModelviewMatrixMode, asDoubles);
    KivMultiplyLegacyKivMatrixAsGL(kKivModelviewMatrixMode, legacy);
    KivMultiplySSEMatrixAsGL(kKivModelviewMatrixMode, d);
    // An entry of this five-fold product can reach 2^5 · 4^4 = 8192 in magnitude, so float
    // rounding can exceed the default 1e-5 and a wider tolerance is needed.
    ExpectNear(Current(kKivModelviewMatrixMode), Product(Product(Product(Product(p, a), b), c), d),
               1e-3f);
    // The two modes have separate stacks: five operations on the modelview must leave the
    // projection exactly at identity.
    EXPECT_EQ(Current(kKivProjectionMatrixMode), Matrix4f::Identity());
}

// The current matrix becomes T·S, so the scale reaches the point before the translation. With the
// factors swapped the point would end at (1 + 1) · 2 = 4 instead of 3. Small integers are exact in
// float, which permits the exact comparison.
TEST_F(MatrixStacks, LastMultipliedMatrixActsOnThePointFirst) {
    KivMultiplyCurrentModelviewMatrixByTranslate(1.0f, 0.0f, 0.0f);
    KivMultiplyCurrentModelviewMatrixByScale(2.0f, 2.0f, 2.0f);
    const gml::Vector4f moved = Current(kKivModelviewMatrixMode) * gml::Point(1.0f, 0.0f, 0.0f);
    EXPECT_EQ(moved, gml::Point(3.0f, 0.0f, 0.0f));  // scaled to 2, then shifted to 3
}

// Comparisons are exact because a float widened to double and narrowed again keeps its value, and
// a load does no arithmetic on it.
TEST_F(MatrixStacks, LoadsAndReadersRoundTripAllForms) {
    const Matrix4f m = RandomMatrix(mRandom);
    double asDoubles[16];
    float legacy[4][4];
    for (int i = 0; i < 16; ++i) {
        asDoubles[i] = m.data()[i];
        legacy[i / 4][i % 4] = m.data()[i];
    }
    KivLoadGLdoubleMatrixAsGL(kKivProjectionMatrixMode, asDoubles);
    EXPECT_EQ(Current(kKivProjectionMatrixMode), m);
    KivLoadLegacyKivMatrixAsGL(kKivModelviewMatrixMode, legacy);
    EXPECT_EQ(Current(kKivModelviewMatrixMode), m);
    // The modelview already holds m from the load above. Without this reset, a float load that did
    // nothing would still pass.
    KivLoadSSEIdentityMatrixAsGL(kKivModelviewMatrixMode);
    KivLoadGLfloatMatrixAsGL(kKivModelviewMatrixMode, m.data());
    float floats[16];
    double doubles[16];
    KivGetCurrentGLMatrix(floats, kKivModelviewMatrixMode);
    KivGetCurrentGLMatrix(doubles, kKivModelviewMatrixMode);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(floats[i], m.data()[i]);
        EXPECT_EQ(doubles[i], static_cast<double>(m.data()[i]));
    }
}

// Load, multiply, push, pop and the scope object are each given a mode that has no stack. None may
// disturb the two real stacks, which are checked afterwards.
TEST_F(MatrixStacks, ModesAboveOneAreIgnoredAndReadAsIdentity) {
    const Matrix4f m = RandomMatrix(mRandom);
    KivLoadSSEMatrixAsGL(2, m);
    KivMultiplySSEMatrixAsGL(3, m);
    KivPushGLMatrix(2);
    KivPopGLMatrix(2);
    { const CScopeGLMatrixSave ignored(5); }
    // By now the scope object's destructor has run with its unsupported mode as well as its
    // constructor.
    EXPECT_EQ(Current(2), Matrix4f::Identity());
    EXPECT_EQ(Current(kKivProjectionMatrixMode), Matrix4f::Identity());
    EXPECT_EQ(Current(kKivModelviewMatrixMode), Matrix4f::Identity());
    // The array starts uninitialised, so the reader must write an identity even for an unsupported
    // mode. Elements 0 and 1 sample one diagonal and one off-diagonal entry.
    double doubles[16];
    KivGetCurrentGLMatrix(doubles, 7);
    EXPECT_EQ(doubles[0], 1.0);
    EXPECT_EQ(doubles[1], 0.0);
}

// The current matrix goes outer, inner, inner·outer, then back to inner and outer as the scopes
// close in reverse order.
TEST_F(MatrixStacks, NestedScopesRestoreEachLevelAndEmptyPopGivesIdentity) {
    const Matrix4f outer = RandomMatrix(mRandom), inner = RandomMatrix(mRandom);
    KivLoadSSEMatrixAsGL(kKivModelviewMatrixMode, outer);
    {
        // The scope object needs a name: an unnamed temporary would be destroyed at the end of its
        // own statement and restore the matrix before the load below.
        const CScopeGLMatrixSave first(kKivModelviewMatrixMode);
        KivLoadSSEMatrixAsGL(kKivModelviewMatrixMode, inner);
        {
            const CScopeGLMatrixSave second(kKivModelviewMatrixMode);
            KivMultiplySSEMatrixAsGL(kKivModelviewMatrixMode, outer);
        }
        EXPECT_EQ(Current(kKivModelviewMatrixMode), inner);
    }
    EXPECT_EQ(Current(kKivModelviewMatrixMode), outer);
    // Both scopes have already popped what they pushed, so this pop finds nothing saved and must
    // leave identity rather than keep outer.
    KivPopGLMatrix(kKivModelviewMatrixMode);
    EXPECT_EQ(Current(kKivModelviewMatrixMode), Matrix4f::Identity());
}

TEST_F(MatrixStacks, TranslateScaleAndRotateMatchTheirClosedForms) {
    const Matrix4f c = RandomMatrix(mRandom);
    KivLoadSSEMatrixAsGL(kKivModelviewMatrixMode, c);
    KivMultiplyCurrentModelviewMatrixByTranslate(1.5f, -2.0f, 0.25f);
    Matrix4f translated = c;
    // Post-multiplying by a translation leaves the first three columns alone and turns the last
    // into c · (1.5, -2, 0.25, 1).
    translated.col[3] = c.col[0] * 1.5f + c.col[1] * -2.0f + c.col[2] * 0.25f + c.col[3];
    ExpectNear(Current(kKivModelviewMatrixMode), translated);

    KivLoadSSEMatrixAsGL(kKivModelviewMatrixMode, c);
    KivMultiplyCurrentModelviewMatrixByScale(2.0f, 3.0f, -1.0f);
    // Post-multiplying by a scale multiplies whole columns. Each entry is a single product with no
    // sum to round, so exact equality is expected here, unlike for the translation.
    Matrix4f scaled = c;
    scaled.col[0] *= 2.0f;
    scaled.col[1] *= 3.0f;
    scaled.col[2] *= -1.0f;
    EXPECT_EQ(Current(kKivModelviewMatrixMode), scaled);

    KivLoadSSEIdentityMatrixAsGL(kKivModelviewMatrixMode);
    // The angle is in degrees: a quarter turn about +z takes +x to +y. The checks are approximate
    // because the cosine of 90 degrees computed in floating point need not be exactly zero.
    KivMultiplyCurrentModelviewMatrixByRotationAroundAxis(90.0f, 0.0f, 0.0f, 1.0f);
    const gml::Vector4f turned = Current(kKivModelviewMatrixMode) * gml::Point(1.0f, 0.0f, 0.0f);
    EXPECT_NEAR(turned.x(), 0.0f, 1e-6f);
    EXPECT_NEAR(turned.y(), 1.0f, 1e-6f);
}

TEST_F(MatrixStacks, ProjectionsMatchGLFormulasAndDegenerateOnesChangeNothing) {
    KivMultiplyCurrentProjectionMatrixByOrthoWidthHeight(200.0, 100.0);
    const gml::Vector4f corner =
        Current(kKivProjectionMatrixMode) * gml::Point(200.0f, 100.0f, 0.0f);
    EXPECT_NEAR(corner.x(), 1.0f, 1e-6f);
    EXPECT_NEAR(corner.y(), 1.0f, 1e-6f);

    // The projection functions multiply onto the current matrix, so the orthographic factor has to
    // go before the perspective one is compared alone.
    KivLoadSSEIdentityMatrixAsGL(kKivProjectionMatrixMode);
    const float fov = 40.0f, aspect = 1.5f, n = 1.0f, f = 100.0f;
    KivMultiplyCurrentProjectionMatrixByPerspective(fov, aspect, n, f);
    // Half of 40 degrees is 20, whose cotangent is about 2.747; divided by the aspect 1.5 this
    // gives about 1.832 for element (0, 0).
    const float cot = 1.0f / std::tan(fov * 0.5f * 3.14159265f / 180.0f);
    // Entries not assigned below must be zero from construction, (3, 3) included, for this to be a
    // perspective matrix. With n = 1 and f = 100 the depth terms are 101 / -99 and 200 / -99.
    Matrix4f expected;
    expected(0, 0) = cot / aspect;
    expected(1, 1) = cot;
    expected(2, 2) = (f + n) / (n - f);
    expected(2, 3) = 2.0f * f * n / (n - f);
    expected(3, 2) = -1.0f;
    ExpectNear(Current(kKivProjectionMatrixMode), expected);

    const Matrix4f before = Current(kKivProjectionMatrixMode);
    // Equal near and far planes would make the divisor n - f zero, so the call must leave the
    // matrix as it was. The current matrix is not identity here, so a reset would also be noticed.
    KivMultiplyCurrentProjectionMatrixByPerspective(40.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(Current(kKivProjectionMatrixMode), before);
    // Bottom and top are both 2, which gives a zero height and the same kind of zero divisor.
    KivMultiplyCurrentProjectionMatrixByOrtho(0.0, 1.0, 2.0, 2.0, -1.0, 1.0);
    EXPECT_EQ(Current(kKivProjectionMatrixMode), before);
}

}  // namespace
