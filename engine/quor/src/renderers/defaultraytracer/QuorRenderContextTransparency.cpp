// The render context's walks through transparent surfaces: shadow rays towards a light, the
// front-to-back composite of what lies behind a hit, and the filter transmission of a colour.
// Both walks cast one segment at a time through QuorRayCasting.h and shade the surfaces they
// pass with the surfaces' own pre-shaders and shaders.

#include <cstdint>

#include "base/math/GmlVector.h"
#include "engine/quor/src/geometry/QuorTriangleMesh.h"
#include "engine/quor/src/preshaders/QuorPreShader.h"
#include "engine/quor/src/preshaders/QuorSurfaceContext.h"
#include "engine/quor/src/primitive/QuorPrimitive.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayCasting.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRenderContext.h"
#include "engine/quor/src/shaders/QuorBackgroundShader.h"
#include "engine/quor/src/shaders/QuorShader.h"

namespace Quor {

namespace {

// Both walks give up after this many segments, with what they have gathered: rounding can
// leave a step that does not move the origin, and an infinite distance never runs out.
constexpr int kMaxSegments = 10000;
// A shadow ray this close to the light has arrived.
constexpr float kShadowArrival = 1e-12f;
// The composite stops once the mean coverage of red, green and blue reaches this.
constexpr float kOpaqueEnough = 0.99f;

// Flag-word bits of the triangles these walks read.
constexpr uint32_t kTrianglePassedThrough = 4;
constexpr uint32_t kTriangleEndsTransparency = 16;

constexpr uint32_t kBounceBitsMask = ~kRayKindMask;
constexpr int kDiffuseBounceShift = 4;
constexpr uint32_t kBounceCountMask = 0xFF;

// The shadow opacity of the hit's geometry: 1 − the stored shadow transparency; 1 without a
// geometry behind the pre-shader.
float ShadowOpacity(const Primitive& hit) {
    const PreShader* preShader = hit.preShader;
    TriangleMesh* mesh = preShader != nullptr ? preShader->getMesh() : nullptr;
    if (mesh == nullptr) return 1.0f;
    return 1.0f - mesh->getShadowTransparency();
}

const Shader* ShaderOf(const Primitive& hit) {
    return hit.preShader != nullptr ? hit.preShader->getShader() : nullptr;
}

// The hit's own colour and coverage: its shader's answer, or the unshaded result when the
// hit has no pre-shader or shader. Fills surface on the way.
ColorPCA ShadeHit(RenderContext& context, RayQueryContext& ray, SurfaceContext& surface) {
    const Shader* shader = ShaderOf(*ray.mpHit);
    if (shader == nullptr || !preShadeHit(ray, surface)) return ColorPCA::Unshaded();
    recordVolumeCrossing(ray, surface);
    return shader->shade(ray, surface, context);
}

bool AllEqual(const float4& v, float value) {
    return v[0] == value && v[1] == value && v[2] == value;
}

// Puts layer (Cs, As, ds) behind the accumulated (C, A), front to back, per colour channel;
// the fourth components end as 0. C is the colour seen so far and A its coverage; A·C is the
// premultiplied colour, so the new colour is (A·C + (1 − A)·As·Cs) / (A + (1 − A)·As).
void CompositeBehind(ColorPCA& accumulated, const ColorPCA& layer) {
    float4& C = accumulated.color;
    float4& A = accumulated.alpha;
    const float4& Cs = layer.color;
    const float4& As = layer.alpha;
    if (AllEqual(A, 1.0f) || AllEqual(As, 0.0f)) return;
    if (AllEqual(A, 0.0f)) {
        C = float4(Cs[0], Cs[1], Cs[2], 0.0f);
        A = float4(As[0], As[1], As[2], 0.0f);
        accumulated.dispersed = layer.dispersed;
        return;
    }
    accumulated.dispersed = accumulated.dispersed || layer.dispersed;
    if (AllEqual(As, 1.0f)) {
        for (int c = 0; c < 3; ++c)
            C[c] = A[c] * C[c] + (1.0f - A[c]) * Cs[c];
        C[3] = 0.0f;
        A = float4(1.0f, 1.0f, 1.0f, 0.0f);
        return;
    }
    float4 X, covered;
    for (int c = 0; c < 3; ++c) {
        X[c] = (1.0f - A[c]) * As[c];
        covered[c] = A[c] + X[c];
    }
    const bool allCovered = covered[0] > 0.0f && covered[1] > 0.0f && covered[2] > 0.0f;
    for (int c = 0; c < 3; ++c) {
        const float premultiplied = A[c] * C[c] + X[c] * Cs[c];
        if (allCovered)
            C[c] = premultiplied * gml::ApproxReciprocal(covered[c]);
        else
            C[c] = covered[c] > 0.0f ? premultiplied / covered[c] : 0.0f;
    }
    C[3] = 0.0f;
    A = float4(covered[0], covered[1], covered[2], 0.0f);
}

uint32_t DiffuseBounces(uint32_t kindBits) {
    return (kindBits >> kDiffuseBounceShift) & kBounceCountMask;
}

}  // namespace

void RenderContext::inShadow(RayQueryContext& ray, float4& transmission) {
    transmission = float4(1.0f, 1.0f, 1.0f, 1.0f);
    float remaining = ray.mfTMax;
    float4 origin = ray.mvOrigin;
    Primitive* ignore = nullptr;
    for (int segment = 0; segment < kMaxSegments && remaining > kShadowArrival; ++segment) {
        RayQueryContext shadow;
        shadow.mvOrigin = origin;
        shadow.setDirection(ray.mvDirection);
        shadow.mnKindBits = kRayKindTransparent;
        shadow.mfWeight = 1.0f;
        shadow.mnDepth = 1;
        shadow.mnLane = ray.mnLane;
        shadow.mnSampleIndex = ray.mnSampleIndex;
        shadow.mnPass = ray.mnPass;
        shadow.mnPixelX = ray.mnPixelX;
        shadow.mnPixelY = ray.mnPixelY;
        shadow.mfTMin = mfRayEpsilon;
        shadow.mfTMax = remaining;
        shadow.mpIgnore = ignore;
        if (!castRayQuery(*this, shadow) || shadow.mpHit == nullptr) return;

        Primitive& hit = *shadow.mpHit;
        const float o = ShadowOpacity(hit);
        const Shader* shader = ShaderOf(hit);
        if (shader == nullptr || !shader->hasTransparency()) {
            if (o >= 1.0f) {
                transmission = float4(0.0f, 0.0f, 0.0f, 0.0f);
                return;
            }
            for (int c = 0; c < 3; ++c)
                transmission[c] *= 1.0f - o;
        } else {
            SurfaceContext surface{};
            const ColorPCA occluder = preShadeHit(shadow, surface)
                                          ? shader->shade(shadow, surface, *this)
                                          : ColorPCA::Unshaded();
            for (int c = 0; c < 3; ++c)
                transmission[c] *= 1.0f - occluder.alpha[c] * o;
        }

        const float step = shadow.mfTMax + mfRayEpsilon;
        remaining -= step;
        origin += step * ray.mvDirection;
        ignore = &hit;
    }
}

void RenderContext::evaluateTransparencies(const RayQueryContext& ray, const float4& origin,
                                           const float4& direction, ColorPCA& result) {
    ColorPCA seen;
    const bool primary = DiffuseBounces(ray.mnKindBits) == 0;
    BackgroundShader* background = primary ? mpEyeBackground : mpIBLBackground;
    float4 from = origin;
    for (int segment = 0; segment < kMaxSegments; ++segment) {
        RayQueryContext child;
        child.initChildRay(ray, from, direction);
        child.mfTMin = mfRayEpsilon;
        const bool hit = castRayQuery(*this, child) && child.mpHit != nullptr;
        if (!hit || (child.mpHit->flags & kTriangleEndsTransparency) != 0) {
            // A missing background shows nothing, as for a camera ray.
            CompositeBehind(seen,
                            background != nullptr ? background->shade(child, *this) : ColorPCA{});
            break;
        }
        bool last = false;
        if ((child.mpHit->flags & kTrianglePassedThrough) == 0) {
            const Shader* shader = ShaderOf(*child.mpHit);
            const bool transparent = shader != nullptr && shader->hasTransparency();
            child.mnKindBits = (child.mnKindBits & kBounceBitsMask) |
                               (transparent ? kRayKindTransparent : kRayKindOrdinary);
            SurfaceContext surface{};
            ColorPCA layer = ShadeHit(*this, child, surface);
            const float o = ShadowOpacity(*child.mpHit);
            // A secondary walk sees through surfaces of partial shadow opacity.
            if (!primary && (transparent || o < 1.0f)) {
                for (int c = 0; c < 3; ++c)
                    layer.alpha[c] *= o;
            } else if (!transparent) {
                last = true;
            }
            CompositeBehind(seen, layer);
        }
        const float coverage = (seen.alpha[0] + seen.alpha[1] + seen.alpha[2]) / 3.0f;
        if (last || !(coverage < kOpaqueEnough)) break;
        from += child.mfTMax * direction;
    }
    result = seen;
}

float4 RenderContext::generateAlphaBetaGammaTFromRGBA(const float4& rgba, float strength) {
    const float ta = strength * rgba[3];
    return float4(1.0f - ta * (1.0f - rgba[0]), 1.0f - ta * (1.0f - rgba[1]),
                  1.0f - ta * (1.0f - rgba[2]), 1.0f - ta);
}

}  // namespace Quor
