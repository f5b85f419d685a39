/*
 * Runs the passes of KivCgSurfaceShader one by one on a small fixture program and reads the
 * uniforms back from GL. A test calls Build for an active shader with its handles looked up, fills
 * Inputs or the pass arguments, runs the pass and compares. Some passes also take state from the
 * GL matrix stacks and from two global switches, which the fixture saves and restores. Texture
 * passes are checked by following a sampler to its unit and asking which texture is bound there.
 * Handle look-up and the shadow budget function are checked directly as well.
 */
#include "engine/gl/cache/surfaceshader/KivCgSurfaceShader.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cmath>
#include <cstdio>
#include <vector>

#include "base/math/KivCameraOrbit.h"
#include "engine/gl/cache/KivGLCacheSwitches.h"
#include "engine/gl/cache/KivGLCachedMaterial.h"
#include "engine/rendercore/source/animation/skinning/KivBoneMatricesGPUStream.h"
#include "engine/rendercore/source/camera/TulCamera.h"
#include "engine/rendercore/source/shaders/TulDummySamplerTextures.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "opengl_core/KivGLSL.h"
#include "opengl_core/KivTextureUnitManager.h"
#include "scene/source/KivLightingEffects.h"
#include "scene/source/KivMaterial.h"
#include "tests/engine/gl/cache/surfaceshader/SurfaceShaderKit.h"
#include "tests/engine/gl/cache/surfaceshader/UniformFixtureProgram.h"

namespace {

// Fits uniforms that are copied or lightly scaled. Matrices and the shininess exponent use wider
// bounds.
constexpr float kTolerance = 1e-5f;

// Only the first argument takes part in deducing N, so the expected side may be a braced list.
template <std::size_t N>
void ExpectFloats(const std::array<float, N>& actual, const std::array<float, N>& expected,
                  const char* what) {
    for (std::size_t i = 0; i < N; ++i)
        EXPECT_NEAR(actual[i], expected[i], kTolerance) << what << "[" << i << "]";
}

// Compares in storage order, and the element number in a failure message indexes data(). The bound
// is looser than kTolerance because products and inverses gather rounding error.
void ExpectMatrix(const gml::Matrix4f& actual, const gml::Matrix4f& expected, const char* what) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.data()[i], expected.data()[i], 1e-4f) << what << " element " << i;
}

// The texture a sampler's unit holds, as GL reports it for the sampler's type.
GLint BoundTexture(unsigned program, const char* sampler, GLenum binding) {
    GLint unit = -1;
    glGetUniformiv(program, glGetUniformLocation(program, sampler), &unit);
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    GLint texture = 0;
    // A unit has a separate binding for each texture target, so the binding asked for must match
    // the sampler's type: a 3D texture does not show up under the 2D query.
    glGetIntegerv(binding, &texture);
    glActiveTexture(static_cast<GLenum>(active));
    return texture;
}

