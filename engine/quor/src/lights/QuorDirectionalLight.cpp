/*
 * Samples a light at infinite distance whose directions fill a cap about mvDirection. Setters and
 * parameters change the raw values, and onParamChange derives from them the emitted colour, the
 * frame and the cone threshold that the const shading methods read. A raw value changed without
 * that call leaves the derived ones stale.
 */
#include "engine/quor/src/lights/QuorDirectionalLight.h"

#include <cmath>
#include <limits>

#include "engine/quor/src/Math/QuorOrthonormalBasis3.h"

namespace Quor {

constinit const DirectionalLight::type_t DirectionalLight::mType;

namespace {

constexpr float kQuarterPi = 0.7853982f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kSilhouetteCosine = 0.05f;
// From this radius on the cap reaches every direction above any tangent plane.
constexpr float kHemisphereRadius = 2.0f;
constexpr float kMaxRadius = 4.0f;
constexpr float kMinDirectionLengthSquared = 1e-18f;

}  // namespace

DirectionalLight::DirectionalLight() {
    registerParam("Casts Shadows", &mbCastsShadows, 1, INTERP_VALUES);
    registerParam("Transparent Shadows", &mbTransparentShadows, 1, INTERP_VALUES);
    registerParam("Radius", &mfRadius, 1, INTERP_VALUES);
    registerParam("Samples", &mnSamples, 1, INTERP_VALUES);
    registerParam("Direction", mvDirection.data(), 4, INTERP_VALUES);
    registerParam("Intensity", &mfIntensity, 1, INTERP_VALUES);
    registerParam("Color", mvColor.data(), 4, INTERP_COLOR);
    DirectionalLight::onParamChange(0);
}

// Stores the way back to the light: (0, -2, 0) becomes (0, 2, 0), whose squared length 4 scales it
// to about (0, 1, 0). The length test keeps a zero vector away from the reciprocal root.
void DirectionalLight::setDirection(float x, float y, float z) {
    const float4 d(-x, -y, -z, 0.0f);
    const float lengthSquared = gml::LengthSquared(d);
    mvDirection = lengthSquared >= kMinDirectionLengthSquared
                      ? d * gml::ApproxReciprocalSqrt(lengthSquared)
                      : float4(0.0f, 0.0f, 1.0f, 0.0f);
    onParamChange(0);
}

// Intensity 1 makes the emitted colour equal the colour, just what onParamChange would compute, so
// no call is needed.
void DirectionalLight::setColor(float r, float g, float b) {
    mvColor = float4(r, g, b, 0.0f);
    mvEmittedColor = mvColor;
    mfIntensity = 1.0f;
}

void DirectionalLight::onParamChange(int index) {
    Light::onParamChange(index);
    mvEmittedColor = mfIntensity * mvColor;
    // "Direction" spans four values and starts as (0, 0, 1, 1); a 1 in the fourth lane would
    // enter every dot product and tilt the frame, so the direction is kept a direction.
    mvDirection[3] = 0.0f;
    const OrthonormalBasis3 frame = OrthonormalBasis3::CreateFromW(mvDirection);
    mvFrameU = frame.U();
    mvFrameV = frame.V();
    mvFrameW = frame.W();
    // Past radius 2 the sine would rise again (radius 3 gives -0.707) and reject lit points, hence
    // the fixed -1.
    mfConeThreshold = mfRadius < kHemisphereRadius ? std::sin(-kQuarterPi * mfRadius) : -1.0f;
    if (mfRadius > kMaxRadius) mfRadius = kMaxRadius;
    if (mfRadius < 0.0f) mfRadius = 0.0f;
}

bool DirectionalLight::inSilhouette(const float4&, const float4&, const float4& Ng) const {
    return gml::Dot4(Ng, mvDirection) <= kSilhouetteCosine;
}

// At radius 1 the threshold is -0.707: a normal 135° or more from the axis has the whole 45° cap
// below its horizon. The negated comparison also rejects a NaN.
bool DirectionalLight::fastShadingReject(const float4&, const float4& N, const float4&) const {
    if (mfIntensity <= 0.0f) return true;
    return !(gml::Dot4(N, mvDirection) > mfConeThreshold);
}

void DirectionalLight::radianceSamplefromUV(float u, float v, const float4&, const float4&,
                                            const float4&, const RayQueryContext&, RenderContext&,
                                            const MaterialBRDF&, float4* direction, float* distance,
                                            float4* radiance, int) const {
    // Taking the cosine linearly in v spreads samples evenly over the cap's area. At radius 2, v =
    // 0.5 gives cosine 0.5, or 60°; at radius 0 the cosine is 1 for every v, so all samples follow
    // the axis.
    const float cosTheta = 1.0f - (1.0f - std::cos(mfRadius * kQuarterPi)) * v;
    const float sinTheta = std::sqrt(1.0f - cosTheta * cosTheta);
    const float phi = kTwoPi * u;
    const float4 d = (std::cos(phi) * sinTheta) * mvFrameU + (std::sin(phi) * sinTheta) * mvFrameV +
                     cosTheta * mvFrameW;
    *direction = d * gml::ApproxReciprocalSqrt(gml::LengthSquared(d));
    *distance = std::numeric_limits<float>::infinity();
    *radiance = mvEmittedColor;
}

}  // namespace Quor
