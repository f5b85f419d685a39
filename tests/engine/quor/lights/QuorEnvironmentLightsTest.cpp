#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/lights/QuorBounceLight.h"
#include "engine/quor/src/lights/QuorLightCollection.h"
#include "engine/quor/src/lights/QuorSphericalEnvIBLLight.h"
#include "engine/quor/src/lights/QuorUtilsSampling.h"
#include "engine/quor/src/shaders/QuorConstantColorBackground.h"
#include "tests/engine/quor/asset/QuorLogCapture.h"
#include "tests/engine/quor/lights/QuorLightTestKit.h"
#include "tests/engine/quor/renderers/defaultraytracer/QuorQueryScene.h"

namespace {

using namespace Quor;
using quor_test::DiffuseMaterial;
using quor_test::LitPoint;
using quor_test::MeanLight;
using quor_test::QueryScene;

Ref<ConstantColorBackground> Constant(float c) {
    Ref<ConstantColorBackground> background(new ConstantColorBackground);
    EXPECT_TRUE(background->setParam("Background Color", c, c, c, 1.0f));
    return background;
}

Ref<SphericalEnvIBLLight> FurnaceLight(float c) {
    Ref<SphericalEnvIBLLight> light(new SphericalEnvIBLLight);
    light->setEnvironment(Constant(c));
    return light;
}

// The furnace: a constant environment C lights a diffuse kd with kd C in every pass, without
// noise; a highlight adds ks C, but only through the shadowed evaluation (without shadows the
// light lights the diffuse part alone). Tilted normals change nothing.
TEST(QuorEnvironmentLights, ConstantFurnaceGivesKdTimesCInEveryPass) {
    QueryScene empty;
    ASSERT_TRUE(empty.prepare());
    Ref<SphericalEnvIBLLight> light = FurnaceLight(0.8f);
    EXPECT_FALSE(light->hasIBL());
    std::mt19937 random(5);
    std::normal_distribution<float> gauss;
    for (int pass = 0; pass < 32; ++pass) {
        LitPoint at;
        at.N = gml::Normalized(float4(gauss(random), gauss(random), gauss(random), 0.0f));
        at.Vw = at.N;
        at.pixelX = pass;
        EXPECT_NEAR(MeanLight(*light, empty.context(), DiffuseMaterial(0.5f), 1, at)[0], 0.4f,
                    1e-5f);
        EXPECT_NEAR(MeanLight(*light, empty.context(), DiffuseMaterial(0.5f, 0.2f), 1, at)[0],
                    0.56f, 1e-5f);
    }
    light->setCastsShadows(false);
    EXPECT_NEAR(MeanLight(*light, empty.context(), DiffuseMaterial(0.5f, 0.2f), 8)[0], 0.4f, 1e-5f);
    ASSERT_TRUE(light->setParam("Casts Shadows", true));
    ASSERT_TRUE(light->setParam("Evaluate Highlights", false));
    EXPECT_NEAR(MeanLight(*light, empty.context(), DiffuseMaterial(0.5f, 0.2f), 8)[0], 0.4f, 1e-5f);
}

// With an opaque pane over part of the sky the furnace darkens by the cosine-weighted share of
// the directions the pane hides.
TEST(QuorEnvironmentLights, FurnaceUnderAnOverheadPaneLosesItsCosineShare) {
    QueryScene scene;
    scene.addPane(-1.0f, -1.0f, 1.0f, 1.0f, 1.0f,
                  Ref<quor_test::ConstantShader>(new quor_test::ConstantShader(
                      float4(0, 0, 0, 0), float4(1, 1, 1, 0), false)));
    ASSERT_TRUE(scene.prepare());
    Ref<SphericalEnvIBLLight> light = FurnaceLight(1.0f);
    light->setTransparentShadows(false);
    // The cosine-weighted share of a square of side s centred at height 1:
    // F = (4/π) a atan(a) with a = X / √(1 + X²), X = s / 2.
    const double a = 1.0 / std::sqrt(2.0);
    const double hidden = (4.0 / 3.14159265358979) * a * std::atan(a);
    double sum = 0.0;
    const int pixels = 400;
    for (int p = 0; p < pixels; ++p) {
        LitPoint at;
        at.pixelX = p % 20;
        at.pixelY = p / 20;
        sum += MeanLight(*light, scene.context(), DiffuseMaterial(1.0f), 64, at)[0];
    }
    EXPECT_NEAR(sum / pixels, 1.0 - hidden, 0.01);
}

// The progressive strata: under a black disc of half-angle 41.41° overhead (sin² = 0.4375 of
// the cosine-weighted sky) the mean is 0.5625 C, and after 64 passes, one sample in each of the
// 8 × 8 strata, the pixels scatter by about 0.022 C (0.062 for 64 unstratified samples).
TEST(QuorEnvironmentLights, StrataCutTheFurnaceErrorUnderADisc) {
    QueryScene scene;
    const Ref<quor_test::ConstantShader> black(
        new quor_test::ConstantShader(float4(0, 0, 0, 0), float4(1, 1, 1, 0), false));
    const double kPi = 3.14159265358979;
    const float radius = static_cast<float>(std::tan(41.41 * kPi / 180.0));
    const int segments = 256;
    const auto rim = [&](int i) {
        const double phi = 2.0 * kPi * i / segments;
        return float4(radius * static_cast<float>(std::cos(phi)),
                      radius * static_cast<float>(std::sin(phi)), 1.0f, 1.0f);
    };
    // Two wedges of the fan per quad: (centre, i, i + 1) and (centre, i + 1, i + 2).
    for (int i = 0; i < segments; i += 2)
        scene.addQuad(float4(0, 0, 1, 1), rim(i), rim(i + 1), rim(i + 2), black);
    ASSERT_TRUE(scene.prepare());
    Ref<SphericalEnvIBLLight> light = FurnaceLight(1.0f);
    light->setTransparentShadows(false);
    const double expected = 1.0 - std::pow(std::sin(41.41 * kPi / 180.0), 2.0);
    ASSERT_NEAR(expected, 0.5625, 1e-4);
    double sum = 0.0, squares = 0.0;
    const int pixels = 400;
    for (int p = 0; p < pixels; ++p) {
        LitPoint at;
        at.pixelX = p % 20;
        at.pixelY = p / 20;
        const double value = MeanLight(*light, scene.context(), DiffuseMaterial(1.0f), 64, at)[0];
        sum += value;
        squares += (value - expected) * (value - expected);
    }
    EXPECT_NEAR(sum / pixels, expected, 0.005);
    const double rms = std::sqrt(squares / pixels);
    RecordProperty("rms", std::to_string(rms));
    RecordProperty("mean", std::to_string(sum / pixels));
    EXPECT_NEAR(rms, 0.0221, 0.0221 * 0.2);
}

// An environment that offers its own samplers: every importance-sampled direction is the
// marked one with weight 3, and it counts its calls.
class SamplingEnvironment final : public BackgroundShader {
  public:
    SamplingEnvironment() {
        mbUseImportanceSampling = true;
        mbUseConstantColor = false;
    }
    bool isConstant() const override { return false; }
    bool getUseConstantColor() const override { return false; }
    ColorPCA shade(RayQueryContext&, RenderContext&) const override { return {}; }
    ColorPCA evaluate(const float4&, const float4& direction, bool) const override {
        ColorPCA result;
        result.color = direction == kMarked ? float4(0.5f, 0.5f, 0.5f, 0) : float4(1, 1, 1, 0);
        return result;
    }
    bool getDiffuseWeightedImportanceSampledRandomRayDirection(float, float, const float4&,
                                                               float4* direction,
                                                               float* weight) const override {
        ++mnCalls;
        *direction = kMarked;
        *weight = 3.0f;
        return mbSucceed;
    }
    bool getPhongWeightedImportanceSampledRandomRayDirection(float, float, const float4&,
                                                             const float4&, float,
                                                             float4* direction,
                                                             float* weight) const override {
        ++mnCalls;
        *direction = kMarked;
        *weight = 3.0f;
        return mbSucceed;
    }
    void getImportanceSampledRandomRayDirection(float, float, const float4&, float4* direction,
                                                float* weight) const override {
        ++mnCalls;
        *direction = kMarked;
        *weight = 3.0f;
    }

