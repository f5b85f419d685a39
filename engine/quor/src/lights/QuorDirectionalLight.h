#pragma once
// Quor::DirectionalLight ("DirectionalLight"): light from one direction, or, with a radius,
// uniformly from the spherical cap of half-angle radius × π/4 about it (radius 2 is a
// hemisphere, 4 the whole sphere; the radius is clamped to [0, 4]). Its samples lie at
// infinite distance and never fall off. The direction member points from the lit points
// towards the light.
//
// Parameters: "Casts Shadows" (false), "Transparent Shadows" (false), "Radius" (0), "Samples"
// (64), "Direction" (4 floats, (0, 0, 1, 1); read as a direction, its fourth lane becomes 0),
// "Intensity" (1), "Color" (RGBA, (1, 1, 1, 1)).

#include "engine/quor/src/lights/QuorIDirectionalLight.h"
#include "engine/quor/src/lights/QuorLight.h"

namespace Quor {

class DirectionalLight : public virtual IDirectionalLight, public Light {
  public:
    struct type_t : ConcreteAssetType<DirectionalLight, Light, "DirectionalLight"> {};
    static const type_t mType;
    const AssetType& getType() const override { return mType; }

    DirectionalLight();
    ~DirectionalLight() override = default;

    int getKind() const override { return kLightKindDirectional; }

    // The light shines along (x, y, z): the member holds the opposite at unit length, or
    // (0, 0, 1, 0) for a zero argument; then the frame follows.
    void setDirection(float x, float y, float z) override;
    void setColor(float r, float g, float b) override;

    // The base strata, the emitted colour, the frame about the direction, the cone threshold
    // sin(−π/4 · radius) (−1 from radius 2), then the radius clamped to [0, 4].
    void onParamChange(int index) override;

    // The light within 0.05 of the geometric normal's horizon.
    bool inSilhouette(const float4& P, const float4& N, const float4& Ng) const override;
    // No intensity, or no direction of the cap above the tangent plane of N.
    bool fastShadingReject(const float4& P, const float4& N, const float4& Ng) const override;
    bool canUseSingleShadowSample() const override { return mfRadius <= 0.0f; }
    // A direction of the cap, infinitely far, the emitted colour.
    void radianceSamplefromUV(float u, float v, const float4& P, const float4& N, const float4& Vw,
                              const RayQueryContext& query, RenderContext& context,
                              const MaterialBRDF& brdf, float4* direction, float* distance,
                              float4* radiance, int sampleIndex) const override;

    const float4& getDirection() const { return mvDirection; }

  private:
    // The frame whose W axis is the direction.
    float4 mvFrameU = float4(1.0f, 0.0f, 0.0f, 0.0f);
    float4 mvFrameV = float4(0.0f, 1.0f, 0.0f, 0.0f);
    float4 mvFrameW = float4(0.0f, 0.0f, 1.0f, 0.0f);
    float4 mvDirection = float4(0.0f, 0.0f, 1.0f, 1.0f);
};

}  // namespace Quor
