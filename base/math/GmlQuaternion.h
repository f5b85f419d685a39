#pragma once
// The SIMD quaternion of the matrix code: four floats x, y, z, w in memory order, the
// scalar part w last (unlike the host's KivQuat, which puts w first).

#include "base/math/GmlVector.h"

namespace gml {

template <typename T, STRATEGY S = Simd>
struct alignas(16) Quaternion {
    Vector<4, T, S> q{T(0), T(0), T(0), T(1)};

    constexpr Quaternion() = default;
    constexpr Quaternion(T x, T y, T z, T w) : q(x, y, z, w) {}

    constexpr T x() const { return q.e[0]; }
    constexpr T y() const { return q.e[1]; }
    constexpr T z() const { return q.e[2]; }
    constexpr T w() const { return q.e[3]; }

    friend constexpr bool operator==(const Quaternion&, const Quaternion&) = default;
};

using Quaternionf = Quaternion<float, Simd>;
static_assert(sizeof(Quaternionf) == 16);

// The Hamilton product a·b: applying the result rotates by b first, then by a.
template <typename T, STRATEGY S>
constexpr Quaternion<T, S> operator*(const Quaternion<T, S>& a, const Quaternion<T, S>& b) {
    return Quaternion<T, S>(a.w() * b.x() + a.x() * b.w() + a.y() * b.z() - a.z() * b.y(),
                            a.w() * b.y() - a.x() * b.z() + a.y() * b.w() + a.z() * b.x(),
                            a.w() * b.z() + a.x() * b.y() - a.y() * b.x() + a.z() * b.w(),
                            a.w() * b.w() - a.x() * b.x() - a.y() * b.y() - a.z() * b.z());
}

}  // namespace gml
