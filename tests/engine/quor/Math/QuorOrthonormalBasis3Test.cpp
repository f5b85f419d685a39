/*
 * Checks how perpendicular() and the basis constructors turn one or two directions into three axes
 * U, V and W. Fixed vectors pin down exact results, signs and odd inputs such as zero, while
 * seeded random vectors test the general rules: unit length, right angles and U × V = W. The small
 * helpers recompute dot products, cross products and lengths in plain arithmetic, so the expected
 * values don't come from the class under test. A table of constructors lets one loop put the same
 * demands on each of them.
 */
#include "engine/quor/src/Math/QuorOrthonormalBasis3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace {

using Quor::float4;
using Quor::OrthonormalBasis3;

constexpr float kTolerance = 1e-5f;

// Compares the fourth lane too, so an axis built from a direction with w = 0 must keep w = 0.
void ExpectNear(const float4& actual, const float4& expected, float tolerance = kTolerance) {
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "lane " << i;
}

// Leaves the fourth lane out, unlike the length that the constructors divide by, which counts all
// four.
float Dot3(const float4& a, const float4& b) {
    return a.x() * b.x() + a.y() * b.y() + a.z() * b.z();
}

float4 Cross(const float4& a, const float4& b) {
    return float4(a.y() * b.z() - a.z() * b.y(), a.z() * b.x() - a.x() * b.z(),
                  a.x() * b.y() - a.y() * b.x(), 0.0f);
}

// Needs a nonzero xyz part; callers drop short vectors first, since the division has no guard.
float4 Unit(const float4& v) {
    return v * (1.0f / std::sqrt(Dot3(v, v)));
}

TEST(QuorPerpendicular, PicksTheSmallestAxisAndTiesFallToTheLast) {
    struct Case {
        float4 v, expected;
    };
    // Up to sign, each expected vector is v(v·a) − a|v|², where a is the axis of v's smallest
    // component. For (1, 1, 1) the tie goes to z, giving (1, 1, 1) − 3·(0, 0, 1) = (1, 1, −2). For
    // (0.1, 2, 3) the axis is x and |v|² = 13.01, so x becomes 0.01 − 13.01 = −13.
    const Case cases[] = {
        {float4(0, 0, 1, 0), float4(0, 1, 0, 0)},
        {float4(1, 0, 0, 0), float4(0, 0, -1, 0)},
        {float4(0, 1, 0, 0), float4(0, 0, -1, 0)},
        {float4(1, 1, 1, 0), float4(1, 1, -2, 0)},
        {float4(0.1f, 2, 3, 0), float4(-13, 0.2f, 0.3f, 0)},
    };
    for (const Case& c : cases)
        ExpectNear(Quor::perpendicular(c.v), c.expected);
}

TEST(QuorPerpendicular, IsAtRightAnglesAndNeverZeroForRandomVectors) {
    std::mt19937 generator(7);
    std::uniform_real_distribution<float> lane(-10.0f, 10.0f);
    for (int i = 0; i < 1000; ++i) {
        const float4 v(lane(generator), lane(generator), lane(generator), 0.0f);
        const float4 p = Quor::perpendicular(v);
        const float scale = Dot3(v, v);
        // p grows with |v|² and the dot product with |v|³, so the tolerance is scaled by |v|³ to
        // stay relative. The length bound below uses 0.8, just under √(2/3) ≈ 0.816, to leave room
        // for rounding.
        EXPECT_NEAR(Dot3(p, v), 0.0f, 1e-4f * scale * std::sqrt(scale));
        // The smallest axis component is at most |v|/√3, so |p| ≥ |v|·√(2/3)·|v|.
        EXPECT_GE(std::sqrt(Dot3(p, p)), 0.8f * scale);
    }
}

// The missing axes follow from perpendicular() and a cross product. For W = (0, 0, 1), U is
// perpendicular(W) = (0, 1, 0) and V = W × U = (−1, 0, 0). The argument is normalised first, so
// doubling its length changes nothing.
TEST(QuorOrthonormalBasis3, SingleAxisConstructorsGiveThePublishedFrames) {
    const OrthonormalBasis3 fromW = OrthonormalBasis3::CreateFromW(float4(0, 0, 1, 0));
    ExpectNear(fromW.U(), float4(0, 1, 0, 0));
    ExpectNear(fromW.V(), float4(-1, 0, 0, 0));
    ExpectNear(fromW.W(), float4(0, 0, 1, 0));

    const OrthonormalBasis3 fromU = OrthonormalBasis3::CreateFromU(float4(1, 0, 0, 0));
    ExpectNear(fromU.U(), float4(1, 0, 0, 0));
    ExpectNear(fromU.V(), float4(0, 0, -1, 0));
    ExpectNear(fromU.W(), float4(0, 1, 0, 0));

    const OrthonormalBasis3 scaled = OrthonormalBasis3::CreateFromW(float4(0, 0, 2, 0));
    ExpectNear(scaled.U(), fromW.U());
    ExpectNear(scaled.V(), fromW.V());
    ExpectNear(scaled.W(), fromW.W());
}

TEST(QuorOrthonormalBasis3, LengthCountsTheFourthLaneAndZeroBecomesNotANumber) {
    const OrthonormalBasis3 withW = OrthonormalBasis3::CreateFromW(float4(0, 0, 1, 1));
    EXPECT_NEAR(withW.W().z(), std::sqrt(0.5f), kTolerance);
    EXPECT_NEAR(withW.W().w(), std::sqrt(0.5f), kTolerance);

    // A zero vector and a vector holding a NaN end in opposite ways: the first gives NaN in all
    // four lanes of W, the second gives exact zeros.
    const OrthonormalBasis3 zero = OrthonormalBasis3::CreateFromW(float4(0, 0, 0, 0));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(std::isnan(zero.W()[i])) << "lane " << i;

    const float nan = std::nanf("");
    const OrthonormalBasis3 notANumber = OrthonormalBasis3::CreateFromW(float4(nan, 0, 1, 0));
    ExpectNear(notANumber.W(), float4(0, 0, 0, 0), 0.0f);
}

