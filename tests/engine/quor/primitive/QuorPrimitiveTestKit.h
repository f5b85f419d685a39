#pragma once
// Shared pieces of the analytic-primitive tests: rays, a stand-in render context, random
// collections built through the construction interface, brute-force searches over a collection's
// list and closed-form world distances computed apart from the primitives' own tests (double
// precision, the world ray taken into object space by the exact inverse).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <random>

#include "base/math/GmlMatrix.h"
#include "engine/quor/src/primitive/QuorPrimitiveCollection.h"
#include "engine/quor/src/primitive/QuorRoundedCone.h"
#include "engine/quor/src/primitive/QuorRoundedCylinder.h"
#include "engine/quor/src/primitive/QuorSphere.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"

namespace quor_test {

using Quor::float4;
using Vec3 = std::array<double, 3>;

inline Quor::RayQueryContext MakeRay(const float4& origin, const float4& direction,
                                     float tMin = 1e-9f, float tMax = 1e16f, uint32_t kind = 0) {
    Quor::RayQueryContext ray;
    ray.mvOrigin = origin;
    ray.mvDirection = direction;
    ray.mvInvDirection = Quor::ApproximateReciprocalDirection(direction);
    ray.mfTMin = tMin;
    ray.mfTMax = tMax;
    ray.mnKindBits = kind;
    return ray;
}

// The searches never read the render context; this gives them something to refer to.
inline const Quor::RenderContext& NoRenderContext() {
    alignas(64) static unsigned char storage[64] = {};
    return *reinterpret_cast<const Quor::RenderContext*>(storage);
}

inline Quor::PrimitivePointSpec Point(float x, float y, float z, float radius) {
    Quor::PrimitivePointSpec p{};
    p.position[0] = x;
    p.position[1] = y;
    p.position[2] = z;
    p.radius = radius;
    p.roundedEnd = 1;
    return p;
}

inline Quor::SphereSpec SphereAt(float x, float y, float z, float radius) {
    Quor::SphereSpec s{};
    s.position[0] = x;
    s.position[1] = y;
    s.position[2] = z;
    s.radius = radius;
    s.color[3] = 1.0f;
    return s;
}

inline Quor::Ref<Quor::PrimitiveCollection> NewCollection() {
    return Quor::Ref<Quor::PrimitiveCollection>(new Quor::PrimitiveCollection);
}

// A placement that rotates, scales unevenly and moves: object to world.
inline gml::Matrix4f SkewedPlacement() {
    const float c = std::cos(0.7f), s = std::sin(0.7f);
    gml::Matrix4f rotation = gml::Matrix4f::Identity();
    rotation(0, 0) = c;
    rotation(0, 1) = -s;
    rotation(1, 0) = s;
    rotation(1, 1) = c;
    gml::Matrix4f scale = gml::Matrix4f::Identity();
    scale(0, 0) = 1.5f;
    scale(1, 1) = 0.6f;
    scale(2, 2) = 1.2f;
    gml::Matrix4f move = gml::Matrix4f::Identity();
    move.col[3] = float4(3.0f, -2.0f, 1.0f, 1.0f);
    return move * rotation * scale;
}

// Primitives of every kind at random in a cube of the given size: spheres, two-point cone polylines
// and two-point cylinder polylines, all capped at both ends.
inline void AddRandomPrimitives(Quor::PrimitiveCollection& collection, int count, float extent,
                                std::mt19937& random) {
    std::uniform_real_distribution<float> place(-extent, extent);
    std::uniform_real_distribution<float> radius(0.05f, 0.6f);
    std::uniform_real_distribution<float> reach(-1.5f, 1.5f);
    std::uniform_int_distribution<int> kind(0, 2);
    for (int i = 0; i < count; ++i) {
        const float x = place(random), y = place(random), z = place(random);
        switch (kind(random)) {
            case 0:
                collection.addSphere(SphereAt(x, y, z, radius(random)));
                break;
            case 1: {
                const float r0 = radius(random), r1 = radius(random);
                collection.beginConePolyline(false);
                collection.addConePolyPoint(Point(x, y, z, r0));
                collection.addConePolyPoint(
                    Point(x + reach(random), y + reach(random), z + reach(random), r1));
                collection.endConePolyline();
                break;
            }
            default: {
                const float r = radius(random);
                collection.beginCylinderPolyline(false);
                collection.addCylinderPoint(Point(x, y, z, r));
                collection.addCylinderPoint(
                    Point(x + reach(random), y + reach(random), z + reach(random), r));
                collection.endCylinderPolyline();
                break;
            }
        }
    }
}

inline float4 RandomDirection(std::mt19937& random) {
    std::normal_distribution<float> gauss;
    for (;;) {
        const float4 d(gauss(random), gauss(random), gauss(random), 0.0f);
        const float length = std::sqrt(gml::Dot4(d, d));
        if (length > 1e-3f) return d * (1.0f / length);
    }
}

// The nearest primitive of the list that the local form of ray hits, each primitive tried on its
// own with the range that the earlier ones left, as the tree does; the local distance in *localT.
inline Quor::Primitive* BruteNearest(const Quor::PrimitiveCollection& collection,
                                     const Quor::RayQueryContext& ray, Quor::LocalRayForm form,
                                     float* localT) {
    const Quor::LocalRay local =
        Quor::MakeLocalRay(form, *collection.getInverseMatrix(), collection.getSlabAxes(), ray);
    Quor::RayQueryContext probe =
        MakeRay(local.ray.origin, local.ray.direction, local.tMin, local.tMax, ray.mnKindBits);
    Quor::Primitive* best = nullptr;
    for (int i = 0; i < collection.getNumberOfPrimitives(); ++i) {
        Quor::Primitive* p = collection.getPrimitive(i);
        if (p->intersectAnalytic(probe, false)) best = p;
    }
    *localT = probe.mfTMax;
    return best;
}

// Whether any primitive of the list is hit by the segment form of ray within its range.
inline bool BruteAny(const Quor::PrimitiveCollection& collection,
                     const Quor::RayQueryContext& ray) {
    const Quor::LocalRay local = Quor::MakeLocalRay(
        Quor::LocalRayForm::Segment, *collection.getInverseMatrix(), collection.getSlabAxes(), ray);
    for (int i = 0; i < collection.getNumberOfPrimitives(); ++i) {
        Quor::RayQueryContext probe =
            MakeRay(local.ray.origin, local.ray.direction, local.tMin, local.tMax, ray.mnKindBits);
        if (collection.getPrimitive(i)->intersectAnalytic(probe, false)) return true;
    }
    return false;
}

// ---- Closed forms, in double precision, in object space -------------------------------------

struct WideRay {
    Vec3 origin;
    Vec3 direction;
};

inline double Dot(const Vec3& a, const Vec3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline Vec3 Sub(const Vec3& a, const Vec3& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
inline Vec3 Along(const WideRay& r, double t) {
    return {r.origin[0] + t * r.direction[0], r.origin[1] + t * r.direction[1],
            r.origin[2] + t * r.direction[2]};
}
inline Vec3 Xyz(const float4& v) {
    return {v[0], v[1], v[2]};
}

// The world ray in object space by the exact inverse of the placement: t is unchanged.
inline WideRay ToObjectSpace(const gml::Matrix4f& placement, const float4& origin,
                             const float4& direction) {
    const gml::Matrix4d inverse = gml::Inverse(gml::Convert<double>(placement));
    const gml::Vector4d o = inverse * gml::Vector4d(origin[0], origin[1], origin[2], 1.0);
    const gml::Vector4d d = inverse * gml::Vector4d(direction[0], direction[1], direction[2], 0.0);
    return {{o[0], o[1], o[2]}, {d[0], d[1], d[2]}};
}

// The first t > 0 at which the ray reaches the ball, from the quadratic.
inline std::optional<double> BallEntry(const WideRay& ray, const Vec3& centre, double radius) {
    const Vec3 oc = Sub(ray.origin, centre);
    const double a = Dot(ray.direction, ray.direction);
    const double b = Dot(oc, ray.direction);
    const double c = Dot(oc, oc) - radius * radius;
    const double disc = b * b - a * c;
    if (disc < 0.0 || c <= 0.0) return std::nullopt;  // a miss, or the origin inside
    const double t = (-b - std::sqrt(disc)) / a;
    if (t <= 0.0) return std::nullopt;
    return t;
}

inline double DistanceToSegment(const Vec3& p, const Vec3& a, const Vec3& b) {
    const Vec3 ab = Sub(b, a);
    const double ll = Dot(ab, ab);
    double s = ll > 0.0 ? Dot(Sub(p, a), ab) / ll : 0.0;
    s = std::clamp(s, 0.0, 1.0);
    const Vec3 q = {a[0] + s * ab[0], a[1] + s * ab[1], a[2] + s * ab[2]};
    const Vec3 pq = Sub(p, q);
    return std::sqrt(Dot(pq, pq));
}

// The first t > 0 at which the ray reaches the capsule of radius r around [a, b]. The distance to a
// segment is convex along a line, so its minimum is found by golden-section search and the entry by
// bisection before it.
inline std::optional<double> CapsuleEntry(const WideRay& ray, const Vec3& a, const Vec3& b,
                                          double r, double far) {
    const auto f = [&](double t) { return DistanceToSegment(Along(ray, t), a, b) - r; };
    if (f(0.0) <= 0.0) return std::nullopt;
    const double g = (std::sqrt(5.0) - 1.0) / 2.0;
    double lo = 0.0, hi = far;
    for (int i = 0; i < 200; ++i) {
        const double m1 = hi - g * (hi - lo), m2 = lo + g * (hi - lo);
        if (f(m1) < f(m2)) {
            hi = m2;
        } else {
            lo = m1;
        }
    }
    const double lowest = 0.5 * (lo + hi);
    if (f(lowest) > 0.0) return std::nullopt;
    lo = 0.0;
    hi = lowest;
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        (f(mid) > 0.0 ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

inline std::optional<double> Earliest(std::optional<double> a, std::optional<double> b) {
    if (!a) return b;
    if (!b) return a;
    return std::min(*a, *b);
}

// The closed-form entry distance of a world ray into one capped primitive of the collection, for
// rays that start outside it.
inline std::optional<double> ClosedFormEntry(const Quor::Primitive& primitive, const WideRay& ray,
                                             double far) {
    if (const auto* s = dynamic_cast<const Quor::Sphere*>(&primitive)) {
        return BallEntry(ray, Xyz(s->mvCenter), s->mfRadius);
    }
    if (const auto* c = dynamic_cast<const Quor::RoundedCone*>(&primitive)) {
        return Earliest(CapsuleEntry(ray, Xyz(c->mvEnd0), Xyz(c->mvEnd1), c->mfRadius0, far),
                        BallEntry(ray, Xyz(c->mvEnd1), c->mfRadius1));
    }
    const auto& y = dynamic_cast<const Quor::RoundedCylinder&>(primitive);
    return CapsuleEntry(ray, Xyz(y.mvEnd0), Xyz(y.mvEnd1), y.mfRadius0, far);
}

// Whether the world point lies inside (or on) the primitive, by the same closed forms.
inline double ClosedFormDepth(const Quor::Primitive& primitive, const Vec3& p) {
    const auto ball = [&](const float4& c, float r) {
        const Vec3 d = Sub(p, Xyz(c));
        return std::sqrt(Dot(d, d)) - r;
    };
    if (const auto* s = dynamic_cast<const Quor::Sphere*>(&primitive)) {
        return ball(s->mvCenter, s->mfRadius);
    }
    if (const auto* c = dynamic_cast<const Quor::RoundedCone*>(&primitive)) {
        return std::min(DistanceToSegment(p, Xyz(c->mvEnd0), Xyz(c->mvEnd1)) - c->mfRadius0,
                        ball(c->mvEnd1, c->mfRadius1));
    }
    const auto& y = dynamic_cast<const Quor::RoundedCylinder&>(primitive);
    return DistanceToSegment(p, Xyz(y.mvEnd0), Xyz(y.mvEnd1)) - y.mfRadius0;
}

}  // namespace quor_test
