#pragma once
// "SphereMapBackground": the image-based background. Directions are looked up in an
// environment image in one of three layouts: latitude–longitude (the default; v = 0 up, v = 1
// down, u = 0.5 along +z of the map's frame), a mirror-ball photograph, or a mirror ball in the
// angular light-probe layout. For camera rays it can instead show a flat "regular" image
// through four corner UVs, and per view one of up to 256 further maps.
//
// "EnvironmentTransform" takes world directions into the map's frame as a row vector times the
// matrix (T(d) = x·r0 + y·r1 + z·r2 + w·r3, rows of four floats); "EnvironmentTransform Inv" is
// recomputed from it at every parameter change. A texel (r, g, b, a) shows as
// a′·(texel + "ColorAdd") + (1 − a′)·"Background Color", times "Brightness" and the colour
// scale unless a look-up is unscaled.
//
// Importance sampling (for the environment light) goes through a tiled environment sampler of
// the map. Its colour snapshot, which evaluate reads, is taken when the map changes; its lobe
// tables (about 98 MB for a full-size map) are built only when the first direction is drawn,
// or by prepareImportanceSampling, so that a map no light samples costs no tables. Diffuse
// queries answer from nine-coefficient spherical harmonics, derived from the map or given as
// three matrices. shade, evaluate and the sampling operations run on every render worker at
// once; parameters change on the application's thread between renders.

#include <memory>
#include <mutex>

#include "engine/quor/src/Math/QuorFloat4.h"
#include "engine/quor/src/Math/QuorSphericalHarmonics9.h"
#include "engine/quor/src/asset/QuorAssetType.h"
#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/shaders/QuorBackgroundShader.h"

namespace Quor {

class Texture2D;
class TiledEnvTexture2DSampler;

class SphereMapBackground : public BackgroundShader {
  public:
    struct type_t
        : ConcreteAssetType<SphereMapBackground, BackgroundShader, "SphereMapBackground"> {};
    static const type_t mType;
    const AssetType& getType() const override { return mType; }

    static constexpr int kMultiViewMaps = 256;
    // Views whose index lies below this may take a multi-view map.
    static constexpr int kMultiViewLookupLimit = 16;

    SphereMapBackground();
    ~SphereMapBackground() override;

    // "Use importance sampling", except that a map too small for the sampler answers false.
    bool getUseImportanceSampling() const override;
    // "Use Constant Color", or no map.
    bool isConstant() const override;
    bool getUseConstantColor() const override { return mbUseConstantColor; }

    ColorPCA shade(RayQueryContext& ray, RenderContext& context) const override;
    ColorPCA evaluate(const float4& origin, const float4& direction, bool unscaled) const override;
    void onParamChange(int index) override;
    ColorPCA getUnoccludedDiffuseWeightedColor(const float4& normal) const override;

    bool getDiffuseWeightedImportanceSampledRandomRayDirection(float u, float v,
                                                               const float4& normal,
                                                               float4* direction,
                                                               float* weight) const override;
    bool getPhongWeightedImportanceSampledRandomRayDirection(float u, float v, const float4& normal,
                                                             const float4& reflected,
                                                             float exponent, float4* direction,
                                                             float* weight) const override;
    void getImportanceSampledRandomRayDirection(float u, float v, const float4& normal,
                                                float4* direction, float* weight) const override;
    bool getDiffusePlusPhongWeightedImportanceSampledRandomRayDirection(
        float u, float v, const float4& normal, const float4& reflected, float exponent,
        float diffuseWeight, float phongWeight, float4* direction, float* weight) const override;

    // A direction of the Phong lobe about reflected, weight = 2π g / p (0 for a direction
    // within 1e-6 of reflected's horizon).
    virtual void getImportanceSampledRandomRayDirectionForPhongLobe(float u, float v,
                                                                    const float4& reflected,
                                                                    float exponent,
                                                                    float4* direction,
                                                                    float* weight) const;
    // A direction of the mixed lobe, weight = 3π g / p.
    virtual void getImportanceSampledRandomRayDirectionForDiffusePlusPhongLobe(
        float u, float v, const float4& normal, const float4& reflected, float exponent,
        float diffuseWeight, float phongWeight, float4* direction, float* weight) const;
    // A direction of the diffuse lobe about normal, weight = 2π g / p (0 below the horizon).
    virtual void getImportanceSampledRandomRayDirectionForType(float u, float v,
                                                               const float4& normal,
                                                               float4* direction, float* weight,
                                                               bool diffuse) const;
    // Sums the map's texels, read in the latitude–longitude layout, into the harmonics.
    virtual void computeDiffuseSphericalHarmonicsFromTexture();

    // Builds the sampler's lobe tables now rather than at the first draw.
    void prepareImportanceSampling();

    // The map coordinates (u, v, 0, 0) of a world direction under the layout parameters.
    float4 mapDirection(const float4& direction) const;
    // T(d) and Tinv(d).
    float4 toMap(const float4& d) const;
    float4 toWorld(const float4& d) const;
    const TiledEnvTexture2DSampler* getSampler() const { return mSampler.get(); }
    const SphericalHarmonics9* getSphericalHarmonics() const { return mSphericalHarmonics.get(); }
    const float* getEnvironmentTransformInverse() const { return mfEnvironmentTransformInv; }

  private:
    // The sampler with its lobe tables, built on first use; null without usable tables.
    const TiledEnvTexture2DSampler* lobeSampler() const;
    // The texel combined with the parameters; aPrime is the texel's alpha term.
    ColorPCA combine(const float4& texel, float aPrime, bool unscaled) const;
    void rebuildSampler();
    void invertTransform();
    void loadHarmonicMatrices();

    Ref<Texture2D> mEnvironmentMap;
    Ref<Texture2D> mSampledMap;
    Ref<TiledEnvTexture2DSampler> mSampler;
    // Reset with the sampler: the lobe tables are built once per map, by whichever caller
    // comes first.
    std::unique_ptr<std::once_flag> mLobeTablesOnce;
    float mfEnvironmentTransform[16];
    float mfEnvironmentTransformInv[16];
    ColorPCA mColorAdd;
    bool mbIsMirrorBall = false;
    bool mbMirrorBallIsLightProbe = false;
    Ref<SphericalHarmonics9> mSphericalHarmonics;
    bool mbIsRegularImage = false;
    float mfCornerUVs[8] = {0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f};
    Ref<Texture2D> mMultiViewMaps[kMultiViewMaps];
    int mnMultiMapCount = 0;
};

}  // namespace Quor
