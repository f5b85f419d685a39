// The screen quad drawn with the default program: constant colour, corner colours and a
// texture, where KivProjectVertex predicts; the named-source program builders; and the
// default program's switches and dummy texture.

#include <gtest/gtest.h>

#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLNamedShaders.h"
#include "opengl_core/KivGLNames.h"
#include "opengl_core/KivGLQuad.h"
#include "opengl_core/KivGLSL.h"
#include "tests/opengl_core/GLDrawingFixture.h"

namespace {

// A 2 × 2 RGBA texture sampled nearest: red, green (bottom row), blue, white (top row).
unsigned MakeCheckerTexture() {
    // The caller owns the returned name and must delete it. On return the active unit has no 2D
    // texture bound, whatever it had before.
    const unsigned texture = KivGenGLName(KivGLNameKind::Texture);
    const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    // GL's default minifying filter expects mipmaps. With just level 0 present the texture would
    // be incomplete, so a filter without mipmaps is required.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

// GL reports the binding of the active unit alone, so this switches to the wanted unit and then
// switches back, leaving the caller's active unit unchanged.
GLint BoundTexture2D(int unit) {
    GLint active = 0, bound = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glActiveTexture(GL_TEXTURE0 + unit);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glActiveTexture(static_cast<GLenum>(active));
    return bound;
}

std::array<float, 4> UseTextureUniform(unsigned program) {
    // A failed query leaves the array alone, so -1 in the result means that the uniform was not
    // read.
    std::array<float, 4> value = {-1, -1, -1, -1};
    glGetUniformfv(program, glGetUniformLocation(program, "kiv_defaultUseTexture"), value.data());
    return value;
}

// The modelview maps x from 1..9 to 10 + 2·1 = 12 up to 10 + 2·9 = 28, and y from 2..12 to 4 + 3·2
// = 10 up to 4 + 3·12 = 40. The projection makes one unit one pixel, so these are pixel edges.
TEST_F(GLDrawing, QuadFillsExactlyItsProjectedRectangleInTheConstantColour) {
    KivMultiplyCurrentProjectionMatrixByOrthoWidthHeight(kSize, kSize);
    KivMultiplyCurrentModelviewMatrixByTranslate(10.0f, 4.0f, 0.0f);
    KivMultiplyCurrentModelviewMatrixByScale(2.0f, 3.0f, 1.0f);
    KivActivateDefaultShader();
    ASSERT_TRUE(DefaultShaderIsActive());
    KivDisableVertexColorsInDefaultShader();
    KivDisableTextureForDefaultShader();
    KivSetConstantColor4f(1.0f, 0.5f, 0.25f, 1.0f);
    KivGLQuad quad;
    quad.SetVerticesXYRect(1.0f, 2.0f, 9.0f, 12.0f, 0.0f);
    // The vertices have to be set before they are pushed, and pushed before the draw that uses
    // them.
    quad.PushOntoGPU();
    quad.Draw();

    const gml::Vector4f low = Landing(1.0f, 2.0f, 0.0f), high = Landing(9.0f, 12.0f, 0.0f);
    EXPECT_FLOAT_EQ(low.x(), 12.0f);
    EXPECT_FLOAT_EQ(high.y(), 40.0f);
    // A pixel is filled when its centre is covered, so the low edge belongs to the rectangle and
    // the high edge does not. Pixels (12, 10) and (27, 39) are coloured, while (11, 10) and (28,
    // 40) keep the clear colour.
    ExpectColor(PixelAt(low), 1.0f, 0.5f, 0.25f, 1.0f);
    ExpectColor(PixelAt(high - gml::Vector4f(1, 1, 0, 0)), 1.0f, 0.5f, 0.25f, 1.0f);
    ExpectCleared(PixelAt(low - gml::Vector4f(1, 0, 0, 0)));
    ExpectCleared(PixelAt(high));
    ExpectNoGLError();
}

// Corners run from lower left through lower right and upper right to upper left. The expected
// diagonal holds for a quad split from corner 0 to corner 2; a split along the other diagonal
// would blend in green and white from corners 1 and 3.
TEST_F(GLDrawing, QuadInterpolatesCornerColoursAlongItsDiagonal) {
    KivActivateDefaultShader();
    KivEnableVertexColorsInDefaultShader();
    KivDisableTextureForDefaultShader();
    KivGLQuad quad;
    quad.SetVerticesFillClipSpaceRect();
    const gml::Vector4f c0(1, 0, 0, 1), c1(0, 1, 0, 1), c2(0, 0, 1, 1), c3(1, 1, 1, 1);
    quad.SetColors(c0, c1, c2, c3);
    quad.PushOntoGPU();
    quad.Draw();
    // Switched off again so that later drawing with this program does not take its colour from
    // vertex colours.
    KivDisableVertexColorsInDefaultShader();

    // Pixel (k, k) lies on the shared edge from corner 0 to corner 2: corners 1 and 3 weigh 0.
    for (int k : {3, 31, 60}) {
        // Colour is evaluated at the pixel centre, hence the half added to k.
        const float t = (k + 0.5f) / kSize;
        const gml::Vector4f expected = c0 * (1.0f - t) + c2 * t;
        ExpectColor(kivtest::ReadPixelRGBA(k, k), expected.x(), expected.y(), expected.z(), 1.0f);
    }
    // The centre of a corner pixel lies half a pixel inside the quad, so the other corners still
    // weigh in slightly; the final 12 leaves room for that.
    ExpectColor(kivtest::ReadPixelRGBA(kSize - 1, 0), 0.0f, 1.0f, 0.0f, 1.0f, 12);
    ExpectColor(kivtest::ReadPixelRGBA(0, kSize - 1), 1.0f, 1.0f, 1.0f, 1.0f, 12);
    ExpectNoGLError();
}

TEST_F(GLDrawing, TexturedQuadShowsEachTexelTimesTheColourAndDummyMeansUntextured) {
    unsigned texture = MakeCheckerTexture();
    KivActivateDefaultShader();
    KivDisableVertexColorsInDefaultShader();
    // White leaves the texels unchanged in the product, so the pixels below show the texture's own
    // colours.
    KivSetConstantColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    KivEnableTextureForDefaultShader(texture);
    KivGLQuad quad;
    quad.SetVerticesFillClipSpaceRect();
    quad.SetTextureCoordinatesRect(0.0f, 0.0f, 1.0f, 1.0f);
    quad.PushOntoGPU();
    quad.Draw();
    // The quad covers the whole target and its texture coordinates run from 0 to 1, so each texel
    // fills one quarter. The samples sit well inside the quarters, away from the texel borders.
    ExpectColor(kivtest::ReadPixelRGBA(16, 16), 1, 0, 0, 1);
    ExpectColor(kivtest::ReadPixelRGBA(48, 16), 0, 1, 0, 1);
    ExpectColor(kivtest::ReadPixelRGBA(16, 48), 0, 0, 1, 1);
    ExpectColor(kivtest::ReadPixelRGBA(48, 48), 1, 1, 1, 1);

    // Untextured with the incomplete dummy bound: the constant colour, not black.
    KivDisableTextureForDefaultShader();
    EXPECT_EQ(static_cast<unsigned>(BoundTexture2D(0)), DummyGLTextureID());
    KivSetConstantColor4f(0.0f, 0.5f, 1.0f, 1.0f);
    // The same quad is drawn again without another push: its buffers still hold the geometry, and
    // the constant colour is not part of them.
    quad.Draw();
    ExpectColor(kivtest::ReadPixelRGBA(16, 16), 0.0f, 0.5f, 1.0f, 1.0f);
    quad.ReleaseGPUResources();
    glDeleteTextures(1, &texture);
    ExpectNoGLError();
}

// The program declares modelViewProj but not kiv_mvp_matrix, so a correctly scaled rectangle
// proves that the matrix reached the fallback name.
TEST_F(GLDrawing, MatrixGoesToModelViewProjWhenAProgramLacksTheEngineName) {
    std::string vertex =
        "attribute vec4 kiv_position;\nuniform mat4 modelViewProj;\n"
        "void main() { gl_Position = modelViewProj * kiv_position; }\n";
    std::string fragment = "void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n";
    AttachGLSLVersionSpecificationToShaderString(vertex);
    AttachGLSLVersionSpecificationToShaderString(fragment);
    unsigned program = CreateGLSLProgram(vertex, fragment);
    ASSERT_NE(program, kInvalidGLName) << gGLSLErrorMessages;
    KivMultiplyCurrentProjectionMatrixByOrtho01();
    KivMultiplyCurrentModelviewMatrixByScale(0.5f, 0.5f, 1.0f);
    KivActivateShader(program);
    KivGLQuad quad;
    quad.SetVerticesUnitRect();
    quad.PushOntoGPU();
    quad.Draw();
    // The scale halves the unit rectangle, so its edge falls at 0.5 of the target. Point 0.9 lands
    // at 0.45, inside, and 1.1 lands at 0.55, outside.
    ExpectColor(PixelAt(Landing(0.9f, 0.9f, 0.0f)), 0, 1, 0, 1);
    ExpectCleared(PixelAt(Landing(1.1f, 1.1f, 0.0f)));

    // This vertex stage has no matrix uniform under either name. The passing function must report
    // false for it, as it must for an invalid program name and for no current program.
    std::string bare = "#version 120\n\nvoid main() { gl_Position = vec4(0.0); }\n";
    unsigned noMatrix = CreateGLSLProgram(bare, fragment);
    ASSERT_NE(noMatrix, kInvalidGLName);
    glUseProgram(noMatrix);
    EXPECT_FALSE(PassGLModelviewProjectionMatrixIntoCurrentGLSLShader());
    EXPECT_FALSE(PassGLModelviewProjectionMatrixIntoGLSLShader(kInvalidGLName, "kiv_mvp_matrix"));
    glUseProgram(0);
    EXPECT_FALSE(PassGLModelviewProjectionMatrixIntoCurrentGLSLShader());
    DeleteGLSLProgram(program);
    DeleteGLSLProgram(noMatrix);
    ExpectNoGLError();
}

// The first call lacks the vertex source and the second the fragment source, so both lookups are
// exercised.
TEST_F(GLDrawing, NamedSourcesThatAreMissingGiveNoObjectOrThrowThree) {
    EXPECT_EQ(KivCreateShaderWarn("no_such_vertex.glsl", "default_fragment.glsl"), kInvalidGLName);
    EXPECT_EQ(KivCreateShaderSilent("default_vertex.glsl", "no_such_fragment.glsl"),
              kInvalidGLName);
    try {
        KivCreateShaderThrow("no_such_vertex.glsl", "default_fragment.glsl");
        // Without this line a call that returned normally would skip the handler and the test
        // would pass unnoticed.
        ADD_FAILURE() << "no exception";
    } catch (int code) {
        EXPECT_EQ(code, 3);
    }
    unsigned program = KivCreateShaderThrow("default_vertex.glsl", "default_fragment.glsl");
    EXPECT_EQ(glIsProgram(program), GL_TRUE);
    DeleteGLSLProgram(program);
    ExpectNoGLError();
}

TEST_F(GLDrawing, DefaultProgramSwitchesAndItsRelease) {
    KivActivateDefaultShader();
    EXPECT_TRUE(DefaultShaderIsActive());
    KivActivateShader(0);
    EXPECT_FALSE(DefaultShaderIsActive());

    // Texturing on with no texture still sets the switch on the current program.
    KivActivateDefaultShader();
    KivEnableTextureForDefaultShader(kInvalidGLName);
    // The switch is a four-component uniform whose first component is 1 for texturing on and 0 for
    // off.
    EXPECT_EQ(UseTextureUniform(DefaultShader()), (std::array<float, 4>{1, 0, 0, 0}));

    // The dummy's creation keeps the active unit's texture; the dummy goes to unit 0.
    KillGLSingletons();
    EXPECT_EQ(KivGLSingletonsContainer::gDummyTextureID, kInvalidGLName);
    unsigned texture = MakeCheckerTexture();
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, texture);
    KivActivateDefaultShader();
    KivDisableTextureForDefaultShader();
    EXPECT_EQ(static_cast<unsigned>(BoundTexture2D(1)), texture);
    EXPECT_EQ(static_cast<unsigned>(BoundTexture2D(0)), DummyGLTextureID());
    EXPECT_EQ(UseTextureUniform(DefaultShader()), (std::array<float, 4>{0, 0, 0, 0}));

    // The names are saved first, since the release resets the stored ones and calling
    // DefaultShader() afterwards builds a new program.
    const unsigned program = DefaultShader(), dummy = DummyGLTextureID();
    glUseProgram(0);  // GL defers deleting the current program
    KillGLSingletons();
    EXPECT_EQ(glIsProgram(program), GL_FALSE);
    EXPECT_EQ(glIsTexture(dummy), GL_FALSE);
    // A second release with nothing left must be harmless: the stored names are already invalid.
    KillGLSingletons();
    EXPECT_EQ(KivGLSingletonsContainer::gDefaultShaderID, kInvalidGLName);
    EXPECT_NE(DefaultShader(), kInvalidGLName);  // rebuilt on next use
    // Unit 1 is emptied and unit 0 made active again, so the selection made above does not carry
    // over into later GL calls.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glDeleteTextures(1, &texture);
    ExpectNoGLError();
}

}  // namespace
