/*
 * Runs the GLSL shader wrapper against real GL programs and compares its handles, validity,
 * texture units and matrix uploads with what GL itself reports. The handles that GetParameter
 * gives are uniform locations plus one, so the tests subtract one before they query GL. Which
 * sampler holds which unit is recorded in the global gTextureUnitManager, not in the test, so the
 * fixture empties it before and after each test. Matrices take a similar detour: a test loads the
 * modelview first and the shader then reads it from that state when asked to upload.
 */
#include "engine/rendercore/source/shaders/TulIGLSLShader.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <string>

#include "base/math/GmlMatrix.h"
#include "engine/rendercore/source/shaders/TulDummySamplerTextures.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "opengl_core/KivGLNames.h"
#include "opengl_core/KivGLSL.h"
#include "opengl_core/KivTextureUnitManager.h"
#include "tests/opengl_core/GLTestContext.h"

namespace {

// Adds nothing but the inherited constructors, so what the tests observe is the base class's own
// behaviour.
class PlainGLSLShader : public TulIGLSLShader {
  public:
    using TulIGLSLShader::TulIGLSLShader;
};

// normalMatrix takes part in gl_Position, which keeps it an active uniform; GL reports location -1
// for one that the program does not use.
constexpr const char* kVertex =
    "attribute vec4 kiv_position;\n"
    "uniform mat4 normalMatrix;\n"
    "void main() { gl_Position = normalMatrix * kiv_position; }\n";
// Samples a 2D and a 3D texture: the draw survives only when they sit on different units.
constexpr const char* kFragment =
    "uniform sampler2D colourMap;\n"
    "uniform sampler3D volumeMap;\n"
    "void main() {\n"
    "  gl_FragColor = texture2D(colourMap, vec2(0.5)) + texture3D(volumeMap, vec3(0.5));\n"
    "}\n";

// The version helper edits its argument in place, so the constants are copied into strings first.
unsigned BuildProgram() {
    std::string vertex = kVertex, fragment = kFragment;
    AttachGLSLVersionSpecificationToShaderString(vertex);
    AttachGLSLVersionSpecificationToShaderString(fragment);
    return CreateGLSLProgram(vertex, fragment);
}

// A single texel gives the same colour at every coordinate. The caller owns the returned name.
unsigned SolidTexture(unsigned char r, unsigned char g, unsigned char b) {
    const unsigned name = KivGenGLName(KivGLNameKind::Texture);
    const unsigned char texel[4] = {r, g, b, 255};
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Leaves no 2D texture bound on the current unit, so a binding found later was made by the
    // shader under test.
    glBindTexture(GL_TEXTURE_2D, 0);
    return name;
}

class GLSLShaderTest : public GLTestContext {
  protected:
    void SetUp() override {
        GLTestContext::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the GL calls below would run without a usable context.
        if (HasFatalFailure()) return;
        gTextureUnitManager.DeactivateAllGLSLTextures();
        KivLoadSSEIdentityMatrixAsGL(kKivProjectionMatrixMode);
        KivLoadSSEIdentityMatrixAsGL(kKivModelviewMatrixMode);
    }
    void TearDown() override {
        // The slots refer to texture names, so they are emptied before those names are deleted.
        gTextureUnitManager.DeactivateAllGLSLTextures();
        for (GLuint texture : mTextures)
            glDeleteTextures(1, &texture);
        TulReleaseDummySamplerTextures();
        KivLoadSSEIdentityMatrixAsGL(kKivModelviewMatrixMode);
        // GL keeps a program that was deleted while current until another one replaces it; this
        // lets it go.
        glUseProgram(0);
        glActiveTexture(GL_TEXTURE0);
    }
    unsigned Texture(unsigned char r, unsigned char g, unsigned char b) {
        mTextures.push_back(SolidTexture(r, g, b));
        return mTextures.back();
    }

