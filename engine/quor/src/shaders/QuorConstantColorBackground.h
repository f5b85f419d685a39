#pragma once
// The simplest background: "Background Color" × "Brightness" × the colour scale in every
// direction, with the colour's alpha as coverage. A new scene starts with one of these, at
// default settings, in each of its three background roles.

#include "engine/quor/src/asset/QuorAssetType.h"
#include "engine/quor/src/shaders/QuorBackgroundShader.h"

namespace Quor {

class ConstantColorBackground : public BackgroundShader {
  public:
    struct type_t
        : ConcreteAssetType<ConstantColorBackground, BackgroundShader, "ConstantColorBackground"> {
    };
    static const type_t mType;
    const AssetType& getType() const override { return mType; }

    ConstantColorBackground() = default;
    ~ConstantColorBackground() override = default;

    // The constant result, whatever the ray.
    ColorPCA shade(RayQueryContext& ray, RenderContext& context) const override;
    // The constant result, whatever the direction.
    ColorPCA evaluate(const float4& origin, const float4& direction, bool unscaled) const override;
};

}  // namespace Quor
