#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRenderContext.h"
#include "engine/quor/src/samplers/QuorProgressiveIntegrator2D.h"
#include "engine/quor/src/shaders/QuorBackgroundShader.h"
#include "tests/engine/quor/asset/QuorLogCapture.h"
#include "tests/engine/quor/renderers/defaultraytracer/QuorQueryScene.h"

namespace {

using namespace Quor;
using quor_test::ConstantShader;
using quor_test::QueryRay;
using quor_test::QueryScene;

const float4 kB(0.3f, 0.6f, 0.9f, 0.0f);
const float4 kOpaque(1, 1, 1, 0);
const float4 kOrigin(0, 0, 0, 1);
const float4 kUp(0, 0, 1, 0);

// The form factor of a centred square of side 2 at height 1 seen from a point below it:
// four corner rectangles of 1 × 1, each (1 / π)·(1/√2)·atan(1/√2).
const double kSquareFormFactor = 4.0 / M_PI * std::atan(1.0 / std::sqrt(2.0)) / std::sqrt(2.0);

Ref<ConstantShader> Colored(const float4& color) {
    return Ref<ConstantShader>(new ConstantShader(color, kOpaque, false));
}

// The square of colour B, side 2, centred above the origin at height 1, facing down.
void AddSquare(QueryScene& s) {
    s.addPane(-1, -1, 1, 1, 1, Colored(kB));
}

void SetBackground(BackgroundShader* background, const float4& color) {
    background->setParam("Background Color", color[0], color[1], color[2], 1.0f);
}

TEST(QuorRenderContextIrradiance, SquareAboveGivesItsFormFactorWhateverTheEnvironment) {
    EXPECT_NEAR(kSquareFormFactor, 0.5541, 1e-4);
    for (const float environment : {0.0f, 1.0f, 25.0f}) {
        QueryScene s;
        AddSquare(s);
        SetBackground(s.scene().getGlobalEnvironmentShaderPtr(), float4(environment, 1, 1, 0));
        ASSERT_TRUE(s.prepare());
        const RayQueryContext ray = QueryRay(float4(0, 0, -1, 1), kUp);
        float4 sum(0, 0, 0, 0);
        constexpr int kCalls = 8;
        for (int k = 0; k < kCalls; ++k)
            sum += s.context().irradiance(ray, 16, kOrigin, kUp);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(sum[c] / kCalls, kSquareFormFactor * kB[c],
                        0.01 * kSquareFormFactor * kB[c])
                << "environment " << environment;
    }
}

// A closed box of colour B: every sample hits, so the mean is B for any normal; with n = 2
// the estimate casts 2 × 6 rays, all of them hits.
TEST(QuorRenderContextIrradiance, ClosedBoxGivesItsColour) {
    QueryScene s;
    const auto corner = [](int i) {
        return float4(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f, 1.0f);
    };
    const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                             {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (const auto& f : faces)
        s.addQuad(corner(f[0]), corner(f[1]), corner(f[2]), corner(f[3]), Colored(kB));
    SetBackground(s.scene().getGlobalEnvironmentShaderPtr(), float4(5, 5, 5, 0));
    ASSERT_TRUE(s.prepare());
    const RayQueryContext ray = QueryRay(float4(0.1f, 0.2f, 0.3f, 1), kUp);
    for (const float4& normal : {kUp, gml::Normalized(float4(1, -2, 0.5f, 0))}) {
        for (const int n : {2, 5}) {
            const float4 e = s.context().irradiance(ray, n, float4(0.1f, 0.2f, 0.3f, 1), normal);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(e[c], kB[c], 1e-5f) << n;
        }
    }
    // No strata, no samples: black.
    EXPECT_EQ(s.context().irradiance(ray, 0, kOrigin, kUp), float4(0, 0, 0, 0));
    EXPECT_EQ(s.context().irradiance(ray, 3, 0, kOrigin, kUp), float4(0, 0, 0, 0));
}

// The one-ray estimate is unbiased for the same quantity when what it escapes to is black,
// with and without its occlusion pre-test.
TEST(QuorRenderContextIrradiance, OneRayMeanAgreesWithABlackBackground) {
    QueryScene s;
    AddSquare(s);
    SetBackground(s.scene().getIBLShaderPtr(), float4(0, 0, 0, 0));
    ASSERT_TRUE(s.prepare());
    const RayQueryContext ray = QueryRay(float4(0, 0, -1, 1), kUp);
    for (const bool skipOcclusionTest : {true, false}) {
        double sum = 0;
        constexpr int kSamples = 200000;
        for (int k = 0; k < kSamples; ++k)
            sum += s.context().irradiance1(ray, kOrigin, kUp, kUp, false, skipOcclusionTest)[1];
        EXPECT_NEAR(sum / kSamples, kSquareFormFactor * kB[1], 0.01 * kSquareFormFactor * kB[1])
            << skipOcclusionTest;
    }
}

// Samples at or below the geometric surface plane go along the shading normal: with the
// geometric normal turned away every sample goes straight up into the square.
TEST(QuorRenderContextIrradiance, GrazingSamplesFollowTheShadingNormal) {
    QueryScene s;
    AddSquare(s);
    ASSERT_TRUE(s.prepare());
    const RayQueryContext ray = QueryRay(float4(0, 0, -1, 1), kUp);
    const float4 away(0, 0, -1, 0);
    for (int k = 0; k < 100; ++k) {
        const float4 e = s.context().irradiance1(ray, kOrigin, kUp, away, false, false);
        ASSERT_EQ(e, kB) << k;
    }
}

TEST(QuorRenderContextIrradiance, UnoccludedOnlyAsksTheBackgroundOnlyWithoutOcclusionTest) {
    QueryScene s;
    SetBackground(s.scene().getIBLShaderPtr(), float4(0.5f, 0.25f, 1, 0));
    ASSERT_TRUE(s.prepare());
    const RayQueryContext ray = QueryRay(kOrigin, kUp);
    EXPECT_EQ(s.context().irradiance1(ray, kOrigin, kUp, kUp, true, true),
              float4(0.5f, 0.25f, 1, 0));
    EXPECT_EQ(s.context().irradiance1(ray, kOrigin, kUp, kUp, true, false), float4(0, 0, 0, 0));
    s.scene().setIBLShader(nullptr);
    ASSERT_TRUE(s.prepare());
    EXPECT_EQ(s.context().irradiance1(ray, kOrigin, kUp, kUp, true, true), float4(0, 0, 0, 0));
}

// The diffuse directions are cosine-weighted about the normal: cos θ = √v for uniform v, so
// E[cos θ] = 2/3 and the share below cos θ = 0.75 is 0.5625; a sample grazing the geometric
// surface is cast along the shading normal.
TEST(QuorRenderContextIrradiance, DiffuseDirectionsAreCosineWeighted) {
    QueryScene s;
    ASSERT_TRUE(s.prepare());
    const float4 normal = gml::Normalized(float4(0.3f, -0.4f, 0.8f, 0));
    const RayQueryContext ray = QueryRay(kOrigin, normal);
    double meanCos = 0, below = 0;
    constexpr int kSamples = 100000;
    for (int k = 0; k < kSamples; ++k) {
        const float4 d = s.context().diffuseIrradianceDirection(ray, normal);
        ASSERT_NEAR(gml::Dot4(d, d), 1.0f, 1e-4f);
        const double c = gml::Dot4(d, normal);
        ASSERT_GT(c, 0.0);
        meanCos += c;
        below += c < 0.75 ? 1 : 0;
    }
    EXPECT_NEAR(meanCos / kSamples, 2.0 / 3.0, 0.005);
    EXPECT_NEAR(below / kSamples, 0.5625, 0.005);
}

// The share of diffuse directions with cos θ < 0.75 (v < 0.5625) over a pixel's passes, with
// the jitter pair redrawn each pass. With 64 strata (8 rows of v) only the row holding 0.5625
// is uncertain, half in and half out: the share's error is √(8 · 0.25) / 64 = 0.0221 after a
// cycle of 64 passes and √(16 · 0.25) / 128 = 0.0156 after two. Unstratified samples give
// √(0.5625 · 0.4375 / 64) = 0.0620 after 64.
TEST(QuorRenderContextIrradiance, StratifiedDiffuseDirectionsConvergeAtTheStratifiedRate) {
    const auto rms = [](int samples, double* after64, double* after128) {
        std::srand(3);
        ProgressiveIntegrator2D integrator;
        integrator.setNumberOfSamples(samples);
        QueryScene s;
        ASSERT_TRUE(s.prepare());
        RenderContext& context = s.context();
        context.initialize(&integrator, nullptr, nullptr, nullptr, nullptr);
        double sum64 = 0, sum128 = 0;
        int pixels = 0;
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 20; ++x) {
                for (int lane = 0; lane < 4; ++lane) {
                    RayQueryContext ray = QueryRay(kOrigin, kUp);
                    ray.mnPixelX = x - 7;  // negative pixels too
                    ray.mnPixelY = y;
                    ray.mnLane = lane;
                    int below = 0;
                    for (int pass = 0; pass < 128; ++pass) {
                        ray.mnPass = pass;
                        context.drawJitter();
                        if (context.diffuseIrradianceDirection(ray, kUp)[2] < 0.75f) ++below;
                        if (pass == 63) sum64 += std::pow(below / 64.0 - 0.5625, 2);
                    }
                    sum128 += std::pow(below / 128.0 - 0.5625, 2);
                    ++pixels;
                }
            }
        }
        *after64 = std::sqrt(sum64 / pixels);
        *after128 = std::sqrt(sum128 / pixels);
    };
    double stratified64 = 0, stratified128 = 0;
    rms(64, &stratified64, &stratified128);
    EXPECT_NEAR(stratified64, 0.0221, 0.1 * 0.0221);
    EXPECT_NEAR(stratified128, 0.0156, 0.1 * 0.0156);
    double random64 = 0, random128 = 0;
    rms(1, &random64, &random128);
    EXPECT_NEAR(random64, 0.0620, 0.1 * 0.0620);
}

