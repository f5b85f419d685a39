/*
 * Finds a reflected colour in two stages: the public functions settle a tint, then the shared
 * Reflect traces a child ray or reads the environment map and multiplies the tint in. The map is
 * also the fallback for a traced ray that hits nothing. The environment texture is dereferenced
 * untested, as is the reflection texture in traceOrSampleEnvironment, so both must be set before
 * the call.
 */
#include "engine/quor/src/shaders/QuorEnvironmentLookup.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/quor/src/asset/QuorAssert.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayCasting.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRenderContext.h"
#include "engine/quor/src/shaders/QuorMarvaneUberShader.h"
#include "engine/quor/src/shaders/QuorUberShading.h"

namespace Quor {

namespace {

constexpr float kShortestLookup = 1e-11f;
// A coordinate of exactly 1 would wrap to 0 under repeat addressing, which for v is the opposite
// pole; the clamps keep it just inside.
constexpr float kLowClamp = 1e-6f;
constexpr float kHighClamp = 0.999999f;
// The greatest parent depth that still traces.
constexpr int kDeepestTracingParent = 1;

float4 ReadMap(const Texture2D& map, const MarvaneUberShader::MapPlacement& p, const float4& uv,
               float footprint, bool filtered) {
    // Here the placement is applied before sampling; the other branch hands the raw uv over with
    // scale and offset, so applying it there too would place the map twice. Scales of 2 and 4 with
    // footprint 0.01 give a width of 0.03.
    if (filtered) {
        const float4 at(uv[0] * p.scale[0] + p.offset[0], uv[1] * p.scale[1] + p.offset[1], 0.0f,
                        0.0f);
        return map.sample<true, Texture2D::kRepeatRepeat>(
            at, (p.scale[0] + p.scale[1]) * footprint * 0.5f);
    }
    return map.sample<false, Texture2D::kRepeatRepeat>(
        uv, footprint, float2(p.scale[0], p.scale[1]), float2(p.offset[0], p.offset[1]));
}

float4 Reflect(const MarvaneUberShader& material, RenderContext& context,
               const RayQueryContext& parent, const float4& tint, const float4& direction,
               float footprint, const float4& origin, bool filtered) {
    if (material.getTrueReflections() && parent.mnDepth <= kDeepestTracingParent) {
        RayQueryContext child;
        child.initChildRay(parent, origin, direction);
        // CastContinuation reads this counter: once it is above zero, a continued ray sees the
        // reflection background, not the eye background.
        child.mnKindBits = RaiseCounter(child.mnKindBits, kSpecularBounceShift);
        bool hit;
        if (BackgroundShader* background = material.getActiveEnvironment()) {
            child.mpReflectionBackground = background;
            hit = traceRayQuery(context, child, background);
        } else {
            child.mpReflectionBackground = nullptr;
            // The flag is up only while the global environment may be asked, and is lowered again
            // before the result is read.
            child.mbShaderLookup = true;
            hit = traceRayQuery(context, child, context.getGlobalEnvironment());
            child.mbShaderLookup = false;
        }
        // The child's three alphas become one by their mean, so (1, 0.5, 0) gives 0.5 times the
        // tint's alpha. A miss falls through to the map below.
        if (hit) {
            const float4& c = child.mResult.color;
            const float4& s = child.mResult.alpha;
            return float4(tint[0] * c[0], tint[1] * c[1], tint[2] * c[2],
                          tint[3] * (s[0] + s[1] + s[2]) / 3.0f);
        }
    }
    float4 uv;
    EnvironmentCoordinates(material.getEnvironmentTransform(), direction, uv);
    const float4 texel =
        ReadMap(*material.getEnvironmentTexture(),
                material.getPlacement(MarvaneUberShader::kEnvironmentMap), uv, footprint, filtered);
    return tint * texel;
}

}  // namespace

bool EnvironmentCoordinates(const float* M, const float4& direction, float4& uv) {
    float4 d;
    for (int i = 0; i < 4; ++i)
        d[i] = M[4 * i] * direction[0] + M[4 * i + 1] * direction[1] + M[4 * i + 2] * direction[2] +
               M[4 * i + 3] * direction[3];
    const float L = gml::LengthSquared(d);
    uv = float4();
    // Written as a negated comparison so that a NaN length is rejected too. Reflect ignores the
    // false result and reads the map at the (0, 0) already stored.
    if (!(L >= kShortestLookup)) {
        QUOR_KIV_REPORT("[ false ]", "Bad Ray Direction");
        return false;
    }
    const float4 n = d * gml::ApproxReciprocalSqrt(L);
    constexpr float pi = std::numbers::pi_v<float>;
    float u, v;
    // Near a pole x and z are almost nothing and their angle is unstable, so u is fixed there. An
    // upward y of 1 gives v = 1e-6.
    if (std::fabs(n[1]) >= kHighClamp) {
        u = kLowClamp;
        v = n[1] < 0.0f ? kHighClamp : kLowClamp;
    } else {
        // With y = -0.5, acos(0.5) / pi is 1/3, and the mirror step turns it into v = 2/3.
        v = std::acos(std::fabs(n[1])) / pi;
        if (n[1] < 0.0f) v = 1.0f - v;
        v = std::clamp(v, kLowClamp, kHighClamp);
        // This can occur away from the poles because the length includes the fourth component.
        // Otherwise +z gives u = 0.5 and +x gives 0.75.
        if (n[0] == 0.0f && n[2] == 0.0f)
            u = 0.0f;
        else
            u = std::clamp((std::atan2(n[0], n[2]) + pi) / (2.0f * pi), kLowClamp, kHighClamp);
    }
    uv = float4(u, v, 0.0f, 0.0f);
    return true;
}

float4 traceOrSampleEnvironment(const MarvaneUberShader& material, RenderContext& context,
                                const RayQueryContext& parent, const float4& texCoord,
                                const float4& direction, float footprint, const float4& origin,
                                bool filtered) {
    const float4 texel = ReadMap(*material.getReflectionTexture(),
                                 material.getPlacement(MarvaneUberShader::kReflectionMap), texCoord,
                                 footprint, filtered);
    float a = texel[3];
    // An alpha above 1.1 is taken to be on a 0 to 255 scale: 51 becomes 0.2, while 1 stays 1.
    if (a > 1.1f) a /= 255.0f;
    const float4& R = material.getReflection();
    float4 tint = R * (1.0f - a) + texel * a;
    // With a tint alpha of 1, the answer's alpha comes from the traced ray or the environment
    // texel alone.
    tint[3] = 1.0f;
    return Reflect(material, context, parent, tint, direction, footprint, origin, filtered);
}

float4 traceOrSampleEnvironment2(const MarvaneUberShader& material, RenderContext& context,
                                 const RayQueryContext& parent, const float4&,
                                 const float4& direction, float footprint, const float4& origin,
                                 bool filtered) {
    return Reflect(material, context, parent, material.getReflection(), direction, footprint,
                   origin, filtered);
}

}  // namespace Quor
