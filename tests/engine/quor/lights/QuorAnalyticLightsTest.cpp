#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/lights/QuorDirectionalLight.h"
#include "engine/quor/src/lights/QuorPointLight.h"
#include "engine/quor/src/lights/QuorSpotLight.h"
#include "tests/engine/quor/lights/QuorLightTestKit.h"

namespace {

using namespace Quor;
using quor_test::DiffuseMaterial;
using quor_test::LitPoint;
using quor_test::MeanLight;

constexpr double kPi = 3.14159265358979323846;

float Radians(double degrees) {
    return static_cast<float>(degrees * kPi / 180.0);
}

Ref<PointLight> PointAbove(float height) {
    Ref<PointLight> light(new PointLight);
    light->setPosition(0.0f, 0.0f, height);
    return light;
}

// Shines towards the surface from degrees off its normal (0, 0, 1), in the x-z plane.
Ref<DirectionalLight> DirectionalAt(double degrees, float radius = 0.0f) {
    Ref<DirectionalLight> light(new DirectionalLight);
    light->setDirection(-std::sin(Radians(degrees)), 0.0f, -std::cos(Radians(degrees)));
    light->setRadius(radius);
    return light;
}

struct LitCase {
    std::string name;
    std::function<Ref<Light>()> make;
    float ks;
    int passes;
    float expected;
    float tolerance;
};

// The lit plane of a white light on kd = 0.5: cos θ × kd, never divided by π nor by the
// squared distance; the highlight is the unnormalised Blinn-Phong term (N·H)^25 × ks; the
// smooth window 1 − (3 − 2s)s² shapes "Attenuation"; a cap of half-angle α gives the mean
// cosine (1 + cos α) / 2.
TEST(QuorAnalyticLights, LitPlaneMatchesTheClosedForms) {
    const auto attenuated = [](float height) {
        return [height] {
            Ref<PointLight> light = PointAbove(height);
            EXPECT_TRUE(light->setParam("Attenuation", 1.0f, 2.0f, 4.0f, 0.0f));
            return Ref<Light>(light);
        };
    };
    const double halfAngleCosine = std::cos(kPi / 4.0);
    const float highlight = static_cast<float>(0.2 * std::pow(std::cos(kPi / 6.0), 25.0));
    const std::vector<LitCase> cases = {
        {"directional 60 degrees", [] { return Ref<Light>(DirectionalAt(60)); }, 0, 1, 0.25f,
         1e-5f},
        {"directional 60 degrees, highlight", [] { return Ref<Light>(DirectionalAt(60)); }, 0.2f, 1,
         0.25f + highlight, 1e-5f},
        {"directional overhead", [] { return Ref<Light>(DirectionalAt(0)); }, 0, 1, 0.5f, 1e-5f},
        {"point at height 1", [] { return Ref<Light>(PointAbove(1)); }, 0, 64, 0.5f, 1e-3f},
        {"point at height 10", [] { return Ref<Light>(PointAbove(10)); }, 0, 64, 0.5f, 1e-3f},
        {"window, height 2", attenuated(2), 0, 64, 0.5f, 1e-3f},
        {"window, height 3", attenuated(3), 0, 64, 0.25f, 1e-3f},
        {"window, height 4", attenuated(4), 0, 64, 0.0f, 1e-6f},
        {"cap of radius 1", [] { return Ref<Light>(DirectionalAt(0, 1)); }, 0, 64,
         static_cast<float>(0.5 * (1.0 + halfAngleCosine) / 2.0), 4e-3f},
        {"cap of radius 2", [] { return Ref<Light>(DirectionalAt(0, 2)); }, 0, 64, 0.25f, 3e-3f},
    };
    RenderContext context;
    for (const LitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Ref<Light> light = c.make();
        const float4 value = MeanLight(*light, context, DiffuseMaterial(0.5f, c.ks), c.passes);
        EXPECT_NEAR(value[0], c.expected, c.tolerance);
        EXPECT_NEAR(value[1], value[0], 1e-6f);
        EXPECT_NEAR(value[2], value[0], 1e-6f);
    }
}

// The two-value form is stored and never read; the three-value form switches the window off.
TEST(QuorAnalyticLights, OnlyTheAttenuationParameterShapesTheFallOff) {
    RenderContext context;
    Ref<PointLight> light = PointAbove(3);
    light->setAttenuation(0.5f, 1.0f);
    EXPECT_NEAR(MeanLight(*light, context, DiffuseMaterial(), 64)[0], 0.5f, 1e-3f);
    ASSERT_TRUE(light->setParam("Attenuation", 1.0f, 2.0f, 4.0f, 0.0f));
    EXPECT_NEAR(MeanLight(*light, context, DiffuseMaterial(), 64)[0], 0.25f, 1e-3f);
    light->setAttenuation(2.0f, 4.0f, 8.0f);
    EXPECT_EQ(light->getAttenuation(), float4(-1.0f, 2.0f, 4.0f, 8.0f));
    EXPECT_NEAR(MeanLight(*light, context, DiffuseMaterial(), 64)[0], 0.5f, 1e-3f);
}

// A "Position" set by name is a point: its fourth lane stays 1 like the hit points', so the
// distance to a point straight below is the height.
TEST(QuorAnalyticLights, PositionSetByNameMeasuresTrueDistances) {
    RenderContext context;
    Ref<PointLight> light(new PointLight);
    EXPECT_EQ(light->getPosition()[3], 1.0f);
    ASSERT_TRUE(light->setParam("Position", 0.0f, 0.0f, 2.0f));
    float4 direction, radiance;
    float distance = 0.0f;
    RayQueryContext query;
    const float4 P(0.0f, 0.0f, 0.0f, 1.0f), N(0.0f, 0.0f, 1.0f, 0.0f);
    light->radianceSamplefromUV(0.9f, 0.1f, P, N, N, query, context, DiffuseMaterial(), &direction,
                                &distance, &radiance, 0);
    EXPECT_NEAR(distance, 2.0f, 1e-6f);
    EXPECT_NEAR(direction[2], 1.0f, 1e-6f);
    EXPECT_EQ(direction[3], 0.0f);
    ASSERT_TRUE(light->setParam("Attenuation", 1.0f, 1.0f, 3.0f, 0.0f));
    EXPECT_NEAR(MeanLight(*light, context, DiffuseMaterial(), 64)[0], 0.25f, 1e-3f);
}

// nV = ⌊√n + 1e-5⌋, nU = n / nV, and the count becomes nU · nV; no count leaves the grid empty.
TEST(QuorAnalyticLights, SampleCountsRoundDownToTheirGrid) {
    struct Case {
        int requested, stored, u, v;
    };
    Ref<PointLight> light(new PointLight);
    EXPECT_EQ(light->getSamples(), 64);
    for (const Case& c : {Case{64, 64, 8, 8}, Case{7, 6, 3, 2}, Case{10, 9, 3, 3}, Case{1, 1, 1, 1},
                          Case{12, 12, 4, 3}, Case{0, 1, 1, 1}}) {
        SCOPED_TRACE(c.requested);
        light->setSamples(c.requested);
        EXPECT_EQ(light->getSamples(), c.stored);
        EXPECT_EQ(light->getUSamples(), c.u);
        EXPECT_EQ(light->getVSamples(), c.v);
        EXPECT_EQ(light->getProgressiveIntegrator().totalSamples(), c.stored);
        EXPECT_EQ(light->getStratifiedIntegrator().totalSamples(), c.stored);
    }
    ASSERT_TRUE(light->setParam("Samples", 10));
    EXPECT_EQ(light->getSamples(), 9);
}

// The concentric mapping is area-preserving: over a fine grid of (u, v) the points fill the
// disk through the position evenly (mean squared radius r² / 2, every quadrant a quarter),
// in the plane facing P; the central hundredth aims at the fixed offset (0.01, 0.02).
TEST(QuorAnalyticLights, DiskSamplesFillTheEmitterEvenly) {
    RenderContext context;
    Ref<PointLight> light = PointAbove(10);
    light->setRadius(2.0f);
    EXPECT_FALSE(light->canUseSingleShadowSample());
    const float4 P(0.0f, 0.0f, 0.0f, 1.0f), N(0.0f, 0.0f, 1.0f, 0.0f);
    RayQueryContext query;
    const int n = 200;
    double sumSquared = 0.0;
    int quadrant[4] = {};
    int central = 0;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const float u = (i + 0.5f) / n, v = (j + 0.5f) / n;
            float4 direction, radiance;
            float distance = 0.0f;
            light->radianceSamplefromUV(u, v, P, N, N, query, context, DiffuseMaterial(),
                                        &direction, &distance, &radiance, 0);
            const float4 S = P + distance * direction;
            ASSERT_NEAR(S[2], 10.0f, 1e-4f);
            const double x = S[0], y = S[1], r2 = x * x + y * y;
            ASSERT_LE(r2, 4.0 + 1e-4);
            if (std::fabs(2 * u - 1) < 0.1f && std::fabs(2 * v - 1) < 0.1f) {
                ++central;
                EXPECT_NEAR(std::sqrt(r2), std::sqrt(0.01 * 0.01 + 0.02 * 0.02), 1e-5);
                continue;
            }
            sumSquared += r2;
            ++quadrant[(x >= 0 ? 0 : 1) + (y >= 0 ? 0 : 2)];
        }
    }
    const int outside = n * n - central;
    EXPECT_EQ(central, 400);
    EXPECT_NEAR(sumSquared / outside, 2.0 * 1.0000 + 0.0, 0.02);
    for (int q : quadrant)
        EXPECT_NEAR(static_cast<double>(q) / outside, 0.25, 0.005);
}

