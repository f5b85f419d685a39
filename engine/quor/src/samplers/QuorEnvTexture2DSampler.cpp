/*
 * Converts between points of the sampling table, world directions and points of the environment
 * texture, and weights table points by solid angle. The full path is in density: a table point
 * becomes a direction under the internal mapping, then a texture point under the source mapping,
 * and the luminance read there is scaled by the table point's weight. The forward and inverse
 * formulas of a mapping must stay in step, or look-ups by direction would land on other texels
 * than the ones that were weighted.
 */
#include "engine/quor/src/samplers/QuorEnvTexture2DSampler.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/quor/src/asset/QuorAssert.h"
#include "engine/quor/src/textures/QuorTexture2D.h"

namespace Quor {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 2.0f * kPi;
constexpr float kCoordinateLow = 1e-6f;
constexpr float kCoordinateHigh = 0.999999f;
constexpr float kPoleCosine = 0.999999f;
constexpr float kShortestDirectionSquared = 1e-11f;
constexpr float kSphericalWeightFloor = 0.01f;

float Luminance(const float4& c) {
    return 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2];
}

}  // namespace

EnvTexture2DSampler::EnvTexture2DSampler() = default;

EnvTexture2DSampler::~EnvTexture2DSampler() = default;

float4 EnvTexture2DSampler::SphericalPolarDirection(float u, float v) {
    const float phi = (u - 0.5f) * kTwoPi;
    const float theta = v * kPi;
    const float s = std::sin(theta);
    return float4(std::sin(phi) * s, std::cos(theta), std::cos(phi) * s, 0.0f);
}

float4 EnvTexture2DSampler::SphericalPolarCoordinates(const float4& direction) {
    const float lengthSquared = gml::LengthSquared(direction);
    // The negated comparison also rejects a NaN length, which a plain less-than test would let
    // through.
    if (!(lengthSquared >= kShortestDirectionSquared)) {
        QUOR_KIV_REPORT("[ fLenSq>=1e-11f ]", "Bad Ray Direction");
        return float4{};
    }
    const float4 d = direction * (1.0f / std::sqrt(lengthSquared));
    // Close to the poles the x and z lanes are too small to give a stable azimuth, so u is pinned
    // instead of computed.
    if (std::fabs(d[1]) >= kPoleCosine)
        return float4(kCoordinateLow, d[1] > 0.0f ? kCoordinateLow : kCoordinateHigh, 0.0f, 0.0f);
    // The angle is taken from the nearer pole and mirrored for the lower half: y = −0.5 gives a =
    // π/3 and v = 1 − 1/3 = 2/3, which is θ = 120°.
    const float a = std::acos(std::fabs(d[1]));
    const float v =
        std::clamp(d[1] >= 0.0f ? a / kPi : 1.0f - a / kPi, kCoordinateLow, kCoordinateHigh);
    float u = 0.0f;
    // atan2 takes x first because φ is measured from +z towards +x, so +z gives 0.5 and +x gives
    // 0.75.
    if (d[0] != 0.0f || d[2] != 0.0f)
        u = std::clamp((std::atan2(d[0], d[2]) + kPi) / kTwoPi, kCoordinateLow, kCoordinateHigh);
    return float4(u, v, 0.0f, 0.0f);
}

float4 EnvTexture2DSampler::LightProbeCoordinates(const float4& d) {
    const float r = std::sqrt(d[0] * d[0] + d[1] * d[1]);
    if (r == 0.0f) return float4(0.5f, 0.5f, 0.0f, 0.0f);
    // k scales (x, y) to the radius angle / 2π: +x is 90° from +z, so the radius is 0.25 and the
    // point is (0.75, 0.5). The clamp keeps acos in its domain when z rounds past ±1.
    const float k = std::acos(std::clamp(d[2], -1.0f, 1.0f)) / kTwoPi / r;
    return float4(d[0] * k + 0.5f, d[1] * k + 0.5f, 0.0f, 0.0f);
}

