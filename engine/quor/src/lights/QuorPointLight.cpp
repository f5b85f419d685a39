/*
 * Registers the point light's parameters, keeps its emitted colour in step with them, and answers
 * the quick rejection tests and the distance fall-off, while the sampling of the disk comes from
 * the base class.
 */
#include "engine/quor/src/lights/QuorPointLight.h"

#include <cmath>

#include "engine/quor/src/lights/QuorPositionalLightSampling.h"

namespace Quor {

constinit const PointLight::type_t PointLight::mType;

namespace {

constexpr double kSilhouetteCosine = 0.05;

}  // namespace

PointLight::PointLight() {
    registerParam("Casts Shadows", &mbCastsShadows, 1, INTERP_VALUES);
    registerParam("Transparent Shadows", &mbTransparentShadows, 1, INTERP_VALUES);
    registerParam("Radius", &mfRadius, 1, INTERP_VALUES);
    registerParam("Samples", &mnSamples, 1, INTERP_VALUES);
    registerParam("Position", mvPosition.data(), 3, INTERP_VALUES);
    registerParam("Intensity", &mfIntensity, 1, INTERP_VALUES);
    registerParam("Color", mvColor.data(), 4, INTERP_COLOR);
    registerParam("Attenuation", mvAttenuation.data(), 4, INTERP_VALUES);
    PointLight::onParamChange(0);
}

void PointLight::onParamChange(int index) {
    Light::onParamChange(index);
    mvEmittedColor = mfIntensity * mvColor;
}

bool PointLight::inSilhouette(const float4& P, const float4&, const float4& Ng) const {
    // The test is one-sided: a light below the horizon counts as well as one less than about 3°
    // above it.
    return static_cast<double>(gml::Dot4(UnitTowards(mvPosition, P), Ng)) <= kSilhouetteCosine;
}

bool PointLight::fastShadingReject(const float4& P, const float4& N, const float4&) const {
    if (mfIntensity <= 0.0f) return true;
    const float4 d = mvPosition - P;
    const float distanceSquared = gml::LengthSquared(d);
    const float distance = std::sqrt(distanceSquared);
    const float r = mfRadius;
    // Rejects when the cosine to N is below −r / √(distance² + r²): radius 3 at distance 4 gives
    // −0.6, where the disk's upper rim just touches the plane. At distance 0 the NaN compares
    // false and the light is kept.
    return -r > std::sqrt(distanceSquared + r * r) * (gml::Dot4(d, N) / distance);
}

float4 PointLight::attenuation(const float4&, const float4&, float distance) const {
    return float4::Splat(DistanceWindow(mvAttenuation, distance));
}

}  // namespace Quor