// The caller owns the returned name and must delete it. The call leaves nothing bound to the 2D
// target of the active unit.
unsigned MakeTexture2D() {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const uint8_t texel[4] = {255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

}  // namespace

// Saves the two global switches, registers the fixture sources and owns the shader under test. A
// test must call Build before Program or Read, because both go through mShader.
class SurfaceShaderUniforms : public SurfaceShaderTest {
  protected:
    void SetUp() override {
        SurfaceShaderTest::SetUp();
        RegisterSource(kivtest::kUniformFixtureVertex, kivtest::UniformFixtureVertexSource());
        RegisterSource(kivtest::kUniformFixtureFragment, kivtest::UniformFixtureFragmentSource());
        // Both switches outlive a single test, so their values are remembered here and put back in
        // TearDown, whatever a test sets in between.
        mLightingEffects = KivLightingEffectsToolRunning();
        mRenderQuality = KivGLRenderQualityLevel();
    }
    void TearDown() override {
        KivSetLightingEffectsToolRunning(mLightingEffects);
        KivSetGLRenderQualityLevel(mRenderQuality);
        // Null if a test ended without building a shader. The release comes before the base class
        // teardown.
        if (mShader) mShader->Deactivate();
        mShader.reset();
        SurfaceShaderTest::TearDown();
    }

    // The fixture program for a tally and texture maps, activated with its handles looked up.
    KivCgSurfaceShader& Build(const KivLightTally& tally = {}, std::vector<int> purposes = {},
                              bool skinning = false) {
        KivShaderSignature signature;
        signature.vertexShaderFile = kivtest::kUniformFixtureVertex;
        signature.fragmentShaderFile = kivtest::kUniformFixtureFragment;
        signature.lightSignature.tally = tally;
        // A count of 1 marks the purpose as used by the material, which decides whether its
        // handles are looked up.
        for (int purpose : purposes)
            signature.materialSignature.textureMaps[purpose] = 1;
        // With skinning on, the signature allows four bones, so a test's bone count has to stay
        // within that.
        signature.sceneSignature.gpuSkinning = skinning ? 1 : 0;
        signature.sceneSignature.maximumBones = skinning ? 4 : 0;
        mShader = KivGenerateSurfaceShader(signature);
        // A fatal ASSERT needs a function returning void, and this one returns a reference, so a
        // failure is recorded here and the build log is printed with it.
        EXPECT_TRUE(mShader && mShader->IsValid()) << gGLSLErrorMessages;
        mShader->Activate();
        mShader->CacheCgParameterHandlers();
        // The reference lasts until the next Build or TearDown replaces or releases mShader.
        return *mShader;
    }
    unsigned Program() const { return mShader->Program(); }
    template <std::size_t N>
    std::array<float, N> Read(const char* name) const {
        return kivtest::UniformFloats<N>(Program(), name);
    }

    boost::shared_ptr<KivCgSurfaceShader> mShader;
    bool mLightingEffects = false;
    int16_t mRenderQuality = 1;
};

TEST_F(SurfaceShaderUniforms, LookUpFollowsTheMaterialMapsAndTheLightTally) {
    KivLightTally tally;
    // The first three arguments select infinite, spot and point in that order. Two infinite lights
    // and one point light give infinite blocks 0 and 1 and point block 0; the next index of each
    // kind, and any spot block, must read back 0.
    tally.CountTheLight(true, false, false, false, false, false);
    tally.CountTheLight(true, false, false, false, false, false);
    tally.CountTheLight(false, false, true, true, false, false);
    KivCgSurfaceShader& shader = Build(tally, {KivDiffuseMap});
    EXPECT_TRUE(shader.HandlesCached());
    // A handle of 0 stands for one that was not looked up.
    EXPECT_NE(shader.PurposeSamplerHandle(KivDiffuseMap), 0);
    EXPECT_NE(shader.PurposeMatrixHandle(KivDiffuseMap), 0);
    // The environment's handles are looked up whatever the material's maps.
    EXPECT_NE(shader.PurposeSamplerHandle(KivSphereEnvironmentMap), 0);
    EXPECT_NE(shader.PurposeMatrixHandle(KivSphereEnvironmentMap), 0);
    for (int purpose = KivBumpMap; purpose < kKivTextureMapPurposeCount; ++purpose) {
        EXPECT_EQ(shader.PurposeSamplerHandle(purpose), 0) << purpose;
        EXPECT_EQ(shader.PurposeMatrixHandle(purpose), 0) << purpose;
    }
    EXPECT_NE(shader.InfiniteLightBlock(0).position, 0);
    // An infinite light has a single shadow face and a point light an array of them; index 5 below
    // is the last of the six cube directions.
    EXPECT_NE(shader.InfiniteLightBlock(1).face.worldToShadowMapMatrix, 0);
    EXPECT_EQ(shader.InfiniteLightBlock(2).position, 0);
    EXPECT_NE(shader.PointLightBlock(0).faces[5].uvLocalShadowBoundaries, 0);
    EXPECT_EQ(shader.PointLightBlock(1).position, 0);
    EXPECT_EQ(shader.SpotLightBlock(0).position, 0);
    EXPECT_EQ(shader.ModelViewProjectionHandle(), shader.Handle(KivSurfaceUniform::ModelViewProj));

    // There are two ways to void the look-up: on request, and as a side effect of ResetInput. A
    // caller that resets the inputs must not count on the handles still being marked as cached.
    shader.ForceParamHandlesRecache();
    EXPECT_FALSE(shader.HandlesCached());
    shader.CacheCgParameterHandlers();
    EXPECT_TRUE(shader.HandlesCached());
    shader.ResetInput();
    EXPECT_FALSE(shader.HandlesCached());
}

// One shader serves all cases, so each round must overwrite whatever the round before has left in
// the uniforms.
TEST_F(SurfaceShaderUniforms, MaterialPassFollowsTheMaterialRecord) {
    struct Case {
        const char* name;
        float shininess, transparency;
        bool geometryPreview, selfIlluminationMode, monochrome;
        float exponent, selfIllumAlpha;
    };
    // The exponent is 2 to the power 1 + 8s, with s clamped to 1: 0 gives 2, 0.2 gives 2^2.6, and
    // both 1 and 1.5 give 2^9 = 512. The self-illumination alpha is 2 in geometry preview, 0 in
    // self-illumination mode and 1 otherwise; preview wins when both are set.
    const Case cases[] = {
        {"default", 0.2f, 0.0f, false, false, false, std::pow(2.0f, 2.6f), 1.0f},
        {"shininess 1", 1.0f, 0.0f, false, false, false, 512.0f, 1.0f},
        {"shininess 1.5 clamps", 1.5f, 0.0f, false, false, false, 512.0f, 1.0f},
        {"shininess 0", 0.0f, 0.25f, false, true, false, 2.0f, 0.0f},
        {"geometry preview wins", 0.2f, 0.25f, true, true, false, std::pow(2.0f, 2.6f), 2.0f},
        {"monochrome", 0.2f, 0.0f, false, false, true, std::pow(2.0f, 2.6f), 1.0f},
    };
    KivCgSurfaceShader& shader = Build();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KivMaterial material;
        material.shininess = c.shininess;
        material.transparency = c.transparency;
        material.ambient = {0.5f, 0.25f, 1.0f};
        material.emissive = {0.1f, 0.2f, 0.3f};
        material.specular = {0.2f, 0.6f, 0.4f};
        material.reflectivity = 0.3f;
        material.indexOfRefraction = 1.5f;
        // Multiplied by the material's ambient (0.5, 0.25, 1) component by component, this gives
        // (0.25, 0.25, 0.2), the value expected in Ke.
        const float ambientLight[3] = {0.5f, 1.0f, 0.2f};
        // The first two numbers of each triple are the limits on one axis. The lengths are 3, 4
        // and 0, and the diagonal is the root of 9 + 16, which is 5.
        const KivBoundingBox box{-1, 2, 0, 0, 4, 0, 1, 1, 0};
        // ResetInput clears the inputs of the last case and also marks the handles as not cached.
        // The material pass is called with no look-up in between, so it has to cope with that.
        shader.ResetInput();
        KivCgSurfaceShaderInputs& in = shader.Inputs();
        in.material = &material;
        in.geometryPreview = c.geometryPreview;
        in.selfIlluminationMode = c.selfIlluminationMode;
        in.monochrome = c.monochrome;
        in.ambientLightColor = ambientLight;
        in.sceneBoundingBox = &box;
        shader.SetCgMaterial();

        // Opacity is one minus transparency. It travels in w of the colour terms as well as in its
        // own uniform.
        const float o = 1.0f - c.transparency;
        const float d = kKivDefaultDiffuse;  // grey: the same in monochrome
        ExpectFloats(Read<4>("material.Kd"), {d, d, d, o}, "Kd");
        // Ka stays black although the material has an ambient colour: the product of ambient
        // colour and ambient light goes out in Ke.
        ExpectFloats(Read<4>("material.Ka"), {0, 0, 0, o}, "Ka");
        EXPECT_NEAR(Read<1>("material.shininess")[0], c.exponent, 1e-3f);
        EXPECT_NEAR(Read<1>("material.opacity")[0], o, kTolerance);
        EXPECT_NEAR(Read<1>("material.reflectivity")[0], 0.3f, kTolerance);
        EXPECT_NEAR(Read<1>("material.ior")[0], 1.5f, kTolerance);
        EXPECT_NEAR(Read<1>("gBBOXDiagonal")[0], 5.0f, kTolerance);  // (3, 4, 0)
        if (c.monochrome) {
            // Monochrome replaces a colour by its largest component: (0.25, 0.25, 0.2) becomes
            // 0.25 and (0.2, 0.6, 0.4) becomes 0.6. An average would give 0.4 for the second.
            ExpectFloats(Read<4>("material.Ke"), {0.25f, 0.25f, 0.25f, o}, "Ke");
            ExpectFloats(Read<4>("material.Ks"), {0.6f, 0.6f, 0.6f, o}, "Ks");
        } else {
            ExpectFloats(Read<4>("material.Ke"), {0.25f, 0.25f, 0.2f, o}, "Ke");
            // Geometry preview blacks out the specular colour but leaves its w, the opacity,
            // alone.
            const float s = c.geometryPreview ? 0.0f : 1.0f;
            ExpectFloats(Read<4>("material.Ks"), {0.2f * s, 0.6f * s, 0.4f * s, o}, "Ks");
            ExpectFloats(Read<4>("material.selfillum"), {0.1f, 0.2f, 0.3f, c.selfIllumAlpha},
                         "selfillum");
        }
        // While the lighting-effects tool is not running, these are neutral ones whatever the
        // material holds.
        ExpectFloats(Read<4>("material.le_params"), {1, 1, 1, 1}, "le_params");
        ExpectFloats(Read<4>("refraction_flag"), {0, -1, 0, 0}, "refraction_flag");
    }

    // Without an ambient light colour the ambient term is black; the lighting-effects tool
    // scales it and fills the lighting-effects values.
    KivMaterial material;
    material.ambient = {1.0f, 1.0f, 1.0f};
    material.lightingEffectsA = 50.0f;
    material.lightingEffectsB = 300.0f;
    material.lightingEffectsC = 100.0f;
    material.lightingEffectsD = 200.0f;
    const float white[3] = {1.0f, 1.0f, 1.0f};
    shader.ResetInput();
    // The ambient light colour is left null on purpose. The pass must accept that and write black
    // instead of keeping the last case's Ke.
    shader.Inputs().material = &material;
    shader.SetCgMaterial();
    ExpectFloats(Read<4>("material.Ke"), {0, 0, 0, 1}, "Ke without light");
    KivSetLightingEffectsToolRunning(true);
    shader.Inputs().ambientLightColor = white;
    shader.SetCgMaterial();
    // Material ambient and light are both white, so the 0.5 read here is the tool's scale itself.
    ExpectFloats(Read<4>("material.Ke"), {0.5f, 0.5f, 0.5f, 1}, "Ke with the tool");
    ExpectFloats(Read<4>("material.le_params"), {0.5f, 2.0f, 2.0f, 1.5f * 0.13333334f},
                 "le_params with the tool");
    ExpectNoGLError();
}

