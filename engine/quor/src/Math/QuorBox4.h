#pragma once
// An axis-aligned box as the ray tracer keeps it: a minimum and a maximum corner of four floats
// each. The empty box is minimum 1e16 and maximum −1e16 in all four lanes, so that widening it
// by anything gives that thing. The fourth lane is carried along like the others.

#include "engine/quor/src/Math/QuorFloat4.h"

namespace Quor {

inline constexpr float kBoxBig = 1e16f;

struct Box4 {
    float4 min = float4::Splat(kBoxBig);
    float4 max = float4::Splat(-kBoxBig);

    static constexpr Box4 Empty() { return Box4{}; }

    // No lane has min < max: nothing inside, or not computed yet.
    constexpr bool isEmpty() const {
        for (int i = 0; i < 4; ++i)
            if (min[i] < max[i]) return false;
        return true;
    }

    constexpr void extend(const float4& point) {
        min = gml::Min(min, point);
        max = gml::Max(max, point);
    }
    constexpr void extend(const Box4& other) {
        min = gml::Min(min, other.min);
        max = gml::Max(max, other.max);
    }

    friend constexpr bool operator==(const Box4&, const Box4&) = default;
};

}  // namespace Quor