    static constexpr float4 kMarked{0.6f, 0.0f, 0.8f, 0.0f};
    mutable int mnCalls = 0;
    bool mbSucceed = true;
};

// An importance-sampling environment draws the directions (its weight times its colour), but
// lobes of exponent 50 and sharper are always sampled analytically; a failed draw is no light.
TEST(QuorEnvironmentLights, EnvironmentSamplersServeAllButSharpLobes) {
    RenderContext context;
    Ref<SamplingEnvironment> environment(new SamplingEnvironment);
    Ref<SphericalEnvIBLLight> light(new SphericalEnvIBLLight);
    light->setEnvironment(environment);
    EXPECT_TRUE(light->hasIBL());
    const float4 P(0, 0, 0, 1), N(0, 0, 1, 0);
    RayQueryContext query;
    float4 d, r;
    float distance = 0.0f;
    light->radianceSamplefromUV(0.2f, 0.4f, P, N, N, query, context, DiffuseMaterial(), &d,
                                &distance, &r, 0);
    EXPECT_EQ(d, SamplingEnvironment::kMarked);
    EXPECT_NEAR(r[0], 1.5f, 1e-6f);
    ASSERT_TRUE(light->diffuseWeightedRadianceSamplefromUV(
        0.2f, 0.4f, P, N, N, query, context, DiffuseMaterial(), &d, &distance, &r, 0));
    EXPECT_NEAR(r[0], 1.5f, 1e-6f);
    ASSERT_TRUE(light->phongLobeWeightedRadianceSamplefromUV(
        0.2f, 0.4f, P, N, N, 49.9f, query, context, DiffuseMaterial(), &d, &distance, &r, 0));
    EXPECT_EQ(d, SamplingEnvironment::kMarked);
    const int calls = environment->mnCalls;
    ASSERT_TRUE(light->phongLobeWeightedRadianceSamplefromUV(
        0.2f, 0.4f, P, N, N, 50.0f, query, context, DiffuseMaterial(), &d, &distance, &r, 0));
    EXPECT_EQ(environment->mnCalls, calls);
    EXPECT_NE(d, SamplingEnvironment::kMarked);
    EXPECT_EQ(r[0], 1.0f);
    environment->mbSucceed = false;
    EXPECT_FALSE(light->diffuseWeightedRadianceSamplefromUV(
        0.2f, 0.4f, P, N, N, query, context, DiffuseMaterial(), &d, &distance, &r, 0));
    EXPECT_EQ(r, float4(0, 0, 0, 0));
}

// Without an environment the light adds nothing, shadowed or not.
TEST(QuorEnvironmentLights, NoEnvironmentNoLight) {
    QueryScene empty;
    ASSERT_TRUE(empty.prepare());
    Ref<SphericalEnvIBLLight> light = FurnaceLight(0.8f);
    light->setEnvironment(Ref<IBackgroundShader>());
    EXPECT_EQ(light->getEnvironment(), nullptr);
    EXPECT_FALSE(light->hasIBL());
    EXPECT_EQ(MeanLight(*light, empty.context(), DiffuseMaterial(), 4)[0], 0.0f);
    light->setCastsShadows(false);
    EXPECT_EQ(MeanLight(*light, empty.context(), DiffuseMaterial(), 4)[0], 0.0f);
}

// The sampling forms on a constant environment: uniform samples carry 2C, cosine-weighted and
// lobe samples C, every direction above the surface, at distance 1e8.
TEST(QuorEnvironmentLights, HemisphereSamplesCarryTheirWeights) {
    RenderContext context;
    Ref<SphericalEnvIBLLight> light = FurnaceLight(0.8f);
    const float4 P(0, 0, 0, 1), N(0, 0, 1, 0);
    RayQueryContext query;
    std::mt19937 random(9);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    double cosineMean = 0.0;
    const int n = 4000;
    for (int k = 0; k < n; ++k) {
        const float u = unit(random), v = unit(random);
        float4 d, r;
        float distance = 0.0f;
        light->radianceSamplefromUV(u, v, P, N, N, query, context, DiffuseMaterial(), &d, &distance,
                                    &r, 0);
        ASSERT_NEAR(r[0], 1.6f, 1e-6f);
        ASSERT_GT(d[2], 0.0f);
        ASSERT_EQ(distance, 1e8f);
        ASSERT_TRUE(light->diffuseWeightedRadianceSamplefromUV(
            u, v, P, N, N, query, context, DiffuseMaterial(), &d, &distance, &r, 0));
        ASSERT_NEAR(r[0], 0.8f, 1e-6f);
        ASSERT_NEAR(gml::LengthSquared(d), 1.0f, 1e-5f);
        cosineMean += d[2];
        ASSERT_TRUE(light->phongLobeWeightedRadianceSamplefromUV(
            u, v, P, N, N, 10.0f, query, context, DiffuseMaterial(), &d, &distance, &r, 0));
        ASSERT_GE(d[2], 0.0f);
        ASSERT_NEAR(r[0], 0.8f, 1e-6f);
    }
    // Cosine-weighted: E[cos θ] = 2/3.
    EXPECT_NEAR(cosineMean / n, 2.0 / 3.0, 0.01);
}

// The Phong-lobe direction: cos θ = v^(1/(n+1)) about the axis, so E[cos θ] = (n+1)/(n+2);
// a direction below the surface is mirrored above it; a NaN u is reported and answered with
// (0, 0, 1, 0).
TEST(QuorEnvironmentLights, PhongLobeDirectionsFollowTheirExponent) {
    const float4 axis(0, 0, 1, 0), N(0, 0, 1, 0);
    std::mt19937 random(4);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (float n : {1.0f, 10.0f, 100.0f}) {
        double mean = 0.0;
        for (int k = 0; k < 4000; ++k)
            mean += PointOnHemispherePhongWeighted(unit(random), unit(random), axis, N, n)[2];
        EXPECT_NEAR(mean / 4000, (n + 1.0) / (n + 2.0), 0.01) << n;
    }
    const float4 grazing = gml::Normalized(float4(1, 0, 0.05f, 0));
    for (int k = 0; k < 1000; ++k)
        ASSERT_GE(
            gml::Dot4(PointOnHemispherePhongWeighted(unit(random), unit(random), grazing, N, 2), N),
            0.0f);
    quor_test::LogCapture log;
    EXPECT_EQ(PointOnHemispherePhongWeighted(std::nanf(""), 0.5f, axis, N, 10.0f),
              float4(0, 0, 1, 0));
    EXPECT_NE(log.text().find("[ randPhi >= 0 ]"), std::string::npos);
    EXPECT_NE(log.text().find("Bad PointOnHemispherePhongWeighted Math"), std::string::npos);
}

// The bounce light's own forms sample (π/2)·C over the hemisphere, but through the light
// interface it adds nothing: a collection holding one renders as before.
TEST(QuorEnvironmentLights, BounceLightAddsNothingThroughTheLightInterface) {
    QueryScene empty;
    ASSERT_TRUE(empty.prepare());
    Ref<BounceLight> light(new BounceLight);
    light->setEnvironment(Constant(0.8f));
    EXPECT_EQ(light->getKind(), kLightKindBounce);
    const float4 P(0, 0, 0, 1), N(0, 0, 1, 0);
    RayQueryContext query;
    float4 d, r;
    float distance = 0.0f;
    light->radianceSamplefromUV(0.3f, 0.7f, P, N, N, query, empty.context(), DiffuseMaterial(), &d,
                                &distance, &r);
    EXPECT_NEAR(r[0], 0.8f * 1.5707964f, 1e-6f);
    EXPECT_NEAR(d[2], 0.7f, 1e-5f);
    float4 result(0, 0, 0, 0);
    light->evaluateNoShadows(P, N, N, N, query, SurfaceContext{}, empty.context(),
                             DiffuseMaterial(), false, &result);
    EXPECT_EQ(result, float4(0, 0, 0, 0));
    EXPECT_EQ(MeanLight(*light, empty.context(), DiffuseMaterial(), 8), float4(0, 0, 0, 0));
    light->setCastsShadows(false);
    EXPECT_EQ(MeanLight(*light, empty.context(), DiffuseMaterial(), 8), float4(0, 0, 0, 0));
}

}  // namespace
