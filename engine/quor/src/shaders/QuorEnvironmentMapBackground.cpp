/*
 * Turns a ray direction into a texel of the environment map and blends that texel over the
 * inherited background colour. The direction is normalised, negated, transformed and normalised
 * again before it becomes map coordinates. With the constant flag set or no map bound, shade
 * returns the inherited constant result instead, so the map is dereferenced only after that test.
 */
#include "engine/quor/src/shaders/QuorEnvironmentMapBackground.h"

#include <algorithm>
#include <bit>

#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"
#include "engine/quor/src/samplers/QuorEnvTexture2DSampler.h"
#include "engine/quor/src/textures/QuorTexture2D.h"

namespace Quor {

namespace {

constexpr float kShortRayDirectionSquared = 1e-20f;
constexpr float kShortVectorSquared = 1e-11f;

}  // namespace

constinit const EnvironmentMapBackground::type_t EnvironmentMapBackground::mType;

EnvironmentMapBackground::EnvironmentMapBackground() {
    // The flag and the three harmonic matrices are inherited members; this constructor only gives
    // them their parameter names.
    registerParam("Use Constant Color", &mbUseConstantColor, 1, INTERP_VALUES);
    registerParam("Environment Map", &mEnvironmentMap);
    registerParam("EnvironmentTransform", mfEnvironmentTransform, 16, INTERP_MATRIX44);
    registerParam("DiffuseSphericalHarmonicMatrixRed", mfDiffuseSHMatrix[0], 16, INTERP_VALUES);
    registerParam("DiffuseSphericalHarmonicMatrixGreen", mfDiffuseSHMatrix[1], 16, INTERP_VALUES);
    registerParam("DiffuseSphericalHarmonicMatrixBlue", mfDiffuseSHMatrix[2], 16, INTERP_VALUES);
    registerParam("ColorAdd", mvColorAdd.data(), 4, INTERP_COLOR);
}

EnvironmentMapBackground::~EnvironmentMapBackground() {
    mEnvironmentMap = nullptr;
}

// level = floor(log2(floor(W / 1024))) − 1, with floor(log2 0) counted as 0.
int EnvironmentMapBackground::LevelForWidth(int width, int levels) {
    // A width of 2048 gives 2, log2 1 and level 0; 4096 gives level 1 and 8192 level 2. The inner
    // max keeps the clamp's upper bound from falling below 0 when there are no levels.
    const unsigned x = static_cast<unsigned>(std::max(width, 0) / kLevelWidthUnit);
    const int log2 = x == 0 ? 0 : static_cast<int>(std::bit_width(x)) - 1;
    return std::clamp(log2 - 1, 0, std::max(levels - 1, 0));
}

ColorPCA EnvironmentMapBackground::shade(RayQueryContext& ray, RenderContext&) const {
    if (mbUseConstantColor || !mEnvironmentMap) return mConstantResult;
    float4 d = ray.mvDirection;
    const float s = gml::LengthSquared(d);
    // A direction too short to normalise stays as it is, which avoids scaling by the reciprocal of
    // almost zero.
    if (s >= kShortRayDirectionSquared) d = d * gml::ApproxReciprocalSqrt(s);
    d = -d;
    const float* m = mfEnvironmentTransform;
    float4 t(d[0] * m[0] + d[1] * m[4] + d[2] * m[8] + d[3] * m[12],
             d[0] * m[1] + d[1] * m[5] + d[2] * m[9] + d[3] * m[13],
             d[0] * m[2] + d[1] * m[6] + d[2] * m[10] + d[3] * m[14],
             d[0] * m[3] + d[1] * m[7] + d[2] * m[11] + d[3] * m[15]);
    const float ts = gml::LengthSquared(t);
    t = ts >= kShortVectorSquared ? t * gml::ApproxReciprocalSqrt(ts) : float4{};
    const float4 uv = EnvTexture2DSampler::SphericalPolarCoordinates(t);
    const Texture2D& map = *mEnvironmentMap;
    const int level = LevelForWidth(map.getWidth(), map.getNumberOfLevels());
    const float4 texel = map.sampleLevel(level, uv[0], uv[1], Texture2D::kRepeatClamp);
    // A texel alpha of 0.25 with an added alpha of 0.25 weighs map and background colour equally.
    const float a = texel[3] + mvColorAdd[3];
    ColorPCA result;
    for (int k = 0; k < 3; ++k)
        result.color[k] =
            mfBrightness * (a * (texel[k] + mvColorAdd[k]) + (1.0f - a) * mvBackgroundColor[k]);
    result.color[3] = 0.0f;
    // The result is opaque even where the texel is transparent, because the background colour has
    // already filled in the rest.
    result.alpha = float4(1.0f, 1.0f, 1.0f, 0.0f);
    result.dispersed = false;
    return result;
}

ColorPCA EnvironmentMapBackground::evaluate(const float4&, const float4&, bool) const {
    ColorPCA red;
    red.color = float4(1.0f, 0.0f, 0.0f, 0.0f);
    red.alpha = float4(1.0f, 1.0f, 1.0f, 0.0f);
    red.dispersed = false;
    return red;
}

}  // namespace Quor
