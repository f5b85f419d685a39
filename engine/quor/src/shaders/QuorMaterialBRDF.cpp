/*
 * Evaluates how a surface answers light, in two forms. The direct form takes a known light
 * direction and radiance; the sampled form asks a light for directions and radiance, applies
 * shadows on request and sums the answers. The base class gives black and takes a single sample,
 * while the Phong class loops separately over diffuse and specular samples. In the sampled forms a
 * null light yields zero.
 */
#include "engine/quor/src/shaders/QuorMaterialBRDF.h"

#include <cmath>

#include "engine/quor/src/lights/QuorLight.h"

namespace Quor {

namespace {

bool AnyColor(const float4& c) {
    return c[0] != 0.0f || c[1] != 0.0f || c[2] != 0.0f;
}

// 2(N·V)N − V, normalised unless it is (nearly) zero.
float4 MirrorDirection(const float4& N, const float4& V) {
    float4 R = (2.0f * gml::Dot4(N, V)) * N - V;
    const float lengthSquared = gml::LengthSquared(R);
    if (lengthSquared >= 1e-6f) R = R * gml::ApproxReciprocalSqrt(lengthSquared);
    return R;
}

}  // namespace

float4 MaterialBRDF::unlit(const float4&, const float4&) const {
    return float4(0.0f, 0.0f, 0.0f, 1.0f);
}

float4 MaterialBRDF::lit(const float4&, const float4&, const float4&, const float4&) const {
    return float4(0.0f, 0.0f, 0.0f, 1.0f);
}

float4 MaterialBRDF::lit(const Light* light, float u, float v, const RayQueryContext& ray,
                         const float4& P, const float4& N, const float4& V, RenderContext& context,
                         bool shadows, bool, bool, bool) const {
    const float4 zero(0.0f, 0.0f, 0.0f, 0.0f);
    if (light == nullptr) return zero;
    float4 L, radiance;
    float distance = 0.0f;
    light->radianceSamplefromUV(u, v, P, N, V, ray, context, *this, &L, &distance, &radiance, 0);
    // Light from below the horizon is dropped before the shadow query, which saves that work.
    if (gml::Dot4(L, N) <= 0.0f) return zero;
    if (shadows) radiance = radiance * light->evaluateShadow(ray, P, L, distance, context);
    float4 c = lit(N, V, L, radiance);
    // The test ignores the fourth component, so the base class's black result with alpha 1 skips
    // attenuation and keeps that alpha.
    if (AnyColor(c)) c = c * light->attenuation(P, L, distance);
    return c;
}

float4 PhongBRDF::unlit(const float4&, const float4&) const {
    return mAmbient * mDiffuse + mEmissive;
}

float4 PhongBRDF::lit(const float4& N, const float4& V, const float4& L, const float4& C) const {
    const float d = gml::Dot4(N, L);
    // A light behind the surface adds neither term, so the half vector cannot produce a highlight
    // there.
    if (d < 0.0f) return float4(0.0f, 0.0f, 0.0f, 0.0f);
    float4 result = d * (mDiffuse * C);
    const float4 H = L + V;
    const float4 unitH = H * gml::ApproxReciprocalSqrt(gml::LengthSquared(H));
    const float s = gml::Dot4(N, unitH);
    if (s > mSpecularCutoff) result += std::pow(s, mShininess) * (mSpecular * C);
    return result;
}

float4 PhongBRDF::lit(const Light* light, float u, float v, const RayQueryContext& ray,
                      const float4& P, const float4& N, const float4& V, RenderContext& context,
                      bool shadows, bool, bool diffuse, bool specular) const {
    if (light == nullptr) return float4(0.0f, 0.0f, 0.0f, 0.0f);
    float4 sum(0.0f, 0.0f, 0.0f, 0.0f);
    float4 direction, colour;
    float distance = 0.0f;
    const int diffuseSamples = light->getNumDiffuseSamples();
    if (diffuse && AnyColor(mDiffuse)) {
        for (int i = 0; i < diffuseSamples; ++i) {
            // The light returns colour already weighted for the diffuse lobe, so no cosine,
            // attenuation or division by the sample count is applied here. A false return skips
            // just that sample.
            if (!light->diffuseWeightedRadianceSamplefromUV(u, v, P, N, V, ray, context, *this,
                                                            &direction, &distance, &colour, i))
                continue;
            if (shadows)
                colour = colour * light->evaluateShadow(ray, P, direction, distance, context);
            sum += colour * mDiffuse;
        }
    }
    if (specular && AnyColor(mSpecular)) {
        const int phongSamples = light->getNumPhongSamples();
        // The sampled highlight is centred on the mirror direction, whereas the direct form above
        // measures from the half vector, so the same mShininess gives differently shaped
        // highlights in the two.
        const float4 R = MirrorDirection(N, V);
        for (int i = 0; i < phongSamples; ++i) {
            if (!light->phongLobeWeightedRadianceSamplefromUV(u, v, P, N, R, mShininess, ray,
                                                              context, *this, &direction, &distance,
                                                              &colour, i))
                continue;
            if (shadows)
                colour = colour * light->evaluateShadow(ray, P, direction, distance, context);
            sum += colour * mSpecular;
        }
    }
    return float4(sum[0], sum[1], sum[2], 1.0f);
}

}  // namespace Quor
