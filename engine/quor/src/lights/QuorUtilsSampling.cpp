/*
 * Builds a frame around the normal or lobe axis, forms a direction in it from an azimuth and a
 * polar cosine, and turns that into world space. The samplers differ mainly in how the second
 * number becomes the cosine. The lobe sampler also has to deal with directions below the surface
 * and with exponents that give no usable cosine.
 */
#include "engine/quor/src/lights/QuorUtilsSampling.h"

#include <cmath>

#include "engine/quor/src/Math/QuorOrthonormalBasis3.h"
#include "engine/quor/src/asset/QuorAssert.h"

namespace Quor {

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kLowLimit = 1e-6f;
constexpr float kHighLimit = 0.9999f;

// Below 1e-6 becomes 1e-6, above 0.9999 becomes 0.9999; anything else, NaN included, passes.
float LimitOpen(float x) {
    if (x < kLowLimit) return kLowLimit;
    if (x > kHighLimit) return kHighLimit;
    return x;
}

// At most 0.9999 (NaN becomes 0.9999), then at least 1e-6.
float LimitClosed(float x) {
    const float high = x <= kHighLimit ? x : kHighLimit;
    return high >= kLowLimit ? high : kLowLimit;
}

float Azimuth(float u) {
    // Written as a negated test so that NaN is reported too; fabs leaves it NaN.
    if (!(u >= 0.0f)) {
        QUOR_KIV_REPORT("[ randPhi >= 0 ]");
        u = std::fabs(u);
    }
    return kTwoPi * u;
}

float4 FromFrame(const OrthonormalBasis3& frame, float phi, float cosTheta, float sinTheta) {
    return frame.Transform(
        float4(std::cos(phi) * sinTheta, std::sin(phi) * sinTheta, cosTheta, 0.0f));
}

}  // namespace

float4 PointOnHemisphereUniform(float u, float v, const float4& N) {
    const OrthonormalBasis3 frame = OrthonormalBasis3::CreateFromW(N);
    const float phi = Azimuth(u);
    if (!(v >= 0.0f)) QUOR_KIV_REPORT("[ randTheta >= 0 ]");
    // Bands of equal height on a sphere have equal area, so taking v itself as the cosine is
    // uniform: v = 0.5 lies 60° from N.
    const float cosTheta = LimitClosed(v);
    return FromFrame(frame, phi, cosTheta, std::sqrt(1.0f - cosTheta * cosTheta));
}

float4 PointOnHemisphereCosineWeighted(float u, float v, const float4& N) {
    const OrthonormalBasis3 frame = OrthonormalBasis3::CreateFromW(N);
    const float phi = Azimuth(u);
    if (!(v >= 0.0f)) QUOR_KIV_REPORT("[ randTheta >= 0 ]");
    const float limited = LimitClosed(v);
    // The squares of the two roots add up to 1, so the direction has unit length: v = 0.25 gives
    // cosine 0.5 and sine 0.866.
    return FromFrame(frame, phi, std::sqrt(limited), std::sqrt(1.0f - limited));
}

float4 PointOnHemispherePhongWeighted(float u, float v, const float4& axis, const float4& N,
                                      float exponent) {
    u = LimitOpen(u);
    v = LimitOpen(v);
    const OrthonormalBasis3 frame = OrthonormalBasis3::CreateFromW(axis);
    const float phi = Azimuth(u);
    if (!(v >= 0.0f)) QUOR_KIV_REPORT("[ randTheta >= 0 ]");
    v = LimitClosed(v);
    if (std::fabs(exponent + 1.0f) < 1e-22f) {
        QUOR_KIV_REPORT("[ false ]", "Bad Phong Power Math");
        exponent = 1.0f;
    }
    // For v = 0.25, exponent 1 gives a cosine of 0.5, while exponent 49 gives about 0.973, much
    // closer to the axis.
    float cosTheta = std::pow(v, 1.0f / (exponent + 1.0f));
    float sinSquared = 1.0f - cosTheta * cosTheta;
    // An exponent below -1 pushes the cosine past 1: -2 with v = 0.5 gives 2, hence 1 - 4 = -3
    // here, and the sample falls back to the axis itself.
    if (!(sinSquared >= 0.0f) || std::isinf(sinSquared)) {
        QUOR_KIV_REPORT("[ false ]", "Bad cosineThetaSquared Math");
        sinSquared = 0.0f;
        cosTheta = 1.0f;
    }
    float4 D = FromFrame(frame, phi, cosTheta, std::sqrt(sinSquared));
    const float below = gml::Dot4(D, N);
    // A dot product of -0.3 becomes 0.3. The mirrored direction keeps its length only if N has
    // unit length.
    if (below < 0.0f) D -= (2.0f * below) * N;
    if (!std::isfinite(D[0]) || !std::isfinite(D[1]) || !std::isfinite(D[2])) {
        QUOR_KIV_REPORT("[ false ]", "Bad PointOnHemispherePhongWeighted Math");
        D = float4(0.0f, 0.0f, 1.0f, 0.0f);
    }
    return D;
}

}  // namespace Quor
