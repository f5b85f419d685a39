// The environment and image-based-light uniforms, read back from a program that declares
// them all, and the passes of one material switch on the real main program.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <vector>

#include "engine/gl/cache/KivGLCachedImageBasedLight.h"
#include "engine/gl/cache/shaders/KivGLShaderCacher.h"
#include "engine/gl/cache/surfaceshader/KivCgSurfaceShader.h"
#include "engine/rendercore/source/animation/skinning/KivBoneMatricesGPUStream.h"
#include "engine/rendercore/source/camera/TulCamera.h"
#include "engine/rendercore/source/texturekeys/KivMarvaneTextureKeyFunctions.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "scene/source/KivMaterial.h"
#include "tests/engine/gl/cache/surfaceshader/SurfaceShaderKit.h"
#include "tests/engine/gl/cache/surfaceshader/UniformFixtureProgram.h"

namespace {

// An absolute bound, fit for values around one. A check on a computed quantity passes its own
// wider bound.
constexpr float kTolerance = 1e-5f;

// N is deduced from the first argument alone, which lets callers write the expected values as a
// bare braced list. Each element gets its own non-fatal check, so one run shows all wrong
// components.
template <std::size_t N>
void ExpectFloats(const std::array<float, N>& actual, const std::array<float, N>& expected,
                  const char* what) {
    for (std::size_t i = 0; i < N; ++i)
        EXPECT_NEAR(actual[i], expected[i], kTolerance) << what << "[" << i << "]";
}

// Follows the sampler to the unit stored in its uniform, then asks GL what that unit holds. The
// sampler must be an active uniform of the program: for an unknown name the location is -1, GL
// raises an error and the unit stays -1.
GLint BoundTexture2D(unsigned program, const char* sampler) {
    GLint unit = -1;
    glGetUniformiv(program, glGetUniformLocation(program, sampler), &unit);
    GLint active = 0;
    // GL reports a 2D binding for the active unit only, so the unit is switched for the query. It
    // is switched back afterwards, or the next pass would start from a state this helper had
    // changed.
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    GLint texture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    glActiveTexture(static_cast<GLenum>(active));
    return texture;
}

// A 1 × 1 texture of its own, deleted with the scope.
class OwnTexture {
  public:
    OwnTexture() {
        glGenTextures(1, &mName);
        // Generating only reserves a name. It becomes a texture at the first bind, and until then
        // glIsTexture answers false for it.
        glBindTexture(GL_TEXTURE_2D, mName);
        const uint8_t texel[4] = {10, 20, 30, 255};
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    ~OwnTexture() { glDeleteTextures(1, &mName); }
    GLuint Name() const { return mName; }

  private:
    GLuint mName = 0;
};

// Wraps a GL name that the caller has already made into a cached texture. The layer goes into the
// texture key, and the tests pass a different one for each texture.
boost::shared_ptr<TulGLCachedTexture> CachedTextureOn(GLuint name, int32_t layer) {
    auto texture = boost::make_shared<TulGLCachedTexture>();
    texture->SetGLID(name);
    KivMarvaneTextureKey key;
    key.MakeDefaultMarvaneTextureKey(layer, "environment");
    texture->SetTextureKey(TulAbstractTextureKey(key));
    return texture;
}

// Colour and intensity stay separate in the record, so that a test can tell the scaled environment
// colour from the unscaled one.
KivLight ImageBasedLight(float r, float g, float b, float intensity, bool on) {
    KivLight light;
    light.kind = KivLightKind::ImageBased;
    light.color[0] = r;
    light.color[1] = g;
    light.color[2] = b;
    light.intensity = intensity;
    light.on = on ? 1 : 0;
    return light;
}

}  // namespace

// Keeps one fixture program active for the whole test. The inputs are a member and are not reset
// between passes, so each step of a test builds on the switches set by the steps before it.
class SurfaceShaderEnvironment : public SurfaceShaderTest {
  protected:
    void SetUp() override {
        SurfaceShaderTest::SetUp();
        // Both sources are registered under the names that the signature uses below, before the
        // shader is generated from it.
        RegisterSource(kivtest::kUniformFixtureVertex, kivtest::UniformFixtureVertexSource());
        RegisterSource(kivtest::kUniformFixtureFragment, kivtest::UniformFixtureFragmentSource());
        KivShaderSignature signature;
        signature.vertexShaderFile = kivtest::kUniformFixtureVertex;
        signature.fragmentShaderFile = kivtest::kUniformFixtureFragment;
        mShader = KivGenerateSurfaceShader(signature);
        ASSERT_TRUE(mShader && mShader->IsValid());
        mShader->Activate();
        mShader->CacheCgParameterHandlers();
        mInputs.camera = boost::make_shared<TulCamera>();
    }
    // Runs even when an assertion in SetUp has failed, hence the null check. The shader is
    // deactivated and released before the base class tears down its part.
    void TearDown() override {
        if (mShader) mShader->Deactivate();
        mShader.reset();
        SurfaceShaderTest::TearDown();
    }
    template <std::size_t N>
    std::array<float, N> Read(const char* name) const {
        return kivtest::UniformFloats<N>(mShader->Program(), name);
    }
    // The material's reflectivity is 0.5 before each environment pass.
    void PassWithReflectivity() {
        KivMaterial material;
        // An earlier environment pass may have written zero to this uniform. Writing 0.5 again
        // first means that a later reading of 0 or 0.5 tells whether this very pass cleared it.
        material.reflectivity = 0.5f;
        mShader->Inputs().material = &material;
        mShader->SetCgMaterial();
        // The material is local to this function, so the pointer must not stay in the inputs after
        // it returns.
        mShader->Inputs().material = nullptr;
        mShader->PassEnvironmentMappingParameters(mInputs);
    }