TEST_F(SurfaceShaderUniforms, TextureMatricesScaleThenOffsetOrMapTheSubRectangle) {
    KivCgSurfaceShader& shader =
        Build({}, {KivDiffuseMap, KivBumpMap, KivSelfIlluminationMap, KivNormalMap});
    KivMaterial material;
    // A map counts as present in the material once it has a path. The normal map gets none,
    // although a texture is assigned to it below.
    for (int purpose : {KivDiffuseMap, KivBumpMap, KivSelfIlluminationMap})
        std::snprintf(material.maps[purpose].path, sizeof material.maps[purpose].path, "map%d",
                      purpose);
    material.maps[KivDiffuseMap].scale[0] = 2.0f;
    material.maps[KivDiffuseMap].scale[1] = 3.0f;
    material.maps[KivDiffuseMap].offset[0] = 0.5f;
    material.maps[KivSelfIlluminationMap].range[0] = 0.25f;
    material.maps[KivSelfIlluminationMap].range[1] = 0.75f;
    // Purpose 8 has a texture but no map in the material: its matrix is not passed.
    auto plain = boost::make_shared<TulGLCachedTexture>();
    auto framed = boost::make_shared<TulGLCachedTexture>();
    // The rectangle spans u from 0.25 to 0.75 and v from 0 to 1. The matrix must stretch it to the
    // unit square: u becomes (u - 0.25) / 0.5, so 0.25 goes to 0 and 0.75 to 1.
    const gml::Vector4f frame(0.25f, 0.75f, 0.0f, 1.0f);
    framed->SetUVSubRect(&frame);
    KivGLCachedMaterial cached;
    cached.AssignCachedTextureToPurpose(plain, KivDiffuseMap);
    cached.AssignCachedTextureToPurpose(framed, KivBumpMap);
    cached.AssignCachedTextureToPurpose(plain, KivSelfIlluminationMap);
    cached.AssignCachedTextureToPurpose(plain, KivNormalMap);
    shader.PassTextureTransformationMatrices(material, cached, {});

    // (u, v) -> (u su + ou, v sv + ov), su and sv the texture's factors times the map's scale.
    const gml::Matrix4f diffuse = kivtest::UniformMatrix(Program(), "diffuse_texture_matrix");
    const float* factors = plain->UVScale();
    const gml::Vector4f corner = diffuse * gml::Vector4f(1.0f, 1.0f, 0.0f, 1.0f);
    // The offset is added after scaling. With a texture factor of 1 this gives 2 + 0.5 = 2.5,
    // whereas offsetting first would give 2 x 1.5 = 3.
    EXPECT_NEAR(corner.e[0], 2.0f * factors[0] + 0.5f, kTolerance);
    EXPECT_NEAR(corner.e[1], 3.0f * factors[1], kTolerance);
    const gml::Matrix4f bump = kivtest::UniformMatrix(Program(), "bump_gradient_texture_matrix");
    EXPECT_NEAR((bump * gml::Vector4f(0.25f, 0.0f, 0.0f, 1.0f)).e[0], 0.0f, kTolerance);
    EXPECT_NEAR((bump * gml::Vector4f(0.75f, 1.0f, 0.0f, 1.0f)).e[0], 1.0f, kTolerance);
    EXPECT_NEAR((bump * gml::Vector4f(0.75f, 1.0f, 0.0f, 1.0f)).e[1], 1.0f, kTolerance);
    ExpectFloats(Read<4>("self_illumination_texture_range"), {0.25f, 0.75f, 0, 0}, "range");
    // GL sets uniforms to zero when a program is linked, so a matrix that was never passed still
    // reads as zeros.
    ExpectMatrix(kivtest::UniformMatrix(Program(), "normal_map_texture_matrix"), gml::Matrix4f{},
                 "normal map never passed");

    // A sub-rectangle without area gives a finite matrix.
    const gml::Vector4f empty(0.5f, 0.5f, 0.5f, 0.5f);
    framed->SetUVSubRect(&empty);
    shader.PassTextureTransformationMatrices(material, cached, {});
    for (float value : Read<16>("bump_gradient_texture_matrix"))
        EXPECT_TRUE(std::isfinite(value));
    ExpectNoGLError();
}

