/*
 * Checks how a plane (n, d) trims a ray's parameter range to the side where n·X + d is not
 * negative, for single rays and for packets of four. Expected ranges come from hand-worked cases
 * or a double precision calculation, with tolerances that follow the rounding error. The remaining
 * tests cover parallel rays, scaled planes, the classification of points, and planes created and
 * set through a context.
 */
#include "engine/quor/src/transformers/QuorClippingPlane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "engine/quor/src/asset/QuorContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayPacketQueryContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"

namespace {

using namespace Quor;

RayQueryContext Ray(float4 origin, float4 direction, float tmin, float tmax) {
    RayQueryContext ray;
    ray.mvOrigin = origin;
    ray.mvDirection = direction;
    ray.mfTMin = tmin;
    ray.mfTMax = tmax;
    return ray;
}

// A failed EXPECT only records the failure, so the plane is returned and the calling test
// continues even if the parameter was refused.
Ref<ClippingPlane> Plane(float a, float b, float c, float d) {
    Ref<ClippingPlane> plane(new ClippingPlane);
    EXPECT_TRUE(plane->setParam("Plane Equation", a, b, c, d));
    return plane;
}

TEST(QuorClippingPlane, DefaultPlaneKeepsPositiveX) {
    struct Case {
        float origin, direction, tmin, tmax;
    };
    // The crossing is t = −(n·O + d) / (n·D), and the sign of n·D picks the end it limits. In the
    // last row t = −(−1) / −1 = −1 lowers tmax below tmin, which is how an empty range shows.
    const Case cases[] = {
        {-1, 1, 1, 100},  // enters the kept side at t = 1: the part before is cut
        {1, -1, 0, 1},    // leaves it at t = 1: the part after is cut
        {1, 1, 0, 100},   // moves away from the plane on the kept side: t = −1 changes nothing
        {-1, -1, 0, -1},  // moves away on the cut side: the range ends empty
    };
    Ref<ClippingPlane> plane(new ClippingPlane);
    for (const Case& c : cases) {
        RayQueryContext ray = Ray(float4(c.origin, 0, 0, 1), float4(c.direction, 0, 0, 0), 0, 100);
        plane->clip(ray);
        EXPECT_FLOAT_EQ(ray.mfTMin, c.tmin) << c.origin << " " << c.direction;
        EXPECT_FLOAT_EQ(ray.mfTMax, c.tmax) << c.origin << " " << c.direction;
    }
}

// Against the range worked out in double precision: the part of [tmin, tmax] where
// n·(O + tD) + d ≥ 0. The packet form agrees lane by lane within the refined estimate.
TEST(QuorClippingPlane, ClippedRangeIsTheKeptPartOfTheRayInBothForms) {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> u(-3.0f, 3.0f);
    for (int trial = 0; trial < 500; ++trial) {
        const float4 plane(u(random), u(random), u(random), u(random));
        Ref<ClippingPlane> clipper = Plane(plane[0], plane[1], plane[2], plane[3]);
        RayPacketQueryContext packet;
        RayQueryContext rays[4];
        for (int k = 0; k < 4; ++k) {
            const float4 o(u(random), u(random), u(random), 1.0f);
            const float4 dir(u(random), u(random), u(random), 0.0f);
            rays[k] = Ray(o, dir, 0.0f, 1e16f);
            // The packet is stored by axis, then by lane, so lane k receives the same ray as
            // rays[k]. Only x, y and z are copied.
            for (int row = 0; row < 3; ++row) {
                packet.mvStart[row][k] = o[row];
                packet.mvDirection[row][k] = dir[row];
            }
            packet.mvTMin[k] = 0.0f;
            packet.mvTMax[k] = 1e16f;
        }
        clipper->clip4(packet);
        for (int k = 0; k < 4; ++k) {
            const RayQueryContext& ray = rays[k];
            // Rounding of n·D and n·O + d in float grows with their cancellation.
            double nd = 0, no = plane[3], ndSize = 0, noSize = std::fabs(plane[3]);
            // The origin has w = 1, so its sum starts from d; the direction has w = 0, so its sum
            // starts from zero.
            for (int a = 0; a < 3; ++a) {
                nd += double(plane[a]) * ray.mvDirection[a];
                no += double(plane[a]) * ray.mvOrigin[a];
                ndSize += std::fabs(double(plane[a]) * ray.mvDirection[a]);
                noSize += std::fabs(double(plane[a]) * ray.mvOrigin[a]);
            }
            const double t = -no / nd;
            double lo = 0, hi = 1e16;
            if (nd > 0)
                lo = std::max(lo, t);
            else
                hi = std::min(hi, t);
            // Sum of the terms' sizes over the size of their sum: terms 3 and −2.9 give 5.9 / 0.1
            // = 59, so the tolerance widens where cancellation magnifies rounding.
            const double condition = ndSize / std::fabs(nd) + noSize / std::fabs(no);
            const double single = 1e-6 * (1 + std::fabs(t) * condition);
            const double estimated = 1e-4 * (1 + std::fabs(t) * condition);
            // Clipping changes the ray in place, so it works on a copy.
            RayQueryContext clipped = ray;
            clipper->clip(clipped);
            EXPECT_NEAR(clipped.mfTMin, lo, single) << trial << " lane " << k;
            // An uncut tmax is 1e16, where neighbouring floats lie about 1e9 apart. The relative
            // term allows 1e9 there, which covers the rounding of that value to float; the
            // absolute tolerance alone could be far too small.
            EXPECT_NEAR(clipped.mfTMax, hi, std::max(single, 1e-7 * hi)) << trial;
            EXPECT_NEAR(packet.mvTMin[k], lo, estimated) << trial << " lane " << k;
            EXPECT_NEAR(packet.mvTMax[k], hi, std::max(estimated, 1e-7 * hi)) << trial;
        }
    }
}

// n·D = 0: in the single form the quotient is an infinity or NaN, in the packet form the
// refined reciprocal is NaN and the lane keeps its range.
TEST(QuorClippingPlane, RaysParallelToThePlaneFollowIEEE) {
    Ref<ClippingPlane> plane = Plane(0, 0, 1, -2);  // keeps z ≥ 2
    const float4 along(1, 0, 0, 0);
    // A zero n·D counts as not positive, so the quotient is taken against tmax: +∞ leaves 100, −∞
    // replaces it, and NaN leaves 100 too.
    RayQueryContext cut = Ray(float4(0, 0, 0, 1), along, 0, 100);  // −(−2) / 0 = +∞
    plane->clip(cut);
    EXPECT_EQ(cut.mfTMin, 0.0f);
    EXPECT_EQ(cut.mfTMax, 100.0f);
    RayQueryContext kept = Ray(float4(0, 0, 3, 1), along, 0, 100);  // −1 / 0 = −∞
    plane->clip(kept);
    EXPECT_EQ(kept.mfTMax, -std::numeric_limits<float>::infinity());
    RayQueryContext on = Ray(float4(0, 0, 2, 1), along, 0, 100);  // 0 / 0
    plane->clip(on);
    EXPECT_EQ(on.mfTMin, 0.0f);
    EXPECT_EQ(on.mfTMax, 100.0f);

    RayPacketQueryContext packet;
    for (int k = 0; k < 4; ++k) {
        for (int row = 0; row < 3; ++row) {
            // The lanes start at z = 0, 1, 2 and 3, which covers both sides of the plane and the
            // plane itself.
            packet.mvStart[row][k] = row == 2 ? float(k) : 0.0f;
            packet.mvDirection[row][k] = along[row];
        }
        packet.mvTMin[k] = 0.5f;
        packet.mvTMax[k] = 50.0f;
    }
    plane->clip4(packet);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(packet.mvTMin[k], 0.5f);
        EXPECT_EQ(packet.mvTMax[k], 50.0f);
    }
}

