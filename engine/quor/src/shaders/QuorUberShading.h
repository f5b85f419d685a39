#pragma once
// What the uber shader's steps share while they shade one hit (QuorMarvaneUberShader.h): the
// hit's inputs with the quantities derived from them once (UberHit), the shading frame
// (UberFrame), the ray-counter fields, front-over-back compositing and the casts of secondary
// rays against their backgrounds. Internal to the shader's sources; everything lives on the
// calling worker's stack.

#include <algorithm>
#include <cstdint>

#include "engine/quor/src/Math/QuorFloat4.h"
#include "engine/quor/src/shaders/QuorColorPCA.h"

namespace Quor {

class BackgroundShader;
class Geometry;
class IVolumeData;
class MarvaneUberShader;
class RenderContext;
class TransformedTriMesh;
struct RayQueryContext;
struct SurfaceContext;

// The counters of RayQueryContext::mnKindBits.
inline constexpr int kDiffuseBounceShift = 4;
inline constexpr int kSpecularBounceShift = 12;
inline constexpr int kTransmissionShift = 20;
inline constexpr uint32_t kRayKindShadow = 2;
inline constexpr uint32_t kRayKindEmissionOnly = 4;

inline int RayCounter(uint32_t kindBits, int shift) {
    return static_cast<int>((kindBits >> shift) & 0xFFu);
}
// One more in the 8-bit counter at shift, the other bits untouched.
inline uint32_t RaiseCounter(uint32_t kindBits, int shift) {
    const uint32_t raised = ((kindBits >> shift) + 1u) & 0xFFu;
    return (kindBits & ~(0xFFu << shift)) | (raised << shift);
}

// Bits of a face's flag byte (face stream 8).
inline constexpr uint8_t kFaceReceivesShadows = 2;
inline constexpr uint8_t kFaceShadowCatcher = 4;
inline constexpr uint8_t kFaceOpaqueCatcher = 16;
inline constexpr uint8_t kFaceInvisible = 32;

struct UberHit {
    const RayQueryContext& ray;
    const SurfaceContext& surface;
    RenderContext& context;
    float4 uv;  // texture set 0
    float footprint;
    int diffuseCount;
    bool primary;  // no diffuse bounce yet: the plain lookups
    bool hasFaceFlags;
    uint8_t faceFlags;               // 0 without the stream
    const TransformedTriMesh* mesh;  // null for other geometry
    Geometry* geometry;              // the instance's geometry, or null
};

// Binds the inputs of one shading call and derives the footprint, the counts and the face
// flags.
UberHit MakeUberHit(const RayQueryContext& ray, const SurfaceContext& surface,
                    RenderContext& context);

struct UberFrame {
    float4 P;   // the hit position
    float4 N;   // the perturbed shading normal, on the viewer's side
    float4 Ng;  // the face normal, on the viewer's side
    float4 V;   // unit, towards the viewer
    float4 Ni;  // the interpolated normal, on the viewer's side
    bool backFace = false;
};

// The face's value in face stream 4, or 0 without the stream.
uint32_t FaceIDValue(const SurfaceContext& surface);
// The volume data of the hit mesh's geometry; null for none or for an object of another class.
const IVolumeData* VolumeDataOf(const SurfaceContext& surface);

inline float MeanRGB(const float4& v) {
    return (v[0] + v[1] + v[2]) / 3.0f;
}
inline float MaxRGB(const float4& v) {
    return std::max(v[0], std::max(v[1], v[2]));
}
inline float Max4(const float4& v) {
    return std::max(std::max(v[0], v[1]), std::max(v[2], v[3]));
}
inline bool AnyAbove(const float4& v, float limit) {
    return v[0] > limit || v[1] > limit || v[2] > limit || v[3] > limit;
}
// x − 2 (n · x) n over all four lanes.
inline float4 MirrorAbout(const float4& x, const float4& n) {
    return x - n * (2.0f * gml::Dot4(n, x));
}

// Front over back with per-channel alphas in red, green and blue (see the shader's notes).
ColorPCA CompositeOver(const ColorPCA& front, const ColorPCA& back);
// Front over back with one alpha each, in the fourth components of the colours.
float4 CompositeOverSingle(const float4& front, const float4& back);

// Casts child (already made from parent) with the continuation background: the eye
// background while parent has no specular bounce, then parent's background override, else the
// global environment with the child's unscaled flag set for the cast. True on a hit.
bool CastContinuation(RenderContext& context, const RayQueryContext& parent,
                      RayQueryContext& child);
// Casts child against the shader's active environment, or the global environment with the
// unscaled flag set when there is none; the child keeps the active environment as its override.
bool CastReflection(const MarvaneUberShader& shader, RenderContext& context,
                    RayQueryContext& child);

// The continuation test of a ray: its weight above integrator 2's number for it.
bool UberContinuationPasses(const RayQueryContext& ray, RenderContext& context);

// (colour, mean alpha of red, green and blue) of what a cast child saw.
float4 SeenColourAndMeanAlpha(const RayQueryContext& child);

}  // namespace Quor