// cos(2t) with t = (θ / f3)^power × f3, dark once 2t reaches π/2 (the raw formula turns
// negative there: −0.24 at 44° in a 90° cone of power 3); the smooth edge is (3 − 2s)s².
TEST(QuorAnalyticLights, SpotConeEdgeFollowsItsLawAndNeverTurnsNegative) {
    Ref<SpotLight> spot(new SpotLight);
    spot->setPosition(0.0f, 0.0f, 10.0f);
    spot->setDirection(0.0f, 0.0f, -1.0f);
    const float4 N(0.0f, 0.0f, 1.0f, 0.0f);
    const auto below = [](double degrees) {
        return float4(static_cast<float>(10.0 * std::tan(degrees * kPi / 180.0)), 0.0f, 0.0f, 1.0f);
    };

    spot->setCone(90.0f, 0.0f, 3.0f);
    const double f3 = std::cos(kPi / 4.0);
    for (double degrees = 0.0; degrees <= 80.0; degrees += 1.0) {
        SCOPED_TRACE(degrees);
        const double theta = degrees * kPi / 180.0;
        const double t = std::pow(theta / f3, 3.0) * f3;
        const double expected = 2.0 * t < kPi / 2.0 ? std::cos(2.0 * t) : 0.0;
        const float factor = spot->coneEdge(below(degrees));
        EXPECT_NEAR(factor, expected, 2e-4);
        EXPECT_GE(factor, 0.0f);
        EXPECT_EQ(spot->attenuation(below(degrees), N, 10.0f)[0], factor);
    }
    EXPECT_EQ(spot->coneEdge(below(44.0)), 0.0f);

    spot->setCone(60.0f, 40.0f, 0.0f);
    const double c0 = std::cos(kPi / 6.0), c1 = std::cos(kPi / 9.0);
    const double s = (std::cos(25.0 * kPi / 180.0) - c0) / (c1 - c0);
    EXPECT_NEAR(spot->coneEdge(below(25.0)), (3.0 - 2.0 * s) * s * s, 1e-4);
    EXPECT_EQ(spot->coneEdge(below(15.0)), 1.0f);
    EXPECT_FALSE(spot->fastShadingReject(below(29.0), N, N));
    EXPECT_TRUE(spot->fastShadingReject(below(31.0), N, N));

    // The default "Falloff" (0.9, 0.96, 0, 1): full light to about 16.3°, none beyond 25.8°.
    Ref<SpotLight> plain(new SpotLight);
    plain->setPosition(0.0f, 0.0f, 10.0f);
    plain->setDirection(0.0f, 0.0f, -1.0f);
    EXPECT_EQ(plain->coneEdge(below(16.0)), 1.0f);
    EXPECT_GT(plain->coneEdge(below(21.0)), 0.0f);
    EXPECT_LT(plain->coneEdge(below(21.0)), 1.0f);
    EXPECT_TRUE(plain->fastShadingReject(below(26.0), N, N));
}

