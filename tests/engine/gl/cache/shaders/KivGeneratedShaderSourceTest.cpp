/*
 * Checks how a shader signature becomes GLSL source and then a program. The first group compares
 * the generated block of define lines, whole or by searching it. The second registers small
 * sources under file names, builds shaders from signatures that name them and reads the source
 * back from GL, so it sees what the compiler was given. It also separates two ways to fail: a
 * missing file gives no shader, while a source that does not compile gives an invalid one.
 */
#include "engine/gl/cache/shaders/KivGeneratedShaderSource.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/gl/cache/shaders/KivGLShaderCacher.h"
#include "engine/gl/cache/surfaceshader/KivCgSurfaceShader.h"
#include "engine/rendercore/source/signatures/KivShaderGenerationSwitches.h"
#include "engine/rendercore/source/signatures/KivShaderSignatureShader.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLNames.h"
#include "opengl_core/KivGLSL.h"
#include "tests/engine/gl/cache/surfaceshader/SurfaceShaderKit.h"

namespace {

// Sets the two process-wide values that shape the soft-shadow budget for one scope.
class ScopedBudgetSwitches {
  public:
    ScopedBudgetSwitches(int32_t quality, bool flush)
        : mQuality(KivShadowQualityLevel()), mFlush(KivForceGLFlush()) {
        KivSetShadowQualityLevel(quality);
        KivSetForceGLFlush(flush);
    }
    // Runs however the scope is left, so a failed check does not carry a quality level or flush
    // flag into the next test.
    ~ScopedBudgetSwitches() {
        KivSetShadowQualityLevel(mQuality);
        KivSetForceGLFlush(mFlush);
    }

  private:
    int32_t mQuality;
    bool mFlush;
};

// Counts one soft-shadowed light and then overwrites the number of shadow maps, in that order, so
// the given number stands whatever the counting wrote. One light can thus come with 0 or 600 maps.
KivShaderSignature SoftShadowedSignature(bool spot, bool point, int shadowMaps) {
    KivShaderSignature signature;
    KivLightTally& tally = signature.lightSignature.tally;
    tally.CountTheLight(false, spot, point, true, true, false);
    tally.shadowMaps = static_cast<int16_t>(shadowMaps);
    return signature;
}

// The closing newline ends the number: without it a search for a budget of 1 would also match 11
// or 128.
std::string BudgetLine(int budget) {
    return "#define SOFT_SHADOW_LOOKUP_BUDGET_PER_BUFFER " + std::to_string(budget) + "\n";
}

bool Holds(const std::string& text, const std::string& line) {
    return text.find(line) != std::string::npos;
}

}  // namespace

TEST(GeneratedShaderPrefix, PlainSignatureGivesTheMinimalPrefixExactly) {
    EXPECT_EQ(GenerateKivShaderPrefixString(KivShaderSignature()),
              "#define CONDITIONAL_SHADER_COMPILATION\n"
              "#define ZERO_LIGHTS\n"
              "#define NUMBER_OF_ACTIVE_INFINITE_LIGHTS 0\n"
              "#define NUMBER_OF_ACTIVE_SPOT_LIGHTS 0\n"
              "#define NUMBER_OF_ACTIVE_POINT_LIGHTS 0\n"
              "#define ENABLE_ROUGHNESS\n"
              "#define ENABLE_ADVANCED_REFRACTION_REFLECTION 1\n"
              "#define NO_GPU_SKINNING\n"
              "#define GPU_SKINNING_MAXBONES 65536\n");
}

