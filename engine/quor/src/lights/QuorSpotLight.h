#pragma once
// Quor::SpotLight ("SpotLight"): a point light (disk sample and distance window as the point
// light's) limited to a cone about its direction. The edge of the cone is smooth between the
// cosines of half the outer and half the inner angle, or follows a power law when the
// "Falloff" power (third value) is above 0. The direction member points from the lit points
// towards the light, against the beam.
//
// Parameters: "Casts Shadows" (false), "Transparent Shadows" (false), "Radius" (0), "Samples"
// (64), "Position" (3 floats, (0, 0, 0), fourth lane 1), "Direction" (3 floats, (−1, −1, −1),
// fourth lane 0), "Intensity" (1), "Color" (RGBA, (1, 1, 1, 1)), "Attenuation" (4 floats,
// (0, 0, 0, 0)), "Falloff" (cos half outer, cos half inner, power, edge scale; (0.9, 0.96, 0,
// 1)).

#include "engine/quor/src/lights/QuorISpotLight.h"
#include "engine/quor/src/lights/QuorPositionalLight.h"

namespace Quor {

class SpotLight : public PositionalLight<ISpotLight> {
  public:
    struct type_t : ConcreteAssetType<SpotLight, Light, "SpotLight"> {};
    static const type_t mType;
    const AssetType& getType() const override { return mType; }

    SpotLight();
    ~SpotLight() override = default;

    int getKind() const override { return kLightKindSpot; }

    void setDirection(float x, float y, float z) override;
    // Falloff = (c1, c2, power, c1) with c1, c2 the cosines of half the outer and inner angle.
    void setCone(float outerAngle, float innerAngle, float power) override;

    // The base strata, emitted colour = intensity × colour, direction at unit length.
    void onParamChange(int index) override;

    // The light within 0.15 of the geometric normal's horizon.
    bool inSilhouette(const float4& P, const float4& N, const float4& Ng) const override;
    // No intensity, or P outside the outer cone.
    bool fastShadingReject(const float4& P, const float4& N, const float4& Ng) const override;
    // Distance window × cone edge, in all four lanes.
    float4 attenuation(const float4& P, const float4& direction, float distance) const override;

    // The cone factor at P, in [0, 1].
    float coneEdge(const float4& P) const;

    const float4& getDirection() const { return mvDirection; }
    const float4& getFalloff() const { return mvFalloff; }

  private:
    float4 mvDirection = float4(-1.0f, -1.0f, -1.0f, 0.0f);
    float4 mvFalloff = float4(0.9f, 0.96f, 0.0f, 1.0f);
};

}  // namespace Quor