    boost::shared_ptr<KivCgSurfaceShader> mShader;
    KivEnvironmentMappingInputs mInputs;
};

// The w of unscaledIBLColor works as a mode mark: 1 normally and -1 in lighting-effects mode.
// Without a light the reflectivity is cleared, unless keepReflectivity is set or the material has
// an enabled environment texture of its own.
TEST_F(SurfaceShaderEnvironment, WithoutImageBasedLightTheEnvironmentIsDarkAndReflectsNothing) {
    PassWithReflectivity();
    ExpectFloats(Read<4>("environmentColor"), {0, 0, 0, 0}, "environment colour");
    ExpectFloats(Read<4>("unscaledIBLColor"), {0, 0, 0, 1}, "unscaled colour");
    EXPECT_NEAR(Read<1>("material.reflectivity")[0], 0.0f, kTolerance);

    mInputs.lightingEffectsMode = true;
    mInputs.keepReflectivity = true;
    PassWithReflectivity();
    ExpectFloats(Read<4>("unscaledIBLColor"), {0, 0, 0, -1}, "lighting-effects mode");
    EXPECT_NEAR(Read<1>("material.reflectivity")[0], 0.5f, kTolerance);

    // A material whose own environment texture carries spherical harmonics keeps its
    // reflectivity.
    mInputs.keepReflectivity = false;
    const OwnTexture own;
    const auto materialTexture = CachedTextureOn(own.Name(), 7);
    mInputs.materialEnvironmentTexture = materialTexture;
    PassWithReflectivity();
    EXPECT_NEAR(Read<1>("material.reflectivity")[0], 0.5f, kTolerance);
    // Lighting-effects mode is still on here, so the drop to zero also shows that the mode by
    // itself does not keep the reflectivity.
    materialTexture->SetEnabled(false);
    PassWithReflectivity();
    EXPECT_NEAR(Read<1>("material.reflectivity")[0], 0.0f, kTolerance);
    ExpectNoGLError();
}

TEST_F(SurfaceShaderEnvironment, ImageBasedLightColoursTheEnvironmentAndIsBound) {
    const OwnTexture image;
    const auto texture = CachedTextureOn(image.Name(), 9);
    // Colour (1, 0.5, 0.5) at intensity 2 gives (2, 1, 1) in environmentColor, while
    // unscaledIBLColor keeps the plain colour. The two uniforms would look alike at intensity 1.
    const KivLight light = ImageBasedLight(1.0f, 0.5f, 0.5f, 2.0f, true);
    mInputs.imageBasedLight = &light;
    mInputs.imageBasedLightTexture = texture;
    PassWithReflectivity();
    ExpectFloats(Read<4>("environmentColor"), {2, 1, 1, 0}, "colour x intensity");
    ExpectFloats(Read<4>("unscaledIBLColor"), {1, 0.5f, 0.5f, 1}, "unscaled");
    EXPECT_NEAR(Read<1>("material.reflectivity")[0], 0.5f, kTolerance);
    EXPECT_EQ(BoundTexture2D(mShader->Program(), "environment_texture"),
              static_cast<GLint>(image.Name()));
    // Without a background the light's image is what refraction sees.
    EXPECT_EQ(BoundTexture2D(mShader->Program(), "background_texture"),
              static_cast<GLint>(image.Name()));
    // The light's image standing in as background does not count as a live background, so the flag
    // stays 0.
    EXPECT_EQ(Read<4>("refraction_flag")[0], 0.0f);

    // Switched off: the dummy stands in and the environment is dark.
    mInputs.imageBasedLightOff = true;
    // The light record still says on and its texture is still set, so the one input switch is
    // enough to darken the environment.
    PassWithReflectivity();
    ExpectFloats(Read<4>("environmentColor"), {0, 0, 0, 0}, "light off");
    EXPECT_EQ(BoundTexture2D(mShader->Program(), "environment_texture"),
              static_cast<GLint>(DummyGLTextureID()));
    ExpectNoGLError();
}

// The image is bound as background for both image types; only the flag in x differs, 0 for type 0
// and 1 for type 1. The refraction value 0.25 arrives in y either way.
TEST_F(SurfaceShaderEnvironment, LiveBackgroundIsRefractedUnlessItIsARegularImage) {
    const OwnTexture image;
    const auto background = CachedTextureOn(image.Name(), 3);
    mInputs.backgroundTexture = background;
    mShader->Inputs().refraction[0] = 0.25f;
    for (const auto& [type, flag] : {std::pair{0, 0.0f}, std::pair{1, 1.0f}}) {
        mInputs.backgroundImageType = type;
        PassWithReflectivity();
        ExpectFloats(Read<4>("refraction_flag"), {flag, 0.25f, 0, 0}, "refraction flag");
        EXPECT_EQ(BoundTexture2D(mShader->Program(), "background_texture"),
                  static_cast<GLint>(image.Name()));
    }
    // A background whose name is no texture any more falls back to the dummy.
    background->SetGLID(image.Name() + 1000);
    PassWithReflectivity();
    // The image type is still 1 from the last round of the loop, which gave a flag of 1 with a
    // live texture. The 0 here therefore comes from the dead name.
    EXPECT_EQ(Read<4>("refraction_flag")[0], 0.0f);
    EXPECT_EQ(BoundTexture2D(mShader->Program(), "background_texture"),
              static_cast<GLint>(DummyGLTextureID()));
    ExpectNoGLError();
}

TEST_F(SurfaceShaderEnvironment, SphericalHarmonicsAreScaledByTheLightIntensityOrZero) {
    auto texture = boost::make_shared<TulGLCachedTexture>();
    const KivColor white{1.0f, 1.0f, 1.0f};
    // The harmonics are computed from one uniform colour instead of an image. White makes the
    // three channel matrices agree, so a single expected number serves them all.
    texture->ComputeSphericalHarmonic(RenderDrawBuffer{}, &white);
    texture->SetLightIntensity(2.0f);
    mShader->PassSphericalHarmonicsParameters(texture);
    // A white environment: element 15 is c4 L00 - c5 L20, about 0.99895, times 2.
    for (const char* name : {"sphericalHarmonicMatrixRed", "sphericalHarmonicMatrixGreen",
                             "sphericalHarmonicMatrixBlue"})
        EXPECT_NEAR(Read<16>(name)[15], 2.0f * 0.99895f, 1e-3f) << name;

    // At intensity zero the matrices must be overwritten with zeros, not left holding the values
    // of the pass before.
    texture->SetLightIntensity(0.0f);
    mShader->PassSphericalHarmonicsParameters(texture);
    for (float value : Read<16>("sphericalHarmonicMatrixRed"))
        EXPECT_EQ(value, 0.0f);
    // The intensity goes back to 2 first, so the disabled state is the one difference from the
    // first pass.
    texture->SetLightIntensity(2.0f);
    texture->SetEnabled(false);
    mShader->PassSphericalHarmonicsParameters(texture);
    for (float value : Read<16>("sphericalHarmonicMatrixGreen"))
        EXPECT_EQ(value, 0.0f);
    ExpectNoGLError();
}

TEST_F(SurfaceShaderEnvironment, AmbientCarriesTheSwitchedOnImageBasedLightsIntensity) {
    KivLight light = ImageBasedLight(1, 1, 1, 0.8f, true);
    auto cached = boost::make_shared<KivGLCachedImageBasedLight>();
    cached->SetImageBasedLightPtr(&light);
    mShader->Inputs().imageBasedLight = cached;
    mShader->SetCgLightingDL();
    EXPECT_NEAR(Read<4>("iGlobalAmbientColor")[3], 0.8f, kTolerance);
    light.on = 0;
    // The record is handed over again after the change, so the check does not depend on whether
    // the cached light copies it.
    cached->SetImageBasedLightPtr(&light);
    mShader->SetCgLightingDL();
    EXPECT_EQ(Read<4>("iGlobalAmbientColor")[3], 0.0f);
    // Once the test has let go of the cached light, switching the record on again does not bring
    // the intensity back.
    cached.reset();
    light.on = 1;
    mShader->SetCgLightingDL();
    EXPECT_EQ(Read<4>("iGlobalAmbientColor")[3], 0.0f);
    ExpectNoGLError();
}

// One material switch on the real main program, lit by a soft-shadowed spot and a point
// light: every pass runs without a GL error and the values arrive.
TEST_F(SurfaceShaderEnvironment, MaterialSwitchOnTheMainProgramLeavesNoGLError) {
    KivGLShaderCacher cacher({}, "main");
    KivLightTally tally;
    // One spot and one point light are counted, matching the list passed further down. Tally,
    // skinning and array size are all set before the reload, and resizing to one entry makes index
    // 0 valid.
    tally.CountTheLight(false, true, false, true, true, true);
    tally.CountTheLight(false, false, true, true, true, true);
    cacher.SetCurrentLightTally(tally);
    cacher.EnableGPUVertexSkinning(true, 64);
    cacher.ClearAndResizePerMaterialShadersArray(1);
    TulPerMaterialTextureContributionMap maps;
    maps.contributions = {{KivDiffuseMap, 1}, {KivSphereEnvironmentMap, 1}, {KivBumpMap, 1}};
    cacher.ReloadMaterialShader(0, maps, false, false);
    // The cacher hands out a weak pointer. Locking it keeps the shader alive for the rest of the
    // test.
    const auto shader = cacher.MaterialShader(0, KivMaterialShaderSlot::SoftShadow).lock();
    ASSERT_TRUE(shader && shader->IsValid());
    shader->Activate();
    shader->CacheCgParameterHandlers();

    auto spot = boost::make_shared<KivCachedLightParameters>();
    spot->light.kind = KivLightKind::Spot;
    spot->positionOrDirection = gml::Vector4f(0, 5, 0, 1);
    spot->effectiveColor = gml::Vector4f(1, 0.5f, 0.25f, 1);
    auto point = boost::make_shared<KivCachedLightParameters>();
    point->light.kind = KivLightKind::Point;
    point->positionOrDirection = gml::Vector4f(3, 0, 0, 1);
    auto list = boost::make_shared<KivCachedLightList>();
    list->push_back(spot);
    list->push_back(point);
    KivMaterial material;
    material.transparency = 0.25f;
    shader->Inputs().lightList = list;
    shader->Inputs().material = &material;
    shader->SetCgLightingDL();
    shader->SetCgMaterial();
    shader->PassCurrentOpenGLMatrices();
    // The three rows of an identity bone matrix, four floats each. The third row, (0, 0, 1, 0),
    // also serves as the quaternion because it has unit length; of the bone data only the count is
    // read back.
    const float rows[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    KivBoneMatricesGPUStream stream;
    stream.boneCount = 1;
    stream.firstRows = rows;
    stream.secondRows = rows + 4;
    stream.thirdRows = rows + 8;
    stream.quaternions = rows + 8;
    shader->PassBoneMatricesForAnimatedModels(stream);
    shader->PassCameraSpecificMatrices(mInputs.camera, nullptr, nullptr, nullptr);
    mInputs.materialEnvironmentTexture = {};
    shader->PassEnvironmentMappingParameters(mInputs);
    // An empty texture pointer is accepted input for this pass, as is the empty environment
    // texture above.
    shader->PassSphericalHarmonicsParameters({});
    const unsigned program = shader->Program();
    ExpectNoGLError();
    ExpectFloats(kivtest::UniformFloats<4>(program, "spotLights[0].diffuse"), {1, 0.5f, 0.25f, 1},
                 "spot colour");
    ExpectFloats(kivtest::UniformFloats<4>(program, "pointLights[0].position"), {3, 0, 0, 1},
                 "point position");
    // The transparency of 0.25 arrives as an opacity of 1 - 0.25 = 0.75 in w.
    ExpectFloats(kivtest::UniformFloats<4>(program, "material.Kd"),
                 {kKivDefaultDiffuse, kKivDefaultDiffuse, kKivDefaultDiffuse, 0.75f}, "Kd");
    EXPECT_EQ(kivtest::UniformInt(program, "kiv_bonecount"), 1);
    shader->Deactivate();
}

// Trap of the driver: a used 2D and a used 3D sampler on one unit drop the draw. Switching
// from one surface shader straight to another must still give every sampler of the second
// a unit of its own.
TEST_F(SurfaceShaderEnvironment, SwitchingProgramsGivesEverySamplerItsOwnUnit) {
    KivGLShaderCacher cacher({}, "units");
    cacher.ClearAndResizePerMaterialShadersArray(1);
    TulPerMaterialTextureContributionMap maps;
    maps.contributions = {{KivDiffuseMap, 1}, {KivSphereEnvironmentMap, 1}, {KivBumpMap, 1}};
    cacher.ReloadMaterialShader(0, maps, true, false);
    const auto main = cacher.MaterialShader(0, KivMaterialShaderSlot::NoShadow).lock();
    ASSERT_TRUE(main && main->IsValid());
    mShader->Activate();  // the fixture program holds units first
    // The fixture program is not deactivated first, since the direct switch is the case under
    // test.
    main->Activate();
    const unsigned program = main->Program();
    GLint count = 0;
    // This counts active uniforms of all types, so the loop has to pick out the samplers by type.
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    std::vector<GLint> units;
    for (GLint i = 0; i < count; ++i) {
        char name[256];
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, static_cast<GLuint>(i), sizeof name, nullptr, &size, &type,
                           name);
        if (type != GL_SAMPLER_2D && type != GL_SAMPLER_3D) continue;
        GLint unit = -1;
        glGetUniformiv(program, glGetUniformLocation(program, name), &unit);
        units.push_back(unit);
    }
    // With too few samplers the duplicate check below would pass without showing anything.
    ASSERT_GE(units.size(), 3u);
    // Sorting brings equal units side by side: 4, 1, 4 becomes 1, 4, 4, where adjacent_find stops
    // at the first 4.
    std::sort(units.begin(), units.end());
    EXPECT_EQ(std::adjacent_find(units.begin(), units.end()), units.end())
        << "two samplers share a unit";
    main->Deactivate();
}