// An index other than 0 or 1 gives W, so a secondAxis of −1 has to be caught before the call.
const float4& Axis(const OrthonormalBasis3& b, int axis) {
    return axis == 0 ? b.U() : axis == 1 ? b.V() : b.W();
}

struct Constructor {
    const char* name;
    // Takes two directions so that all constructors share one signature; those built from one
    // argument ignore the second.
    std::function<OrthonormalBasis3(const float4&, const float4&)> make;
    int exactAxis;   // 0 U, 1 V, 2 W
    int secondAxis;  // the axis on the second argument's side, or −1 for one argument
};

const std::vector<Constructor>& Constructors() {
    using B = OrthonormalBasis3;
    static const std::vector<Constructor> all = {
        {"U", [](const float4& a, const float4&) { return B::CreateFromU(a); }, 0, -1},
        {"V", [](const float4& a, const float4&) { return B::CreateFromV(a); }, 1, -1},
        {"W", [](const float4& a, const float4&) { return B::CreateFromW(a); }, 2, -1},
        {"FastW", [](const float4& a, const float4&) { return B::FastCreateFromW(a); }, 2, -1},
        {"UV", [](const float4& a, const float4& b) { return B::CreateFromUV(a, b); }, 0, 1},
        {"VU", [](const float4& a, const float4& b) { return B::CreateFromVU(a, b); }, 1, 0},
        {"UW", [](const float4& a, const float4& b) { return B::CreateFromUW(a, b); }, 0, 2},
        {"WU", [](const float4& a, const float4& b) { return B::CreateFromWU(a, b); }, 2, 0},
        {"VW", [](const float4& a, const float4& b) { return B::CreateFromVW(a, b); }, 1, 2},
        {"WV", [](const float4& a, const float4& b) { return B::CreateFromWV(a, b); }, 2, 1},
    };
    return all;
}

TEST(QuorOrthonormalBasis3, EveryConstructorGivesARightHandedFrameOnItsArguments) {
    std::mt19937 generator(11);
    std::uniform_real_distribution<float> lane(-5.0f, 5.0f);
    for (int trial = 0; trial < 200; ++trial) {
        const float4 first(lane(generator), lane(generator), lane(generator), 0.0f);
        const float4 second(lane(generator), lane(generator), lane(generator), 0.0f);
        if (Dot3(first, first) < 0.1f) continue;
        const float4 unitFirst = Unit(first);
        // The part of second at right angles to first, which is where the second axis must point.
        // With first (2, 0, 0) and second (3, 4, 0) the dot product is 3, leaving (0, 4, 0), so UV
        // must give V = (0, 1, 0). Nearly parallel pairs are skipped below, because normalising a
        // tiny remainder would magnify rounding errors.
        const float4 secondAcross = second - unitFirst * Dot3(second, unitFirst);
        if (Dot3(secondAcross, secondAcross) < 0.1f) continue;
        for (const Constructor& c : Constructors()) {
            SCOPED_TRACE(c.name);
            const OrthonormalBasis3 b = c.make(first, second);
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_NEAR(Dot3(Axis(b, axis), Axis(b, axis)), 1.0f, 1e-4f);
            EXPECT_NEAR(Dot3(b.U(), b.V()), 0.0f, 1e-4f);
            EXPECT_NEAR(Dot3(b.V(), b.W()), 0.0f, 1e-4f);
            EXPECT_NEAR(Dot3(b.W(), b.U()), 0.0f, 1e-4f);
            // Unit length and right angles alone would also accept a left-handed frame, where this
            // product is −W.
            ExpectNear(Cross(b.U(), b.V()), b.W(), 1e-4f);
            ExpectNear(Axis(b, c.exactAxis), unitFirst, 1e-4f);
            if (c.secondAxis >= 0) ExpectNear(Axis(b, c.secondAxis), Unit(secondAcross), 1e-3f);
        }
    }
}

TEST(QuorOrthonormalBasis3, MatricesCarryDirectionsBetweenWorldAndBasis) {
    const OrthonormalBasis3 b =
        OrthonormalBasis3::CreateFromWU(float4(1, 2, 3, 0), float4(0, 1, 0, 0));
    // Multiplying by toBasis turns basis coordinates into a world direction, as its third column
    // is W. Its transpose goes the other way by taking the dot product with each axis, which
    // inverts it because the axes are orthonormal.
    const gml::Matrix4f toBasis = b.GetCanonicalToBasisMatrix();
    const gml::Matrix4f toCanonical = b.GetBasisToCanonicalMatrix();
    EXPECT_EQ(toBasis, gml::Transpose(toCanonical));
    ExpectNear(b.Transform(float4(0, 0, 1, 0)), b.W(), 0.0f);
    ExpectNear(toBasis * float4(0, 0, 1, 0), b.W(), 0.0f);

    const float4 local(0.3f, -0.5f, 0.8f, 0.0f);
    const float4 world = b.Transform(local);
    ExpectNear(toBasis * local, world);
    ExpectNear(toCanonical * world, local);
    ExpectNear(toCanonical * world,
               float4(Dot3(b.U(), world), Dot3(b.V(), world), Dot3(b.W(), world), 0.0f));
}

}  // namespace
