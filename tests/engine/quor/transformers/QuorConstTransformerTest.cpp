/*
 * Compares the transformers' matrices, inverses and boxes with references that are computed here
 * in double precision or worked out by hand. Identity, Rotation and Mul build a reference as four
 * columns of four lanes, the layout read through col[i][lane], and the two ExpectNear overloads
 * compare within a tolerance. The random-edit test drives a transformer and its reference in
 * lockstep, while the other tests use small cases whose numbers can be followed on paper. The last
 * test creates transformers by name through a context and then counts the allocator's live blocks,
 * so its scopes decide when the count is taken.
 */
#include "engine/quor/src/transformers/QuorConstTransformer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <sstream>

#include "engine/quor/src/asset/QuorContext.h"
#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/transformers/QuorConstVelocityTransformer.h"
#include "engine/quor/src/transformers/QuorQuantumTransformer.h"
#include "tests/engine/quor/asset/QuorCountingAllocator.h"

namespace {

using namespace Quor;
using Mat = std::array<std::array<double, 4>, 4>;  // [column][lane], the stored form

Mat Identity() {
    Mat m{};
    for (int i = 0; i < 4; ++i)
        m[i][i] = 1;
    return m;
}

// Column j of a·b is a·(column j of b).
Mat Mul(const Mat& a, const Mat& b) {
    // The braces zero r, which the innermost loop needs because it adds into each lane.
    Mat r{};
    for (int j = 0; j < 4; ++j)
        for (int lane = 0; lane < 4; ++lane)
            for (int i = 0; i < 4; ++i)
                r[j][lane] += a[i][lane] * b[j][i];
    return r;
}

// Rodrigues' formula for a right-handed rotation about a unit axis.
Mat Rotation(double degrees, double x, double y, double z) {
    // The formula below holds for a unit axis, so the length is divided out first; the axis must
    // not be zero, or the division gives no usable numbers.
    const double n = std::sqrt(x * x + y * y + z * z);
    x /= n, y /= n, z /= n;
    const double t = degrees * std::numbers::pi / 180, c = std::cos(t), s = std::sin(t);
    // k is the cross-product matrix of the axis, indexed row first. For 90 degrees about (0, 0,
    // 1), c = 0 and s = 1, so k[1][0] = 1 sends x to +y and k[0][1] = -1 sends y to -x.
    const double k[3][3] = {{0, -z, y}, {z, 0, -x}, {-y, x, 0}};
    const double a[3] = {x, y, z};
    Mat m = Identity();
    // The indices swap on writing because k is row first and Mat is column first; unswapped, the
    // result would be the transpose, which is the rotation the other way.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            m[col][row] = (row == col ? c : 0) + s * k[row][col] + (1 - c) * a[row] * a[col];
    return m;
}

void ExpectNear(const gml::Matrix4f& actual, const Mat& expected, double tolerance) {
    for (int i = 0; i < 4; ++i)
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_NEAR(actual.col[i][lane], expected[i][lane], tolerance)
                << "column " << i << " lane " << lane;
}

// The tolerance is absolute and applies to the w lane too, so points must be passed with the w
// they are expected to have.
void ExpectNear(const float4& actual, const float4& expected, float tolerance = 1e-5f) {
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_NEAR(actual[lane], expected[lane], tolerance) << "lane " << lane;
}

TEST(QuorConstTransformer, StartsAsTheIdentityWithAValidInverse) {
    Ref<ConstTransformer> t(new ConstTransformer);
    EXPECT_EQ(t->getMatrixAt(0), gml::Matrix4f::Identity());
    EXPECT_EQ(t->getInverseMatrixAt(0), gml::Matrix4f::Identity());
    EXPECT_TRUE(t->isInverseValid());
    EXPECT_FALSE(t->isAnimated());
    EXPECT_TRUE(t->getFlag());
    EXPECT_NE(t->getTimeStamp(), 0);
    EXPECT_EQ(t->getNumberOfParameters(), 0);
    t->setFlag(false);
    EXPECT_FALSE(t->getFlag());
}

// Each edit composes on the local side, M ← M·A: checked against double-precision products of
// the textbook matrices for a seeded run of random edits.
TEST(QuorConstTransformer, EditsComposeOnTheLocalSideLikeTheReferenceProduct) {
    // The fixed seed repeats the same edits on each run with a given standard library, so a
    // failing step can be reproduced.
    std::mt19937 random(20240611);
    std::uniform_real_distribution<double> value(-2.0, 2.0);
    Ref<ConstTransformer> t(new ConstTransformer);
    Mat reference = Identity();
    for (int step = 0; step < 40; ++step) {
        // Separate declarators are evaluated from left to right. Drawing inside a call's argument
        // list would leave the order of the draws unspecified.
        const double x = value(random), y = value(random), z = value(random);
        Mat a = Identity();
        switch (step % 4) {
            case 0:
                t->translate(float(x), float(y), float(z));
                a[3] = {x, y, z, 1};
                break;
            case 1: {
                // Factors stay between 0.5 and 1.5 (x = -2 gives 0.5 + 1 = 1.5), so no scale comes
                // near zero and the product stays invertible.
                const double sx = 0.5 + std::abs(x) / 2, sy = 0.5 + std::abs(y) / 2;
                // Steps 1, 9, 17, 25 and 33 mirror z, which turns the sign of the determinant; the
                // other scaling steps keep it.
                const double sz = step % 8 == 1 ? -1.0 : 0.5 + std::abs(z) / 2;  // a mirror too
                t->scale(float(sx), float(sy), float(sz));
                a[0][0] = sx, a[1][1] = sy, a[2][2] = sz;
                break;
            }
            case 2: {
                const double angle = 90 * value(random);
                t->rotate(float(angle), float(x), float(y), float(z));
                a = Rotation(angle, x, y, z);
                break;
            }
            case 3: {
                const double angle = 90 * value(random);
                const double n = std::sqrt(x * x + y * y + z * z);
                // A quaternion takes half the angle, hence 360 instead of 180. Dividing by n here
                // makes (x·s, y·s, z·s, cos h) a unit quaternion before k stretches it.
                const double h = angle * std::numbers::pi / 360, s = std::sin(h) / n;
                // Any length: the quaternion is normalised.
                const double k = 1.7;
                t->quaternionRotate(float(k * x * s), float(k * y * s), float(k * z * s),
                                    float(k * std::cos(h)));
                a = Rotation(angle, x, y, z);
                break;
            }
        }
        // The new edit must be the right-hand factor: on the left it would act in the outer frame,
        // and the two sides would part as soon as two edits do not commute.
        reference = Mul(reference, a);
        // An edit drops the stored inverse. Asking for the inverse further down works it out
        // again, which is why the same flag is expected to be true there.
        EXPECT_FALSE(t->isInverseValid());
        if (step % 10 == 9) {
            // Renormalise the drift of forty single-precision edits away from the comparison.
            ExpectNear(t->getMatrixAt(0), reference, 2e-3);
            const gml::Matrix4f product = t->getMatrixAt(0) * t->getInverseMatrixAt(0);
            ExpectNear(product, Identity(), 1e-3);
            EXPECT_TRUE(t->isInverseValid());
            t->assignMatrix(t->getMatrixAt(0));  // keeps going from the float state
            // The reference takes over the float values as well, so each later block of ten edits
            // starts without the error of the block before and the tolerance covers ten edits, not
            // forty.
            for (int i = 0; i < 4; ++i)
                for (int lane = 0; lane < 4; ++lane)
                    reference[i][lane] = t->getMatrixAt(0).col[i][lane];
        }
    }
}

TEST(QuorConstTransformer, TheHostsRowFormMatchesItsEdgeCases) {
    Ref<ConstTransformer> t(new ConstTransformer);
    float m[16];
    t->translate(1, 2, 3);
    t->scale(2, 2, 2);  // acts first: the translation row stays
    // With true the stored columns come out one after another, so column 3, the translation, lands
    // in m[12] to m[14].
    t->getMatrix(m, true);
    EXPECT_EQ(m[12], 1.0f);
    EXPECT_EQ(m[13], 2.0f);
    EXPECT_EQ(m[14], 3.0f);
    EXPECT_EQ(m[0], 2.0f);

    t->setIdentity();
    t->rotate(90, 0, 0, 1);
    t->getMatrix(m, true);
    // These are the images of the x and y axes: a quarter turn about z takes x to +y and y to -x.
    const float row0[4] = {0, 1, 0, 0}, row1[4] = {-1, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(m[i], row0[i], 1e-6f);
        EXPECT_NEAR(m[4 + i], row1[i], 1e-6f);
    }
    const gml::Matrix4f rotated = t->getMatrixAt(0);
    Ref<ConstTransformer> q(new ConstTransformer);
    // The half angle of 90 degrees is π/4; its sine goes with the z axis and its cosine is the
    // last argument, w.
    const float h = std::sin(std::numbers::pi_v<float> / 4);
    q->quaternionRotate(0, 0, h, std::cos(std::numbers::pi_v<float> / 4));
    for (int i = 0; i < 4; ++i)
        ExpectNear(q->getMatrixAt(0).col[i], rotated.col[i], 1e-6f);
}

TEST(QuorConstTransformer, GettingWithTheSetFlagGivesTheTransposeBack) {
    float in[16], out[16];
    for (int i = 0; i < 16; ++i)
        in[i] = float(i + 1);
    Ref<ConstTransformer> t(new ConstTransformer);
    for (bool flag : {false, true}) {
        t->setMatrix(in, flag);
        EXPECT_FALSE(t->isInverseValid());
        t->getMatrix(out, flag);
        // Setting and getting read the flag in opposite senses, so equal flags transpose: out[1]
        // is in[4], which is 5. Opposite flags, checked next, return the array unchanged.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(out[4 * r + c], in[4 * c + r]);
        t->getMatrix(out, !flag);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(out[i], in[i]);
    }
    // With false the array is taken as four columns in a row, so column 3 is its last four values.
    t->setMatrix(in, false);
    EXPECT_EQ(t->getMatrixAt(0).col[3], gml::Vector4f(13, 14, 15, 16));
}

TEST(QuorConstTransformer, InvertSwapsTheMatrixWithItsInverse) {
    // Read as columns, this doubles x, sends y to 3z and z to -y, then moves by (5, 6, 7). The
    // point (1, 2, 3) goes to (7, 3, 13), and the determinant is 6, so an inverse exists.
    const float in[16] = {2, 0, 0, 0, 0, 0, 3, 0, 0, -1, 0, 0, 5, 6, 7, 1};
    Ref<ConstTransformer> t(new ConstTransformer);
    t->setMatrix(in, false);
    const gml::Matrix4f start = t->getMatrixAt(0);
    t->invert();
    EXPECT_TRUE(t->isInverseValid());
    // Exact equality holds because the old matrix itself becomes the inverse; inverting
    // numerically a second time could differ in the last bits.
    EXPECT_EQ(t->getInverseMatrixAt(0), start);
    const gml::Vector4f p(1, 2, 3, 1);
    ExpectNear(t->getMatrixAt(0) * (start * p), p);
    t->invert();
    for (int i = 0; i < 4; ++i)
        ExpectNear(t->getMatrixAt(0).col[i], start.col[i]);
}

TEST(QuorConstTransformer, BoxesAreTheBoxesOfTheTransformedCorners) {
    Ref<ConstTransformer> t(new ConstTransformer);
    t->translate(1, 2, 3);
    BBox unit;
    unit.mvMin = float4(0, 0, 0, 1);
    unit.mvMax = float4(1, 1, 1, 1);
    const BBox moved = t->getBoundingBoxAt(unit, 0);
    EXPECT_EQ(moved.mvMin, float4(1, 2, 3, 1));
    EXPECT_EQ(moved.mvMax, float4(2, 3, 4, 1));

    t->setIdentity();
    t->rotate(90, 0, 0, 1);
    BBox in;
    in.mvMin = float4(0, 0, 0, 7);  // only x, y and z are read
    in.mvMax = float4(1, 2, 3, -7);
    const BBox turned = t->getBoundingBoxAt(in, 0);
    // The turn takes (x, y) to (-y, x), so y in 0..2 becomes x in -2..0 and x in 0..1 becomes y in
    // 0..1. The w lanes 7 and -7 do not come through: both corners return with w = 1.
    ExpectNear(turned.mvMin, float4(-2, 0, 0, 1));
    ExpectNear(turned.mvMax, float4(0, 1, 3, 1));
}

TEST(QuorConstVelocityTransformer, MovesByTheVelocityInLocalCoordinates) {
    Ref<ConstVelocityTransformer> t(new ConstVelocityTransformer);
    EXPECT_TRUE(t->isAnimated());
    EXPECT_EQ(t->getVelocity(), float4());
    // The 9 in w has no effect: after two time units the translation is 2 · (1, 0, 0) and its w is
    // still 1.
    t->setVelocity(float4(1, 0, 0, 9));
    EXPECT_EQ(t->getMatrixAt(2).col[3], float4(2, 0, 0, 1));
    t->scale(3, 1, 1);  // local motion is scaled with the frame
    EXPECT_EQ(t->getMatrixAt(2).col[3], float4(6, 0, 0, 1));
    EXPECT_EQ(t->getMatrixAt(0), t->matrix());
    // At time 1 the unit box first moves to x in 1..2 and is then scaled by 3, giving 3..6;
    // scaling first would give 1..4.
    const BBox box = t->getBoundingBoxAt(BBox{float4(0, 0, 0, 1), float4(1, 1, 1, 1)}, 1);
    EXPECT_EQ(box.mvMin, float4(3, 0, 0, 1));
    EXPECT_EQ(box.mvMax, float4(6, 1, 1, 1));
    ExpectNear(t->getInverseMatrixAt(2) * float4(6, 0, 0, 1), float4(0, 0, 0, 1));
}

TEST(QuorQuantumTransformer, IsTheIdentityAtEveryTimeYetAnimated) {
    Ref<QuantumTransformer> t(new QuantumTransformer);
    EXPECT_TRUE(t->isAnimated());
    EXPECT_EQ(t->getQuantum(), 0.05f);
    for (float time : {0.0f, 1.5f, -3.0f}) {
        EXPECT_EQ(t->getMatrixAt(time), gml::Matrix4f::Identity());
        EXPECT_EQ(t->getInverseMatrixAt(time), gml::Matrix4f::Identity());
    }
    // The w lanes 4 and 8 must survive, unlike in the constant transformer's boxes, which come
    // back with w = 1.
    const BBox in{float4(1, 2, 3, 4), float4(5, 6, 7, 8)};
    const BBox out = t->getBoundingBoxAt(in, 1);
    EXPECT_EQ(out.mvMin, in.mvMin);
    EXPECT_EQ(out.mvMax, in.mvMax);
    // The 42 is a marker: getMatrix on this transformer leaves the caller's array as it was, so a
    // caller must not expect it to be filled.
    float untouched[16] = {42};
    t->getMatrix(untouched, true);
    EXPECT_EQ(untouched[0], 42.0f);
}

TEST(QuorTransformerFactory, CreatesTheThreeTransformersAndNotTheAbstractBase) {
    quor_test::CountingAllocator allocator;
    quor_test::ScopedGlobalAllocator scope(&allocator);
    {
        Ref<IContext> context = CreateContext(&allocator);
        EXPECT_FALSE(context->createTransformer("Transformer"));
        Ref<ITransformer> made = context->createTransformer("ConstTransformer");
        ASSERT_TRUE(made);
        auto* constant = dynamic_cast<IConstTransformer*>(made.get());
        ASSERT_NE(constant, nullptr);
        constant->translate(4, 5, 6);
        float m[16];
        constant->getMatrix(m, true);
        EXPECT_EQ(m[13], 5.0f);
        // Casting to void* gives the start of the complete object, whereas the interface pointer
        // may point inside it; the alignment that counts is that of the whole object.
        EXPECT_TRUE(quor_test::IsAligned(dynamic_cast<void*>(made.get()), 16));

        Ref<ITransformer> velocity = context->createTransformer("ConstVelocityTransformer");
        ASSERT_TRUE(velocity);
        std::ostringstream chain;
        printDerivationHeirarchy(chain, dynamic_cast<Asset*>(velocity.get())->getType());
        EXPECT_EQ(chain.str(), "Asset::Transformer::ConstVelocityTransformer");
        EXPECT_TRUE(context->createTransformer("QuantumTransformer"));
    }
    // The count is taken after the inner block has ended, because the context and the transformers
    // hold live blocks until their references go.
    EXPECT_EQ(allocator.liveBlocks(), 0u);
}

}  // namespace