// On the axis the cosine can round past 1; the power-law edge must stay a number there.
TEST(QuorAnalyticLights, SpotEdgeOnTheAxisIsFullLight) {
    Ref<SpotLight> spot(new SpotLight);
    spot->setCone(90.0f, 0.0f, 3.0f);
    for (int k = 1; k <= 2000; ++k) {
        const float height = 0.013f * static_cast<float>(k);
        spot->setPosition(0.0f, 0.0f, height);
        spot->setDirection(0.0f, 0.0f, -1.0f);
        const float factor = spot->coneEdge(float4(0.0f, 0.0f, 0.0f, 1.0f));
        ASSERT_TRUE(std::isfinite(factor)) << height;
        ASSERT_NEAR(factor, 1.0f, 1e-3f) << height;
    }
}

// The radius is the cap's half-angle in units of π/4; the threshold comes from the radius as
// set, the radius is then clamped to [0, 4].
TEST(QuorAnalyticLights, DirectionalRadiusSetsTheCapAndItsThreshold) {
    struct Case {
        float radius, storedRadius, threshold;
    };
    for (const Case& c :
         {Case{0.0f, 0.0f, 0.0f}, Case{1.0f, 1.0f, -0.70710678f}, Case{3.0f, 3.0f, -1.0f},
          Case{5.0f, 4.0f, -1.0f}, Case{-1.0f, 0.0f, 0.70710678f}}) {
        SCOPED_TRACE(c.radius);
        Ref<DirectionalLight> light(new DirectionalLight);
        light->setRadius(c.radius);
        EXPECT_EQ(light->getRadius(), c.storedRadius);
        EXPECT_NEAR(light->getConeThreshold(), c.threshold, 1e-6f);
    }
    Ref<DirectionalLight> light(new DirectionalLight);
    light->setDirection(0.0f, 0.0f, 0.0f);
    EXPECT_EQ(light->getDirection(), float4(0.0f, 0.0f, 1.0f, 0.0f));
    // A cap of radius 3 lights points whose normal faces away from the axis.
    light->setRadius(3.0f);
    const float4 down = gml::Normalized(float4(0.5f, 0.0f, -1.0f, 0.0f));
    EXPECT_FALSE(light->fastShadingReject(float4(0, 0, 0, 1), down, down));
    light->setRadius(0.0f);
    EXPECT_TRUE(light->fastShadingReject(float4(0, 0, 0, 1), down, down));
}

