/*
 * Lights a surface from a background shader that surrounds the scene. Each sampling method picks a
 * direction, looks up the background there through environmentColor, and scales the colour by the
 * weight that belongs to the way the direction was drawn. hasImportanceSampling decides for the
 * uniform, cosine and Phong-lobe samplers whether the background or a closed formula supplies the
 * direction. The combined Phong reflectance sampler goes further and also applies the shadow and
 * the material, so its result is reflected light and not incoming light.
 */
#include "engine/quor/src/lights/QuorSphericalEnvIBLLight.h"

#include "engine/quor/src/lights/QuorUtilsSampling.h"
#include "engine/quor/src/shaders/QuorBackgroundShader.h"
#include "engine/quor/src/shaders/QuorMaterialBRDF.h"

namespace Quor {

constinit const SphericalEnvIBLLight::type_t SphericalEnvIBLLight::mType;

namespace {

constexpr float4 kNoLight(0.0f, 0.0f, 0.0f, 0.0f);
// A uniform hemisphere sample's weight against the cosine-weighted one: 1 / (1/2π · π).
constexpr float kUniformHemisphereWeight = 2.0f;
// The own Phong-reflectance sample leaves its distance here.
constexpr float kReflectanceSampleDistance = 1e12f;

// The fourth lane is ignored, so a colour that differs from zero only in its alpha counts as
// black.
bool AnyColor(const float4& c) {
    return c[0] != 0.0f || c[1] != 0.0f || c[2] != 0.0f;
}

}  // namespace

SphericalEnvIBLLight::SphericalEnvIBLLight() {
    mbCastsShadows = true;
    mbTransparentShadows = true;
    mbEvaluateHighlights = true;
    registerParam("Casts Shadows", &mbCastsShadows, 1, INTERP_VALUES);
    registerParam("Transparent Shadows", &mbTransparentShadows, 1, INTERP_VALUES);
    registerParam("Evaluate Highlights", &mbEvaluateHighlights, 1, INTERP_VALUES);
    registerParam("Samples", &mnSamples, 1, INTERP_VALUES);
    registerParam("Color", mvLightColor.data(), 4, INTERP_COLOR);
    setSamples(kDefaultSamples);
    // The parameter hook is run once by hand, so that whatever it derives matches the defaults
    // before a parameter is first set.
    SphericalEnvIBLLight::onParamChange(0);
}

SphericalEnvIBLLight::~SphericalEnvIBLLight() = default;

void SphericalEnvIBLLight::setColor(float r, float g, float b) {
    mvLightColor = float4(r, g, b, 0.0f);
    mvColor = mvLightColor;
    mfIntensity = 1.0f;
}

void SphericalEnvIBLLight::setEnvironment(Ref<IBackgroundShader> environment) {
    // A background that is not a BackgroundShader makes the cast yield null. The light then
    // behaves as if it had no environment, and its lookups return kNoLight.
    mpEnvironment = Ref<BackgroundShader>(dynamic_cast<BackgroundShader*>(environment.get()));
}

float4 SphericalEnvIBLLight::environmentColor(const float4& P, const float4& direction) const {
    if (!mpEnvironment) return kNoLight;
    return mpEnvironment->evaluate(P, direction, false).color;
}

void SphericalEnvIBLLight::radiance(const float4& P, const float4& direction, float4* radiance,
                                    double* distance) const {
    *distance = kFarDistance;
    *radiance = environmentColor(P, direction);
}

bool SphericalEnvIBLLight::hasImportanceSampling() const {
    // The null test must stay first, as the other two calls go through the pointer. A constant
    // background looks the same in all directions, so there is nothing to aim at and the
    // formula-based samplers serve it.
    return mpEnvironment && mpEnvironment->getUseImportanceSampling() &&
           !mpEnvironment->isConstant();
}

bool SphericalEnvIBLLight::hasIBL() const {
    return hasImportanceSampling();
}

void SphericalEnvIBLLight::evaluateSample(float u, float v, const RayQueryContext& query,
                                          const float4& P, const float4& N, const float4& Vw,
                                          const MaterialBRDF& brdf, RenderContext& context,
                                          bool castShadows, bool backFacing, bool diffuse,
                                          bool specular, float4* result) const {
    *result += brdf.lit(this, u, v, query, P, N, Vw, context, castShadows, backFacing, diffuse,
                        specular && mbEvaluateHighlights);
}

void SphericalEnvIBLLight::evaluateNoShadows(const float4& P, const float4& N, const float4&,
                                             const float4& Vw, const RayQueryContext& query,
                                             const SurfaceContext&, RenderContext& context,
                                             const MaterialBRDF& brdf, bool backFacing,
                                             bool diffuse, bool, float4* result) const {
    // Without an environment *result keeps its value. Otherwise the unnamed flag before it is
    // ignored and a fixed false is passed on in its place.
    if (!mpEnvironment) return;
    evaluateProgressive(query, P, N, Vw, brdf, context, false, backFacing, diffuse, false, result);
}

void SphericalEnvIBLLight::radianceSamplefromUV(float u, float v, const float4& P, const float4& N,
                                                const float4&, const RayQueryContext&,
                                                RenderContext&, const MaterialBRDF&,
                                                float4* direction, float* distance,
                                                float4* radiance, int) const {
    *distance = kFarDistance;
    // The factor 2 leaves the cosine to the shading: for a constant background of 1, the mean of 2
    // · cosine over uniform directions is 2 · 0.5 = 1, the same as the cosine-weighted sampler
    // gives with weight 1.
    if (!hasImportanceSampling()) {
        *direction = PointOnHemisphereUniform(u, v, N);
        *radiance = kUniformHemisphereWeight * environmentColor(P, *direction);
        return;
    }
    float weight = 0.0f;
    mpEnvironment->getImportanceSampledRandomRayDirection(u, v, N, direction, &weight);
    *radiance = weight * environmentColor(P, *direction);
}

bool SphericalEnvIBLLight::diffuseWeightedRadianceSamplefromUV(float u, float v, const float4& P,
                                                               const float4& N, const float4&,
                                                               const RayQueryContext&,
                                                               RenderContext&, const MaterialBRDF&,
                                                               float4* direction, float* distance,
                                                               float4* radiance, int) const {
    *distance = kFarDistance;
    // The density of these directions already contains the cosine, so the colour goes out
    // unscaled; applying the cosine again would count it twice.
    if (!hasImportanceSampling()) {
        *direction = PointOnHemisphereCosineWeighted(u, v, N);
        *radiance = environmentColor(P, *direction);
        return true;
    }
    float weight = 0.0f;
    // When the background finds no direction, the result is false with black radiance, and
    // *direction should not be relied on.
    if (!mpEnvironment->getDiffuseWeightedImportanceSampledRandomRayDirection(u, v, N, direction,
                                                                              &weight)) {
        *radiance = kNoLight;
        return false;
    }
    *radiance = weight * environmentColor(P, *direction);
    return true;
}

bool SphericalEnvIBLLight::phongLobeWeightedRadianceSamplefromUV(
    float u, float v, const float4& P, const float4& N, const float4& axis, float exponent,
    const RayQueryContext&, RenderContext&, const MaterialBRDF&, float4* direction, float* distance,
    float4* radiance, int) const {
    *distance = kFarDistance;
    // From kAnalyticLobeExponent upwards the lobe itself is sampled even if the background offers
    // importance sampling: the sharper the lobe, the less of the background it covers. Below that,
    // the background draws the direction with the lobe taken into account.
    if (exponent >= kAnalyticLobeExponent || !hasImportanceSampling()) {
        *direction = PointOnHemispherePhongWeighted(u, v, axis, N, exponent);
        *radiance = environmentColor(P, *direction);
        return true;
    }
    float weight = 0.0f;
    if (!mpEnvironment->getPhongWeightedImportanceSampledRandomRayDirection(u, v, N, axis, exponent,
                                                                            direction, &weight)) {
        *radiance = kNoLight;
        return false;
    }
    *radiance = weight * environmentColor(P, *direction);
    return true;
}

// Returns light already reflected towards Vw. True means that the sample carries some colour, so
// false covers a black material, a failed draw and a fully shadowed sample alike.
bool SphericalEnvIBLLight::phongBRDFWeightedRadianceSamplefromUV(
    float u, float v, const float4& P, const float4& N, const float4& Vw, bool castShadows,
    const RayQueryContext& query, RenderContext& context, const PhongBRDF& brdf, float4* direction,
    float* distance, float4* radiance, int) const {
    *radiance = kNoLight;
    *distance = kReflectanceSampleDistance;
    const float4& kd = brdf.mDiffuse;
    const float4& ks = brdf.mSpecular;
    const float diffuseMean = (kd[0] + kd[1] + kd[2]) / 3.0f;
    const float specularMean = (ks[0] + ks[1] + ks[2]) / 3.0f;
    // A material with practically no reflectance leaves before a direction is drawn, so *direction
    // stays unwritten.
    if (diffuseMean + specularMean < 1e-6f) return false;
    // Mirrors Vw about N: N = (0, 0, 1) and Vw = (0.6, 0, 0.8) give (−0.6, 0, 0.8). A nearly zero
    // R is left as it is, since its reciprocal length would blow up.
    float4 R = (2.0f * gml::Dot4(N, Vw)) * N - Vw;
    const float lengthSquared = gml::LengthSquared(R);
    if (lengthSquared >= 1e-6f) R = R * gml::ApproxReciprocalSqrt(lengthSquared);
    bool ok = false;
    // With highlights off, the diffuse sampler takes over and also replaces *distance with
    // kFarDistance; the other path keeps the value set at the top. The shadow test below uses
    // whichever is left.
    if (!mbEvaluateHighlights) {
        ok = diffuseWeightedRadianceSamplefromUV(u, v, P, N, Vw, query, context, brdf, direction,
                                                 distance, radiance, 0);
    } else if (mpEnvironment) {
        float weight = 0.0f;
        ok = mpEnvironment->getDiffusePlusPhongWeightedImportanceSampledRandomRayDirection(
            u, v, N, R, brdf.mShininess, diffuseMean, specularMean, direction, &weight);
        if (ok) *radiance = weight * environmentColor(P, *direction);
    }
    if (!ok) {
        *radiance = kNoLight;
        return false;
    }
    // The shadow scales the incoming light and so comes before brdf.lit, which turns that light
    // into the reflected colour.
    if (castShadows)
        *radiance = *radiance * evaluateShadow(query, P, *direction, *distance, context);
    *radiance = brdf.lit(N, Vw, *direction, *radiance);
    return AnyColor(*radiance);
}

}  // namespace Quor
