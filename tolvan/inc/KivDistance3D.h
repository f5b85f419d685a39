#pragma once
// The point of a triangle nearest to a given point, by the parameter-plane region test on the
// triangle's two edge vectors E0 = B − A and E1 = C − A: the nearest point is
// A + s'·E0 + t'·E1 with s', t' ≥ 0 and s' + t' ≤ 1. In the three vertex regions the result is
// the vertex itself, without looking at the two edges that meet there, even where a point of
// one of those edges is nearer. A degenerate triangle (corners coincident or collinear) has no
// parameter plane; it gives the nearest point of its three edges.
//
// KivDistance3D works in single precision, KivDistance3Dd in double; both follow the same
// steps, dot products summed from zero in the order x, y, z. Reentrant.

#include <cmath>

#include "base/math/GmlVector.h"

namespace KivDistance3DDetail {

template <typename T>
struct TrianglePointData {
    T weight2;  // of the second corner
    T weight3;  // of the third corner
    gml::Vector<3, T, gml::Plain>
        point;  // first + weight2 (second − first) + weight3 (third − first)
};

template <typename T>
using Vec3 = gml::Vector<3, T, gml::Plain>;

// The parameter of the point of segment origin + λ·direction nearest to p, λ in [0, 1].
template <typename T>
T SegmentParameter(const Vec3<T>& origin, const Vec3<T>& direction, const Vec3<T>& p) {
    const T length = gml::Dot3(direction, direction);
    if (!(length > T(0))) return T(0);
    const T lambda = gml::Dot3(direction, p - origin) / length;
    return lambda < T(0) ? T(0) : (lambda > T(1) ? T(1) : lambda);
}

template <typename T>
T DistanceSq(const Vec3<T>& a, const Vec3<T>& b) {
    const Vec3<T> d = a - b;
    return gml::Dot3(d, d);
}

// The nearest point of the three edges, as weights of the second and third corner.
template <typename T>
void NearestOnEdges(const Vec3<T>& p, const Vec3<T>& a, const Vec3<T>& b, const Vec3<T>& c, T& s,
                    T& t) {
    const T ab = SegmentParameter(a, b - a, p);
    const T ac = SegmentParameter(a, c - a, p);
    const T bc = SegmentParameter(b, c - b, p);
    const T candidates[3][2] = {{ab, T(0)}, {T(0), ac}, {T(1) - bc, bc}};
    T best = T(0);
    for (int i = 0; i < 3; ++i) {
        const Vec3<T> q = a + (b - a) * candidates[i][0] + (c - a) * candidates[i][1];
        const T d = DistanceSq(p, q);
        if (i == 0 || d < best) {
            best = d;
            s = candidates[i][0];
            t = candidates[i][1];
        }
    }
}

template <typename T>
Vec3<T> NearestPointOnTriangle(const Vec3<T>& p, const Vec3<T>& a, const Vec3<T>& b,
                               const Vec3<T>& c, TrianglePointData<T>* data) {
    const Vec3<T> e0 = b - a, e1 = c - a, d0 = a - p;
    const T ea = gml::Dot3(e0, e0), eb = gml::Dot3(e0, e1), ec = gml::Dot3(e1, e1);
    const T ed = gml::Dot3(e0, d0), ee = gml::Dot3(e1, d0);
    const T det = ea * ec - eb * eb;
    T s = eb * ee - ec * ed;
    T t = eb * ed - ea * ee;
    if (!(det > T(0))) {
        NearestOnEdges(p, a, b, c, s, t);
    } else if (s + t <= det) {
        if (s >= T(0) && t >= T(0)) {
            const T inverse = T(1) / det;
            s *= inverse;
            t *= inverse;
        } else if (s >= T(0)) {
            t = T(0);
            s = ed >= T(0) ? T(0) : (ea <= -ed ? T(1) : -ed / ea);
        } else {
            s = T(0);
            t = (ee < T(0) && t >= T(0)) ? (ec <= -ee ? T(1) : -ee / ec) : T(0);
        }
    } else if (s >= T(0) && t >= T(0)) {
        const T numer = (ee + ec) - eb - ed;
        if (numer > T(0)) {
            const T denom = ea - T(2) * eb + ec;
            s = numer >= denom ? T(1) : numer / denom;
        } else {
            s = T(0);
        }
        t = T(1) - s;
    } else if (s >= T(0)) {
        s = T(1);
        t = T(0);
    } else {
        s = T(0);
        t = T(1);
    }
    const Vec3<T> nearest = a + e0 * s + e1 * t;
    if (data != nullptr) *data = TrianglePointData<T>{s, t, nearest};
    return nearest;
}

}  // namespace KivDistance3DDetail

namespace KivDistance3D {

using Vec3 = gml::Vector<3, float, gml::Plain>;
using KivTrianglePointData = KivDistance3DDetail::TrianglePointData<float>;

inline Vec3 NearestPointOnTriangle(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c,
                                   KivTrianglePointData* data) {
    return KivDistance3DDetail::NearestPointOnTriangle(p, a, b, c, data);
}
// The sum of the three squared coordinate differences to the nearest point.
inline float PointToTriangleSq(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c,
                               KivTrianglePointData* data) {
    return KivDistance3DDetail::DistanceSq(p, NearestPointOnTriangle(p, a, b, c, data));
}
inline float PointToTriangle(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c,
                             KivTrianglePointData* data) {
    return std::sqrt(PointToTriangleSq(p, a, b, c, data));
}

}  // namespace KivDistance3D

namespace KivDistance3Dd {

using Vec3 = gml::Vector<3, double, gml::Plain>;
using KivTrianglePointData = KivDistance3DDetail::TrianglePointData<double>;

inline Vec3 NearestPointOnTriangle(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c,
                                   KivTrianglePointData* data) {
    return KivDistance3DDetail::NearestPointOnTriangle(p, a, b, c, data);
}

}  // namespace KivDistance3Dd
