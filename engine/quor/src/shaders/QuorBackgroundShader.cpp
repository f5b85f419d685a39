#include "engine/quor/src/shaders/QuorBackgroundShader.h"

namespace Quor {

namespace {

ShadeResult NeutralScale() {
    ShadeResult scale;
    scale.mvColor = float4(1.0f, 1.0f, 1.0f, 0.0f);
    scale.mvSecondary = float4(1.0f, 1.0f, 1.0f, 0.0f);
    return scale;
}

}  // namespace

constinit const BackgroundShader::type_t BackgroundShader::mType;

BackgroundShader::BackgroundShader() : mColorScale(NeutralScale()) {
    registerParam("Brightness", &mfBrightness, 1, INTERP_VALUES);
    registerParam("Background Color", mvBackgroundColor.data(), 4, INTERP_COLOR);
    onParamChange(kBrightnessParam);
}

ShadeResult BackgroundShader::evaluateDirection(const float4& origin, const float4& direction,
                                                bool unscaled) const {
    return evaluate(origin, direction, unscaled);
}

void BackgroundShader::onParamChange(int) {
    const float4& c = mvBackgroundColor;
    const float4 coverage(c[3], c[3], c[3], 0.0f);
    mBackgroundResult.mvColor = float4(c[0], c[1], c[2], 0.0f);
    mBackgroundResult.mvSecondary = coverage;
    mBackgroundResult.mbFlag = false;

    const float4& s = mColorScale.mvColor;
    const float b = mfBrightness;
    mConstantResult.mvColor = float4(b * s[0] * c[0], b * s[1] * c[1], b * s[2] * c[2], 0.0f);
    mConstantResult.mvSecondary = coverage;
}

ShadeResult BackgroundShader::getUnoccludedDiffuseWeightedColor(const float4&) const {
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

void BackgroundShader::setColorScale(const ShadeResult& scale) {
    mColorScale = scale;
    onParamChange(kBrightnessParam);
}

}  // namespace Quor