// The default "Direction" (0, 0, 1, 1) is read as the direction (0, 0, 1): straight overhead
// it lights kd, not kd / √2.
TEST(QuorAnalyticLights, DefaultDirectionalLightShinesStraightDown) {
    RenderContext context;
    Ref<DirectionalLight> light(new DirectionalLight);
    EXPECT_NEAR(MeanLight(*light, context, DiffuseMaterial(), 1)[0], 0.5f, 1e-5f);
    ASSERT_TRUE(light->setParam("Direction", 0.0f, 0.0f, 2.0f, 1.0f));
    EXPECT_EQ(light->getDirection()[3], 0.0f);
    EXPECT_NEAR(MeanLight(*light, context, DiffuseMaterial(), 1)[0], 0.5f, 1e-5f);
}

// No intensity, a light below the surface, or a spot pointing away: nothing is added.
TEST(QuorAnalyticLights, LightsThatCannotReachThePointAddNothing) {
    RenderContext context;
    Ref<PointLight> dark = PointAbove(2);
    ASSERT_TRUE(dark->setParam("Intensity", 0.0f));
    Ref<PointLight> underneath = PointAbove(-2);
    underneath->setRadius(0.5f);
    Ref<SpotLight> away(new SpotLight);
    away->setPosition(0.0f, 0.0f, 2.0f);
    away->setDirection(0.0f, 0.0f, 1.0f);
    Ref<DirectionalLight> grazing = DirectionalAt(90);
    for (const Light* light :
         {static_cast<const Light*>(dark.get()), static_cast<const Light*>(underneath.get()),
          static_cast<const Light*>(away.get()), static_cast<const Light*>(grazing.get())}) {
        SCOPED_TRACE(light->getType().name());
        EXPECT_EQ(MeanLight(*light, context, DiffuseMaterial(), 8), float4(0, 0, 0, 0));
    }
    // "Color" and "Intensity" by name give the emitted colour.
    Ref<PointLight> tinted = PointAbove(2);
    ASSERT_TRUE(tinted->setParam("Color", 1.0f, 0.5f, 0.25f, 1.0f));
    ASSERT_TRUE(tinted->setParam("Intensity", 2.0f));
    EXPECT_EQ(tinted->getEmittedColor(), float4(2.0f, 1.0f, 0.5f, 2.0f));
    const float4 lit = MeanLight(*tinted, context, DiffuseMaterial(), 64);
    EXPECT_NEAR(lit[0], 1.0f, 1e-3f);
    EXPECT_NEAR(lit[1], 0.5f, 1e-3f);
    EXPECT_NEAR(lit[2], 0.25f, 1e-3f);
}

