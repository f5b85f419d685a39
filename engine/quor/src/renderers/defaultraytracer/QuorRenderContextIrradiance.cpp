// The render context's estimates of light arriving from the rest of the scene
// (inter-reflection): a stratified many-ray estimate of diffuse irradiance, one-ray diffuse
// and Phong-lobe estimates with their direction samplers, the any-hit pre-test, and the
// image-based-light queries. Only surface hits add to the estimates: rays that escape to the
// environment add nothing, so an estimate is the cosine-weighted mean of hit colours without
// a factor of π.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "base/math/GmlVector.h"
#include "engine/quor/src/Math/QuorOrthonormalBasis3.h"
#include "engine/quor/src/asset/QuorAssert.h"
#include "engine/quor/src/primitive/QuorPrimitiveCollection.h"
#include "engine/quor/src/rayquerystructs/QuorRayQueryStruct.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayCasting.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRenderContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorTriangleWalks.h"
#include "engine/quor/src/samplers/QuorProgressiveIntegrator2D.h"
#include "engine/quor/src/shaders/QuorBackgroundShader.h"
#include "engine/quor/src/transformers/QuorClipper.h"

namespace Quor {

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr float kPi = 3.1415927f;
// Footprint growth of the samples: the many-ray estimate's is divided by its polar strata.
constexpr float kManyRaySpread = 0.7f;
constexpr float kOneRaySpread = 0.14f;
// Sample coordinates are kept off the ends of the unit interval.
constexpr float kSampleMin = 1e-6f;
constexpr float kSampleMax = 0.9999f;
// A diffuse sample this close to the geometric surface plane, or below it, is cast along
// the shading normal instead.
constexpr float kGrazingCosine = 0.001f;
// Where an any-hit test without a triangle hit lets the primitives search.
constexpr float kOcclusionReach = 1e12f;

constexpr int kDiffuseBounceShift = 4;
constexpr uint32_t kBounceCountMask = 0xFF;

// The flags word with its diffuse bounce count one higher; a full count stays full rather
// than carry into the specular count.
uint32_t WithDiffuseBounce(uint32_t kindBits) {
    const uint32_t count = (kindBits >> kDiffuseBounceShift) & kBounceCountMask;
    if (count == kBounceCountMask) return kindBits;
    return kindBits + (1u << kDiffuseBounceShift);
}

float Clamp(float value, float lo, float hi) {
    return value < lo ? lo : (value > hi ? hi : value);
}

bool IsFinite(const float4& v) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]) && std::isfinite(v[3]);
}

// A background is dark when it shows black with no coverage in every direction.
bool IsDark(const BackgroundShader& background) {
    if (!background.isConstant()) return false;
    const ColorPCA& constant = background.getConstantResult();
    const float4& c = constant.color;
    const float4& a = constant.alpha;
    return c[0] == 0.0f && c[1] == 0.0f && c[2] == 0.0f && (a[0] + a[1] + a[2]) / 3.0f == 0.0f;
}

// The unit-square sample of integrator for ray; two fresh random numbers without one.
void SampleUV(const ProgressiveIntegrator2D* integrator, const RayQueryContext& ray,
              RenderContext& context, float& u, float& v) {
    if (integrator != nullptr) {
        integrator->generateUV(ray, context, &u, &v);
        return;
    }
    u = context.nextRandomFloat();
    v = context.nextRandomFloat();
}

}  // namespace

float4 RenderContext::irradiance(const RayQueryContext& ray, int n, const float4& point,
                                 const float4& normal) {
    const int m = static_cast<int>(static_cast<float>(n) * kPi + 0.5f);
    return irradiance(ray, n, m, point, normal);
}

float4 RenderContext::irradiance(const RayQueryContext& ray, int n, int m, const float4& point,
                                 const float4& normal) {
    float4 sum(0.0f, 0.0f, 0.0f, 0.0f);
    if (n < 1 || m < 1) return sum;
    const OrthonormalBasis3 frame = OrthonormalBasis3::CreateFromW(normal);
    const float samples = static_cast<float>(n) * static_cast<float>(m);
    const float weight = ray.mfWeight / samples;
    for (int i = 0; i < n; ++i) {
        const float phi = (static_cast<float>(i) + nextRandomFloat()) * kTwoPi / n;
        const float cosPhi = std::cos(phi), sinPhi = std::sin(phi);
        for (int j = 0; j < m; ++j) {
            // Polar strata equal in cos²θ: the directions are cosine-weighted.
            const float sinTheta = std::sqrt((static_cast<float>(j) + nextRandomFloat()) / m);
            const float cosTheta = std::sqrt(std::max(0.0f, 1.0f - sinTheta * sinTheta));
            const float4 local(cosPhi * sinTheta, sinPhi * sinTheta, cosTheta, 0.0f);
            RayQueryContext child;
            child.initChildRayWithWeight(ray, point, frame.Transform(local), weight);
            child.mnKindBits = WithDiffuseBounce(child.mnKindBits);
            child.mfFootprintSpread = kManyRaySpread / static_cast<float>(m);
            child.mbShaderLookup = true;
            if (traceRayQuery(*this, child, mpGlobalEnvironment)) sum += child.mResult.color;
        }
    }
    return sum * (1.0f / samples);
}

