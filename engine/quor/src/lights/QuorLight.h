#pragma once
// Quor::Light, the base of every light source of the ray tracer, and Quor::BaseLight, the
// asset beneath it. A light's contribution at a shading point is estimated by sampling: the
// light turns a position (u, v) of the unit square into a direction towards itself, a distance
// and the radiance arriving along that direction; the shadow test scales the radiance by what
// occluders let through, and the surface's reflectance model (MaterialBRDF) weights it.
//
// Shading calls evaluate once per light and shading point; through the light's progressive
// integrator that is one sample per pass, the pass's stratum of an nU × nV grid (8 × 8 for the
// default 64 samples). Volume points take the whole grid at once through the stratified
// integrator. The reflectance models' light-sampling form calls the weighted sampling
// operations directly, getNumDiffuseSamples or getNumPhongSamples times per evaluation.
//
// Conventions: P is the shading point (fourth lane 1), N the shading normal on the lit side,
// Ng the normal of the silhouette test (the geometric normal), Vw the unit direction towards
// the viewer, directions carry 0 in the fourth lane and dot products run over all four lanes.
// `result` accumulates: the operations add to it and never clear it. The radiance does not fall
// off with distance; only attenuation() shapes it.
//
// Threads: lights are configured on the application's thread and only read while rendering;
// random numbers come from the calling thread's render context, and the per-point shadow-origin
// cache of evaluate lives with the caller.

#include <cstdint>

#include "engine/quor/src/Math/QuorFloat4.h"
#include "engine/quor/src/asset/QuorAsset.h"
#include "engine/quor/src/asset/QuorAssetType.h"
#include "engine/quor/src/asset/QuorTimeStampedObject.h"
#include "engine/quor/src/lights/QuorILight.h"
#include "engine/quor/src/parameters/QuorParameterCollection.h"
#include "engine/quor/src/samplers/QuorIntegrator2D.h"
#include "engine/quor/src/samplers/QuorProgressiveIntegrator2D.h"

namespace Quor {

class MaterialBRDF;
class PhongBRDF;
class RenderContext;
struct RayQueryContext;
struct SurfaceContext;

class BaseLight : public Asset,
                  public virtual ILight,
                  public TimeStampedObject,
                  public ParameterCollection {
  public:
    struct type_t : AbstractAssetType<BaseLight, Asset, "BaseLight"> {};
    static const type_t mType;
    const AssetType& getType() const override { return mType; }

    ~BaseLight() override = default;

  protected:
    BaseLight();
    BaseLight(const BaseLight&) = delete;
    BaseLight& operator=(const BaseLight&) = delete;
};

class Light : public virtual ILight, public BaseLight {
  public:
    struct type_t : AbstractAssetType<Light, BaseLight, "Light"> {};
    static const type_t mType;
    const AssetType& getType() const override { return mType; }

    // A light "at infinity" answers this distance from the base radiance slot.
    static constexpr float kFarDistance = 1e8f;
    // Sample origins leave the surface by this much along N, in world units.
    static constexpr float kSampleOriginOffset = 0.001f;
    static constexpr int kDefaultSamples = 64;

    ~Light() override;

    // kLightKindNone here; every concrete light answers its own code.
    int getKind() const override;

    // One sample of the light at (u, v): its direction, distance and radiance; nothing when the
    // direction is not above N; the shadow factor when castShadows; then result +=
    // brdf.lit(N, Vw, direction, radiance) × attenuation. The three last flags are not read
    // here; lights that hand the weighting to the reflectance model pass them on.
    virtual void evaluateSample(float u, float v, const RayQueryContext& query, const float4& P,
                                const float4& N, const float4& Vw, const MaterialBRDF& brdf,
                                RenderContext& context, bool castShadows, bool backFacing,
                                bool diffuse, bool specular, float4* result) const;
    // As evaluateSample for a point inside a volume: no normal, no hemisphere test, and the
    // reflectance model sees the light direction as normal, viewer and light.
    virtual void evaluateVolumeSample(float u, float v, const RayQueryContext& query,
                                      const float4& P, const MaterialBRDF& brdf,
                                      RenderContext& context, bool castShadows,
                                      float4* result) const;
    // Whether the light grazes the surface, so that shadow rays start from the offset origin.
    virtual bool inSilhouette(const float4& P, const float4& N, const float4& Ng) const;
    // Whether the light cannot reach the point at all; evaluate then adds nothing.
    virtual bool fastShadingReject(const float4& P, const float4& N, const float4& Ng) const;
    // Whether one shadow ray stands for the whole emitter (a point or a single direction).
    virtual bool canUseSingleShadowSample() const;