    // Names made through Texture(), deleted in TearDown even when an assertion ends the test
    // early.
    std::vector<GLuint> mTextures;
};

TEST_F(GLSLShaderTest, HandlesAreLocationPlusOneAndZeroWhenAbsentOrInvalid) {
    PlainGLSLShader shader(TulAbstractShaderSignature(), BuildProgram());
    ASSERT_TRUE(shader.IsValid());
    const int location = glGetUniformLocation(shader.Program(), "normalMatrix");
    // Location 0 is valid in GL, so the shift by one frees 0 to mean "no such parameter": location
    // 0 becomes handle 1.
    EXPECT_EQ(shader.GetParameter("normalMatrix"), location + 1);
    EXPECT_EQ(shader.GetParameter("noSuchUniform"), 0);
    // This lookup returns the unshifted GL location, hence -1 for a missing name where
    // GetParameter gives 0.
    EXPECT_EQ(shader.GetGLSLParameterHandle("noSuchUniform"), -1);
    shader.DeallocateShaderObject();
    EXPECT_FALSE(shader.IsValid());
    EXPECT_EQ(shader.GetParameter("normalMatrix"), 0);
    shader.ResetInput();
    shader.reset();  // the program is gone: nothing to be valid with
    EXPECT_FALSE(shader.IsValid());
}

TEST_F(GLSLShaderTest, ProgramThatFailedToBuildIsNeverValid) {
    PlainGLSLShader failed(TulAbstractShaderSignature(), kInvalidGLName);
    EXPECT_FALSE(failed.IsValid());
    EXPECT_EQ(failed.GetParameter("normalMatrix"), 0);
    failed.Activate();
    ExpectNoGLError();
}

TEST_F(GLSLShaderTest, SamplersGetUnitsOfTheirOwnAndRebindingKeepsTheUnit) {
    PlainGLSLShader shader(TulAbstractShaderSignature(), BuildProgram());
    ASSERT_TRUE(shader.IsValid());
    shader.Activate();
    const int colourMap = shader.GetParameter("colourMap");
    const int volumeMap = shader.GetParameter("volumeMap");
    ASSERT_NE(colourMap, 0);
    ASSERT_NE(volumeMap, 0);
    const unsigned red = Texture(255, 0, 0);
    const unsigned green = Texture(0, 255, 0);
    EXPECT_TRUE(shader.ActivateGLSLTexture(colourMap, red, false, false));
    GLint colourUnit = -1, volumeUnit = -1;
    glGetUniformiv(shader.Program(), colourMap - 1, &colourUnit);
    glGetUniformiv(shader.Program(), volumeMap - 1, &volumeUnit);
    // GL rejects a draw whose samplers of different types point at the same unit, so the 2D and
    // the 3D sampler must be kept apart even though only one was bound by the test.
    EXPECT_NE(colourUnit, volumeUnit);
    // The slot stores the location, not the handle.
    EXPECT_EQ(gTextureUnitManager.Slot(colourUnit).samplerLocation, colourMap - 1);

    EXPECT_TRUE(shader.ActivateGLSLTexture(colourMap, green, false, false));
    GLint again = -1;
    glGetUniformiv(shader.Program(), colourMap - 1, &again);
    EXPECT_EQ(again, colourUnit);
    GLint bound = 0;
    // The binding query answers for the active unit only, so the sampler's unit has to be selected
    // first.
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(colourUnit));
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<unsigned>(bound), green);

    EXPECT_FALSE(shader.ActivateGLSLTexture(colourMap, kInvalidGLName, false, false));
    shader.DeactivateGLSLTexture(colourMap);
    EXPECT_TRUE(gTextureUnitManager.Slot(colourUnit).IsFree());
    shader.DeactivateGLSLTexture(colourMap);  // holds no unit any more: nothing changes
    // The test never bound volumeMap, yet its unit is taken: the shader filled it by itself. The
    // repeated deactivation above must not release it.
    EXPECT_FALSE(gTextureUnitManager.Slot(volumeUnit).IsFree());
    ExpectNoGLError();
}