TEST(QuorClippingPlane, ScalingThePlaneKeepsOrFlipsTheSide) {
    const float4 origin(0, 0, 0, 1), up(0.3f, 0.1f, 1, 0);
    // The factor cancels in t = 2s / s = 2, so the crossing stays put. Only the sign of n·D = s
    // changes, and with it the end that is cut: tmin for positive s, tmax for negative.
    for (const float s : {1.0f, 2.5f, -1.0f, -0.5f}) {
        Ref<ClippingPlane> plane = Plane(0, 0, s, -2 * s);
        RayQueryContext ray = Ray(origin, up, 0, 100);
        plane->clip(ray);
        if (s > 0) {
            EXPECT_FLOAT_EQ(ray.mfTMin, 2.0f) << s;
            EXPECT_FLOAT_EQ(ray.mfTMax, 100.0f) << s;
        } else {
            EXPECT_FLOAT_EQ(ray.mfTMin, 0.0f) << s;
            EXPECT_FLOAT_EQ(ray.mfTMax, 2.0f) << s;
        }
    }
}

TEST(QuorClippingPlane, ClassifyCountsOnlyPointsStrictlyOnTheKeptSide) {
    Ref<ClippingPlane> plane = Plane(0, 0, 1, -2);
    const float4 above(0, 0, 3, 1), below(0, 0, 1, 1), on(5, 5, 2, 1);
    // Point i sets bit i: three kept points give 1 + 2 + 4 = 7, and the last two alone give 2 + 4
    // = 6. A point on the plane measures 0 and sets no bit.
    EXPECT_EQ(plane->classify(above, above, above), 7);
    EXPECT_EQ(plane->classify(below, on, below), 0);
    EXPECT_EQ(plane->classify(above, below, on), 1);
    EXPECT_EQ(plane->classify(on, above, above), 6);
    EXPECT_FALSE(plane->side(on));
    // All four components: a direction (w = 0) is measured without d.
    EXPECT_TRUE(plane->side(float4(0, 0, 1, 0)));
}

TEST(QuorClippingPlane, ContextMakesPlanesAndSetsStampTheirChange) {
    Ref<IContext> context = CreateContext(&GlobalAllocator::resolve());
    ASSERT_TRUE(context);
    // An unknown clipper name yields a null reference.
    EXPECT_FALSE(context->createClipper("Clipper"));
    Ref<IClipper> made = context->createClipper("ClippingPlane");
    ASSERT_TRUE(made);
    // A borrowed pointer: the reference in made keeps the plane alive for the rest of the test.
    auto* plane = dynamic_cast<ClippingPlane*>(made.get());
    ASSERT_NE(plane, nullptr);
    EXPECT_EQ(plane->getPlane(), float4(1, 0, 0, 0));
    float values[4];
    ASSERT_TRUE(made->getParam("Plane Equation", values));
    EXPECT_EQ(values[0], 1.0f);
    EXPECT_EQ(values[3], 0.0f);
    // Plants −1 as a marker, so any other value afterwards shows that setting the parameter
    // stamped the plane. It is planted again below to test setChanged on its own.
    plane->setTimeStamp(-1);
    ASSERT_TRUE(made->setParam("Plane Equation", 0.0f, 1.0f, 0.0f, 4.0f));
    EXPECT_NE(plane->getTimeStamp(), -1);
    EXPECT_EQ(plane->getPlane(), float4(0, 1, 0, 4));
    plane->setTimeStamp(-1);
    plane->setChanged();
    EXPECT_NE(plane->getTimeStamp(), -1);
}

}  // namespace