TEST(GeneratedShaderPrefix, LitSignatureListsItsLinesInOrder) {
    KivShaderSignature signature;
    KivLightTally& tally = signature.lightSignature.tally;
    // The two lights turn on different lines: the infinite one brings the shadow lines, the
    // attenuated spot light the angular falloff and attenuation lines. Together they give
    // NUMBER_OF_LIGHTS 1 + 1 = 2. The shadow is hard, so the budget stays at 1.
    tally.CountTheLight(true, false, false, true, false, false);
    tally.CountTheLight(false, true, false, false, false, true);
    signature.materialSignature.textureMaps[KivDiffuseMap] = 1;
    // The enumerators run on without a gap here, so this is map 3 + 18 = 21 and its line reads
    // ENABLE_KivUnknownMap21.
    signature.materialSignature.textureMaps[KivUnknownMap3 + 18] = 1;
    signature.materialSignature.useAlphaForOpacity = 1;
    signature.sceneSignature.secondBumpLayer = 1;
    signature.sceneSignature.alphaPremultiply = 1;
    signature.sceneSignature.gpuSkinning = 1;
    signature.sceneSignature.maximumBones = 40;
    EXPECT_EQ(GenerateKivShaderPrefixString(signature),
              "#define CONDITIONAL_SHADER_COMPILATION\n"
              "#define ENABLE_LIGHTING\n"
              "#define NUMBER_OF_LIGHTS 2\n"
              "#define NUMBER_OF_ACTIVE_INFINITE_LIGHTS 1\n"
              "#define NUMBER_OF_ACTIVE_SPOT_LIGHTS 1\n"
              "#define NUMBER_OF_ACTIVE_POINT_LIGHTS 0\n"
              "#define ENABLE_GL_SHADOWS\n"
              "#define ENABLE_GL_SOFT_SHADOWS 0\n"
              "#define SOFT_SHADOW_LOOKUP_BUDGET_PER_BUFFER 1\n"
              "#define ENABLE_SPECULAR_HIGHLIGHTS\n"
              "#define ENABLE_ANGULAR_FALOFF\n"
              "#define ENABLE_ATTENUATION\n"
              "#define ENABLE_KivDiffuseMap\n"
              "#define ENABLE_KivUnknownMap21\n"
              "#define USE_ALPHA_FOR_OPACITY_MAP\n"
              "#define ENABLE_ROUGHNESS\n"
              "#define ENABLE_ADVANCED_REFRACTION_REFLECTION 1\n"
              "#define KIV_BUMP_2\n"
              "#define ENABLE_ALPHA_PREMULTIPLY\n"
              "#define GPU_SKINNING 1\n"
              "#define GPU_SKINNING_MAXBONES 40\n");
}

// The budget is the lookups of the quality level divided by the shadow maps, rounded, and at least
// 1. Level 4 has 64 lookups, so six maps get 10.67, rounded to 11; level 1 has 8, so 600 maps get
// 0.013, rounded to 0 and lifted to 1. A level outside the range counts as 128 lookups, and zero
// maps give 1.
TEST(GeneratedShaderPrefix, SoftShadowBudgetSharesTheQualityLookupsAmongTheMaps) {
    struct Case {
        bool spot, point;
        int shadowMaps;
        int32_t quality;
        bool flush;
        int budget;
    };
    const Case cases[] = {
        {false, true, 6, 4, false, 11},   // 64 / 6 rounds to 11
        {true, false, 1, 6, false, 256},  // the top level
        {true, false, 1, 9, false, 128},  // a level outside 1 to 6
        {true, false, 600, 1, false, 1},  // 8 / 600 rounds to 0
        {true, false, 1, 6, true, 1},     // flushing GL keeps one lookup
        {true, false, 0, 6, false, 1},    // no map to share
    };
    for (const Case& c : cases) {
        // Has to live until the prefix is generated, since the budget depends on the process-wide
        // values at that moment.
        const ScopedBudgetSwitches switches(c.quality, c.flush);
        const std::string prefix =
            GenerateKivShaderPrefixString(SoftShadowedSignature(c.spot, c.point, c.shadowMaps));
        EXPECT_TRUE(Holds(prefix, "#define ENABLE_GL_SOFT_SHADOWS 1\n" + BudgetLine(c.budget)))
            << c.shadowMaps << " maps at level " << c.quality << ":\n"
            << prefix;
    }
}

