/*
 * Turns points of the unit square into directions towards a light's disk, and distances into a
 * fall-off factor. SampleLightDisk builds a frame around the direction from UnitTowards, places
 * the point in the disk's plane, and only then measures direction and distance from P to it.
 * DistanceWindow works apart from that, and the functions keep no state.
 */
#include "engine/quor/src/lights/QuorPositionalLightSampling.h"

#include <cmath>

#include "engine/quor/src/Math/QuorOrthonormalBasis3.h"

namespace Quor {

namespace {

constexpr float kQuarterPi = 0.78539816f;
// The central square of the unit square that aims at the fixed offset.
constexpr double kCentralHalfWidth = 0.1;
constexpr float kCentralOffsetU = 0.01f;
constexpr float kCentralOffsetV = 0.02f;

}  // namespace

float4 UnitTowards(const float4& position, const float4& P) {
    const float4 d = position - P;
    return d * gml::ApproxReciprocalSqrt(gml::LengthSquared(d));
}

LightSample SampleLightDisk(float u, float v, const float4& position, float radius,
                            const float4& P) {
    const OrthonormalBasis3 frame = OrthonormalBasis3::CreateFromW(UnitTowards(position, P));
    const float a = 2.0f * u - 1.0f;
    const float b = 2.0f * v - 1.0f;
    float x = kCentralOffsetU, y = kCentralOffsetV;
    // This test has to come before the branches: at a = b = 0 the last of them would divide 0 by
    // 0.
    if (!(std::fabs(static_cast<double>(a)) < kCentralHalfWidth &&
          std::fabs(static_cast<double>(b)) < kCentralHalfWidth)) {
        float rho, phi;
        if (a > -b && a > b) {
            rho = a;
            phi = kQuarterPi * (b / a);
        } else if (-b > a && b > a) {
            rho = -a;
            phi = kQuarterPi * (4.0f + b / a);
        } else {
            // A negative rho (the upper quadrant) lands opposite phi.
            rho = -b;
            // For example, a = 0 and b = 1 give rho = −1 at 270°, which is the point (0, 1) of the
            // unit disk.
            phi = kQuarterPi * (6.0f - a / b);
        }
        x = radius * rho * std::cos(phi);
        y = radius * rho * std::sin(phi);
    }
    const float4 S = position + x * frame.U() + y * frame.V();
    const float4 d = S - P;
    const float length = std::sqrt(gml::LengthSquared(d));
    return {d * (1.0f / length), length};
}

float DistanceWindow(const float4& attenuation, float distance) {
    const float enable = attenuation[0], start = attenuation[1], end = attenuation[2];
    if (enable <= 0.0f) return 1.0f;
    if (distance <= start) return 1.0f;
    if (distance >= end) return 0.0f;
    // The tests above leave only start < distance < end, so the divisor is positive. Start 10, end
    // 20 and distance 12.5 give s = 0.25 and a factor of about 0.844.
    const float s = (distance - start) / (end - start);
    return 1.0f - (3.0f - 2.0f * s) * s * s;
}

}  // namespace Quor
