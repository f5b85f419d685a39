#pragma once
// The engine's small vectors. A SIMD vector (strategy Simd) holds four lanes x, y, z, w
// in that memory order, 16-byte aligned, and every operation works on all four lanes.
// Points carry w = 1, directions w = 0, planes (a, b, c, d) mean a·x + b·y + c·z + d·w = 0.
// Plain vectors (strategy Plain) of two or three floats serve the printer tool path.
//
// Normalisation follows one recipe everywhere: squared length over four lanes, the
// processor's reciprocal square root estimate and one Newton step, and the zero vector
// below a squared length of 1e-6. Results are unit length to about 22 bits.

#include <xmmintrin.h>

#include <array>
#include <cmath>
#include <cstddef>

namespace gml {

enum STRATEGY : int { Plain = 0, Simd = 1 };

inline constexpr float kNormaliseThreshold = 1e-6f;
inline constexpr float kNormaliseTinyLane = 1e-12f;

template <int N, typename T, STRATEGY S = Simd>
struct alignas(S == Simd ? 16 : alignof(T)) Vector {
    static_assert(N >= 2 && N <= 4, "vectors have two to four lanes");
    std::array<T, N> e{};

    constexpr Vector() = default;
    template <typename... Lanes>
    requires(sizeof...(Lanes) == N) constexpr explicit Vector(Lanes... lanes)
        : e{static_cast<T>(lanes)...} {}

    static constexpr Vector Splat(T value) {
        Vector v;
        v.e.fill(value);
        return v;
    }

    constexpr T& operator[](std::size_t i) { return e[i]; }
    constexpr const T& operator[](std::size_t i) const { return e[i]; }
    constexpr T& x() { return e[0]; }
    constexpr T& y() { return e[1]; }
    constexpr T& z() requires(N >= 3) { return e[2]; }
    constexpr T& w() requires(N >= 4) { return e[3]; }
    constexpr const T& x() const { return e[0]; }
    constexpr const T& y() const { return e[1]; }
    constexpr const T& z() const requires(N >= 3) { return e[2]; }
    constexpr const T& w() const requires(N >= 4) { return e[3]; }
    T* data() { return e.data(); }
    const T* data() const { return e.data(); }