float4 EnvTexture2DSampler::getDirection(float u, float v) const {
    switch (mInternalMapping) {
        case kSphericalPolar:
            return SphericalPolarDirection(u, v);
        case kLightProbe:
            return getDirectionFromCoordinatesLightProbe(u, v);
        default:
            return float4(0.0f, 0.0f, 1.0f, 0.0f);
    }
}

float4 EnvTexture2DSampler::getDirectionFromCoordinatesLightProbe(float u, float v) const {
    const float a = u - 0.5f;
    const float b = v - 0.5f;
    // Table corners lie outside the image disc; capping the radius at 0.5 sends them to about −z,
    // like the rim.
    const float r = std::min(0.5f, std::sqrt(a * a + b * b));
    if (!(r > 0.0f)) return float4(0.0f, 0.0f, 1.0f, 0.0f);
    const float t = kTwoPi * r;
    // Dividing by r here gives (a, b) the length sin t: (0.75, 0.5) has r = 0.25, t = π/2 and s =
    // 4, hence +x.
    const float s = std::sin(t) / r;
    float4 d(a * s, b * s, std::cos(t), 0.0f);
    const float lengthSquared = gml::LengthSquared(d);
    if (lengthSquared >= kShortestDirectionSquared) d = d * (1.0f / std::sqrt(lengthSquared));
    return d;
}

float4 EnvTexture2DSampler::getSourceCoordinatesFromDirection(const float4& direction) const {
    switch (mSourceMapping) {
        case kSphericalPolar:
            return SphericalPolarCoordinates(direction);
        case kLightProbe:
            return LightProbeCoordinates(direction);
        default:
            return float4(0.0f, 0.0f, 1.0f, 0.0f);
    }
}

float4 EnvTexture2DSampler::getSourceCoordinatesFromInternalCoordinates(float u, float v) const {
    // Equal mappings skip the round trip, which would cost trigonometry and move points near the
    // poles through the pinning and clamping.
    if (mSourceMapping == mInternalMapping) return float4(u, v, 0.0f, 0.0f);
    return getSourceCoordinatesFromDirection(getDirection(u, v));
}

float EnvTexture2DSampler::geometricWeightSphericalPolar(float, float v) const {
    return std::max(kSphericalWeightFloor, std::cos((v - 0.5f) * kPi));
}

// The light probe's radius grows linearly with the angle from +z: a ring of radius t/2 covers
// 2 sin(πt) / (πt) times the solid angle per unit area that the image's centre does.
float EnvTexture2DSampler::geometricWeightLightProbe(float u, float v) const {
    const float a = u - 0.5f;
    const float b = v - 0.5f;
    const float t = std::min(1.0f, 2.0f * std::sqrt(a * a + b * b));
    if (t > 1e-6f) return 2.0f * std::sin(kPi * t) / (kPi * t);
    return 2.0f;
}

float EnvTexture2DSampler::geometricWeight(float u, float v) const {
    switch (mInternalMapping) {
        case kSphericalPolar:
            return geometricWeightSphericalPolar(u, v);
        case kLightProbe:
            return geometricWeightLightProbe(u, v);
        default:
            return 1.0f;
    }
}

float EnvTexture2DSampler::density(float u, float v) const {
    if (mpTexture == nullptr) return 0.0f;
    // Only the texture read uses the remapped point; the weight stays with (u, v), because it
    // describes the table's own parameterisation.
    const float4 p = getSourceCoordinatesFromInternalCoordinates(u, v);
    const float4 c = mpTexture->sampleLevel(0, p[0], p[1], Texture2D::kRepeatClamp);
    return Luminance(c) * geometricWeight(u, v);
}

float4 EnvTexture2DSampler::color(float u, float v) const {
    if (mpTexture == nullptr) return float4{};
    return mpTexture->sampleLevel(0, u, v, Texture2D::kRepeatClamp);
}

}  // namespace Quor
