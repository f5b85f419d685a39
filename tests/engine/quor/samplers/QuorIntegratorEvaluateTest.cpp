// The integrators' light estimates: the stratified loop of Integrator2D (surface and volume
// forms) and the one-sample form of ProgressiveIntegrator2D, first with a light that records
// what it is asked, then with a directional cap light whose mean cosine is known in closed form.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/lights/QuorDirectionalLight.h"
#include "engine/quor/src/lights/QuorLight.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRenderContext.h"
#include "engine/quor/src/samplers/QuorIntegrator2D.h"
#include "engine/quor/src/samplers/QuorProgressiveIntegrator2D.h"
#include "engine/quor/src/shaders/QuorMaterialBRDF.h"

namespace {

using namespace Quor;

constexpr double kPi = 3.14159265358979323846;

// The flags as the light received them: bit 0 castShadows, 1 backFacing, 2 diffuse, 3 specular.
int FlagBits(bool a, bool b, bool c, bool d) {
    return (a ? 1 : 0) | (b ? 2 : 0) | (c ? 4 : 0) | (d ? 8 : 0);
}

// Adds a constant for every sample it is asked for and remembers the sample positions and the
// flags; surface and volume samples are kept apart.
class RecordingLight final : public Light {
  public:
    static constexpr float4 kValue = float4(0.25f, 0.5f, 1.0f, 2.0f);

    void evaluateSample(float u, float v, const RayQueryContext&, const float4&, const float4&,
                        const float4&, const MaterialBRDF&, RenderContext&, bool castShadows,
                        bool backFacing, bool diffuse, bool specular,
                        float4* result) const override {
        surface.push_back({u, v});
        flags.push_back(FlagBits(castShadows, backFacing, diffuse, specular));
        *result += kValue;
    }
    void evaluateVolumeSample(float u, float v, const RayQueryContext&, const float4&,
                              const MaterialBRDF&, RenderContext&, bool castShadows,
                              float4* result) const override {
        volume.push_back({u, v});
        flags.push_back(FlagBits(castShadows, false, false, false));
        *result += kValue;
    }

    mutable std::vector<std::pair<float, float>> surface;
    mutable std::vector<std::pair<float, float>> volume;
    mutable std::vector<int> flags;
};

struct NeutralBRDF : MaterialBRDF {};

// Which stratum (i, j) of the integrator's grid, and which half of it along u and v, a sample
// lies in.
struct Place {
    int i, j, halfU, halfV;
};

Place Locate(const Integrator2D& grid, float u, float v) {
    const int nU = grid.uSamples(), nV = grid.vSamples();
    const int halfU = std::min(static_cast<int>(u * 2.0f * static_cast<float>(nU)), 2 * nU - 1);
    const int halfV = std::min(static_cast<int>(v * 2.0f * static_cast<float>(nV)), 2 * nV - 1);
    return {halfU / 2, halfV / 2, halfU & 1, halfV & 1};
}

void ExpectNear4(const float4& actual, const float4& expected, float tolerance) {
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(actual[c], expected[c], tolerance) << "channel " << c;
}

struct StrataCase {
    int samples;
    int strata;  // nU · nV actually used
    int lane, pass, sampleIndex;
};

// Both stratified estimates call the light once in every stratum, in the half that the parity
// selects (lane + pass on surfaces; lane + pass + the packet's sample index in volumes), pass the
// flags through, and add the mean to what the result already held.
TEST(QuorIntegrator2DEvaluate, EveryStratumOnceInTheHalfTheParitySelects) {
    const StrataCase cases[] = {
        {64, 64, 0, 0, 0}, {64, 64, 1, 2, 5}, {12, 12, 3, 0, 1}, {7, 6, 2, 1, 2}, {1, 1, 1, 0, 0},
    };
    const NeutralBRDF brdf;
    for (const StrataCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.samples << " samples, lane " << c.lane << ", pass "
                                        << c.pass << ", sample index " << c.sampleIndex);
        Integrator2D grid;
        grid.setNumberOfSamples(c.samples);
        ASSERT_EQ(grid.totalSamples(), c.strata);
        RenderContext context;
        Ref<RecordingLight> light(new RecordingLight);
        RayQueryContext query;
        query.mnLane = c.lane;
        query.mnPass = c.pass;
        query.mnSampleIndex = c.sampleIndex;
        const float4 P(0, 0, 0, 1), N(0, 0, 1, 0);

        float4 surfaceResult(1.0f, 1.0f, 1.0f, 1.0f);
        grid.evaluate(light.get(), query, P, N, N, brdf, context, true, false, true, false,
                      &surfaceResult);
        float4 volumeResult(1.0f, 1.0f, 1.0f, 1.0f);
        grid.evaluateVolume(light.get(), query, P, brdf, context, true, &volumeResult);

        const float4 expected = float4(1.0f, 1.0f, 1.0f, 1.0f) + RecordingLight::kValue;
        ExpectNear4(surfaceResult, expected, 1e-5f);
        ExpectNear4(volumeResult, expected, 1e-5f);
        ASSERT_EQ(light->surface.size(), static_cast<std::size_t>(c.strata));
        ASSERT_EQ(light->volume.size(), static_cast<std::size_t>(c.strata));
        for (std::size_t k = 0; k < light->flags.size(); ++k)
            EXPECT_EQ(light->flags[k], k < light->surface.size() ? 0b0101 : 0b0001) << k;

        const auto check = [&](const std::vector<std::pair<float, float>>& samples, int parity) {
            std::set<std::pair<int, int>> strata;
            for (const auto& [u, v] : samples) {
                ASSERT_GE(u, 0.0f);
                ASSERT_LE(u, 1.0f);
                ASSERT_GE(v, 0.0f);
                ASSERT_LE(v, 1.0f);
                const Place at = Locate(grid, u, v);
                EXPECT_EQ(at.halfU, parity & 1) << u;
                EXPECT_EQ(at.halfV, (parity >> 1) & 1) << v;
                strata.insert({at.i, at.j});
            }
            EXPECT_EQ(strata.size(), static_cast<std::size_t>(c.strata));
        };
        check(light->surface, c.lane + c.pass);
        check(light->volume, c.lane + c.pass + c.sampleIndex);
    }
}

