#pragma once
// The closed forms the surface shaders must reproduce, written from the renderer's own
// shading rules rather than from the GLSL: Lambert plus a Blinn-Phong highlight per light
// (no 1/pi, the highlight cut off where N.H falls to 0.0001^(1/e)), the distance window of
// spot and point lights and the spot's smooth or power-law edge. Double precision.

#include <algorithm>
#include <cmath>
#include <vector>

namespace kivglsl {

struct V3 {
    double x = 0, y = 0, z = 0;
};
inline V3 operator+(V3 a, V3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline V3 operator-(V3 a, V3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline V3 operator*(double s, V3 a) {
    return {s * a.x, s * a.y, s * a.z};
}
inline V3 operator*(V3 a, V3 b) {
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}
inline double Dot(V3 a, V3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline double Length(V3 a) {
    return std::sqrt(Dot(a, a));
}
inline V3 Unit(V3 a) {
    return (1.0 / Length(a)) * a;
}

enum class LightKind { Infinite, Spot, Point };

struct OracleLight {
    LightKind kind = LightKind::Infinite;
    V3 position;  // towards-the-light direction for infinite lights
    V3 target;    // spot lights
    V3 color{1, 1, 1};
    double cone[4] = {1.5, 0, 0, 0};       // cos half outer, cos half inner, -, half outer
    double attenuation[4] = {0, 0, 0, 0};  // switch, start, end, power
};

inline double DistanceWindow(const OracleLight& l, double distance) {
    if (l.attenuation[0] <= 0 || distance <= l.attenuation[1]) return 1;
    if (distance >= l.attenuation[2]) return 0;
    const double s = (distance - l.attenuation[1]) / (l.attenuation[2] - l.attenuation[1]);
    return 1 - (3 - 2 * s) * s * s;
}

inline double SpotEdge(const OracleLight& l, double x) {
    if (x < l.cone[0]) return 0;
    if (l.attenuation[3] > 0) {
        const double t = std::pow(std::acos(x) / l.cone[3], l.attenuation[3]) * l.cone[3];
        return std::max(std::cos(2 * t), 0.0);
    }
    if (x >= l.cone[1]) return 1;
    const double s = (x - l.cone[0]) / (l.cone[1] - l.cone[0]);
    return (3 - 2 * s) * s * s;
}

// Colour of a point P with unit normal N seen from unit direction V.
inline V3 Shade(V3 P, V3 N, V3 V, V3 kd, V3 ks, double exponent,
                const std::vector<OracleLight>& lights) {
    V3 sum;
    const double cutoff = std::pow(0.0001, 1.0 / exponent);
    for (const OracleLight& l : lights) {
        V3 L;
        double falloff = 1;
        if (l.kind == LightKind::Infinite) {
            L = Unit(l.position);
        } else {
            const V3 toLight = l.position - P;
            const double distance = Length(toLight);
            L = (1.0 / distance) * toLight;
            falloff = DistanceWindow(l, distance);
            if (l.kind == LightKind::Spot)
                falloff *= SpotEdge(l, Dot(-1.0 * L, Unit(l.target - l.position)));
        }
        const double d = Dot(N, L);
        if (d <= 0) continue;
        V3 c = d * (kd * l.color);
        const double s = Dot(N, Unit(L + V));
        if (s > cutoff) c = c + std::pow(s, exponent) * (ks * l.color);
        sum = sum + falloff * c;
    }
    return sum;
}

}  // namespace kivglsl
