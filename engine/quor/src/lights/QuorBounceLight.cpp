/*
 * Gives an environment-lit light its own radiance and radianceSamplefromUV, both of which take
 * their colour from environmentColor. Their parameter lists differ from those of the Light methods
 * with the same names, so they overload rather than override: a call with Light's argument list
 * still reaches Light's version. The constructor registers the settings, while the environment is
 * set separately and gives black until then.
 */
#include "engine/quor/src/lights/QuorBounceLight.h"

#include "engine/quor/src/lights/QuorUtilsSampling.h"
#include "engine/quor/src/shaders/QuorBackgroundShader.h"
#include "engine/quor/src/shaders/QuorMaterialBRDF.h"

namespace Quor {

constinit const BounceLight::type_t BounceLight::mType;

namespace {

constexpr float kHalfPi = 1.5707964f;

}  // namespace

// This class has no onParamChange of its own, so the closing call runs Light's and lays the strata
// from mnSamples: 64 samples become 8 by 8.
BounceLight::BounceLight() {
    mbCastsShadows = true;
    mbTransparentShadows = true;
    mbEvaluateHighlights = false;
    registerParam("Casts Shadows", &mbCastsShadows, 1, INTERP_VALUES);
    registerParam("Transparent Shadows", &mbTransparentShadows, 1, INTERP_VALUES);
    registerParam("Evaluate Highlights", &mbEvaluateHighlights, 1, INTERP_VALUES);
    registerParam("Samples", &mnSamples, 1, INTERP_VALUES);
    registerParam("Color", mvLightColor.data(), 4, INTERP_COLOR);
    BounceLight::onParamChange(0);
}

BounceLight::~BounceLight() = default;

void BounceLight::setColor(float r, float g, float b) {
    mvLightColor = float4(r, g, b, 0.0f);
    mvColor = mvLightColor;
    mfIntensity = 1.0f;
}

// The cast yields null for an empty reference as well as for a shader of another class, so either
// one replaces the old environment with none.
void BounceLight::setEnvironment(Ref<IBackgroundShader> environment) {
    mpEnvironment = Ref<BackgroundShader>(dynamic_cast<BackgroundShader*>(environment.get()));
}

float4 BounceLight::environmentColor(const float4& P, const float4& direction) const {
    if (!mpEnvironment) return float4(0.0f, 0.0f, 0.0f, 0.0f);
    return mpEnvironment->evaluateDirection(P, direction, false).color;
}

void BounceLight::radiance(const float4& P, const float4& direction, float4* radiance,
                           double* distance) const {
    *distance = kFarDistance;
    *radiance = environmentColor(P, direction);
}

// The colour is looked up along the very direction handed back. Light::evaluateSample passes a
// further sample index, so its call resolves to Light's version and not to this one.
void BounceLight::radianceSamplefromUV(float u, float v, const float4& P, const float4& N,
                                       const float4&, const RayQueryContext&, RenderContext&,
                                       const MaterialBRDF&, float4* direction, float* distance,
                                       float4* radiance) const {
    *direction = PointOnHemisphereUniform(u, v, N);
    *distance = kFarDistance;
    *radiance = kHalfPi * environmentColor(P, *direction);
}

void BounceLight::evaluateNoShadows(const float4&, const float4&, const float4&, const float4&,
                                    const RayQueryContext&, const SurfaceContext&, RenderContext&,
                                    const MaterialBRDF&, bool, float4*) const {}

// Adds to result, so the caller must have initialised it.
void BounceLight::evaluateSample(float u, float v, const RayQueryContext& query, const float4& P,
                                 const float4& N, const float4& Vw, const MaterialBRDF& brdf,
                                 RenderContext& context, bool castShadows, bool backFacing,
                                 float4* result) const {
    *result += brdf.lit(this, u, v, query, P, N, Vw, context, castShadows, backFacing, true,
                        mbEvaluateHighlights);
}

}  // namespace Quor