TEST(QuorRenderContextIrradiance, PhongDirectionsFollowTheLobeAndStayAboveTheSurface) {
    QueryScene s;
    ASSERT_TRUE(s.prepare());
    quor_test::LogCapture log;
    const RayQueryContext ray = QueryRay(kOrigin, kUp);
    const float4 axis = gml::Normalized(float4(1, 0, 0.3f, 0));
    for (const float exponent : {1.0f, 20.0f}) {
        // cos θ about the axis is v^(1 / (e + 1)): E[cos θ] = (e + 1) / (e + 2). With the
        // axis as the surface normal nothing is mirrored.
        double mean = 0;
        constexpr int kSamples = 50000;
        for (int k = 0; k < kSamples; ++k) {
            const float4 d = s.context().phongIrradianceDirection(ray, axis, axis, exponent);
            ASSERT_NEAR(gml::Dot4(d, d), 1.0f, 1e-4f);
            mean += gml::Dot4(d, axis);
            // About a surface the lobe reaches below, the sample is mirrored above it.
            const float4 e = s.context().phongIrradianceDirection(ray, axis, kUp, exponent);
            ASSERT_GE(gml::Dot4(e, kUp), -1e-6f);
        }
        EXPECT_NEAR(mean / kSamples, (exponent + 1.0) / (exponent + 2.0), 0.005) << exponent;
    }
    EXPECT_EQ(log.text().find("Bad"), std::string::npos);
    const float4 d = s.context().phongIrradianceDirection(ray, kUp, kUp, -1.0f);
    EXPECT_NE(log.text().find("Bad Phong Power Math"), std::string::npos);
    EXPECT_TRUE(std::isfinite(d[0]));
}

