/*
 * Dims a positional light by distance and by a cone about its direction. Parameters are written
 * straight into the registered members, and onParamChange then rebuilds the values derived from
 * them. The cone tests take the cosine between the stored direction and the unit vector towards
 * the light, so both must point against the beam.
 */
#include "engine/quor/src/lights/QuorSpotLight.h"

#include <algorithm>
#include <cmath>

#include "engine/quor/src/lights/QuorPositionalLightSampling.h"

namespace Quor {

constinit const SpotLight::type_t SpotLight::mType;

namespace {

constexpr float kSilhouetteCosine = 0.15f;
constexpr float kPi = 3.14159265f;
constexpr float kHalfPi = 1.57079633f;

float4 AtUnitLength(const float4& v) {
    return v * gml::ApproxReciprocalSqrt(gml::LengthSquared(v));
}

}  // namespace

SpotLight::SpotLight() {
    registerParam("Casts Shadows", &mbCastsShadows, 1, INTERP_VALUES);
    registerParam("Transparent Shadows", &mbTransparentShadows, 1, INTERP_VALUES);
    registerParam("Radius", &mfRadius, 1, INTERP_VALUES);
    registerParam("Samples", &mnSamples, 1, INTERP_VALUES);
    registerParam("Position", mvPosition.data(), 3, INTERP_VALUES);
    registerParam("Direction", mvDirection.data(), 3, INTERP_VALUES);
    registerParam("Intensity", &mfIntensity, 1, INTERP_VALUES);
    registerParam("Color", mvColor.data(), 4, INTERP_COLOR);
    registerParam("Attenuation", mvAttenuation.data(), 4, INTERP_VALUES);
    registerParam("Falloff", mvFalloff.data(), 4, INTERP_VALUES);
    SpotLight::onParamChange(0);
}

void SpotLight::setDirection(float x, float y, float z) {
    // Negated because callers give the way the beam travels: a beam straight down, (0, -1, 0), is
    // stored as (0, 1, 0).
    mvDirection = AtUnitLength(float4(-x, -y, -z, 0.0f));
}

void SpotLight::setCone(float outerAngle, float innerAngle, float power) {
    // Both are full cone angles in degrees, halved here: outer 60 gives cos 30° ≈ 0.866, inner 40
    // gives cos 20° ≈ 0.940.
    const float c1 = std::cos(outerAngle * kPi / 180.0f * 0.5f);
    const float c2 = std::cos(innerAngle * kPi / 180.0f * 0.5f);
    mvFalloff = float4(c1, c2, power, c1);
}

void SpotLight::onParamChange(int index) {
    Light::onParamChange(index);
    mvEmittedColor = mfIntensity * mvColor;
    // A direction set as a parameter can have any length, but the cone tests need a unit vector
    // for their dot product to be a cosine.
    mvDirection = AtUnitLength(mvDirection);
}

bool SpotLight::inSilhouette(const float4& P, const float4&, const float4& Ng) const {
    return gml::Dot4(UnitTowards(mvPosition, P), Ng) <= kSilhouetteCosine;
}

bool SpotLight::fastShadingReject(const float4& P, const float4&, const float4&) const {
    if (mfIntensity <= 0.0f) return true;
    return mvFalloff[0] > gml::Dot4(UnitTowards(mvPosition, P), mvDirection);
}

float SpotLight::coneEdge(const float4& P) const {
    const float x = gml::Dot4(UnitTowards(mvPosition, P), mvDirection);
    const float f0 = mvFalloff[0], f1 = mvFalloff[1], power = mvFalloff[2], f3 = mvFalloff[3];
    if (power > 0.0f) {
        // Rounding can carry the cosine just past ±1, where acos has no value.
        const float theta = std::acos(std::clamp(x, -1.0f, 1.0f));
        // With edge scale 1, power 2 and θ = 0.5 this gives t = 0.25, so the factor is cos 0.5 ≈
        // 0.88.
        const float t = std::pow((theta + theta) / (f3 + f3), power) * f3;
        // cos(2t) turns negative beyond π/2: the edge has gone dark there (and where t has
        // no value, as for a zero edge scale).
        return t + t < kHalfPi ? std::cos(t + t) : 0.0f;
    }
    // These two returns also protect the division below: equal or swapped cosines leave through
    // one of them. With 0.9 and 0.96, x = 0.93 gives s = 0.5 and a factor of 0.5.
    if (x <= f0) return 0.0f;
    if (x >= f1) return 1.0f;
    const float s = (x - f0) / (f1 - f0);
    return (3.0f - 2.0f * s) * s * s;
}

float4 SpotLight::attenuation(const float4& P, const float4&, float distance) const {
    return float4::Splat(DistanceWindow(mvAttenuation, distance) * coneEdge(P));
}

}  // namespace Quor