    friend constexpr bool operator==(const Vector&, const Vector&) = default;
};

using Vector4f = Vector<4, float, Simd>;
using Vector4d = Vector<4, double, Simd>;
using Vector3f = Vector<3, float, Plain>;
using Vector2f = Vector<2, float, Plain>;

static_assert(sizeof(Vector4f) == 16 && alignof(Vector4f) == 16);
static_assert(sizeof(Vector4d) == 32 && alignof(Vector4d) == 16);
static_assert(sizeof(Vector3f) == 12 && sizeof(Vector2f) == 8);

template <typename Op, int N, typename T, STRATEGY S>
constexpr Vector<N, T, S> LaneWise(const Vector<N, T, S>& a, const Vector<N, T, S>& b, Op op) {
    Vector<N, T, S> r;
    for (int i = 0; i < N; ++i)
        r.e[i] = op(a.e[i], b.e[i]);
    return r;
}

template <int N, typename T, STRATEGY S>
constexpr Vector<N, T, S> operator+(const Vector<N, T, S>& a, const Vector<N, T, S>& b) {
    return LaneWise(a, b, [](T p, T q) { return p + q; });
}
template <int N, typename T, STRATEGY S>
constexpr Vector<N, T, S> operator-(const Vector<N, T, S>& a, const Vector<N, T, S>& b) {
    return LaneWise(a, b, [](T p, T q) { return p - q; });
}
template <int N, typename T, STRATEGY S>
constexpr Vector<N, T, S> operator*(const Vector<N, T, S>& a, const Vector<N, T, S>& b) {
    return LaneWise(a, b, [](T p, T q) { return p * q; });
}
template <int N, typename T, STRATEGY S>
constexpr Vector<N, T, S> operator/(const Vector<N, T, S>& a, const Vector<N, T, S>& b) {
    return LaneWise(a, b, [](T p, T q) { return p / q; });
}
template <int N, typename T, STRATEGY S>
constexpr Vector<N, T, S> operator*(const Vector<N, T, S>& a, T s) {
    return a * Vector<N, T, S>::Splat(s);
}
template <int N, typename T, STRATEGY S>
constexpr Vector<N, T, S> operator*(T s, const Vector<N, T, S>& a) {
    return a * Vector<N, T, S>::Splat(s);
}
template <int N, typename T, STRATEGY S>
constexpr Vector<N, T, S> operator/(const Vector<N, T, S>& a, T s) {
    return a / Vector<N, T, S>::Splat(s);
}
template <int N, typename T, STRATEGY S>
constexpr Vector<N, T, S> operator-(const Vector<N, T, S>& a) {
    Vector<N, T, S> r;
    for (int i = 0; i < N; ++i)
        r.e[i] = -a.e[i];
    return r;
}
template <int N, typename T, STRATEGY S>
constexpr Vector<N, T, S>& operator+=(Vector<N, T, S>& a, const Vector<N, T, S>& b) {
    return a = a + b;
}
template <int N, typename T, STRATEGY S>
constexpr Vector<N, T, S>& operator-=(Vector<N, T, S>& a, const Vector<N, T, S>& b) {
    return a = a - b;
}
template <int N, typename T, STRATEGY S>
constexpr Vector<N, T, S>& operator*=(Vector<N, T, S>& a, T s) {
    return a = a * s;
}

template <int N, typename T, STRATEGY S>
constexpr Vector<N, T, S> Min(const Vector<N, T, S>& a, const Vector<N, T, S>& b) {
    return LaneWise(a, b, [](T p, T q) { return q < p ? q : p; });
}
template <int N, typename T, STRATEGY S>
constexpr Vector<N, T, S> Max(const Vector<N, T, S>& a, const Vector<N, T, S>& b) {
    return LaneWise(a, b, [](T p, T q) { return p < q ? q : p; });
}

// Summed as (x·x′ + z·z′) + (y·y′ + w·w′), the order of the SIMD horizontal add.
template <typename T, STRATEGY S>
constexpr T Dot4(const Vector<4, T, S>& a, const Vector<4, T, S>& b) {
    return (a.e[0] * b.e[0] + a.e[2] * b.e[2]) + (a.e[1] * b.e[1] + a.e[3] * b.e[3]);
}
template <typename T, STRATEGY S>
constexpr T Dot3(const Vector<4, T, S>& a, const Vector<4, T, S>& b) {
    return (a.e[0] * b.e[0] + a.e[2] * b.e[2]) + a.e[1] * b.e[1];
}
template <typename T>
constexpr T Dot3(const Vector<3, T, Plain>& a, const Vector<3, T, Plain>& b) {
    return a.e[0] * b.e[0] + a.e[1] * b.e[1] + a.e[2] * b.e[2];
}

// (y·z′ − z·y′, z·x′ − x·z′, x·y′ − y·x′, w·w′): two directions give w = 0.
template <typename T, STRATEGY S>
constexpr Vector<4, T, S> Cross(const Vector<4, T, S>& a, const Vector<4, T, S>& b) {
    return Vector<4, T, S>(a.e[1] * b.e[2] - a.e[2] * b.e[1], a.e[2] * b.e[0] - a.e[0] * b.e[2],
                           a.e[0] * b.e[1] - a.e[1] * b.e[0], a.e[3] * b.e[3]);
}

template <typename T, STRATEGY S>
constexpr T LengthSquared(const Vector<4, T, S>& a) {
    return Dot4(a, a);
}

// The processor's 12-bit reciprocal square root estimate refined by one Newton step,
// r ← 0.5·r·(3 − s·r·r).
inline float ApproxReciprocalSqrt(float s) {
    const float r = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(s)));
    return 0.5f * r * (3.0f - s * r * r);
}
inline double ApproxReciprocalSqrt(double s) {
    return static_cast<double>(ApproxReciprocalSqrt(static_cast<float>(s)));
}

// The processor's reciprocal estimate refined by one Newton step, r ← r·(2 − d·r).
// Written as a product rather than 2r − d·r², which overflows for tiny d.
inline float ApproxReciprocal(float d) {
    const float r = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(d)));
    return r * (2.0f - d * r);
}

template <typename T, STRATEGY S>
Vector<4, T, S> Normalized(const Vector<4, T, S>& a) {
    const T s = LengthSquared(a);
    if (!(s >= static_cast<T>(kNormaliseThreshold))) return Vector<4, T, S>{};
    return a * static_cast<T>(ApproxReciprocalSqrt(s));
}

// The variant of the look-at matrix, the rotation about a line and the panorama orbit:
// below the threshold every lane is 1e-12 instead of 0, and the caller gives up.
template <typename T, STRATEGY S>
Vector<4, T, S> NormalizedOrTiny(const Vector<4, T, S>& a) {
    const T s = LengthSquared(a);
    if (!(s >= static_cast<T>(kNormaliseThreshold))) {
        return Vector<4, T, S>::Splat(static_cast<T>(kNormaliseTinyLane));
    }
    return a * static_cast<T>(ApproxReciprocalSqrt(s));
}

template <typename To, typename From, STRATEGY S>
constexpr Vector<4, To, S> Convert(const Vector<4, From, S>& a) {
    return Vector<4, To, S>(a.e[0], a.e[1], a.e[2], a.e[3]);
}

inline constexpr Vector4f Point(float x, float y, float z) {
    return Vector4f(x, y, z, 1.0f);
}
inline constexpr Vector4f Direction(float x, float y, float z) {
    return Vector4f(x, y, z, 0.0f);
}

}  // namespace gml
