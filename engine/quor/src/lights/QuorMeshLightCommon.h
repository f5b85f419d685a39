#pragma once
// Constants and small helpers that the mesh light's source files share; not for other users.

#include <cmath>

#include "engine/quor/src/Math/QuorFloat4.h"

namespace Quor::meshlight {

inline constexpr float kTwoPi = 6.2831855f;
inline constexpr float kPi = 3.1415927f;
// Emission distances stop this much short of the emitter, so shadow rays end before it.
inline constexpr float kDistanceShortening = 0.9999f;
inline constexpr float kMinProbability = 1e-12f;
inline constexpr float kMaxInverseProbability = 1e12f;
inline constexpr float kTiny = 1e-22f;
inline constexpr float kMinCosine = 1e-6f;

inline constexpr float4 kNoLight(0.0f, 0.0f, 0.0f, 0.0f);
inline constexpr float4 kBlackOpaque(0.0f, 0.0f, 0.0f, 1.0f);
// Where a sample ends early: the base light's neutral direction.
inline constexpr float4 kNeutralDirection(1.0f, 0.0f, 0.0f, 0.0f);

inline bool IsBlack(const float4& c) {
    return c[0] == 0.0f && c[1] == 0.0f && c[2] == 0.0f;
}

inline float Dot3(const float4& a, const float4& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Below 1e-6 becomes 1e-6, the rest at most 0.9999.
inline float LimitToOpenUnit(float x) {
    if (x < 1e-6f) return 1e-6f;
    return x < 0.9999f ? x : 0.9999f;
}

}  // namespace Quor::meshlight
