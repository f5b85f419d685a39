#pragma once
// Quor::MarvaneUberShader, the material shader that the bridge gives every mesh: one instance
// per material, created as "MarvaneUberShader" and configured by parameter name. It carries
// the whole material model: colours and factors, eleven texture maps with per-map scale and
// offset, traced or environment-only reflection, refraction through nested media with Fresnel
// splitting and dispersion, one-sample indirect light, bump, normal and roughness perturbation,
// a procedural noise bump, face-ID and repair-type output, shadow catchers and media enclosed
// by volume geometry.
//
// Shading conventions: no 1/π in the diffuse term and no fall-off with distance (the lights and
// the reflectance model, QuorMaterialBRDF.h, keep both). Colours are red, green, blue, alpha;
// "Transparency" is per channel and opacity is 1 − transparency. A texel whose alpha exceeds 1.1
// is taken to be on the 0 … 255 scale (its alpha is divided by 255, its colour is not).
// Texture coordinates are the surface's set 0; a map is read with its own scale and offset,
// by the plain filtered lookup on camera paths and by the scaled lookup after a diffuse bounce.
//
// The shading steps live in three sources: the parameters and set-up here
// (QuorMarvaneUberShader.cpp), the surface and its direct light
// (QuorMarvaneUberShaderSurface.cpp), and what lies beyond the surface: reflection,
// refraction, transparency, volumes and shadow catchers (QuorMarvaneUberShaderTransport.cpp).
// The environment look-up of reflections is QuorEnvironmentLookup.h.
//
// Threads: parameters change on the application's thread between renders; during a render
// every worker shades through the same shader at once, reading it and writing only its own
// render context. The exponent and noise tables are built once, under a one-time guard.

#include <cstdint>

#include "engine/quor/src/Math/QuorFloat4.h"
#include "engine/quor/src/asset/QuorAssetType.h"
#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/shaders/QuorBaseRayTracingShader.h"
#include "engine/quor/src/textures/QuorTexture2D.h"

namespace Quor {

class BackgroundShader;
class IVolumeData;
class PhongBRDF;
class SphereMapBackground;
struct UberHit;
struct UberFrame;

class MarvaneUberShader : public BaseRayTracingShader {
  public:
    // The uber shader's type names "Shader" as its parent, not "BaseRayTracingShader".
    struct type_t : ConcreteAssetType<MarvaneUberShader, Shader, "MarvaneUberShader"> {};
    static const type_t mType;
    const AssetType& getType() const override { return mType; }

    // Normal, tangent, binormal, first colour and first texture-coordinate set.
    static constexpr uint32_t kRequiredVertexAttributes = 94;
    static constexpr int kExponentTableSize = 4096;
    static constexpr int kRepairTypeCount = 16;
    // Rays deeper than this come back black and transparent.
    static constexpr int kMaxShadedDepth = 50;

    // One map's texture-coordinate transform: uv × scale + offset.
    struct MapPlacement {
        float scale[2] = {1.0f, 1.0f};
        float offset[2] = {0.0f, 0.0f};
    };
    enum Map : int {
        kDiffuseMap,
        kSpecularMap,
        kShininessMap,
        kBumpMap,
        kRoughnessMap,
        kEnvironmentMap,
        kReflectionMap,
        kEmissiveMap,
        kOpacityMap,
        kNormalMap,
        kPlacedMapCount,
    };

    MarvaneUberShader();
    ~MarvaneUberShader() override;

    ColorPCA shade(const RayQueryContext& ray, const SurfaceContext& surface,
                   RenderContext& context) const override;
    // "Emissive", or the emissive map at uv blended over it (fourth component 1).
    float4 getEmission(const float4& uv, float footprint, const SurfaceContext& surface,
                       RenderContext& context) const override;
    uint32_t getRequiredVertexAttributes() const override { return kRequiredVertexAttributes; }
    // "Transparency" red or green above 0, blue not 0, or an opacity map.
    bool hasTransparency() const override;
    bool isLightSource() override { return emitsLight(); }
    float4 getEmissiveColor() const override { return mvEmissive; }
    // Cut-off, environment background, bounce limit and light-source state follow the
    // parameters, whatever the index.
    void onParamChange(int index) override;

