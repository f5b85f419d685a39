#pragma once
// The base of every background: what a ray sees when it leaves the scene. A scene fills three
// roles with backgrounds (camera rays that hit nothing, secondary rays that escape, and the
// image-based diffuse light), and an environment light and the uber shader may hold one more
// each. Backgrounds are at infinity: the origin that the look-ups accept is never used.
//
// Every answer is a ColorPCA whose colour and alpha have 0 in the fourth lane and whose
// dispersed flag is false. Colours are multiplied by "Brightness" and by the per-channel
// mColorScale (setColorScale), except where a look-up is asked for unscaled.
//
// Parameters: "Brightness" (float, 1) and "Background Color" (RGBA, (0.7, 0.7, 0.7, 1)); the
// fourth component of the colour never reaches a colour, it only fills the alpha. Every set
// rebuilds the derived results (onParamChange). The flags and spherical-harmonic matrices below
// belong to the subclasses, which register them as parameters of their own.
//
// The importance-sampling operations: u, v are uniform numbers in [0, 1); normal and reflected
// are world-space unit directions (fourth lane 0), reflected being the mirror direction of a
// Phong lobe of the given exponent. On success direction receives a world-space unit direction
// towards the environment and weight the factor by which the caller multiplies the colour in
// that direction for its Monte Carlo contribution. The base samples nothing and leaves both
// outputs as they were.
//
// Built and configured on the application's thread; during a render every worker calls the
// const look-ups at once, and they only read.

#include "engine/quor/src/Math/QuorFloat4.h"
#include "engine/quor/src/asset/QuorAsset.h"
#include "engine/quor/src/asset/QuorAssetType.h"
#include "engine/quor/src/parameters/QuorParameterCollection.h"
#include "engine/quor/src/shaders/QuorColorPCA.h"
#include "engine/quor/src/shaders/QuorIBackgroundShader.h"

namespace Quor {

class RenderContext;
struct RayQueryContext;

class BackgroundShader : public Asset,
                         public virtual IBackgroundShader,
                         public ParameterCollection {
  public:
    struct type_t : AbstractAssetType<BackgroundShader, Asset, "BackgroundShader"> {};
    static const type_t mType;
    const AssetType& getType() const override { return mType; }

    // Parameter indices.
    static constexpr int kBrightnessParam = 0;
    static constexpr int kBackgroundColorParam = 1;

    ~BackgroundShader() override = default;

    virtual bool getUseImportanceSampling() const { return mbUseImportanceSampling; }
    // Whether the background shows the same colour in every direction; the base: yes.
    virtual bool isConstant() const { return true; }
    // The base: true.
    virtual bool getUseConstantColor() const { return true; }

    // What ray sees of the background.
    virtual ColorPCA shade(RayQueryContext& ray, RenderContext& context) const = 0;
    // The background seen from origin along direction; the base answers evaluate.
    virtual ColorPCA evaluateDirection(const float4& origin, const float4& direction,
                                       bool unscaled) const;
    // The background along direction (unit, world space); unscaled skips brightness and
    // colour scale.
    virtual ColorPCA evaluate(const float4& origin, const float4& direction,
                              bool unscaled) const = 0;

    // Rebuilds mBackgroundResult and mConstantResult from the parameters and the colour scale,
    // whatever the index.
    void onParamChange(int index) override;

    // The cosine-weighted mean of the unoccluded background about normal; the base answers
    // the constant result.
    virtual ColorPCA getUnoccludedDiffuseWeightedColor(const float4& normal) const;
    virtual bool getDiffuseWeightedImportanceSampledRandomRayDirection(float u, float v,
                                                                       const float4& normal,
                                                                       float4* direction,
                                                                       float* weight) const;
    virtual bool getPhongWeightedImportanceSampledRandomRayDirection(
        float u, float v, const float4& normal, const float4& reflected, float exponent,
        float4* direction, float* weight) const;
    virtual void getImportanceSampledRandomRayDirection(float u, float v, const float4& normal,
                                                        float4* direction, float* weight) const;
    virtual bool getDiffusePlusPhongWeightedImportanceSampledRandomRayDirection(
        float u, float v, const float4& normal, const float4& reflected, float exponent,
        float diffuseWeight, float phongWeight, float4* direction, float* weight) const;

    // Stores the per-channel multiplier of the colours, then rebuilds as a parameter set does.
    void setColorScale(const ColorPCA& scale);

    float getBrightness() const { return mfBrightness; }
    const float4& getBackgroundColor() const { return mvBackgroundColor; }
    const ColorPCA& getColorScale() const { return mColorScale; }
    // Brightness × colour scale × "Background Color" in the colour, the colour's alpha in the
    // alpha.
    const ColorPCA& getConstantResult() const { return mConstantResult; }
    // "Background Color" as a result: its RGB in the colour, its alpha in the alpha.
    const ColorPCA& getBackgroundResult() const { return mBackgroundResult; }

  protected:
    BackgroundShader();
    BackgroundShader(const BackgroundShader&) = delete;
    BackgroundShader& operator=(const BackgroundShader&) = delete;

    float mfBrightness = 1.0f;
    ColorPCA mColorScale;
    ColorPCA mConstantResult;
    float4 mvBackgroundColor = float4(0.7f, 0.7f, 0.7f, 1.0f);
    ColorPCA mBackgroundResult;
    bool mbUseConstantColor = true;
    bool mbUseImportanceSampling = false;
    bool mbDeriveSphericalHarmonicsFromImage = true;
    // The diffuse spherical-harmonic matrices of red, green and blue, 16 floats row by row.
    float mfDiffuseSHMatrix[3][16] = {};
};

}  // namespace Quor
