#pragma once
// The common ground of the analytic primitives of a primitive collection: spheres, rounded cones
// and rounded cylinders. It holds the owner field and the conventions the three share.
//
// Frame. A primitive's geometry lives in its collection's object space. The collection's tree walk
// hands intersectAnalytic a ray already taken into that space; the surface set-up gets the world
// hit point and uses the collection's placement (object to world), its inverse and the two normal
// matrices. A primitive without an owner is placed at the identity.
//
// Ray tests. Visibility first: flag 8 hides the primitive from every ray, and rays of kind 1 or 2
// see it only with flag 1 (analytic primitives carry flags 0, so such rays never do). Then
// everything is computed in double precision from the single-precision fields, dot products over
// all four lanes (points w = 1, directions w = 0). A hit at t counts when tmin ≤ t < tmax; it
// lowers the query's mfTMax to t and nothing else of the query changes. The any-hit form tries only
// the entry roots; the nearest form also tries the exit roots when no entry root counts, so that a
// ray starting inside finds where it leaves.
//
// Primitives are made complete by their collection and never change; any number of threads test
// them and fill surface records from them at once.

#include <cstdint>

#include "base/math/GmlMatrix.h"
#include "engine/quor/src/Math/QuorFloat4.h"
#include "engine/quor/src/primitive/QuorPrimitive.h"

namespace Quor {

class PrimitiveCollection;

using double4 = gml::Vector4d;

// The four placement matrices that the surface set-up reads.
struct PrimitivePlacement {
    const gml::Matrix4f* matrix;         // object to world
    const gml::Matrix4f* inverse;        // world to object
    const gml::Matrix4f* normal;         // object to world for normals
    const gml::Matrix4f* inverseNormal;  // world to object for normals
};

class AnalyticPrimitive : public Primitive {
  public:
    // The collection that made the primitive; not counted.
    PrimitiveCollection* mpOwner = nullptr;

    // The owner's matrices, or the identity without an owner.
    PrimitivePlacement placement() const;

  protected:
    AnalyticPrimitive() = default;
};

// Boxes and slabs reach this far beyond the radius, so that a grazing hit stays inside them.
inline constexpr float kAnalyticBoundsMargin = 1e-7f;

// Analytic primitives' visibility bits (the triangle's meaning of bits 0 and 3).
inline constexpr uint32_t kAnalyticSeenByKindOneAndTwo = 1;
inline constexpr uint32_t kAnalyticHidden = 8;

inline bool AnalyticPrimitiveSeesRay(uint32_t flags, uint32_t rayKind) {
    if ((flags & kAnalyticHidden) != 0) return false;
    return !((rayKind == 1 || rayKind == 2) && (flags & kAnalyticSeenByKindOneAndTwo) == 0);
}

inline double4 Widen(const float4& v) {
    return gml::Convert<double>(v);
}

// The ray-test acceptance: tmin ≤ t < tmax in double precision, then mfTMax = t.
bool AcceptAnalyticHit(RayQueryContext& query, double t);

// v scaled to unit length by the reciprocal square root estimate and one Newton step, the squared
// length taken over four lanes. Only a vector without length (zero, or not finite) gives the
// fallback: tiny primitives keep their true directions, and squared lengths outside the estimate's
// comfortable range are worked out in double precision.
float4 NormalizeOr(const float4& v, const float4& fallback);

inline float4 TransformPoint(const gml::Matrix4f& m, const float4& p) {
    return (m.col[0] * p[0] + m.col[1] * p[1]) + (m.col[2] * p[2] + m.col[3]);
}
inline float4 TransformDirection(const gml::Matrix4f& m, const float4& d) {
    return (m.col[0] * d[0] + m.col[1] * d[1]) + m.col[2] * d[2];
}
inline float4 WithW(float4 v, float w) {
    v[3] = w;
    return v;
}

// Lane j: dot4(row j of axes, p), the projection of p on the j-th slab axis.
inline float4 ProjectOnAxes(const gml::Matrix4f& axes, const float4& p) {
    return axes * p;
}

// The bounds of a shape that lies within a radius of the segment between two points: a
// rounded cone or cylinder, or a sphere, both of whose points are its centre. Shape gives
// sweepEnd0(), sweepEnd1() and sweepRadius(); box and slabs are those of the two points grown
// by the radius and kAnalyticBoundsMargin.
template <class Shape>
class SweptSpherePrimitive : public AnalyticPrimitive {
  public:
    float4 getBoundsMin() const override {
        const float4 grow = Growth();
        return gml::Min(shape().sweepEnd0() - grow, shape().sweepEnd1() - grow);
    }
    float4 getBoundsMax() const override {
        const float4 grow = Growth();
        return gml::Max(shape().sweepEnd0() + grow, shape().sweepEnd1() + grow);
    }
    float4 getSlabMin(const gml::Matrix4f& axes) const override {
        return gml::Min(ProjectOnAxes(axes, shape().sweepEnd0()),
                        ProjectOnAxes(axes, shape().sweepEnd1())) -
               float4::Splat(shape().sweepRadius()) - float4::Splat(kAnalyticBoundsMargin);
    }
    float4 getSlabMax(const gml::Matrix4f& axes) const override {
        return gml::Max(ProjectOnAxes(axes, shape().sweepEnd0()),
                        ProjectOnAxes(axes, shape().sweepEnd1())) +
               float4::Splat(shape().sweepRadius()) + float4::Splat(kAnalyticBoundsMargin);
    }

  protected:
    SweptSpherePrimitive() = default;

  private:
    const Shape& shape() const { return static_cast<const Shape&>(*this); }
    float4 Growth() const {
        const float e = shape().sweepRadius() + kAnalyticBoundsMargin;
        return float4(e, e, e, 0.0f);
    }
};

}  // namespace Quor