// An overhead directional light of radius r fills the cap of half-angle α = r·π/4 uniformly in
// solid angle, so the lit plane of kd = 0.5 shows kd (1 + cos α) / 2: 0.4268 for r = 1, 0.25 for
// the hemisphere of r = 2. One parity alone samples only one half of every stratum and is
// biased; the four parities of a 2 × 2 packet together are not. A light 60° off the normal with
// no radius gives kd cos 60° from every sample.
TEST(QuorIntegrator2DEvaluate, StratifiedDirectionalCapGivesTheMeanCosine) {
    struct Case {
        double degrees;
        float radius;
    };
    for (const Case& c : {Case{0, 1.0f}, Case{0, 2.0f}, Case{60, 0.0f}, Case{0, 0.5f}}) {
        SCOPED_TRACE(testing::Message() << c.degrees << " degrees, radius " << c.radius);
        const double theta = c.degrees * kPi / 180.0;
        Ref<DirectionalLight> light(new DirectionalLight);
        light->setDirection(static_cast<float>(-std::sin(theta)), 0.0f,
                            static_cast<float>(-std::cos(theta)));
        light->setRadius(c.radius);
        const double alpha = c.radius * kPi / 4.0;
        const double expected =
            c.radius > 0.0f ? 0.5 * (1.0 + std::cos(alpha)) / 2.0 : 0.5 * std::cos(theta);

        PhongBRDF brdf;
        brdf.mDiffuse = float4(0.5f, 0.5f, 0.5f, 1.0f);
        brdf.mSpecular = float4(0.0f, 0.0f, 0.0f, 1.0f);
        Integrator2D grid;
        grid.setNumberOfSamples(64);
        RenderContext context;
        const float4 P(0, 0, 0, 1), N(0, 0, 1, 0);
        double sum = 0.0;
        std::vector<double> perParity;
        for (int lane = 0; lane < 4; ++lane) {
            RayQueryContext query;
            query.mnLane = lane;
            query.mnPass = 0;
            float4 result(0, 0, 0, 0);
            grid.evaluate(light.get(), query, P, N, N, brdf, context, false, false, true, true,
                          &result);
            perParity.push_back(result[0]);
            sum += result[0];
        }
        EXPECT_NEAR(sum / 4.0, expected, 1e-3);
        if (c.radius >= 1.0f) {
            // The lower halves of the v strata lie nearer the cap's axis.
            EXPECT_GT(perParity[0], expected + 2e-3);
            EXPECT_LT(perParity[2], expected - 2e-3);
        }
    }
}

