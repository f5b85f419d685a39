#pragma once
// The ray tracer's axis-aligned box: a minimum and a maximum corner, each four floats. The
// fourth lane is carried along by every union and intersection but never tested. The empty
// box is minimum 1e16, maximum −1e16 in all four lanes, so that growing it by anything gives
// that thing; the tree builders, the triangle trees, the render trees and the transformed
// geometries all use it.

#include <xmmintrin.h>

#include "engine/quor/src/Math/QuorFloat4.h"

namespace Quor {

// Stands for "beyond any scene": empty boxes and the split values of empty children.
inline constexpr float kBigValuef = 1e16f;

struct BBox {
    static constexpr int kXYZLanes = 0b0111;

    float4 mvMin = float4::Splat(kBigValuef);
    float4 mvMax = float4::Splat(-kBigValuef);

    static BBox Empty() { return BBox{}; }
    static BBox Of(const float4& a, const float4& b) {
        BBox box;
        box.mvMin = Min(a, b);
        box.mvMax = Max(a, b);
        return box;
    }

    void grow(const float4& point) {
        mvMin = Min(mvMin, point);
        mvMax = Max(mvMax, point);
    }
    void grow(const BBox& other) {
        mvMin = Min(mvMin, other.mvMin);
        mvMax = Max(mvMax, other.mvMax);
    }
    // Max of the minima, min of the maxima; may leave an inverted box.
    void intersect(const BBox& other) {
        mvMin = Max(mvMin, other.mvMin);
        mvMax = Min(mvMax, other.mvMax);
    }

    // No axis of x, y and z has min < max: never grown, or grown by a single point.
    bool isEmpty() const {
        return !(mvMin[0] < mvMax[0] || mvMin[1] < mvMax[1] || mvMin[2] < mvMax[2]);
    }
    // Every x, y and z of this box lies within outer, bounds included.
    bool isInside(const BBox& outer) const {
        // Ordered compares, as the scalar test: a NaN bound sticks out nowhere.
        const __m128 below =
            _mm_cmplt_ps(_mm_load_ps(mvMin.data()), _mm_load_ps(outer.mvMin.data()));
        const __m128 above =
            _mm_cmpgt_ps(_mm_load_ps(mvMax.data()), _mm_load_ps(outer.mvMax.data()));
        return (_mm_movemask_ps(_mm_or_ps(below, above)) & kXYZLanes) == 0;
    }
    float extent(int axis) const { return mvMax[axis] - mvMin[axis]; }
    // dx·dy + dx·dz + dy·dz: half the surface area.
    float halfArea() const {
        const float dx = extent(0), dy = extent(1), dz = extent(2);
        return dx * dy + dx * dz + dy * dz;
    }

    static float4 Min(const float4& a, const float4& b) {
        float4 r;
        _mm_store_ps(r.data(), _mm_min_ps(_mm_load_ps(a.data()), _mm_load_ps(b.data())));
        return r;
    }
    static float4 Max(const float4& a, const float4& b) {
        float4 r;
        _mm_store_ps(r.data(), _mm_max_ps(_mm_load_ps(a.data()), _mm_load_ps(b.data())));
        return r;
    }
};

}  // namespace Quor