    // The radiance arriving at P along direction. The base gives no light: (0, 0, 0, 1) at
    // distance kFarDistance.
    virtual void radiance(const float4& P, const float4& direction, float4* radiance,
                          float* distance, const RayQueryContext& query,
                          RenderContext& context) const;
    // Sample (u, v) of the emitter as seen from P. The base: direction (1, 0, 0, 0), distance 0,
    // radiance 0.
    virtual void radianceSamplefromUV(float u, float v, const float4& P, const float4& N,
                                      const float4& Vw, const RayQueryContext& query,
                                      RenderContext& context, const MaterialBRDF& brdf,
                                      float4* direction, float* distance, float4* radiance,
                                      int sampleIndex) const;
    // radianceSamplefromUV weighted by the cosine to N; false, with radiance (0, 0, 0, 1),
    // below the horizon.
    virtual bool diffuseWeightedRadianceSamplefromUV(
        float u, float v, const float4& P, const float4& N, const float4& Vw,
        const RayQueryContext& query, RenderContext& context, const MaterialBRDF& brdf,
        float4* direction, float* distance, float4* radiance, int sampleIndex) const;
    // A direction from the Phong lobe of exponent about axis (kept above N), and the base
    // radiance along it. False only without a direction to write.
    virtual bool phongLobeWeightedRadianceSamplefromUV(
        float u, float v, const float4& P, const float4& N, const float4& axis, float exponent,
        const RayQueryContext& query, RenderContext& context, const MaterialBRDF& brdf,
        float4* direction, float* distance, float4* radiance, int sampleIndex) const;
    // One sample drawn from the Phong reflectance's own mixture: the diffuse part with the
    // probability of its share of kd + ks, else the highlight's lobe, each divided by its
    // probability; shadowed when castShadows. False when the model reflects nothing or the
    // diffuse sample lies below the horizon.
    virtual bool phongBRDFWeightedRadianceSamplefromUV(
        float u, float v, const float4& P, const float4& N, const float4& Vw, bool castShadows,
        const RayQueryContext& query, RenderContext& context, const PhongBRDF& brdf,
        float4* direction, float* distance, float4* radiance) const;
    // The fall-off factor of a sample, in all four lanes. The base: (1, 1, 1, 1).
    virtual float4 attenuation(const float4& P, const float4& direction, float distance) const;

    // The light's shadowed contribution at P, one progressive sample per call. shadowOrigin and
    // shadowOriginReady belong to the caller and are kept across the lights of one point: the
    // offset origin that grazing lights shoot from is computed at most once.
    virtual void evaluate(const float4& P, float4& shadowOrigin, bool& shadowOriginReady,
                          const float4& N, const float4& Ng, const float4& Vw,
                          const RayQueryContext& query, const SurfaceContext& surface,
                          RenderContext& context, const MaterialBRDF& brdf, bool castShadows,
                          bool backFacing, bool diffuse, bool specular, float4* result) const;
    // The contribution at a point inside a participating volume, over the whole grid.
    virtual void evaluateVolume(const float4& P, const RayQueryContext& query,
                                const SurfaceContext& surface, RenderContext& context,
                                const MaterialBRDF& brdf, bool castShadows, float4* result) const;
    // The contribution without shadow rays, from P itself.
    virtual void evaluateNoShadows(const float4& P, const float4& N, const float4& Ng,
                                   const float4& Vw, const RayQueryContext& query,
                                   const SurfaceContext& surface, RenderContext& context,
                                   const MaterialBRDF& brdf, bool backFacing, bool diffuse,
                                   bool specular, float4* result) const;

