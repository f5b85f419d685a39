#pragma once
// "EnvironmentMapBackground": a plain latitude–longitude environment for camera and secondary
// rays. shade looks the image up in the direction opposite to the ray, through
// "EnvironmentTransform" (a row vector times the matrix, rows of four floats), on a mip level
// chosen from the map's width alone (the finest up to 4095 texels, one level coarser per
// doubling), and blends it over "Background Color" by the texel's alpha:
// colour = "Brightness" × (a′·(texel + "ColorAdd") + (1 − a′)·"Background Color"), with
// a′ = texel alpha + "ColorAdd" alpha; the colour scale and the unscaled flag play no part.
//
// evaluate answers pure red for every direction, so a light or an irradiance query that
// evaluates this background sees red. It offers no importance sampling and no harmonics: the
// three matrix parameters are stored and reported back, nothing reads them.
// Read-only while rendering.

#include "engine/quor/src/Math/QuorFloat4.h"
#include "engine/quor/src/asset/QuorAssetType.h"
#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/shaders/QuorBackgroundShader.h"

namespace Quor {

class Texture2D;

class EnvironmentMapBackground : public BackgroundShader {
  public:
    struct type_t : ConcreteAssetType<EnvironmentMapBackground, BackgroundShader,
                                      "EnvironmentMapBackground"> {};
    static const type_t mType;
    const AssetType& getType() const override { return mType; }

    // Each level halves the width from this many texels on.
    static constexpr int kLevelWidthUnit = 1024;

    EnvironmentMapBackground();
    ~EnvironmentMapBackground() override;

    ColorPCA shade(RayQueryContext& ray, RenderContext& context) const override;
    // (1, 0, 0) opaque, whatever the direction.
    ColorPCA evaluate(const float4& origin, const float4& direction, bool unscaled) const override;

    // The mip level shade reads for a map of this width with this many levels.
    static int LevelForWidth(int width, int levels);

  private:
    Ref<Texture2D> mEnvironmentMap;
    float mfEnvironmentTransform[16] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                                        0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    float4 mvColorAdd = float4(0.0f, 0.0f, 0.0f, 0.0f);
};

}  // namespace Quor