TEST_F(SurfaceShaderUniforms, SmallPassesWriteTheirValuesAndStayFinite) {
    KivCgSurfaceShader& shader = Build();
    // The arguments are four different numbers, so that a change in their order shows.
    shader.PassBump2Parameters(1, 2, 3, 4);
    ExpectFloats(Read<4>("kiv_bump_2_params"), {4, 3, 2, 1}, "bump 2 reversed");
    // The normalizer holds reciprocals: width 4 gives 0.25. Height 0 has no reciprocal and is
    // passed as 0.
    shader.PassExtraBumpParameters(4, 0, 0.5f);
    ExpectFloats(Read<4>("bumpTextureNormalizer"), {0.25f, 0, 0, 0}, "zero height stays finite");
    EXPECT_NEAR(Read<1>("bumpStrength")[0], 0.5f, kTolerance);
    shader.PassExtraTextureParameters(640, 480);
    ExpectFloats(Read<2>("textureSize"), {640, 480}, "texture size");
    shader.PassShadowCasterMeshParameters(0.7f);
    ExpectFloats(Read<4>("meshShadowOpacity"), {0.7f, 0.7f, 0.7f, 0.7f}, "shadow opacity");
    shader.PassPaintMaskParameters(800, 600, 1024, 512, 0.9f, 0.1f);
    ExpectFloats(Read<2>("uivScreenSize"), {800, 600}, "screen");
    ExpectFloats(Read<4>("uivTextureSize"), {1024, 512, 0.9f, 0.1f}, "texture");
    const float plane[4] = {0, 1, 0, -2};
    // The second plane is optional; null writes a zero plane, so one from an earlier pass does not
    // linger.
    shader.PassClippingPlane(plane, nullptr);
    ExpectFloats(Read<4>("clippingPlane"), {0, 1, 0, -2}, "plane");
    ExpectFloats(Read<4>("extraReflectionClippingPlane"), {0, 0, 0, 0}, "no extra plane");

    // The first field gates the others: here the second and third are set, yet both flags must
    // read 0. With no settings at all both flags are 1.
    const KivSurfaceDetailSettings off{0, 1, 1, 0};
    const KivSurfaceDetailSettings second{1, 0, 1, 0};
    shader.SetShaderBumpNormalPreview(nullptr);
    ExpectFloats(Read<4>("bumpNormalPreviewFlags"), {1, 1, 0, 0}, "no settings");
    shader.SetShaderBumpNormalPreview(&off);
    ExpectFloats(Read<4>("bumpNormalPreviewFlags"), {0, 0, 0, 0}, "disabled");
    shader.SetShaderBumpNormalPreview(&second);
    ExpectFloats(Read<4>("bumpNormalPreviewFlags"), {1, 0, 0, 0}, "second detail");

    const float colour[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    const float ground[4] = {0, 0, 1, 0};
    const unsigned reflection = MakeTexture2D();
    // Sizes go into x and y, reciprocals into z and w. Width 0 gives 0 instead of a division by
    // zero, and height 256 gives 1/256. The sizes are plain arguments, independent of the 1 x 1
    // texture, and the invalid name means there is no second texture.
    shader.PassReflectionParameters(colour, gml::Matrix4f::Identity(), reflection, kInvalidGLName,
                                    ground, 0, 256);
    ExpectFloats(Read<4>("reflectionBufferDimensions"), {0, 256, 0, 1.0f / 256}, "zero width");
    EXPECT_EQ(BoundTexture(Program(), "reflectionTexture", GL_TEXTURE_BINDING_2D),
              static_cast<GLint>(reflection));
    ExpectNoGLError();
    // The shader lets go of the texture before it is deleted. The GL errors are read before this,
    // so they cover the passes alone.
    shader.Deactivate();
    // glDeleteTextures takes a pointer to the name, hence the copy of the constant.
    GLuint name = reflection;
    glDeleteTextures(1, &name);
}

TEST_F(SurfaceShaderUniforms, NoiseVolumeIsBoundOnlyWhenItIsALiveTexture) {
    KivCgSurfaceShader& shader = Build();
    GLuint volume = 0;
    glGenTextures(1, &volume);
    // The first bind fixes the target for good: this name is a 3D texture from here on.
    glBindTexture(GL_TEXTURE_3D, volume);
    const uint8_t texel[4] = {128, 0, 0, 255};
    glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, 1, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    glBindTexture(GL_TEXTURE_3D, 0);
    const float params[4] = {2, 3, 4, 5};
    shader.PassVolumetricNoiseTexture(volume, params);
    ExpectFloats(Read<4>("volumeNoiseBumpParams"), {2, 3, 4, 5}, "params");
    EXPECT_EQ(BoundTexture(Program(), "volumeNoiseTexture", GL_TEXTURE_BINDING_3D),
              static_cast<GLint>(volume));

    // The volume is deleted while the shader is inactive. Uniform values belong to the program and
    // outlive the deactivation, so the old parameters are still there to compare with.
    shader.Deactivate();
    glDeleteTextures(1, &volume);
    shader.Activate();
    // Values unlike the first ones, so that a pass which wrongly wrote its parameters would be
    // seen. A deleted name and the invalid name must both be turned away.
    const float others[4] = {7, 7, 7, 7};
    shader.PassVolumetricNoiseTexture(volume, others);
    shader.PassVolumetricNoiseTexture(kInvalidGLName, others);
    ExpectFloats(Read<4>("volumeNoiseBumpParams"), {2, 3, 4, 5}, "deleted volume passes nothing");
    // The sentinel was never bound, so GL never made it a texture.
    EXPECT_EQ(glIsTexture(kInvalidGLName), GL_FALSE);
    ExpectNoGLError();
}

TEST_F(SurfaceShaderUniforms, MatricesComeFromTheMatrixStacksAndTheCamera) {
    KivCgSurfaceShader& shader = Build();
    // Indices are row, then column: x is scaled by 2 and y is moved by 3. The inverse is then
    // simple to write by hand, 0.5 and -3, and owes nothing to the library's own Inverse.
    gml::Matrix4f view = gml::Matrix4f::Identity();
    view(0, 0) = 2.0f;
    view(1, 3) = 3.0f;
    gml::Matrix4f projection = gml::Matrix4f::Identity();
    // Anything but the identity will do here, so that modelViewProj differs from modelView.
    projection(2, 2) = -1.0f;
    // The pass takes its matrices from the current GL stacks, so both must be loaded before it is
    // called.
    KivLoadSSEMatrixAsGL(kKivProjectionMatrixMode, projection);
    KivLoadSSEMatrixAsGL(kKivModelviewMatrixMode, view);
    const gml::Matrix4f uv = gml::Matrix4f::Identity();
    shader.Inputs().worldToUV = &uv;
    shader.Inputs().flipNormals = true;
    shader.PassCurrentOpenGLMatrices();
    gml::Matrix4f inverse = gml::Matrix4f::Identity();  // of view, in closed form
    inverse(0, 0) = 0.5f;
    inverse(1, 3) = -3.0f;
    ExpectMatrix(kivtest::UniformMatrix(Program(), "modelViewProj"), projection * view, "mvp");
    ExpectMatrix(kivtest::UniformMatrix(Program(), "modelView"), view, "modelView");
    ExpectMatrix(kivtest::UniformMatrix(Program(), "fmodelViewInverted"), inverse, "inverse");
    ExpectMatrix(kivtest::UniformMatrix(Program(), "modelViewIT"), gml::Transpose(inverse), "IT");
    ExpectMatrix(kivtest::UniformMatrix(Program(), "inverseMVPMatrix"),
                 gml::Inverse(projection * view), "inverse mvp");
    // A flip is passed as a factor of -1 on each axis of the normal.
    ExpectFloats(Read<3>("normalMultiplier"), {-1, -1, -1}, "flipped");

    // Without a model-view the camera's is used; without a box the eye-to-box matrix is the
    // identity.
    const auto camera = boost::make_shared<TulCamera>();
    shader.PassCameraSpecificMatrices(camera, nullptr, nullptr, nullptr);
    ExpectMatrix(kivtest::UniformMatrix(Program(), "modelViewCamera"),
                 camera->GetModelViewMatrixSSE(), "camera's model-view");
    ExpectMatrix(kivtest::UniformMatrix(Program(), "iEyeToNormalizedBBOXMatrix"),
                 gml::Matrix4f::Identity(), "no box");
    const KivBoundingBox box{0, 2, 1, 0, 4, 2, 0, 8, 4};
    shader.PassCameraSpecificMatrices(camera, &view, &box, nullptr);
    ExpectMatrix(kivtest::UniformMatrix(Program(), "fmodelViewCamera"), view, "given model-view");
    ExpectMatrix(kivtest::UniformMatrix(Program(), "iEyeToWorldMatrix"), inverse, "eye to world");
    gml::Matrix4f worldToBox;
    // The box matrix comes from the engine's own function, so what is tested is the composition:
    // eye to world first, by the inverse of the model-view, then world to box.
    CalculateWorldToNormalizedUnitBBOXMatrix(worldToBox, &box, nullptr);
    ExpectMatrix(kivtest::UniformMatrix(Program(), "iEyeToNormalizedBBOXMatrix"),
                 worldToBox * inverse, "eye to box");
    ExpectNoGLError();
}

TEST_F(SurfaceShaderUniforms, BoneStreamReachesTheBoneArrays) {
    KivCgSurfaceShader& shader = Build({}, {}, true);
    // Each line holds one matrix row for both bones, four floats per bone. Row 2 of bone 1 is
    // therefore the second half of the second line, 13 to 16.
    const float rows[3][8] = {{1, 2, 3, 4, 5, 6, 7, 8},
                              {9, 10, 11, 12, 13, 14, 15, 16},
                              {17, 18, 19, 20, 21, 22, 23, 24}};
    const float quaternions[8] = {0, 0, 0, 1, 0, 1, 0, 0};
    KivBoneMatricesGPUStream stream;
    stream.boneCount = 2;
    stream.firstRows = rows[0];
    stream.secondRows = rows[1];
    stream.thirdRows = rows[2];
    stream.quaternions = quaternions;
    shader.PassBoneMatricesForAnimatedModels(stream);
    EXPECT_EQ(kivtest::UniformInt(Program(), "kiv_bonecount"), 2);
    ExpectFloats(Read<4>("row2_bone_matrices[1]"), {13, 14, 15, 16}, "row 2 of bone 1");
    ExpectFloats(Read<4>("quaternion_direction_rotations[1]"), {0, 1, 0, 0}, "quaternion 1");

    KivBoneMatricesGPUStream none;
    // The bone count is still the default 0. The pointer leads to other numbers than those
    // uploaded before, so a stray upload would show 17 to 20 where 1 to 4 must remain.
    none.firstRows = rows[2];
    shader.PassBoneMatricesForAnimatedModels(none);
    EXPECT_EQ(kivtest::UniformInt(Program(), "kiv_bonecount"), 0);
    ExpectFloats(Read<4>("row1_bone_matrices[0]"), {1, 2, 3, 4}, "rows untouched");
    ExpectNoGLError();
}

namespace {

// Gives all the lights the same cone, attenuation and shadow terms; kind, position and colour
// vary. Of the shadow boundaries the first and the last are filled, which is enough to check both
// single-face lights and the sixth face of a point light.
boost::shared_ptr<KivCachedLightParameters> CachedLight(KivLightKind kind, gml::Vector4f position,
                                                        gml::Vector4f colour) {
    auto light = boost::make_shared<KivCachedLightParameters>();
    light->light.kind = kind;
    light->light.shadowSoftness = 5.0f;
    light->positionOrDirection = position;
    light->target = gml::Vector4f(9, 8, 7, 1);
    light->effectiveColor = colour;
    light->coneTerms = gml::Vector4f(0.9f, 0.95f, 2.4f, 0.39f);
    light->attenuationTerms = gml::Vector4f(1, 10, 20, 0);
    light->shadow.tileFraction = 0.5f;
    light->shadow.penumbraExtent[0] = 0.125f;
    light->shadow.uvBoundaries[0] = gml::Vector4f(0.1f, 0.2f, 0.3f, 0.4f);
    light->shadow.uvBoundaries[5] = gml::Vector4f(0.5f, 0.6f, 0.7f, 0.8f);
    return light;
}

}  // namespace

// Block indices count per kind, in list order. The tally holds one infinite, one spot and two
// point lights, and the list mixes them with entries that must not use up a block.
TEST_F(SurfaceShaderUniforms, LightPassFillsOneBlockPerLightInListOrder) {
    KivLightTally tally;
    tally.CountTheLight(true, false, false, true, true, false);
    tally.CountTheLight(false, true, false, true, true, true);
    tally.CountTheLight(false, false, true, true, true, true);
    tally.CountTheLight(false, false, true, true, true, true);
    KivCgSurfaceShader& shader = Build(tally);
    // The largest component, 0.5, is what the monochrome pass must send for this colour; an
    // average would give about 0.33.
    const auto firstPoint = CachedLight(KivLightKind::Point, gml::Vector4f(1, 2, 3, 1),
                                        gml::Vector4f(0.2f, 0.5f, 0.3f, 1));
    const auto infinite =
        CachedLight(KivLightKind::Infinite, gml::Vector4f(0, 1, 0, 0), gml::Vector4f(1, 1, 1, 1));
    const auto secondPoint =
        CachedLight(KivLightKind::Point, gml::Vector4f(4, 5, 6, 1), gml::Vector4f(1, 0, 0, 1));
    const auto spot =
        CachedLight(KivLightKind::Spot, gml::Vector4f(0, 0, 5, 1), gml::Vector4f(0, 0, 1, 1));
    // This light is still alive during the pass. It is a second spot where the tally counts one,
    // so it has no block, and spotLights[0] must keep the values of the first spot.
    const auto gone = CachedLight(KivLightKind::Spot, gml::Vector4f(), gml::Vector4f());
    const auto imageBased = CachedLight(KivLightKind::ImageBased, gml::Vector4f(), gml::Vector4f());
    auto list = boost::make_shared<KivCachedLightList>();
    for (const auto& light : {firstPoint, infinite, imageBased, secondPoint, spot})
        list->push_back(light);
    list->push_back(boost::weak_ptr<KivCachedLightParameters>(gone));
    // An empty weak pointer between the first point light and the infinite one. It has to be
    // skipped without shifting the lights after it, or the blocks checked below would hold the
    // wrong light.
    list->insert(list->begin() + 1, boost::weak_ptr<KivCachedLightParameters>());
    // Moves x by 10. Positions have w = 1 and follow, so 1 becomes 11 and 4 becomes 14; a
    // direction has w = 0 and is left as it is.
    gml::Matrix4f translate = gml::Matrix4f::Identity();
    translate(0, 3) = 10.0f;
    shader.Inputs().lightList = list;
    shader.Inputs().monochrome = true;
    shader.Inputs().sceneDiagonal = 100.0f;
    shader.Inputs().shadowInput = 0.75f;
    shader.Inputs().lightTransform = &translate;
    shader.Inputs().ambientColor[0] = 0.5f;
    shader.Inputs().ambientFactor[0] = 0.5f;
    shader.Inputs().flatShading = true;
    shader.SetCgLightingDL();

    // Ambient colour times factor is 0.5 x 0.5 = 0.25. The w carries the image-based light's
    // intensity, and the inputs name no such light.
    ExpectFloats(Read<4>("iGlobalAmbientColor"), {0.25f, 0, 0, 0}, "ambient without IBL");
    ExpectFloats(Read<2>("kiv_force_flat_shading"), {1, 0}, "flat, perspective");
    ExpectFloats(Read<4>("pointLights[0].position"), {11, 2, 3, 1}, "first point, moved");
    ExpectFloats(Read<4>("pointLights[0].diffuse"), {0.5f, 0.5f, 0.5f, 1}, "monochrome colour");
    ExpectFloats(Read<4>("pointLights[0].specular"), {0.5f, 0.5f, 0.5f, 1}, "monochrome colour");
    ExpectFloats(Read<4>("pointLights[1].position"), {14, 5, 6, 1}, "second point");
    ExpectFloats(Read<4>("pointLights[1].uvLocalShadowBoundaries[5]"), {0.5f, 0.6f, 0.7f, 0.8f},
                 "face 5 boundaries");
    // The w is the shadow input, 0.75, for both kinds. The z differs by kind: the infinite light
    // below sends its penumbra extent of 0.125 there, the point light another quantity.
    ExpectFloats(Read<4>("pointLights[1].shadowFactor"), {0.5f, 0.5f, 10.0f, 0.75f},
                 "point shadow factor");
    // A direction is not moved by the translation.
    ExpectFloats(Read<4>("infiniteLights[0].position"), {0, 1, 0, 0}, "direction");
    ExpectFloats(Read<4>("infiniteLights[0].shadowFactor"), {0.5f, 0.5f, 0.125f, 0.75f},
                 "infinite shadow factor");
    ExpectFloats(Read<4>("spotLights[0].position"), {10, 0, 5, 1}, "spot position moved");
    ExpectFloats(Read<4>("spotLights[0].direction"), {9, 8, 7, 1}, "spot target not moved");
    ExpectFloats(Read<4>("spotLights[0].angle_cos"), {0.9f, 0.95f, 2.4f, 0.39f}, "cone");
    ExpectFloats(Read<4>("spotLights[0].attenuation"), {1, 10, 20, 0}, "attenuation");
    ExpectFloats(Read<4>("spotLights[0].uvLocalShadowBoundaries"), {0.1f, 0.2f, 0.3f, 0.4f},
                 "spot boundaries");
    // No shadow buffer: the shadow map holds the dummy and the budget is the full one.
    EXPECT_NEAR(Read<1>("gShadowLookupBudget")[0], 256.0f, kTolerance);
    ExpectFloats(Read<2>("gShadowMapTextureNormalizers"), {1, 1}, "no buffer");
    // The dummy keeps the sampler on a real texture even when there is no shadow buffer.
    EXPECT_EQ(BoundTexture(Program(), "gShadowMap", GL_TEXTURE_BINDING_2D),
              static_cast<GLint>(TulDummySamplerTexture(GL_TEXTURE_2D)));
    ExpectNoGLError();
}

TEST_F(SurfaceShaderUniforms, ShadowBufferIsBoundWithItsBudgetAndTexelSize) {
    struct Case {
        int32_t quality, buffers;
        int16_t renderQuality;
        float budget;
    };
    // Quality, buffer count and render quality all vary between the cases. The budgets are whole
    // numbers held in a float, so exact comparison works.
    const Case cases[] = {{3, 4, 1, 32}, {6, 2, 1, 128}, {5, 3, 0, 10}, {9, 1, 2, 8}};
    for (const Case& c : cases)
        EXPECT_EQ(KivShadowLookupBudget(c.quality, c.buffers, c.renderQuality), c.budget)
            << "quality " << c.quality << ", " << c.buffers << " buffers";

    KivLightTally tally;
    tally.CountTheLight(true, false, false, true, false, false);
    KivCgSurfaceShader& shader = Build(tally);
    GLuint depth = 0;
    glGenTextures(1, &depth);
    glBindTexture(GL_TEXTURE_2D, depth);
    // The texture is 4 x 8 and not square, so swapped axes would show in the texel sizes 1/4 and
    // 1/8. Its contents are never read and may stay undefined.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, 4, 8, 0, GL_DEPTH_COMPONENT, GL_FLOAT,
                 nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    KivCachedShadowParameters shadow;
    shadow.shadowTexture = depth;
    shadow.bufferCount = 4;
    // Quality 3 with four buffers at render quality 1 is the first case of the table, so the
    // uniform must read 32.
    shadow.shadowQuality = 3;
    shadow.shadowMapWidth = 4;
    shadow.shadowMapHeight = 8;
    // The activation takes no render quality argument, so the global level is set first; TearDown
    // puts the old one back.
    KivSetGLRenderQualityLevel(1);
    shader.ActivateShadowTextureGLSL(shadow);
    EXPECT_NEAR(Read<1>("gShadowLookupBudget")[0], 32.0f, kTolerance);
    ExpectFloats(Read<2>("gShadowMapTextureNormalizers"), {0.25f, 0.125f}, "one texel");
    EXPECT_EQ(BoundTexture(Program(), "gShadowMap", GL_TEXTURE_BINDING_2D),
              static_cast<GLint>(depth));
    GLint filter = 0;
    GLint wrap = 0;
    // Filter and wrap belong to the texture object, so they can be read by binding it again on any
    // unit. A new texture starts with a mipmap filter and repeat wrapping, so the values found
    // here were set by the activation.
    glBindTexture(GL_TEXTURE_2D, depth);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(filter, GL_NEAREST);
    EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
    ExpectNoGLError();
    // The shader releases the depth texture before it is deleted.
    shader.Deactivate();
    glDeleteTextures(1, &depth);
}
