/*
 * Holds the shading path that lights share. evaluate and evaluateVolume choose shadowed or
 * unshadowed work and hand the light itself to an integrator; evaluateSample and
 * evaluateVolumeSample turn one (u, v) pair into reflected light by drawing a direction, tracing
 * its shadow and applying the reflectance and attenuation. Derived lights supply the sampling,
 * rejection and fall-off through virtual methods whose defaults here give a black light.
 * onParamChange must run after the sample count changes, because the strata and both integrators
 * depend on it.
 */
#include "engine/quor/src/lights/QuorLight.h"

#include <cmath>

#include "engine/quor/src/lights/QuorUtilsSampling.h"
#include "engine/quor/src/preshaders/QuorSurfaceContext.h"
#include "engine/quor/src/primitive/QuorPrimitiveCollection.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRenderContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorTriangleWalks.h"
#include "engine/quor/src/shaders/QuorMaterialBRDF.h"
#include "engine/quor/src/transformedgeometry/QuorTransformedGeometry.h"
#include "engine/quor/src/transformers/QuorClipper.h"

namespace Quor {

constinit const BaseLight::type_t BaseLight::mType;
constinit const Light::type_t Light::mType;

namespace {

constexpr float4 kNoLight(0.0f, 0.0f, 0.0f, 0.0f);
constexpr float4 kUnshadowed(1.0f, 1.0f, 1.0f, 0.0f);
// The volume samples stand in this for the normal and the viewer.
constexpr float4 kVolumeAxis(1.0f, 0.0f, 0.0f, 0.0f);
// The Phong mixture's diffuse probability stays inside this range, so both branches live.
constexpr float kMinBranchProbability = 0.001f;
constexpr float kMaxBranchProbability = 0.999f;

// The fourth lane is ignored, since shadow factors may leave it at 0 or 1 whatever the colour.
bool AllBlack(const float4& c) {
    return c[0] == 0.0f && c[1] == 0.0f && c[2] == 0.0f;
}

}  // namespace

BaseLight::BaseLight() {
    updateTimeStamp();
}

Light::Light() = default;

Light::~Light() = default;

int Light::getKind() const {
    return kLightKindNone;
}

// The cheap tests surround the costly one: a direction on or below the horizon of N returns before
// a shadow ray is traced, and light that is fully blocked returns before the reflectance is
// evaluated. The diffuse and specular switches are not looked at here, so an override must honour
// them itself if it needs them.
void Light::evaluateSample(float u, float v, const RayQueryContext& query, const float4& P,
                           const float4& N, const float4& Vw, const MaterialBRDF& brdf,
                           RenderContext& context, bool castShadows, bool, bool, bool,
                           float4* result) const {
    float4 direction, light;
    float distance = 0.0f;
    radianceSamplefromUV(u, v, P, N, Vw, query, context, brdf, &direction, &distance, &light, 0);
    if (gml::Dot4(direction, N) <= 0.0f) return;
    if (castShadows) light = light * evaluateShadow(query, P, direction, distance, context);
    if (AllBlack(light)) return;
    *result += brdf.lit(N, Vw, direction, light) * attenuation(P, direction, distance);
}

// A point in a volume has no surface, so there is no horizon test. The light direction also stands
// in for normal and viewer in the reflectance call, which makes the cosine between normal and
// light 1 for a unit direction.
void Light::evaluateVolumeSample(float u, float v, const RayQueryContext& query, const float4& P,
                                 const MaterialBRDF& brdf, RenderContext& context, bool castShadows,
                                 float4* result) const {
    float4 direction, light;
    float distance = 0.0f;
    radianceSamplefromUV(u, v, P, kVolumeAxis, kVolumeAxis, query, context, brdf, &direction,
                         &distance, &light, 0);
    if (castShadows) light = light * evaluateShadow(query, P, direction, distance, context);
    if (AllBlack(light)) return;
    *result +=
        brdf.lit(direction, direction, direction, light) * attenuation(P, direction, distance);
}

bool Light::inSilhouette(const float4&, const float4&, const float4&) const {
    return false;
}

bool Light::fastShadingReject(const float4&, const float4&, const float4&) const {
    return false;
}

bool Light::canUseSingleShadowSample() const {
    return false;
}

// Black at a far distance, so the Phong-lobe samplers below get no light from a class that leaves
// this method alone.
void Light::radiance(const float4&, const float4&, float4* radiance, float* distance,
                     const RayQueryContext&, RenderContext&) const {
    *radiance = float4(0.0f, 0.0f, 0.0f, 1.0f);
    *distance = kFarDistance;
}

// The direction is a valid unit vector even though no light arrives, so callers can take dot
// products with it before they look at the radiance.
void Light::radianceSamplefromUV(float, float, const float4&, const float4&, const float4&,
                                 const RayQueryContext&, RenderContext&, const MaterialBRDF&,
                                 float4* direction, float* distance, float4* radiance, int) const {
    *direction = float4(1.0f, 0.0f, 0.0f, 0.0f);
    *distance = 0.0f;
    *radiance = kNoLight;
}

bool Light::diffuseWeightedRadianceSamplefromUV(float u, float v, const float4& P, const float4& N,
                                                const float4& Vw, const RayQueryContext& query,
                                                RenderContext& context, const MaterialBRDF& brdf,
                                                float4* direction, float* distance,
                                                float4* radiance, int sampleIndex) const {
    radianceSamplefromUV(u, v, P, N, Vw, query, context, brdf, direction, distance, radiance,
                         sampleIndex);
    // The cosine is folded into the radiance: a direction 60° from N halves it. Exactly on the
    // horizon the result is black but still counts as a sample, while below it the method returns
    // false.
    const float c = gml::Dot4(*direction, N);
    if (c < 0.0f) {
        *radiance = float4(0.0f, 0.0f, 0.0f, 1.0f);
        return false;
    }
    *radiance = c * *radiance;
    return true;
}

// Works the other way round from the light's own sampling: the direction comes from the lobe about
// axis, and radiance() then tells what the light shows there. True means that a direction was
// drawn, not that light was found.
bool Light::phongLobeWeightedRadianceSamplefromUV(float u, float v, const float4& P,
                                                  const float4& N, const float4& axis,
                                                  float exponent, const RayQueryContext& query,
                                                  RenderContext& context, const MaterialBRDF&,
                                                  float4* direction, float* distance,
                                                  float4* radiance, int) const {
    if (direction == nullptr) return false;
    *direction = PointOnHemispherePhongWeighted(u, v, axis, N, exponent);
    // The explicit this is needed because the radiance parameter hides the method of that name.
    this->radiance(P, *direction, radiance, distance, query, context);
    return true;
}

// Picks one of two strategies at random and divides by the probability of the pick, so the average
// over many calls stays balanced. With a diffuse sum of 1.5 and a specular sum of 0.5, p is 0.75:
// the diffuse branch is scaled by c / 0.75 and the specular one by 1 / 0.25 = 4.
bool Light::phongBRDFWeightedRadianceSamplefromUV(float u, float v, const float4& P,
                                                  const float4& N, const float4& Vw,
                                                  bool castShadows, const RayQueryContext& query,
                                                  RenderContext& context, const PhongBRDF& brdf,
                                                  float4* direction, float* distance,
                                                  float4* radiance) const {
    const float4& kd = brdf.mDiffuse;
    const float4& ks = brdf.mSpecular;
    const float diffuseSum = kd[0] + kd[1] + kd[2];
    const float total = diffuseSum + ks[0] + ks[1] + ks[2];
    // A black reflectance would divide by zero below. On this return direction and distance are
    // left unwritten, so callers must check the result first.
    if (static_cast<double>(total) < 1e-6) {
        *radiance = kNoLight;
        return false;
    }
    float p = diffuseSum / total;
    // The clamp also bounds the weights: a purely diffuse surface gets p = 0.999, and the rare
    // specular pick is scaled by about 1000 instead of by infinity.
    if (p < kMinBranchProbability) p = kMinBranchProbability;
    if (p > kMaxBranchProbability) p = kMaxBranchProbability;
    // The render thread's own generator: the process-wide rand() would serialise the workers.
    const float r = context.nextRandomFloat();
    if (r <= p) {
        radianceSamplefromUV(u, v, P, N, Vw, query, context, brdf, direction, distance, radiance,
                             0);
        const float c = gml::Dot4(*direction, N);
        if (c < 0.0f) {
            *radiance = kNoLight;
            return false;
        }
        *radiance = (c / p) * *radiance;
    } else {
        // Mirrors the viewer about the normal: N = (0, 0, 1) and Vw = (0.6, 0, 0.8) give R =
        // (-0.6, 0, 0.8). A nearly zero R is left unscaled, since its reciprocal length would blow
        // up.
        float4 R = (2.0f * gml::Dot4(N, Vw)) * N - Vw;
        const float lengthSquared = gml::LengthSquared(R);
        if (lengthSquared >= 1e-6f) R = R * gml::ApproxReciprocalSqrt(lengthSquared);
        *direction = PointOnHemispherePhongWeighted(u, v, R, N, brdf.mShininess);
        this->radiance(P, *direction, radiance, distance, query, context);
        *radiance = *radiance * (1.0f / (1.0f - p));
    }
    // Reached by both branches, after the below-horizon return, so no shadow ray is spent on a
    // rejected diffuse direction.
    if (castShadows)
        *radiance = *radiance * evaluateShadow(query, P, *direction, *distance, context);
    return true;
}

float4 Light::attenuation(const float4&, const float4&, float) const {
    return float4(1.0f, 1.0f, 1.0f, 1.0f);
}

// Adds this light's share at P to result. shadowOrigin and shadowOriginReady belong to the caller
// and act as a cache: the surface offset is computed at most once while the flag stays set, so the
// caller must clear it whenever the point, normal or geometry changes.
void Light::evaluate(const float4& P, float4& shadowOrigin, bool& shadowOriginReady,
                     const float4& N, const float4& Ng, const float4& Vw,
                     const RayQueryContext& query, const SurfaceContext& surface,
                     RenderContext& context, const MaterialBRDF& brdf, bool castShadows,
                     bool backFacing, bool diffuse, bool specular, float4* result) const {
    if (fastShadingReject(P, N, Ng)) return;
    if (!castShadows || !mbCastsShadows) {
        // Without shadow rays nothing can hit the surface itself, so P is passed on without an
        // offset.
        evaluateNoShadows(P, N, Ng, Vw, query, surface, context, brdf, backFacing, diffuse,
                          specular, result);
        return;
    }
    float4 base = P;
    // At grazing light a shadow ray may strike neighbouring triangles of the same surface, so it
    // starts from a point raised by the geometry's own offset. Without geometry that offset is 0
    // and the point is P.
    if (inSilhouette(P, N, Ng)) {
        if (!shadowOriginReady) {
            const float offset = surface.mpGeometry != nullptr
                                     ? surface.mpGeometry->computeSurfaceOffset(
                                           surface.mPrimitiveIndex, surface.mBarycentric,
                                           surface.mFaceNormal, backFacing)
                                     : 0.0f;
            shadowOrigin = P + offset * N;
            shadowOriginReady = true;
        }
        base = shadowOrigin;
    }
    // The small constant offset applies in both cases, on top of any silhouette offset.
    const float4 origin = base + kSampleOriginOffset * N;
    evaluateProgressive(query, origin, N, Vw, brdf, context, true, backFacing, diffuse, specular,
                        result);
}

void Light::evaluateVolume(const float4& P, const RayQueryContext& query, const SurfaceContext&,
                           RenderContext& context, const MaterialBRDF& brdf, bool castShadows,
                           float4* result) const {
    if (castShadows && mbCastsShadows) {
        // A primary ray towards an extended light takes the pass's strata in permuted order.
        const bool single = canUseSingleShadowSample() || query.kind() != 0;
        // The cast gives both arms the common base type, so the choice binds a reference and
        // copies no integrator. A directional light of radius 0, for instance, takes the
        // stratified one.
        const Integrator2D& integrator =
            single ? mStratifiedIntegrator
                   : static_cast<const Integrator2D&>(mProgressiveIntegrator);
        integrator.evaluateVolume(this, query, P, brdf, context, true, result);
        return;
    }
    mStratifiedIntegrator.evaluateVolume(this, query, P, brdf, context, false, result);
}

void Light::evaluateNoShadows(const float4& P, const float4& N, const float4&, const float4& Vw,
                              const RayQueryContext& query, const SurfaceContext&,
                              RenderContext& context, const MaterialBRDF& brdf, bool backFacing,
                              bool diffuse, bool specular, float4* result) const {
    evaluateProgressive(query, P, N, Vw, brdf, context, false, backFacing, diffuse, specular,
                        result);
}

// The flag is read afresh at every shading call and nothing is derived from it, so onParamChange
// is not needed.
void Light::setCastsShadows(bool castsShadows) {
    mbCastsShadows = castsShadows;
    updateTimeStamp();
}

void Light::setTransparentShadows(bool transparentShadows) {
    mbTransparentShadows = transparentShadows;
    updateTimeStamp();
}

// The call is virtual, so a derived light also refreshes what it derives from the radius. A
// directional light given 5 ends up with 4.
void Light::setRadius(float radius) {
    mfRadius = radius;
    updateTimeStamp();
    onParamChange(0);
}

// The stored count may end below the one asked for, because onParamChange fits it to a grid.
void Light::setSamples(int samples) {
    mnSamples = samples;
    updateTimeStamp();
    onParamChange(0);
}

bool Light::hasIBL() const {
    return mbHasIBL;
}

int Light::getNumPhongSamples() const {
    return 1;
}

int Light::getNumDiffuseSamples() const {
    return 1;
}

// Lays the samples out as a grid of U by V strata with V near the square root. 12 samples have
// root 3.46, so V = 3, U = 4 and all 12 stay; 10 samples give 3 by 3, and the count drops to 9.
void Light::onParamChange(int) {
    // A count below 1 would leave no stratum (and divide by nV = 0): one sample instead.
    if (mnSamples < 1) mnSamples = 1;
    const float root = std::sqrt(static_cast<float>(mnSamples));
    // The small addition keeps a root that lands just under a whole number from being cut to the
    // next lower one.
    mnVSamples = static_cast<int32_t>(static_cast<double>(root) + 1e-5);
    mnUSamples = mnSamples / mnVSamples;
    // Must come before the inverses and the integrators, which need the count the grid really has.
    mnSamples = mnUSamples * mnVSamples;
    mfInvUSamples = 1.0f / static_cast<float>(mnUSamples);
    mfInvVSamples = 1.0f / static_cast<float>(mnVSamples);
    mfInvTotalSamples = 1.0f / static_cast<float>(mnSamples);
    mProgressiveIntegrator.setNumberOfSamples(mnSamples);
    mStratifiedIntegrator.setNumberOfSamples(mnSamples);
}

// Returns a factor for the light rather than a yes or no: 1 for a clear path, 0 for a blocked one,
// or the tint left by transparent surfaces. The light's own flag wins over a caller that asks for
// shadows.
float4 Light::evaluateShadow(const RayQueryContext& query, const float4& P, const float4& direction,
                             float distance, RenderContext& context) const {
    if (!mbCastsShadows) return kUnshadowed;
    RayQueryContext shadow;
    shadow.initChildRay(query, P, direction);
    // Ends the ray at the light, so that objects behind it cast no shadow; an infinite distance
    // leaves the ray open.
    shadow.mfTMax = distance;
    if (mbTransparentShadows) {
        float4 through;
        context.inShadow(shadow, through);
        return float4(through[0], through[1], through[2], 1.0f);
    }
    return isOpaquelyShadowed(shadow, context) ? kNoLight : kUnshadowed;
}

// Answers as soon as one blocker is found, triangles before primitives. The ray passed in is
// changed by the clipping and the walk, so the caller should not reuse its interval.
bool Light::isOpaquelyShadowed(RayQueryContext& shadow, RenderContext& context) const {
    if (Clipper* clipper = context.getClipper(); clipper != nullptr) clipper->clip(shadow);
    // The triangle walk narrows the far end to the exit from its bounds; primitives may lie
    // outside them, so they are searched over the light's whole (clipped) distance.
    const float lightEnd = shadow.mfTMax;
    if (const RayQueryStruct* structure = context.getRayQueryStruct();
        structure != nullptr && findAnyTriangleHit(*structure, shadow, context.isBackfaceCulling()))
        return true;
    // Undoes the narrowing left by the triangle walk; with the shortened interval, a primitive
    // beyond the triangle bounds would be missed.
    shadow.mfTMin = 0.0f;
    shadow.mfTMax = lightEnd;
    const PrimitiveCollection* primitives = context.getPrimitiveCollection();
    if (primitives == nullptr || !primitives->hasPrimitives()) return false;
    const Primitive* blocker = context.getUseStackForRecursion()
                                   ? primitives->inShadowCull(shadow, context)
                                   : primitives->inShadowCullWithStack(shadow, context);
    return blocker != nullptr;
}

// Shared last step of evaluate and evaluateNoShadows, which differ here only in the point and the
// castShadows flag they pass.
void Light::evaluateProgressive(const RayQueryContext& query, const float4& P, const float4& N,
                                const float4& Vw, const MaterialBRDF& brdf, RenderContext& context,
                                bool castShadows, bool backFacing, bool diffuse, bool specular,
                                float4* result) const {
    mProgressiveIntegrator.evaluate(this, query, P, N, Vw, brdf, context, castShadows, backFacing,
                                    diffuse, specular, result);
}

}  // namespace Quor