    // Shading steps, in the order shadeSurface reaches them.
    virtual float4 shadeInterReflection(const UberHit& hit, const PhongBRDF& brdf,
                                        const UberFrame& frame, const float4& P) const;
    // Colour, and in the fourth component the catcher's coverage.
    virtual float4 shadeShadowCatcher(const UberHit& hit) const;
    // The unlit map at the unscaled coordinates, blended over "Diffuse" when
    // "BlendUnlitWithBaseValue".
    virtual float4 getUnlitDiffuse(const float4& uv, float footprint) const;
    // Per-channel opacity, clamped to [0, 1] (fourth component 0).
    virtual float4 getOpacity(const float4& uv, float footprint) const;
    // The face's identifier as the bit pattern of the first component, top byte forced to 255.
    virtual float4 getFaceIDColor(const SurfaceContext& surface) const;
    virtual void computeShadingFrame(const UberHit& hit, UberFrame& frame) const;
    // Reflected light; the fourth component is the reflection's coverage.
    virtual float4 shadeReflection(const UberHit& hit, const UberFrame& frame, const float4& P,
                                   bool catcherForm) const;
    virtual ColorPCA shadeTransparency(const ColorPCA& front, const UberHit& hit,
                                       const UberFrame& frame, bool useOpacity,
                                       const float4& opacity) const;
    virtual ColorPCA integrateVolumes(const ColorPCA& result, const UberHit& hit) const;
    // What continues along d from origin through the surface: colour, and the mean alpha of
    // the continued ray in the fourth component. N faces the viewer; exiting: the back face
    // was hit.
    float4 shadeRefraction(const UberHit& hit, const float4& origin, const float4& d,
                           const float4& N, bool exiting) const;

    // The main step of shade.
    ColorPCA shadeSurface(const RayQueryContext& ray, const SurfaceContext& surface,
                          RenderContext& context) const;

    // Whether the material emits: an emissive map, or "Emissive" red, green or blue above 0.
    bool emitsLight() const;

    // The parameters that the environment look-up and the tests read.
    const float4& getReflection() const { return mvReflection; }
    bool getTrueReflections() const { return mbTrueReflections; }
    Texture2D* getEnvironmentTexture() const { return mEnvironmentTexture.get(); }
    Texture2D* getReflectionTexture() const { return mReflectionTexture.get(); }
    const MapPlacement& getPlacement(Map map) const { return mPlacement[map]; }
    // Row-major 4 × 4: row i holds the weights of the direction's components in component i.
    const float* getEnvironmentTransform() const { return mfEnvironmentTransform; }
    // The environment background while an environment map is set, else null.
    BackgroundShader* getActiveEnvironment() const { return mpActiveEnvironment; }
    float getShininessCutoff() const { return mfShininessCutoff; }
    int getIrradianceMaxBounces() const { return mnIrradianceMaxBounces; }

    // min(128, max(0, 2 × 2^(10 i / 4096))), for i in 0 … 4095.
    static const float* ExponentTable();
    // The exponent-table entry of a map value in [0, 1]; values outside (and NaN) are clamped.
    static float ExponentFromMapValue(float value);
    // Blends a texel over base by the texel's alpha (rescaled from 0 … 255 above 1.1), red,
    // green and blue; the base's fourth component is kept.
    static float4 BlendOver(const float4& base, const float4& texel);

    // A map read by the common rule at uv: the plain lookup at the placed coordinates with
    // level of detail (scale.u + scale.v) × footprint × 0.5 when primary, else the scaled
    // lookup with the placement.
    float4 lookupMap(const Texture2D& map, Map placement, const float4& uv, float footprint,
                     bool primary) const;