TEST_F(GLSLShaderTest, DrawWithOneSamplerLeftUnboundIsNotDropped) {
    PlainGLSLShader shader(TulAbstractShaderSignature(), BuildProgram());
    ASSERT_TRUE(shader.IsValid());
    shader.Activate();
    shader.ActivateTexture(shader.GetParameter("colourMap"), Texture(255, 0, 0));
    // SetUp left the modelview at the identity, so the corners below reach clip space unchanged.
    shader.PassGLStateMatrix(shader.GetParameter("normalMatrix"), kTulModelViewMatrix,
                             kTulMatrixIdentityTransform);
    glViewport(0, 0, 4, 4);
    // Blue marks a lost draw: the pixel would read 0 in red and 255 in blue.
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    const float corners[] = {-1, -1, 0, 1, 1, -1, 0, 1, -1, 1, 0, 1, 1, 1, 0, 1};
    // With no array buffer bound, the attribute pointer is taken as an address in client memory,
    // which is what corners is.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableVertexAttribArray(kKivAttributePosition);
    glVertexAttribPointer(kKivAttributePosition, 4, GL_FLOAT, GL_FALSE, 0, corners);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableVertexAttribArray(kKivAttributePosition);
    ExpectNoGLError();
    const auto pixel = kivtest::ReadPixelRGBA(1, 1);
    EXPECT_EQ(pixel[0], 255);  // the 2D texture's red plus the black 3D dummy
    EXPECT_EQ(pixel[2], 0);
}

TEST_F(GLSLShaderTest, SeventeenthSamplerIsRefusedWhileAllUnitsAreTaken) {
    PlainGLSLShader shader(TulAbstractShaderSignature(), BuildProgram());
    ASSERT_TRUE(shader.IsValid());
    // Makes the program current without Activate, so the unit table is still untouched when the
    // loop fills it.
    glUseProgram(shader.Program());
    const unsigned red = Texture(255, 0, 0);
    // Every slot gets a made-up location from 1000 up, so colourMap finds neither a slot of its
    // own nor a free one.
    for (int32_t unit = 0; unit < KivTextureUnitManager::kSlots; ++unit)
        gTextureUnitManager.Slot(unit) = {1000 + unit, red};
    EXPECT_FALSE(shader.ActivateGLSLTexture(shader.GetParameter("colourMap"), red, false, false));
    // Removes the made-up locations before TearDown walks the table.
    for (int32_t unit = 0; unit < KivTextureUnitManager::kSlots; ++unit)
        gTextureUnitManager.Slot(unit).Reset();
}

TEST_F(GLSLShaderTest, StateMatricesAreTakenFromTheMatrixStack) {
    PlainGLSLShader shader(TulAbstractShaderSignature(), BuildProgram());
    ASSERT_TRUE(shader.IsValid());
    glUseProgram(shader.Program());
    const int handle = shader.GetParameter("normalMatrix");
    struct Case {
        float scale;  // uniform scale of the modelview
        int transform;
        float expected;  // the uploaded diagonal
    };
    // A uniform scale s inverts to 1/s, and transposing a diagonal matrix changes nothing, so 2
    // gives 0.5 and 4 gives 0.25. Scale 0 has no inverse, and the upload falls back to the
    // identity's 1.
    for (const Case c :
         {Case{2.0f, kTulMatrixInverseTranspose, 0.5f}, Case{4.0f, kTulMatrixInverse, 0.25f},
          Case{2.0f, kTulMatrixIdentityTransform, 2.0f},
          Case{0.0f, kTulMatrixInverse, 1.0f}}) {  // singular: the identity
        SCOPED_TRACE(c.scale);
        gml::Matrix4f scale = gml::Matrix4f::Identity();
        for (int axis = 0; axis < 3; ++axis)
            scale.col[axis][axis] = c.scale;
        KivLoadSSEMatrixAsGL(kKivModelviewMatrixMode, scale);
        shader.PassGLStateMatrix(handle, kTulModelViewMatrix, c.transform);
        float uploaded[16] = {};
        glGetUniformfv(shader.Program(), handle - 1, uploaded);
        // Elements 0, 5 and 10 are the scaled diagonal of the 4x4 matrix; element 15 was never
        // scaled and stays 1 in each case.
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_FLOAT_EQ(uploaded[axis * 5], c.expected);
        EXPECT_FLOAT_EQ(uploaded[15], 1.0f);
    }
    // Handle 0 stands for an absent parameter, so the upload is refused and reported.
    EXPECT_FALSE(KivPassSSEMatrixAsCgShaderParameter(0, gml::Matrix4f::Identity()));
}

}  // namespace
