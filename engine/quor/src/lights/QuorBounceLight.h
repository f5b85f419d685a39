#pragma once
// Quor::BounceLight ("BounceLight"): an environment-lit light with hemisphere sampling
// operations of its own. Those operations take other arguments than the light interface's, so
// they stand beside it: through evaluate, evaluateNoShadows, evaluateSample and
// radianceSamplefromUV of the light interface (the ones shaders and reflectance models call)
// a bounce light keeps the base behaviour and contributes no light. This is how renders have
// always looked with one in a collection, and it stays so.
//
// Parameters: "Casts Shadows" (true), "Transparent Shadows" (true), "Evaluate Highlights"
// (false), "Samples" (64), "Color" (RGBA, (1, 1, 1, 1)). The class forms read the environment
// only when one is set; without one they give black.

#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/lights/QuorIBounceLight.h"
#include "engine/quor/src/lights/QuorLight.h"

namespace Quor {

class BackgroundShader;
class IBackgroundShader;

class BounceLight : public virtual IBounceLight, public Light {
  public:
    struct type_t : ConcreteAssetType<BounceLight, Light, "BounceLight"> {};
    static const type_t mType;
    const AssetType& getType() const override { return mType; }

    BounceLight();
    ~BounceLight() override;

    int getKind() const override { return kLightKindBounce; }

    void setColor(float r, float g, float b) override;
    const float4& getLightColor() const { return mvLightColor; }

    // As the image-based light's: a non-background clears the environment.
    virtual void setEnvironment(Ref<IBackgroundShader> environment);
    BackgroundShader* getEnvironment() const { return mpEnvironment.get(); }

    // The class forms.
    // The environment's colour along direction (evaluateDirection, scaled), distance 1e8.
    virtual void radiance(const float4& P, const float4& direction, float4* radiance,
                          double* distance) const;
    // A uniform hemisphere direction about N with π/2 times the environment's colour.
    virtual void radianceSamplefromUV(float u, float v, const float4& P, const float4& N,
                                      const float4& Vw, const RayQueryContext& query,
                                      RenderContext& context, const MaterialBRDF& brdf,
                                      float4* direction, float* distance, float4* radiance) const;
    // Adds nothing.
    virtual void evaluateNoShadows(const float4& P, const float4& N, const float4& Ng,
                                   const float4& Vw, const RayQueryContext& query,
                                   const SurfaceContext& surface, RenderContext& context,
                                   const MaterialBRDF& brdf, bool backFacing, float4* result) const;
    // result += the reflectance model's light samples of this light, diffuse always, highlights
    // when "Evaluate Highlights".
    virtual void evaluateSample(float u, float v, const RayQueryContext& query, const float4& P,
                                const float4& N, const float4& Vw, const MaterialBRDF& brdf,
                                RenderContext& context, bool castShadows, bool backFacing,
                                float4* result) const;
    using Light::evaluateNoShadows;
    using Light::evaluateSample;
    using Light::radiance;
    using Light::radianceSamplefromUV;

  private:
    float4 environmentColor(const float4& P, const float4& direction) const;

    float4 mvLightColor = float4(1.0f, 1.0f, 1.0f, 1.0f);
    Ref<BackgroundShader> mpEnvironment;
};

}  // namespace Quor