  private:
    // The outputs that take no lighting: the unlit map, an emission-only ray's emission and the
    // shadow catcher's colour; false for every other hit.
    bool shadeUnlitOutput(ColorPCA& out, const UberHit& hit, uint32_t kind) const;
    // The vertex colour or "Diffuse", under the diffuse map, tinted by the face's repair type.
    float4 diffuseColour(const UberHit& hit, const SurfaceContext& surface) const;
    // What a shadow ray keeps of the light passing the surface, per channel.
    ColorPCA shadowTransmission(const UberHit& hit, const PhongBRDF& brdf) const;
    // Specular colour, shininess and cut-off from their maps or parameters, and "Ambient".
    void setSpecularLobe(PhongBRDF& brdf, const UberHit& hit) const;
    // The hit point lifted by the geometry's surface offset towards the viewer.
    float4 offsetShadingPoint(const SurfaceContext& surface, const UberFrame& frame) const;
    // Direct light, inter-reflection, the virtual lights, reflection, then emission and
    // ambient, summed in that order (fourth component 0); sets the lobe's emission.
    float4 gatherLight(const RayQueryContext& ray, const SurfaceContext& surface,
                       RenderContext& context, const UberHit& hit, const UberFrame& frame,
                       PhongBRDF& brdf, const float4& P) const;
    void registerParameters();
    float4 materialOpacity(const float4& uv, float footprint, bool primary) const;
    float4 emissionAt(const float4& uv, float footprint) const;
    void perturbNormalByNoise(float4& N, const float4& P) const;
    float2 computeBumpGradient(const float4& uv) const;
    ColorPCA shadeVolumeContainer(const UberHit& hit, bool transparencyFlag) const;
    ColorPCA shadeFullRefraction(const UberHit& hit, const UberFrame& frame) const;
    float4 directLight(const UberHit& hit, const UberFrame& frame, const PhongBRDF& brdf,
                       const float4& P, bool receivesShadows) const;
    float4 environmentOnlyReflection(const UberHit& hit, const float4& rho, const float4& R,
                                     const float4& origin) const;
    float4 tracedReflection(const UberHit& hit, float4 rho, const float4& R, const float4& origin,
                            bool catcherForm) const;
    float4 passStraightThrough(const UberHit& hit, const float4& origin, const float4& d) const;

    bool mbTrueReflections = false;
    bool mbTrueRefractions = false;
    float4 mvDiffuse = float4(1.0f, 1.0f, 1.0f, 1.0f);
    float4 mvSpecular = float4(0.2f, 0.2f, 0.2f, 1.0f);
    float4 mvAmbient = float4(0.0f, 0.0f, 0.0f, 0.0f);
    float mfShininess = 25.0f;
    float4 mvReflection = float4(0.2f, 0.2f, 0.2f, 0.0f);
    float4 mvEmissive = float4(0.0f, 0.0f, 0.0f, 0.0f);
    bool mbDiffuseInterReflection = false;
    bool mbFastDiffuseInterReflection = false;
    bool mbPhongInterReflection = false;
    bool mbBlendUnlitWithBaseValue = false;
    Ref<Texture2D> mDiffuseTexture;
    Ref<Texture2D> mSpecularTexture;
    Ref<Texture2D> mShininessTexture;
    Ref<Texture2D> mBumpTexture;
    Ref<Texture2D> mRoughnessTexture;
    Ref<Texture2D> mEnvironmentTexture;
    Ref<Texture2D> mReflectionTexture;
    Ref<Texture2D> mEmissiveTexture;
    Ref<Texture2D> mOpacityTexture;
    Ref<Texture2D> mUnlitDiffuseTexture;
    Ref<Texture2D> mNormalTexture;
    float mfIOR = 1.0f;
    float mfDispersion = 0.0f;
    float4 mvTransparency = float4(0.0f, 0.0f, 0.0f, 0.0f);
    float mfBumpStrength = 1.0f;
    float mfRoughnessStrength = 0.0f;
    bool mbRenderFaceIDs = false;
    bool mbIncludeFaceRepairType = false;
    int mnIrradianceSamples = 2;
    int mnIrradianceMaxBounces = 1;
    float mfEnvironmentTransform[16] = {-1.0f,         8.742278e-8f, 0.0f, 0.0f,  //
                                        -8.742278e-8f, -1.0f,        0.0f, 0.0f,  //
                                        0.0f,          0.0f,         1.0f, 0.0f,  //
                                        0.0f,          0.0f,         0.0f, 1.0f};
    float mfEnvironmentTransformLinearArray[16] = {};
    float mfRepairTypeColorLUT[4 * kRepairTypeCount] = {};
    MapPlacement mPlacement[kPlacedMapCount];
    bool mbRenderSDM = false;
    float mfEmissiveTextureRange[2] = {0.0f, 1.0f};
    float mfVolumeNoiseParameters[4] = {};
    float mfWorldToNormalizedUnitBBOXMatrix[16] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                                                   0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    bool mbFlatShading = false;
    bool mbUseVertexColorChannelForDiffuse = false;

    // 0.0001^(1 / "Shininess"); set from the constructor on.
    float mfShininessCutoff = 0.0f;
    // The environment background made with the shader; its map is "EnvironmentTexture" and its
    // transform "EnvironmentTransformLinearArray". Empty only without memory.
    Ref<SphereMapBackground> mEnvironment;
    // mEnvironment while an environment map is set, else null.
    BackgroundShader* mpActiveEnvironment = nullptr;
};

}  // namespace Quor
