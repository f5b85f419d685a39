#pragma once
// Quor::SphericalEnvIBLLight ("SphericalEnvIBLLight"): light from an environment background.
// Directions are drawn over the hemisphere above the shaded point (uniformly, cosine-weighted
// or from a Phong lobe), or from the environment's own importance samplers when it offers them
// and is not constant; each brings the environment's colour in that direction (brightness and
// colour scale applied). The weighting by the surface's reflectance, and the shadow test of
// each direction, belong to the reflectance model's light-sampling form, which calls back the
// weighted sampling operations here. Without shadows the light lights only the diffuse part.
// Every sample lies at distance kFarDistance.
//
// Parameters: "Casts Shadows" (true), "Transparent Shadows" (true), "Evaluate Highlights"
// (true), "Samples" (64), "Color" (RGBA, (1, 1, 1, 1); stored, plays no part in shading).
// Without an environment the light adds nothing.

#include "engine/quor/src/lights/QuorISphericalEnvIBLLight.h"
#include "engine/quor/src/lights/QuorLight.h"

namespace Quor {

class BackgroundShader;

class SphericalEnvIBLLight : public virtual ISphericalEnvIBLLight, public Light {
  public:
    struct type_t : ConcreteAssetType<SphericalEnvIBLLight, Light, "SphericalEnvIBLLight"> {};
    static const type_t mType;
    const AssetType& getType() const override { return mType; }

    // Phong lobes of this exponent and sharper are sampled analytically, never by the
    // environment's samplers.
    static constexpr float kAnalyticLobeExponent = 50.0f;

    SphericalEnvIBLLight();
    ~SphericalEnvIBLLight() override;

    int getKind() const override { return kLightKindDirectional; }

    void setColor(float r, float g, float b) override;
    void setEnvironment(Ref<IBackgroundShader> environment) override;
    BackgroundShader* getEnvironment() const { return mpEnvironment.get(); }
    const float4& getLightColor() const { return mvLightColor; }

    // The environment's colour along direction, at distance kFarDistance.
    virtual void radiance(const float4& P, const float4& direction, float4* radiance,
                          double* distance) const;
    using Light::radiance;
    // The environment draws directions of its own: set, importance-sampling and not constant.
    virtual bool hasImportanceSampling() const;
    bool hasIBL() const override;

    // result += the reflectance model's light samples of this light; highlights only when
    // "Evaluate Highlights".
    void evaluateSample(float u, float v, const RayQueryContext& query, const float4& P,
                        const float4& N, const float4& Vw, const MaterialBRDF& brdf,
                        RenderContext& context, bool castShadows, bool backFacing, bool diffuse,
                        bool specular, float4* result) const override;
    // One progressive sample of the diffuse part, unshadowed; nothing without an environment.
    void evaluateNoShadows(const float4& P, const float4& N, const float4& Ng, const float4& Vw,
                           const RayQueryContext& query, const SurfaceContext& surface,
                           RenderContext& context, const MaterialBRDF& brdf, bool backFacing,
                           bool diffuse, bool specular, float4* result) const override;
    // A uniform hemisphere direction with twice the colour (the environment's own sample and
    // weight when it importance-samples).
    void radianceSamplefromUV(float u, float v, const float4& P, const float4& N, const float4& Vw,
                              const RayQueryContext& query, RenderContext& context,
                              const MaterialBRDF& brdf, float4* direction, float* distance,
                              float4* radiance, int sampleIndex) const override;
    // A cosine-weighted direction with the colour; false when the environment's sampler
    // finds none.
    bool diffuseWeightedRadianceSamplefromUV(float u, float v, const float4& P, const float4& N,
                                             const float4& Vw, const RayQueryContext& query,
                                             RenderContext& context, const MaterialBRDF& brdf,
                                             float4* direction, float* distance, float4* radiance,
                                             int sampleIndex) const override;
    // A direction of the Phong lobe with the colour.
    bool phongLobeWeightedRadianceSamplefromUV(float u, float v, const float4& P, const float4& N,
                                               const float4& axis, float exponent,
                                               const RayQueryContext& query, RenderContext& context,
                                               const MaterialBRDF& brdf, float4* direction,
                                               float* distance, float4* radiance,
                                               int sampleIndex) const override;
    // The light's own Phong-reflectance sample: a diffuse-plus-lobe direction from the
    // environment (or a cosine-weighted one when highlights are off), shadowed when
    // castShadows, and already weighted by the reflectance. True when it brings any colour.
    virtual bool phongBRDFWeightedRadianceSamplefromUV(
        float u, float v, const float4& P, const float4& N, const float4& Vw, bool castShadows,
        const RayQueryContext& query, RenderContext& context, const PhongBRDF& brdf,
        float4* direction, float* distance, float4* radiance, int sampleIndex) const;
    using Light::phongBRDFWeightedRadianceSamplefromUV;

  private:
    // The colour part of the environment along direction; black without one.
    float4 environmentColor(const float4& P, const float4& direction) const;

    float4 mvLightColor = float4(1.0f, 1.0f, 1.0f, 1.0f);
    Ref<BackgroundShader> mpEnvironment;
};

}  // namespace Quor
