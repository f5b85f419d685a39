/*
 * Checks the reflection models by calling them directly with hand-made vectors, without rendering
 * a scene. The four-argument form of lit is compared with closed formulas first; the forms that
 * take a light then build on it or on the model's colours. ScriptedLight replaces real sampling: a
 * test fills in its directions, colours and sample lists, the model queries it, and the recorded
 * calls show what was asked. Those records grow from call to call, so a test that counts must
 * clear them first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/quor/src/lights/QuorLight.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRenderContext.h"
#include "engine/quor/src/shaders/QuorMaterialBRDF.h"

namespace {

using Quor::float4;
using Quor::PhongBRDF;

constexpr float kPi = 3.14159265358979f;

// The fourth channel is compared too, so coverage is part of each expectation made through here.
void ExpectNear4(const float4& actual, const float4& expected, float tolerance) {
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(actual[c], expected[c], tolerance) << "channel " << c;
}

// Directions have a fourth component of 0 and points have 1, so a four-component dot product of
// two directions equals the ordinary three-component one.
float4 Dir(float x, float y, float z) {
    return float4(x, y, z, 0.0f);
}

// Overrides nothing, so calls on it reach the defaults of the base class.
struct NeutralBRDF : Quor::MaterialBRDF {};

// A light whose samples are given by the test: a fixed radiance sample, per-index weighted
// samples (a zero colour refuses the sample), a fixed attenuation; it records the axes the
// Phong-lobe samples were asked about.
class ScriptedLight : public Quor::Light {
  public:
    float4 direction = Dir(0, 0, 1);
    float4 radianceColor = float4(1, 1, 1, 1);
    float4 attenuationFactor = float4(1, 1, 1, 1);
    // The fourth component of a sample is its accept flag as well as part of its colour; 0 makes
    // the light refuse that sample.
    std::vector<float4> diffuseSamples;
    std::vector<float4> phongSamples;
    // The sampling methods are const, so what they record has to be mutable.
    mutable std::vector<float4> phongAxes;
    mutable int diffuseCalls = 0;

    void radianceSamplefromUV(float, float, const float4&, const float4&, const float4&,
                              const Quor::RayQueryContext&, Quor::RenderContext&,
                              const Quor::MaterialBRDF&, float4* outDirection, float* distance,
                              float4* radiance, int) const override {
        *outDirection = direction;
        *distance = 2.0f;
        *radiance = radianceColor;
    }
    bool diffuseWeightedRadianceSamplefromUV(float, float, const float4&, const float4&,
                                             const float4&, const Quor::RayQueryContext&,
                                             Quor::RenderContext&, const Quor::MaterialBRDF&,
                                             float4* outDirection, float* distance,
                                             float4* radiance, int index) const override {
        // Counted before the accept test, so refused samples count as well. The index must be
        // below the size of the list, which holds as long as the caller stays within
        // getNumDiffuseSamples.
        ++diffuseCalls;
        *outDirection = direction;
        *distance = 2.0f;
        *radiance = diffuseSamples[index];
        // The outputs are filled even for a refused sample, so a caller that ignores the return
        // value adds the refused colour and its sum shows it.
        return diffuseSamples[index][3] != 0.0f;
    }
    bool phongLobeWeightedRadianceSamplefromUV(float, float, const float4&, const float4&,
                                               const float4& axis, float,
                                               const Quor::RayQueryContext&, Quor::RenderContext&,
                                               const Quor::MaterialBRDF&, float4* outDirection,
                                               float* distance, float4* radiance,
                                               int index) const override {
        // Recorded for refused samples too. The axis also serves as the sample's direction, which
        // places the light at the centre of the lobe.
        phongAxes.push_back(axis);
        *outDirection = axis;
        *distance = 2.0f;
        *radiance = phongSamples[index];
        return phongSamples[index][3] != 0.0f;
    }
    float4 attenuation(const float4&, const float4&, float) const override {
        return attenuationFactor;
    }
    // The counts follow the lists, so a test sets the number of samples simply by filling them; an
    // empty list means none.
    int getNumDiffuseSamples() const override { return static_cast<int>(diffuseSamples.size()); }
    int getNumPhongSamples() const override { return static_cast<int>(phongSamples.size()); }
};

// The base returns opaque black. The Phong model without light is ambient times diffuse plus
// emission: in green, 0.1 × 0.25 + 0.5 = 0.525.
TEST(QuorMaterialBRDF, NeutralModelReflectsNothing) {
    const NeutralBRDF neutral;
    const float4 N = Dir(0, 0, 1);
    EXPECT_EQ(neutral.unlit(N, N), float4(0, 0, 0, 1));
    EXPECT_EQ(neutral.lit(N, N, N, float4(1, 1, 1, 1)), float4(0, 0, 0, 1));
    EXPECT_EQ(PhongBRDF().unlit(N, N), float4(0.1f, 0.1f, 0.1f, 0.0f));
    PhongBRDF glowing;
    glowing.mDiffuse = float4(0.5f, 0.25f, 1.0f, 1.0f);
    glowing.mEmissive = float4(0.0f, 0.5f, 0.0f, 0.0f);
    ExpectNear4(glowing.unlit(N, N), float4(0.05f, 0.525f, 0.1f, 0.0f), 1e-7f);
}

// Lambert without 1/pi plus an unnormalised half-vector highlight without a cosine:
// cos(theta) kd C + cos(theta / 2)^n ks C, seen along the normal with the light theta off it.
TEST(QuorMaterialBRDF, PhongTermIsLambertPlusHalfVectorHighlight) {
    const float4 N = Dir(0, 0, 1);
    const float4 C(0.9f, 0.6f, 0.3f, 1.0f);
    for (float degrees : {0.0f, 20.0f, 45.0f, 60.0f, 80.0f}) {
        for (float n : {5.0f, 25.0f, 60.0f}) {
            PhongBRDF brdf;
            brdf.mDiffuse = float4(0.5f, 0.5f, 0.5f, 1.0f);
            brdf.mSpecular = float4(0.2f, 0.2f, 0.2f, 1.0f);
            brdf.mShininess = n;
            brdf.mSpecularCutoff = std::pow(0.0001f, 1.0f / n);
            const float theta = degrees * kPi / 180.0f;
            const float4 L = Dir(std::sin(theta), 0, std::cos(theta));
            // Viewed along the normal, the half vector bisects the angle between normal and light,
            // hence half of theta.
            const float s = std::cos(theta / 2);
            // Of these combinations only 80 degrees with n = 60 falls below the cutoff: cos 40° =
            // 0.766 against about 0.858.
            const float highlight = s > brdf.mSpecularCutoff ? std::pow(s, n) : 0.0f;
            const float4 value = brdf.lit(N, N, L, C);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(value[c], std::cos(theta) * 0.5f * C[c] + highlight * 0.2f * C[c],
                            2e-5f)
                    << degrees << " degrees, n " << n;
        }
    }
    PhongBRDF brdf;
    brdf.mDiffuse = float4(0.5f, 0.5f, 0.5f, 1.0f);
    brdf.mSpecularCutoff = std::pow(0.0001f, 1.0f / 25.0f);
    const float4 L = Dir(std::sin(kPi / 3), 0, std::cos(kPi / 3));
    // The untouched specular colour 0.2 and exponent 25 give 0.5 × 0.5 + 0.2 × 0.866^25 = 0.25 +
    // 0.0055.
    EXPECT_NEAR(brdf.lit(N, N, L, float4(1, 1, 1, 1))[0], 0.25549f, 1e-5f);
    // Head-on, both terms are at full strength: 1 + 0.2 in colour. The fourth channels add up as
    // well, 1 + 1 = 2.
    ExpectNear4(PhongBRDF().lit(N, N, N, float4(1, 1, 1, 1)), float4(1.2f, 1.2f, 1.2f, 2.0f),
                1e-5f);
}

TEST(QuorMaterialBRDF, HighlightNeedsHalfVectorStrictlyAboveTheCutoff) {
    const float4 N = Dir(0, 0, 1);
    const float4 C(1, 1, 1, 1);
    // Grazing light: no diffuse term, but the half vector of L and this V lies 30 degrees off N.
    const float4 grazing = Dir(1, 0, 0);
    const float4 V = Dir(-0.5f, 0, std::sqrt(3.0f) / 2);
    PhongBRDF brdf;
    // The diffuse cosine is zero here, so the first channel is the highlight alone, about 0.0055.
    EXPECT_NEAR(brdf.lit(N, V, grazing, C)[0], 0.2f * std::pow(std::sqrt(3.0f) / 2, 25.0f), 1e-6f);
    // Just below the horizon the half vector has hardly moved, yet the result is zero in all
    // channels: the light's side is tested separately from the highlight.
    EXPECT_EQ(brdf.lit(N, V, Dir(1, 0, -1e-4f), C), float4(0, 0, 0, 0));
    // The same half vector as the model computes it, once at the cutoff and once just above.
    const float s = gml::Dot4(N, gml::Normalized(grazing + V));
    // With the cutoff equal to the cosine the highlight must vanish, which pins the comparison as
    // strictly greater.
    brdf.mSpecularCutoff = s;
    EXPECT_EQ(brdf.lit(N, V, grazing, C)[0], 0.0f);
    // The neighbouring float towards zero is the smallest possible step, enough to bring the
    // highlight back.
    brdf.mSpecularCutoff = std::nextafter(s, 0.0f);
    EXPECT_GT(brdf.lit(N, V, grazing, C)[0], 0.0f);
}

// The one-sample form: the light's radiance sample through the model's Phong term, times the
// light's attenuation, and nothing from at or below the surface.
TEST(QuorMaterialBRDF, OneLightSampleIsThePhongTermTimesAttenuation) {
    Quor::RenderContext context;
    Quor::RayQueryContext ray;
    ScriptedLight light;
    const float4 P(0, 0, 0, 1);
    const float4 N = Dir(0, 0, 1);
    PhongBRDF brdf;
    brdf.mDiffuse = float4(0.5f, 0.5f, 0.5f, 1.0f);
    // Without a specular colour only the diffuse term remains, and the expected value is a plain
    // product.
    brdf.mSpecular = float4(0, 0, 0, 0);
    light.direction = Dir(std::sin(kPi / 3), 0, std::cos(kPi / 3));
    light.radianceColor = float4(0.8f, 0.8f, 0.8f, 1.0f);
    light.attenuationFactor = float4(0.5f, 0.5f, 0.5f, 0.5f);
    // The qualified call runs the base class's one-sample form on a Phong object; the virtual
    // Phong term still has to be reached from inside it. The result is 0.5 × cos 60° × 0.8 × 0.5 =
    // 0.1.
    const float4 value =
        brdf.MaterialBRDF::lit(&light, 0.5f, 0.5f, ray, P, N, N, context, true, false, true, true);
    EXPECT_NEAR(value[0], 0.5f * 0.5f * 0.8f * 0.5f, 1e-6f);
    light.direction = Dir(1, 0, 0);
    EXPECT_EQ(
        brdf.MaterialBRDF::lit(&light, 0.5f, 0.5f, ray, P, N, N, context, false, false, true, true),
        float4(0, 0, 0, 0));
    // A null light is answered with zeros instead of being asked for a sample.
    EXPECT_EQ(brdf.MaterialBRDF::lit(nullptr, 0.5f, 0.5f, ray, P, N, N, context, false, false, true,
                                     true),
              float4(0, 0, 0, 0));
}

// The lobe form sums the light's weighted samples times the model's colours, asks the Phong
// lobe about the mirror direction 2(N.V)N - V, skips refused samples and switched-off lobes.
TEST(QuorMaterialBRDF, LobeSamplesSumWeightedByTheModelsColours) {
    Quor::RenderContext context;
    Quor::RayQueryContext ray;
    const float4 P(0, 0, 0, 1);
    const float4 N = Dir(0, 0, 1);
    const float4 V = Dir(std::sin(0.4f), 0, std::cos(0.4f));
    PhongBRDF brdf;
    brdf.mDiffuse = float4(0.5f, 0.25f, 1.0f, 1.0f);
    brdf.mSpecular = float4(0.2f, 0.4f, 0.1f, 1.0f);
    ScriptedLight light;
    // The refused middle sample is deliberately large: any leak of its nines would swamp the sum.
    // The accepted two add up to (1.5, 2, 3).
    light.diffuseSamples = {float4(1, 1, 1, 1), float4(9, 9, 9, 0), float4(0.5f, 1, 2, 1)};
    light.phongSamples = {float4(2, 2, 2, 1), float4(1, 0, 1, 1)};

    const float4 both =
        brdf.lit(&light, 0.3f, 0.7f, ray, P, N, V, context, false, false, true, true);
    // Each sum is multiplied by the matching colour: red is 1.5 × 0.5 + 3 × 0.2 = 1.35. The
    // samples arrive already weighted, so no cosine or power appears.
    const float4 expected(1.5f * 0.5f + 3.0f * 0.2f, 2.0f * 0.25f + 2.0f * 0.4f,
                          3.0f * 1.0f + 3.0f * 0.1f, 1.0f);
    ExpectNear4(both, expected, 1e-6f);
    ASSERT_EQ(light.phongAxes.size(), 2u);
    ExpectNear4(light.phongAxes[0], Dir(-std::sin(0.4f), 0, std::cos(0.4f)), 1e-5f);

    // With both lobes switched off the answer is opaque black, whereas the null light below gives
    // zero in the fourth channel too.
    EXPECT_EQ(brdf.lit(&light, 0.3f, 0.7f, ray, P, N, V, context, false, false, false, false),
              float4(0, 0, 0, 1));
    EXPECT_EQ(brdf.lit(nullptr, 0.3f, 0.7f, ray, P, N, V, context, false, false, true, true),
              float4(0, 0, 0, 0));
    PhongBRDF black = brdf;
    // The 1 in the fourth component must not count as colour, or the diffuse lobe would still be
    // sampled.
    black.mDiffuse = float4(0, 0, 0, 1);
    // Earlier calls in this test have raised the counter, so it restarts before the call under
    // test.
    light.diffuseCalls = 0;
    black.lit(&light, 0.3f, 0.7f, ray, P, N, V, context, false, false, true, false);
    EXPECT_EQ(light.diffuseCalls, 0) << "a black diffuse colour samples nothing";
}

}  // namespace