// The progressive estimate adds one unscaled sample per call, at the caller's jitter offset
// inside the stratum that its permutation gives the pass: over one cycle of N passes, primary and
// secondary rays alike, every stratum once.
TEST(QuorProgressiveIntegrator2DEvaluate, OneSamplePerPassVisitingEveryStratumOncePerCycle) {
    const NeutralBRDF brdf;
    for (const int n : {64, 36}) {
        std::srand(23);
        ProgressiveIntegrator2D integrator;
        integrator.setNumberOfSamples(n);
        for (const uint32_t kindBits : {0u, (1u << 12) | (2u << 4)}) {
            SCOPED_TRACE(testing::Message() << n << " samples, kind bits " << kindBits);
            RenderContext context;
            context.setJitter(0.25f, 0.75f);
            Ref<RecordingLight> light(new RecordingLight);
            std::set<std::pair<int, int>> strata;
            for (int pass = 0; pass < n; ++pass) {
                RayQueryContext query;
                query.mnPass = pass;
                query.mnLane = 2;
                query.mnPixelX = 3;
                query.mnPixelY = -5;
                query.mnKindBits = kindBits;
                float4 result(1.0f, 1.0f, 1.0f, 1.0f);
                integrator.evaluate(light.get(), query, float4(0, 0, 0, 1), float4(0, 0, 1, 0),
                                    float4(0, 0, 1, 0), brdf, context, false, true, false, true,
                                    &result);
                ExpectNear4(result, float4(1.0f, 1.0f, 1.0f, 1.0f) + RecordingLight::kValue, 0.0f);
                ASSERT_EQ(light->surface.size(), static_cast<std::size_t>(pass + 1));
                EXPECT_EQ(light->flags.back(), 0b1010);
                const auto [u, v] = light->surface.back();
                const float su = u * static_cast<float>(integrator.uSamples());
                const float sv = v * static_cast<float>(integrator.vSamples());
                const int i = static_cast<int>(std::floor(su));
                const int j = static_cast<int>(std::floor(sv));
                EXPECT_NEAR(su - static_cast<float>(i), 0.25f, 1e-5f);
                EXPECT_NEAR(sv - static_cast<float>(j), 0.75f, 1e-5f);
                strata.insert({i, j});
            }
            EXPECT_EQ(strata.size(), static_cast<std::size_t>(n));
            EXPECT_TRUE(light->volume.empty());
        }
    }
}

// The volume estimate of a progressive integrator is the base's whole grid over its layout.
TEST(QuorProgressiveIntegrator2DEvaluate, VolumeEstimateKeepsTheWholeGrid) {
    std::srand(29);
    ProgressiveIntegrator2D integrator;
    integrator.setNumberOfSamples(36);
    RenderContext context;
    Ref<RecordingLight> light(new RecordingLight);
    RayQueryContext query;
    float4 result(0, 0, 0, 0);
    static_cast<const Integrator2D&>(integrator)
        .evaluateVolume(light.get(), query, float4(0, 0, 0, 1), NeutralBRDF{}, context, false,
                        &result);
    EXPECT_EQ(light->volume.size(), 36u);
    ExpectNear4(result, RecordingLight::kValue, 1e-5f);
}

// Through a light's own progressive integrator, one cycle of 64 passes with the jitter pair
// redrawn per pass converges to the cap's mean cosine.
TEST(QuorProgressiveIntegrator2DEvaluate, CycleOfPassesGivesTheCapsMeanCosine) {
    Ref<DirectionalLight> light(new DirectionalLight);
    light->setDirection(0.0f, 0.0f, -1.0f);
    light->setRadius(1.0f);
    PhongBRDF brdf;
    brdf.mDiffuse = float4(0.5f, 0.5f, 0.5f, 1.0f);
    brdf.mSpecular = float4(0.0f, 0.0f, 0.0f, 1.0f);
    RenderContext context;
    const float4 P(0, 0, 0, 1), N(0, 0, 1, 0);
    double sum = 0.0;
    const int passes = light->getProgressiveIntegrator().totalSamples();
    ASSERT_EQ(passes, 64);
    for (int pass = 0; pass < passes; ++pass) {
        RayQueryContext query;
        query.mnPass = pass;
        query.mnPixelX = 7;
        query.mnPixelY = 2;
        context.drawJitter();
        float4 result(0, 0, 0, 0);
        light->getProgressiveIntegrator().evaluate(light.get(), query, P, N, N, brdf, context,
                                                   false, false, true, true, &result);
        sum += result[0];
    }
    const double expected = 0.5 * (1.0 + std::cos(kPi / 4.0)) / 2.0;  // 0.4268
    EXPECT_NEAR(sum / passes, expected, 3e-3);
}

}  // namespace