TEST(GeneratedShaderPrefix, ForceDiffuseSimpleEnvironmentAndNoiseBumpSwitchTheirLines) {
    KivShaderSignature diffuse;
    diffuse.materialSignature.textureMaps[KivSphereEnvironmentMap] = 1;
    diffuse.sceneSignature.forceDiffuseNoShadows = 1;
    const std::string forced = GenerateKivShaderPrefixString(diffuse);
    EXPECT_TRUE(Holds(forced, "#define ENABLE_KivSphereEnvironmentMap\n"));
    EXPECT_TRUE(Holds(forced, "#define FORCE_DIFFUSE_NO_SHADOWS 1\n"));
    for (const char* gone : {"ENABLE_ROUGHNESS", "ENABLE_IBL_SPECULAR_HIGHLIGHTS",
                             "ENABLE_ADVANCED_REFRACTION_REFLECTION"})
        EXPECT_FALSE(Holds(forced, gone)) << gone;

    // Clearing the flag brings the three lines back, which ties their absence to it. The IBL line
    // also needs the environment map: the plain signature above does without it.
    diffuse.sceneSignature.forceDiffuseNoShadows = 0;
    EXPECT_TRUE(Holds(GenerateKivShaderPrefixString(diffuse),
                      "#define ENABLE_ROUGHNESS\n#define ENABLE_IBL_SPECULAR_HIGHLIGHTS\n"
                      "#define ENABLE_ADVANCED_REFRACTION_REFLECTION 1\n"));

    // Plain environment mapping keeps the reflection of the environment map but drops what
    // roughens, blurs or refracts it, and names a program of its own; force-diffuse wins.
    KivShaderSignature simple = diffuse;
    simple.sceneSignature.simpleEnvironmentMapping = 1;
    const std::string plain = GenerateKivShaderPrefixString(simple);
    EXPECT_TRUE(Holds(plain, "#define ENABLE_KivSphereEnvironmentMap\n"));
    EXPECT_TRUE(Holds(plain, "#define SIMPLE_ENVIRONMENT_MAPPING\n"));
    for (const char* gone : {"ENABLE_ROUGHNESS", "ENABLE_IBL_SPECULAR_HIGHLIGHTS",
                             "ENABLE_ADVANCED_REFRACTION_REFLECTION", "FORCE_DIFFUSE_NO_SHADOWS"})
        EXPECT_FALSE(Holds(plain, gone)) << gone;
    // The two signatures differ in this flag alone, so unequal hashes show that it is hashed;
    // otherwise a cache keyed by the hash would give both the same program.
    EXPECT_NE(simple.ComputeItsHash(), diffuse.ComputeItsHash());
    simple.sceneSignature.forceDiffuseNoShadows = 1;
    EXPECT_FALSE(Holds(GenerateKivShaderPrefixString(simple), "SIMPLE_ENVIRONMENT_MAPPING"));

    KivShaderSignature noise;
    noise.sceneSignature.volumeBumpNoise = 1;
    const std::string bumped = GenerateKivShaderPrefixString(noise);
    EXPECT_TRUE(Holds(bumped, "#define ENABLE_ROUGHNESS\n#define HAS_VOLUME_BUMP_NOISE\n"));
    EXPECT_FALSE(Holds(bumped, "ENABLE_ADVANCED_REFRACTION_REFLECTION"));
}

TEST(GeneratedShaderPrefix, EveryFlagAtOnceStaysWithinTheBuffer) {
    KivShaderSignature signature;
    for (auto& flag : signature.materialSignature.textureMaps)
        flag = 1;
    signature.materialSignature.useAlphaForOpacity = 1;
    KivLightTally& tally = signature.lightSignature.tally;
    tally.CountTheLight(false, false, true, true, true, true);
    // Initialised by position, so the values follow the declaration order of the scene signature;
    // a field added or moved there shifts their meaning.
    signature.sceneSignature = {1, 1, 1, 0, 1, 0, {}, 64};
    EXPECT_LT(GenerateKivShaderPrefixString(signature).size(), 1800u);
}

namespace {

const char* const kPassVertex =
    "attribute vec4 kiv_position;\n"
    "uniform mat4 modelViewProj;\n"
    "void main() { gl_Position = modelViewProj * kiv_position; }\n";
// The uniform exists just when the prefix defines ENABLE_LIGHTING. It has to feed gl_FragColor,
// because a linker may drop an unused uniform, and its location would then be -1.
const char* const kPassFragment =
    "#ifdef ENABLE_LIGHTING\n"
    "uniform vec4 litColour;\n"
    "#endif\n"
    "void main() {\n"
    "#ifdef ENABLE_LIGHTING\n"
    "    gl_FragColor = litColour;\n"
    "#else\n"
    "    gl_FragColor = vec4(1.0);\n"
    "#endif\n"
    "}\n";

KivShaderSignature FixtureSignature(const char* vertex, const char* fragment) {
    return KivGLShaderCacher::FileOnlyShaderSignature(vertex, fragment);
}

// The source of the attached shader of stage.
std::string AttachedSource(unsigned program, GLenum stage) {
    // Room for one vertex and one fragment shader. The lookup relies on both staying attached
    // after the link, as a detached shader is not listed.
    GLuint shaders[2] = {0, 0};
    GLsizei count = 0;
    glGetAttachedShaders(program, 2, &count, shaders);
    for (GLsizei i = 0; i < count; ++i) {
        GLint type = 0;
        glGetShaderiv(shaders[i], GL_SHADER_TYPE, &type);
        if (static_cast<GLenum>(type) != stage) continue;
        // This length includes the terminating null, which GL writes into the buffer too; the
        // resize cuts it off so that the text compares equal to a plain string.
        GLint length = 0;
        glGetShaderiv(shaders[i], GL_SHADER_SOURCE_LENGTH, &length);
        std::string text(static_cast<std::size_t>(length), '\0');
        glGetShaderSource(shaders[i], length, nullptr, text.data());
        text.resize(text.find('\0'));
        return text;
    }
    return {};
}

}  // namespace

