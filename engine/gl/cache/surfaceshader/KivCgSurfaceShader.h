#pragma once
// A generated GLSL surface shader: the program that shades meshes with their materials and
// lights ("Cg" in the names is historical). It adds to the render core's GLSL shader the
// engine's uniform vocabulary (one lookup pass stores the handle of every uniform the engine
// may set, per texture purpose and per light), an input state that the renderer fills before
// each material switch, and the pass operations that turn inputs, materials, lights and the
// environment into uniform values.
//
// Handles are uniform locations plus one; 0 means the program lacks the uniform, and every
// pass to 0 does nothing, so a feature that a generated program leaves out costs nothing.
// Samplers: every sampler of the program holds a texture unit of its own while the shader is
// active (the base class binds a dummy of the sampler's type to each at activation); a
// sampler that a pass releases gets the dummy of its type back rather than being left on a
// unit that another texture may take, and the no-object name 47789 is never bound.
//
// Matrices are column-major gml matrices acting on column vectors. The pointers of the input
// state borrow; their owners outlive the material switch that set them. GL thread only, with
// the engine's context current.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "base/math/GmlMatrix.h"
#include "base/math/KivBoundingBoxes.h"
#include "engine/gl/cache/KivCachedLightParameters.h"
#include "engine/gl/cache/KivGLCachedImageBasedLight.h"
#include "engine/gl/cache/KivGLLightCacher.h"
#include "engine/gl/cache/surfaceshader/KivCgLightParameters.h"
#include "engine/gl/cache/surfaceshader/KivSurfaceUniform.h"
#include "engine/rendercore/source/shaders/TulIGLSLShader.h"
#include "engine/rendercore/source/signatures/KivShaderSignature.h"
#include "engine/rendercore/source/signatures/KivTextureMapPurpose.h"
#include "state/source/KivSurfaceDetailSettings.h"

class KivBoneMatricesGPUStream;
class KivGLCachedMaterial;
class TulCamera;
class TulGLCachedTexture;
struct KivLight;
struct KivMaterial;
struct KivUnitProperties;

// A shader serves at most this many lights of each kind.
inline constexpr int kKivMaxLightsPerKind = 32;

// What the renderer tells the shader before a material switch; the pass operations derive
// their values from it. ResetInput restores the values given here, except for the light
// list, the ambient factor and the image-based light, which it leaves alone.
struct KivCgSurfaceShaderInputs {
    float refraction[3] = {-1.0f, 0.0f, 0.0f};  // the last three of "refraction_flag"
    float sceneDiagonal = 0.0f;                 // soft-shadow extent of spot and point lights
    // The light cacher's list, walked in order; an entry whose light is gone is skipped.
    boost::weak_ptr<const KivCachedLightList> lightList;
    float ambientColor[3] = {0.0f, 0.0f, 0.0f};
    float ambientFactor[3] = {0.0f, 0.0f, 0.0f};
    bool flipNormals = false;
    const gml::Matrix4f* worldToUV = nullptr;
    float shadowInput = 1.0f;  // the last component of every shadow factor
    bool monochrome = false;   // every colour becomes its largest component
    bool geometryPreview = false;
    bool selfIlluminationMode = false;
    boost::weak_ptr<const KivGLCachedImageBasedLight> imageBasedLight;
    // The planar reflection's matrix while the reflection is drawn: light positions pass
    // through it.
    const gml::Matrix4f* lightTransform = nullptr;
    bool flatShading = false;
    bool orthographicCamera = false;
    const KivBoundingBox* sceneBoundingBox = nullptr;
    const KivMaterial* material = nullptr;
    const float* ambientLightColor = nullptr;  // 3 floats
};

// The inputs of PassEnvironmentMappingParameters.
struct KivEnvironmentMappingInputs {
    boost::shared_ptr<const TulCamera> camera;
    const KivLight* imageBasedLight = nullptr;
    boost::weak_ptr<const TulGLCachedTexture> imageBasedLightTexture;      // T1
    boost::weak_ptr<const TulGLCachedTexture> materialEnvironmentTexture;  // T2, purpose 1
    boost::weak_ptr<const TulGLCachedTexture> backgroundTexture;           // T3
    int32_t backgroundImageType = 0;                                       // KivImageType
    bool imageBasedLightOff = false;
    const gml::Matrix4f* modelViewOverride = nullptr;
    const gml::Matrix4f* reflectionMatrix = nullptr;
    bool keepReflectivity = false;
    bool lightingEffectsMode = false;
};