    void setCastsShadows(bool castsShadows) override;
    void setTransparentShadows(bool transparentShadows) override;
    bool getCastsShadows() const override { return mbCastsShadows; }
    bool getTransparentShadows() const override { return mbTransparentShadows; }
    void setRadius(float radius) override;
    float getRadius() const override { return mfRadius; }
    void setSamples(int samples) override;
    int getSamples() const override { return mnSamples; }

    // The image-based-light flag (false but for the image-based light).
    virtual bool hasIBL() const;
    // How many times per evaluation the reflectance model samples each lobe: 1.
    virtual int getNumPhongSamples() const;
    virtual int getNumDiffuseSamples() const;

    // Re-lays the strata for the sample count, whatever the index: nV = ⌊√samples + 1e-5⌋,
    // nU = samples / nV, and the count becomes nU · nV. Concrete lights run this first.
    void onParamChange(int index) override;

    // What reaches P from distance along direction (unit), per channel: (1, 1, 1, 0) when the
    // light casts no shadows or nothing is in the way, (0, 0, 0, 0) behind an opaque occluder;
    // with transparent shadows the light let through every occluder, fourth lane 1.
    float4 evaluateShadow(const RayQueryContext& query, const float4& P, const float4& direction,
                          float distance, RenderContext& context) const;

    const float4& getColor() const { return mvColor; }
    float getIntensity() const { return mfIntensity; }
    // Colour × intensity.
    const float4& getEmittedColor() const { return mvEmittedColor; }
    bool getEvaluateHighlights() const { return mbEvaluateHighlights; }
    float getConeThreshold() const { return mfConeThreshold; }
    int getUSamples() const { return mnUSamples; }
    int getVSamples() const { return mnVSamples; }
    float getInvUSamples() const { return mfInvUSamples; }
    float getInvVSamples() const { return mfInvVSamples; }
    float getInvTotalSamples() const { return mfInvTotalSamples; }
    const ProgressiveIntegrator2D& getProgressiveIntegrator() const {
        return mProgressiveIntegrator;
    }
    const Integrator2D& getStratifiedIntegrator() const { return mStratifiedIntegrator; }

  protected:
    // The defaults every light shares; both integrators at one sample until the concrete
    // constructor ends with onParamChange(0).
    Light();

    // The progressive integrator's one-sample estimate of this light: the pass's (u, v) for the
    // query, then evaluateSample once.
    void evaluateProgressive(const RayQueryContext& query, const float4& P, const float4& N,
                             const float4& Vw, const MaterialBRDF& brdf, RenderContext& context,
                             bool castShadows, bool backFacing, bool diffuse, bool specular,
                             float4* result) const;

    float4 mvColor = float4(1.0f, 1.0f, 1.0f, 1.0f);
    float mfIntensity = 1.0f;
    float4 mvEmittedColor = float4(1.0f, 1.0f, 1.0f, 1.0f);
    bool mbCastsShadows = false;
    bool mbTransparentShadows = false;
    bool mbEvaluateHighlights = false;
    float mfRadius = 0.0f;
    int32_t mnSamples = kDefaultSamples;
    float mfConeThreshold = 0.0f;
    int32_t mnUSamples = 1;
    int32_t mnVSamples = 1;
    float mfInvUSamples = 1.0f;
    float mfInvVSamples = 1.0f;
    float mfInvTotalSamples = 1.0f;
    bool mbHasIBL = false;
    ProgressiveIntegrator2D mProgressiveIntegrator;
    Integrator2D mStratifiedIntegrator;

  private:
    // The opaque form of evaluateShadow: whether any triangle or primitive lies on shadow.
    bool isOpaquelyShadowed(RayQueryContext& shadow, RenderContext& context) const;
};

}  // namespace Quor