TEST(QuorRenderContextIrradiance, OcclusionTestSkipsHiddenTrianglesAndReachesFarAfterAMiss) {
    QueryScene s;
    s.addPane(-1, -1, 1, 1, 2, Colored(kB), 1.0f, 3 | 8);  // hidden from ordinary rays
    ASSERT_TRUE(s.prepare());
    RayQueryContext hidden = QueryRay(kOrigin, kUp, 1e16f);
    EXPECT_FALSE(s.context().isOccluded(hidden));
    EXPECT_EQ(hidden.mfTMin, 0.0f);
    EXPECT_EQ(hidden.mfTMax, 1e12f);

    QueryScene t;
    t.addPane(-1, -1, 1, 1, 2, Colored(kB));
    ASSERT_TRUE(t.prepare());
    RayQueryContext blocked = QueryRay(kOrigin, kUp, 1e16f);
    EXPECT_TRUE(t.context().isOccluded(blocked));
    RayQueryContext short_of_it = QueryRay(kOrigin, kUp, 1.5f);
    EXPECT_FALSE(t.context().isOccluded(short_of_it));
}

TEST(QuorRenderContextIrradiance, ImageBasedLightIsMissingOnlyWhenDark) {
    QueryScene s;
    ASSERT_TRUE(s.prepare());
    RayQueryContext ray = QueryRay(kOrigin, kUp, 10.0f);
    float4 transmission;
    EXPECT_TRUE(s.context().hasIBL());
    EXPECT_TRUE(s.context().evaluateShadowIBL(ray, transmission));
    EXPECT_EQ(transmission, float4(1, 1, 1, 1));

    s.scene().getIBLShaderPtr()->setParam("Background Color", 0.0f, 0.0f, 0.0f, 0.0f);
    ASSERT_TRUE(s.prepare());
    EXPECT_FALSE(s.context().hasIBL());
    EXPECT_FALSE(s.context().evaluateShadowIBL(ray, transmission));
    EXPECT_EQ(transmission, float4(0, 0, 0, 0));

    s.scene().setIBLShader(nullptr);
    ASSERT_TRUE(s.prepare());
    EXPECT_TRUE(s.context().hasIBL());
    EXPECT_TRUE(s.context().evaluateShadowIBL(ray, transmission));
    EXPECT_EQ(transmission, float4(0, 0, 0, 0));
}

}  // namespace