class KivCgSurfaceShader : public TulIGLSLShader {
  public:
    // Takes a copy of the signature; program is the linked program or kInvalidGLName.
    KivCgSurfaceShader(const KivShaderSignature& signature, unsigned int program);
    ~KivCgSurfaceShader() override = default;

    // The base class's reset, every handle 0, every light block reset, then ResetInput.
    void reset() override;
    // The inputs to their reset values; the handles must be looked up again.
    void ResetInput() override;

    // Looks up the handle of every uniform the engine may set, once per shader object until
    // ForceParamHandlesRecache or ResetInput.
    void CacheCgParameterHandlers();
    void ForceParamHandlesRecache() { mHandlesCached = false; }
    bool HandlesCached() const { return mHandlesCached; }
    // Looks up only the named uniforms (the special-purpose getters' short lists);
    // ModelViewProj also becomes the model-view-projection handle.
    void LookUpUniforms(std::initializer_list<KivSurfaceUniform> uniforms);
    // Looks up only the sampler of purpose.
    void LookUpPurposeSampler(int purpose);

    const KivSceneSignature& SceneSignature() const { return mSignature.sceneSignature; }
    const KivLightSignature& LightSignature() const { return mSignature.lightSignature; }
    const KivMaterialSignature& MaterialSignature() const { return mSignature.materialSignature; }
    const KivShaderSignature& ShaderSignature() const { return mSignature; }

    KivCgSurfaceShaderInputs& Inputs() { return mInputs; }
    const KivCgSurfaceShaderInputs& Inputs() const { return mInputs; }

    int Handle(KivSurfaceUniform uniform) const {
        return mHandles[static_cast<std::size_t>(uniform)];
    }
    int PurposeSamplerHandle(int purpose) const;
    int PurposeMatrixHandle(int purpose) const;
    int PurposeRangeHandle(int purpose) const;
    const KivCgInfiniteLightParameters& InfiniteLightBlock(int i) const {
        return mInfiniteLights[static_cast<std::size_t>(i)];
    }
    const KivCgSpotLightParameters& SpotLightBlock(int i) const {
        return mSpotLights[static_cast<std::size_t>(i)];
    }
    const KivCgPointLightParameters& PointLightBlock(int i) const {
        return mPointLights[static_cast<std::size_t>(i)];
    }

    // Matrices and skinning.
    void PassCurrentOpenGLMatrices();
    // modelView: the camera's when null. A null box passes the identity as the eye-to-box
    // matrix; null units count as none.
    void PassCameraSpecificMatrices(const boost::shared_ptr<const TulCamera>& camera,
                                    const gml::Matrix4f* modelView, const KivBoundingBox* box,
                                    const KivUnitProperties* units);
    void PassBoneMatricesForAnimatedModels(const KivBoneMatricesGPUStream& stream);

    // Textures. A purpose outside 0 to 31, an absent sampler or the no-object name does
    // nothing.
    void ActivateMaterialTexture(unsigned int texture, int purpose);
    void DeactivateMaterialTexture(int purpose);
    void ActivateBlurredTextures(unsigned int minShininess, unsigned int maxShininess,
                                 unsigned int discreteShininess3D);

    // Lights.
    void SetCgLightingDL();
    void ActivateShadowTextureGLSL(const KivCachedShadowParameters& shadow);

