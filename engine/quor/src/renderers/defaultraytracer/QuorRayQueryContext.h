#pragma once
// Quor::RayQueryContext: one ray that the ray tracer follows after the camera rays
// (reflections, refractions, transparency continuations, shadow and irradiance rays,
// environment look-ups), with what it inherits from the camera ray it descends from and what
// its cast found. A record lives on the stack of the code that casts it and serves one cast.
//
// A hit at distance t lies at mvOrigin + t × mvDirection; the direction is not normalised and
// never has an exact zero in x, y or z (child rays put 1e-20 there), so its reciprocal is
// finite. The valid range is [mfTMin, mfTMax]; 1e16 stands for "no hit yet" and, after a hit,
// mfTMax is the hit distance. Bits 0–3 of mnKindBits are the ray kind; bits 4–11, 12–19 and
// 20–27 are three 8-bit bounce counters that shaders raise on the rays they spawn.
//
// One thread owns a record; mVolumes owns its own tree nodes (general heap).

#include <cstdint>
#include <set>

#include "engine/quor/src/Math/QuorFloat4.h"
#include "engine/quor/src/shaders/QuorColorPCA.h"

namespace Quor {

class BackgroundShader;
class Primitive;
class TransformedGeometry;

// Bits 0–3 of mnKindBits.
inline constexpr uint32_t kRayKindMask = 0xF;
inline constexpr uint32_t kRayKindOrdinary = 0;
// A ray continued through a transparent surface; it sees only triangles flagged for it.
inline constexpr uint32_t kRayKindTransparent = 2;

inline constexpr float kChildRayTMin = 1e-9f;
inline constexpr float kChildRayTMax = 1e16f;
// Takes the place of an exact zero in a child ray's direction.
inline constexpr float kZeroDirectionReplacement = 1e-20f;

struct alignas(16) RayQueryContext {
    float4 mvOrigin;
    float4 mvDirection;
    // 1 / mvDirection in x, y and z (estimate and one Newton step); w is 0.
    float4 mvInvDirection;
    // (1 − (u + v), u, v, ·) of the nearest triangle hit.
    float4 mvBarycentric;
    ColorPCA mResult;
    // The camera sample (x, y) of the pixel, then two zeros.
    float4 mvSamplePos;
    int32_t mnViewCount = 1;
    int32_t mnViewIndex = 0;
    float mfWeight = 1.0f;
    int32_t mnDepth = 0;
    // Spectral position in [−1, 1] for dispersion.
    float mfWavelength = 0.0f;
    float mfTMin = kChildRayTMin;
    float mfTMax = kChildRayTMax;
    int32_t mnLane = 0;
    int32_t mnSampleIndex = 0;
    int32_t mnPass = 0;
    int32_t mnPixelX = 0;
    int32_t mnPixelY = 0;
    // The nearest hit so far, or null.
    Primitive* mpHit = nullptr;
    // A primitive the triangle test skips: for a child, what its parent hit.
    Primitive* mpIgnore = nullptr;
    BackgroundShader* mpReflectionBackground = nullptr;
    // Footprint width at mvOrigin and its growth per unit of distance along mvDirection.
    float mfFootprint = 0.0f;
    float mfFootprintSpread = 0.0f;
    uint32_t mnKindBits = 0;
    // Set by a shader around its own cast: backgrounds then skip brightness and tint.
    bool mbShaderLookup = false;
    // The volume geometries that contain mvOrigin.
    std::set<TransformedGeometry*> mVolumes;
    // The volume geometry the ray leaves, or enters, at its hit.
    TransformedGeometry* mpExitedVolume = nullptr;
    TransformedGeometry* mpEnteredVolume = nullptr;

    uint32_t kind() const { return mnKindBits & kRayKindMask; }
    // Whether origin and direction are finite in x, y and z. Any other ray misses everything:
    // its box distances are NaN, which no walk may take for an entry.
    bool isFinite() const {
        const float4 zero = mvOrigin * 0.0f + mvDirection * 0.0f;  // NaN where not finite
        return zero[0] == 0.0f && zero[1] == 0.0f && zero[2] == 0.0f;
    }

    // Makes this record a new ray from origin along direction that descends from parent's
    // hit: it inherits the camera ray's tags, ignores what the parent hit, starts with the
    // range [1e-9, 1e16] and with the parent's volume set updated by what the parent entered
    // or left.
    void initChildRay(const RayQueryContext& parent, const float4& origin, const float4& direction);
    // The same with a weight of its own instead of the parent's.
    void initChildRayWithWeight(const RayQueryContext& parent, const float4& origin,
                                const float4& direction, float weight);

    // Direction as given, with exact zeros in x, y and z replaced; the reciprocal refreshed.
    void setDirection(const float4& direction);
};

// Per lane the reciprocal estimate refined by one Newton step, written r·(2 − d·r): the
// textbook 2r − d·r² overflows to −infinity for d = 1e-20. The fourth lane is 0.
float4 ApproximateReciprocalDirection(const float4& direction);

}  // namespace Quor