// Inside a volume the light sees no surface: the model gets the light direction as normal and
// viewer, over the whole stratified grid; a directional light there gives kd plus the full
// highlight ks.
TEST(QuorAnalyticLights, VolumePointsTakeTheWholeGrid) {
    RenderContext context;
    Ref<DirectionalLight> light = DirectionalAt(30);
    RayQueryContext query;
    float4 result(0, 0, 0, 0);
    light->evaluateVolume(float4(0, 0, 0, 1), query, SurfaceContext{}, context,
                          DiffuseMaterial(0.5f, 0.2f), true, &result);
    EXPECT_NEAR(result[0], 0.7f, 1e-5f);
}

// The Phong mixture picks its branch with the thread's generator and divides by the branch's
// probability, so the mean is the diffuse cosine: a point light 60° off gives C cos 60°.
TEST(QuorAnalyticLights, PhongMixtureSampleIsUnbiased) {
    RenderContext context;
    Ref<PointLight> light(new PointLight);
    light->setPosition(std::sin(Radians(60)), 0.0f, std::cos(Radians(60)));
    const float4 P(0, 0, 0, 1), N(0, 0, 1, 0);
    RayQueryContext query;
    float4 d, r;
    float distance = 0.0f;
    EXPECT_FALSE(light->phongBRDFWeightedRadianceSamplefromUV(0.5f, 0.5f, P, N, N, false, query,
                                                              context, DiffuseMaterial(0.0f, 0.0f),
                                                              &d, &distance, &r));
    EXPECT_EQ(r, float4(0, 0, 0, 0));
    double sum = 0.0;
    const int n = 20000;
    for (int k = 0; k < n; ++k) {
        ASSERT_TRUE(light->phongBRDFWeightedRadianceSamplefromUV(
            0.3f, 0.6f, P, N, N, false, query, context, DiffuseMaterial(0.5f, 0.5f), &d, &distance,
            &r));
        sum += r[0];
    }
    EXPECT_NEAR(sum / n, 0.5, 0.02);
}

}  // namespace