    // Material and textures.
    void SetCgMaterial();
    void PassTextureTransformationMatrices(
        const KivMaterial& material, const KivGLCachedMaterial& cached,
        const boost::weak_ptr<const TulGLCachedTexture>& environment);
    void PassExtraBumpParameters(int width, int height, float strength);
    void PassExtraTextureParameters(int width, int height);
    // Passes (d, c, b, a): the arguments in reverse order.
    void PassBump2Parameters(float a, float b, float c, float d);
    void PassShadowCasterMeshParameters(float value);
    void SetShaderBumpNormalPreview(const KivSurfaceDetailSettings* settings);
    void PassPaintMaskParameters(int16_t sx, int16_t sy, int16_t tx, int16_t ty, float e, float f);
    // params: 4 floats, may be null.
    void PassVolumetricNoiseTexture(unsigned int texture, const float* params);
    // plane and extra: 4 floats; extra may be null.
    void PassClippingPlane(const float* plane, const float* extra);
    void PassReflectionParameters(const float* colourOpacity,
                                  const gml::Matrix4f& objectUVToReflectionUV,
                                  unsigned int reflectionTexture,
                                  unsigned int reflectionDepthTexture,
                                  const float* groundPlaneEquation, unsigned int width,
                                  unsigned int height);

    // Environment and image-based light.
    void PassEnvironmentMappingParameters(const KivEnvironmentMappingInputs& inputs);
    void PassSphericalHarmonicsParameters(const boost::weak_ptr<const TulGLCachedTexture>& texture);

  private:
    struct PurposeHandles {
        int sampler = 0;
        int matrix = 0;
        int range = 0;
    };

    int LookUp(KivSurfaceUniform uniform);
    void LookUpPurpose(int purpose);
    void LookUpLightBlocks();
    // Pass helpers that name their uniform.
    void Pass1f(KivSurfaceUniform uniform, float x) const;
    void Pass2f(KivSurfaceUniform uniform, float x, float y) const;
    void Pass4f(KivSurfaceUniform uniform, float x, float y, float z, float w) const;
    void Pass4fv(KivSurfaceUniform uniform, const float* v) const;
    void PassMatrix(KivSurfaceUniform uniform, const gml::Matrix4f& m) const;
    // Binds texture to the sampler of handle (2D or 3D); false when nothing was bound.
    bool BindSampler(int handle, unsigned int texture, bool is3D);
    // The sampler of handle gets the dummy texture of its type in place of its texture.
    void ReleaseSampler(int handle, bool is3D);
    // The colour, or its largest component thrice while the monochrome input is set.
    void ApplyColourRule(float (&rgb)[3]) const;
    void PassSpotLight(const KivCachedLightParameters& light, int block);
    void PassPointLight(const KivCachedLightParameters& light, int block);
    void PassInfiniteLight(const KivCachedLightParameters& light, int block);
    void PassLightColour(const KivCgLightParameters& block, const gml::Vector4f& colour) const;
    gml::Vector4f TransformedPosition(const gml::Vector4f& position) const;
    void PassShadowFace(const KivCgShadowFaceHandles& handles,
                        const KivCachedShadowParameters& shadow, int face) const;

    KivShaderSignature mSignature;
    KivCgSurfaceShaderInputs mInputs;
    bool mHandlesCached = false;
    std::array<int, kKivSurfaceUniformCount> mHandles{};
    std::array<PurposeHandles, kKivTextureMapPurposeCount> mPurposes{};
    std::array<KivCgInfiniteLightParameters, kKivMaxLightsPerKind> mInfiniteLights{};
    std::array<KivCgSpotLightParameters, kKivMaxLightsPerKind> mSpotLights{};
    std::array<KivCgPointLightParameters, kKivMaxLightsPerKind> mPointLights{};
};

// Shadow lookups per fragment for a shadow buffer of bufferCount maps made at
// shadowQuality: interactive frames (render quality 0) share 32 lookups among the maps;
// others take 8, 16, 32, 64, 128 or 256 by quality 1 to 6 (8 for any other), cut to a share
// of 256 when the maps would exceed it.
float KivShadowLookupBudget(int32_t shadowQuality, int32_t bufferCount, int32_t renderQuality);

// Texture-setup hooks, installed around one texture binding each.
// The bound shadow map samples nearest and clamps to its edge.
void ShadowTextureSetup();
// The bound reflection texture samples trilinearly and repeats (its mipmaps are made
// elsewhere).
void SetupAutoMIP();
