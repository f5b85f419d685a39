#pragma once
// Quor::PointLight ("PointLight"): light from a point, or, with a radius, from a disk through
// the position that faces the shaded point. The radiance never falls off with distance by
// itself; the "Attenuation" parameter (enable, start, end, ·) adds a smooth window from start
// to end when its first value is positive.
//
// Parameters: "Casts Shadows" (false), "Transparent Shadows" (false), "Radius" (0), "Samples"
// (64), "Position" (3 floats, (0, 0, 0); the member keeps 1 in its fourth lane, as points do),
// "Intensity" (1), "Color" (RGBA, (1, 1, 1, 1)), "Attenuation" (4 floats, (0, 0, 0, 0)).

#include "engine/quor/src/lights/QuorIPointLight.h"
#include "engine/quor/src/lights/QuorPositionalLight.h"

namespace Quor {

class PointLight : public PositionalLight<IPointLight> {
  public:
    struct type_t : ConcreteAssetType<PointLight, Light, "PointLight"> {};
    static const type_t mType;
    const AssetType& getType() const override { return mType; }

    PointLight();
    ~PointLight() override = default;

    int getKind() const override { return kLightKindPoint; }

    // The base strata, then emitted colour = intensity × colour.
    void onParamChange(int index) override;

    // The light within 0.05 of the geometric normal's horizon.
    bool inSilhouette(const float4& P, const float4& N, const float4& Ng) const override;
    // No intensity, or the disk lies wholly below the tangent plane of N.
    bool fastShadingReject(const float4& P, const float4& N, const float4& Ng) const override;
    // The distance window in all four lanes.
    float4 attenuation(const float4& P, const float4& direction, float distance) const override;
};

}  // namespace Quor