class GeneratedShader : public SurfaceShaderTest {
  protected:
    // The broken source is registered like the others, so it is found by name and fails in the
    // compiler, not in the file lookup.
    void SetUp() override {
        SurfaceShaderTest::SetUp();
        RegisterSource("generator_test_vertex.glsl", kPassVertex);
        RegisterSource("generator_test_fragment.glsl", kPassFragment);
        RegisterSource("generator_test_broken_fragment.glsl", "void main() { this is not GLSL }\n");
    }
};

TEST_F(GeneratedShader, SourceIsTheVersionLineThePrefixAndTheFile) {
    KivShaderSignature signature =
        FixtureSignature("generator_test_vertex.glsl", "generator_test_fragment.glsl");
    signature.lightSignature.tally.CountTheLight(true, false, false, false, false, false);
    const auto shader = KivGenerateSurfaceShader(signature);
    ASSERT_TRUE(shader);
    ASSERT_TRUE(shader->IsValid());
    const std::string prefix = GenerateKivShaderPrefixString(signature);
    // The version line comes first because GLSL allows nothing but white space and comments before
    // it. The prefix ends with a newline of its own, so two blank lines separate it from the
    // file's text.
    EXPECT_EQ(AttachedSource(shader->Program(), GL_VERTEX_SHADER),
              "#version 120\n\n" + prefix + "\n\n" + kPassVertex + "\n");
    EXPECT_EQ(AttachedSource(shader->Program(), GL_FRAGMENT_SHADER),
              "#version 120\n\n" + prefix + "\n\n" + kPassFragment + "\n");
    // The prefix reached the compiler: the lit branch declares its uniform.
    EXPECT_GE(glGetUniformLocation(shader->Program(), "litColour"), 0);
    ExpectNoGLError();
}

TEST_F(GeneratedShader, MissingFileGivesNoShaderEvenWhenTheOtherLoads) {
    // Each stage is missing once, so a file that loads cannot hide the other's absence.
    EXPECT_FALSE(KivGenerateSurfaceShader(
        FixtureSignature("generator_test_vertex.glsl", "generator_test_no_such_file.glsl")));
    EXPECT_FALSE(KivGenerateSurfaceShader(
        FixtureSignature("generator_test_no_such_file.glsl", "generator_test_fragment.glsl")));
}

TEST_F(GeneratedShader, SourceThatDoesNotCompileGivesAnInvalidShaderThatNoCacheKeeps) {
    const KivShaderSignature signature =
        FixtureSignature("generator_test_vertex.glsl", "generator_test_broken_fragment.glsl");
    const auto shader = KivGenerateSurfaceShader(signature);
    // The object exists although the compile failed, so a caller has to check IsValid as well as
    // the pointer.
    ASSERT_TRUE(shader);
    EXPECT_FALSE(shader->IsValid());
    EXPECT_EQ(shader->Program(), kInvalidGLName);

    // The cacher reports the failure and does not build the signature again until its cache
    // is destroyed: the build log of a new build would replace the marker.
    KivGLShaderCacher cacher({}, "broken");
    EXPECT_TRUE(cacher.GetShader(signature).expired());
    EXPECT_EQ(cacher.CompiledProgramCount(), 0u);
    // Plants a marker in the log buffer that a build writes to. The second request leaves it
    // unchanged, so no build ran; the third, after DestroyCache, overwrites it.
    std::snprintf(gGLSLErrorMessages, sizeof gGLSLErrorMessages, "%s", "no build since");
    EXPECT_TRUE(cacher.GetShader(TulAbstractShaderSignature(signature)).expired());
    EXPECT_STREQ(gGLSLErrorMessages, "no build since");
    cacher.DestroyCache();
    EXPECT_TRUE(cacher.GetShader(signature).expired());
    EXPECT_STRNE(gGLSLErrorMessages, "no build since");
    ExpectNoGLError();
}
