/*
 * Keeps two ready-made answers for a background, one plain and one multiplied by brightness and
 * colour scale, so a constant look-up copies a stored result. The constructor binds the parameters
 * to the members and does the first rebuild; later parameter changes and setColorScale go through
 * onParamChange, which refreshes both results together. The sampling methods are defaults that
 * decline, for subclasses to override.
 */
#include "engine/quor/src/shaders/QuorBackgroundShader.h"

namespace Quor {

namespace {

ColorPCA NeutralScale() {
    ColorPCA scale;
    scale.color = float4(1.0f, 1.0f, 1.0f, 0.0f);
    scale.alpha = float4(1.0f, 1.0f, 1.0f, 0.0f);
    return scale;
}

}  // namespace

constinit const BackgroundShader::type_t BackgroundShader::mType;

BackgroundShader::BackgroundShader() : mColorScale(NeutralScale()) {
    // The order of registration has to match kBrightnessParam (0) and kBackgroundColorParam (1).
    registerParam("Brightness", &mfBrightness, 1, INTERP_VALUES);
    registerParam("Background Color", mvBackgroundColor.data(), 4, INTERP_COLOR);
    // The members are initialised by now, so both results are valid from construction on. Inside a
    // constructor this virtual call runs this class's version, not a subclass's override.
    onParamChange(kBrightnessParam);
}

ColorPCA BackgroundShader::evaluateDirection(const float4& origin, const float4& direction,
                                             bool unscaled) const {
    return evaluate(origin, direction, unscaled);
}

void BackgroundShader::onParamChange(int) {
    const float4& c = mvBackgroundColor;
    const float4 coverage(c[3], c[3], c[3], 0.0f);
    mBackgroundResult.color = float4(c[0], c[1], c[2], 0.0f);
    mBackgroundResult.alpha = coverage;
    mBackgroundResult.dispersed = false;

    // Only the colour half of the scale is read; the coverage stays unscaled. Brightness 2 with
    // the neutral scale and the default 0.7 grey stores 1.4, as nothing clamps the product.
    const float4& s = mColorScale.color;
    const float b = mfBrightness;
    mConstantResult.color = float4(b * s[0] * c[0], b * s[1] * c[1], b * s[2] * c[2], 0.0f);
    mConstantResult.alpha = coverage;
}

ColorPCA BackgroundShader::getUnoccludedDiffuseWeightedColor(const float4&) const {
    return mConstantResult;
}

bool BackgroundShader::getDiffuseWeightedImportanceSampledRandomRayDirection(float, float,
                                                                             const float4&, float4*,
                                                                             float*) const {
    return false;
}

bool BackgroundShader::getPhongWeightedImportanceSampledRandomRayDirection(float, float,
                                                                           const float4&,
                                                                           const float4&, float,
                                                                           float4*, float*) const {
    return false;
}

void BackgroundShader::getImportanceSampledRandomRayDirection(float, float, const float4&, float4*,
                                                              float*) const {}

bool BackgroundShader::getDiffusePlusPhongWeightedImportanceSampledRandomRayDirection(
    float, float, const float4&, const float4&, float, float, float, float4*, float*) const {
    return false;
}

void BackgroundShader::setColorScale(const ColorPCA& scale) {
    mColorScale = scale;
    onParamChange(kBrightnessParam);
}

}  // namespace Quor