float4 RenderContext::diffuseIrradianceDirection(const RayQueryContext& ray, const float4& normal) {
    float u = 0.0f, v = 0.0f;
    SampleUV(getIntegrator(kDiffuseIntegrator), ray, *this, u, v);
    if (u < 0.0f) {
        QUOR_KIV_REPORT("[ randPhi >= 0 ]");
        u = std::fabs(u);
    }
    if (v < 0.0f) QUOR_KIV_REPORT("[ randTheta >= 0 ]");
    v = Clamp(v, kSampleMin, kSampleMax);
    const float phi = kTwoPi * u;
    const float cosTheta = std::sqrt(v), sinTheta = std::sqrt(1.0f - v);
    const float4 local(std::cos(phi) * sinTheta, std::sin(phi) * sinTheta, cosTheta, 0.0f);
    return OrthonormalBasis3::CreateFromW(normal).Transform(local);
}

float4 RenderContext::phongIrradianceDirection(const RayQueryContext& ray, const float4& axis,
                                               const float4& normal, float exponent) {
    float u = 0.0f, v = 0.0f;
    SampleUV(getIntegrator(kPhongIntegrator), ray, *this, u, v);
    u = Clamp(u, kSampleMin, kSampleMax);
    v = Clamp(v, kSampleMin, kSampleMax);
    const float phi = kTwoPi * u;
    if (std::fabs(exponent + 1.0f) < 1e-22f) {
        QUOR_KIV_REPORT("[ false ]", "Bad Phong Power Math");
        exponent = 1.0f;
    }
    float cosTheta = std::pow(v, 1.0f / (exponent + 1.0f));
    float s = 1.0f - cosTheta * cosTheta;
    if (!(s >= 0.0f) || !std::isfinite(s)) {
        QUOR_KIV_REPORT("[ false ]", "Bad cosineThetaSquared Math");
        s = 0.0f;
        cosTheta = 1.0f;
    }
    const float sinTheta = std::sqrt(s);
    const float4 local(std::cos(phi) * sinTheta, std::sin(phi) * sinTheta, cosTheta, 0.0f);
    float4 d = OrthonormalBasis3::CreateFromW(axis).Transform(local);
    const float below = gml::Dot4(d, normal);
    if (below < 0.0f) d -= (2.0f * below) * normal;
    if (!IsFinite(d)) {
        QUOR_KIV_REPORT("[ false ]", "Bad PointOnHemispherePhongWeighted Math");
        return float4(0.0f, 0.0f, 1.0f, 0.0f);
    }
    return d;
}

float4 RenderContext::irradiance1(const RayQueryContext& ray, const float4& point,
                                  const float4& normal, const float4& geometricNormal,
                                  bool unoccludedOnly, bool skipOcclusionTest) {
    const float4 black(0.0f, 0.0f, 0.0f, 0.0f);
    if (unoccludedOnly) {
        if (mpIBLBackground != nullptr && skipOcclusionTest)
            return mpIBLBackground->getUnoccludedDiffuseWeightedColor(normal).color;
        return black;
    }
    float4 d = diffuseIrradianceDirection(ray, normal);
    if (gml::Dot4(d, geometricNormal) <= kGrazingCosine) d = normal;
    RayQueryContext child;
    child.initChildRayWithWeight(ray, point + static_cast<float>(mdSecondRayEpsilon) * d, d,
                                 ray.mfWeight);
    child.mfFootprintSpread = kOneRaySpread;
    child.mnKindBits = WithDiffuseBounce(child.mnKindBits);
    if (!skipOcclusionTest && !isOccluded(child)) return black;
    traceRayQuery(*this, child, mpIBLBackground);
    return child.mResult.color;
}

float4 RenderContext::irradiancePhong1(const RayQueryContext& ray, const float4& point,
                                       const float4& normal, const float4& axis, float exponent,
                                       bool skipOcclusionTest) {
    const float4 black(0.0f, 0.0f, 0.0f, 0.0f);
    const float4 a = axis * gml::ApproxReciprocalSqrt(gml::LengthSquared(axis));
    float4 d = phongIrradianceDirection(ray, a, normal, exponent);
    const float below = gml::Dot4(d, normal);
    if (below < 0.0f) d -= (2.0f * below) * normal;
    RayQueryContext child;
    child.initChildRay(ray, point, d);
    child.mfFootprintSpread = kOneRaySpread;
    child.mnKindBits = WithDiffuseBounce(child.mnKindBits);
    if (!skipOcclusionTest && !isOccluded(child)) return black;
    traceRayQuery(*this, child, mpIBLBackground);
    return child.mResult.color;
}

bool RenderContext::isOccluded(RayQueryContext& ray) {
    if (mpClipper != nullptr) mpClipper->clip(ray);
    bool hit = mpRayQueryStruct != nullptr &&
               findAnyTriangleHit(*mpRayQueryStruct, ray, mbBackfaceCulling);
    ray.mfTMin = 0.0f;
    if (ray.mpHit == nullptr) ray.mfTMax = kOcclusionReach;
    if (mpPrimitiveCollection != nullptr && mpPrimitiveCollection->hasPrimitives()) {
        const Primitive* blocker = mbUseStackForRecursion
                                       ? mpPrimitiveCollection->inShadowCull(ray, *this)
                                       : mpPrimitiveCollection->inShadowCullWithStack(ray, *this);
        hit = hit || blocker != nullptr;
    }
    return hit;
}

bool RenderContext::hasIBL() const {
    return mpIBLBackground == nullptr || !IsDark(*mpIBLBackground);
}

bool RenderContext::evaluateShadowIBL(RayQueryContext& ray, float4& transmission) {
    if (mpIBLBackground == nullptr || IsDark(*mpIBLBackground)) {
        transmission = float4(0.0f, 0.0f, 0.0f, 0.0f);
        return mpIBLBackground == nullptr;
    }
    inShadow(ray, transmission);
    return true;
}

}  // namespace Quor
