/*
 * Checks scope guards that put OpenGL state back, whether the scope ends normally or by a throw,
 * and also when a guard is moved from, dismissed or restored early. The usual path is to set known
 * values with raw GL calls, open a block holding a guard, change the state inside, leave the block
 * and then ask GL itself what holds. Raw calls bypass the record that RCONTEXT() keeps, so a guard
 * has to cope with GL and that record disagreeing. Helpers set and compare sampling parameters,
 * read single integers, make textures and link a program. Tests delete the objects they make, and
 * the fixture's TearDown resets shared state afterwards.
 */
#include "opengl_core/KivGLStateSaving.h"

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "opengl_core/KivGLGlobalState.h"
#include "tests/opengl_core/GLTestContext.h"

namespace {

// Bounds the loops over texture units and sizes the texture vectors, which are indexed by unit.
constexpr int kUnits = KivRTextureUnitState::kUnits;

struct SamplingParameters {
    GLint minFilter, magFilter, wrapS, wrapT, wrapR;
};
// The scrambled set differs from the saved set in every field, so a parameter that is not restored
// cannot match by accident. The three wrap modes also differ from each other, which exposes a
// restore that swaps axes.
constexpr SamplingParameters kSaved2D = {GL_LINEAR, GL_NEAREST, GL_CLAMP_TO_EDGE,
                                         GL_MIRRORED_REPEAT, GL_REPEAT};
constexpr SamplingParameters kScrambled2D = {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR, GL_REPEAT,
                                             GL_CLAMP_TO_EDGE, GL_MIRRORED_REPEAT};
// Rectangle textures accept neither mipmap filters nor repeating wrap modes, so these sets keep to
// plain filters and the clamp modes. Every field still differs between the two.
constexpr SamplingParameters kSavedRect = {GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE,
                                           GL_CLAMP_TO_EDGE};
constexpr SamplingParameters kScrambledRect = {GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_BORDER,
                                               GL_CLAMP_TO_BORDER, GL_CLAMP_TO_BORDER};

void SetParameters(GLenum target, const SamplingParameters& p) {
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, p.minFilter);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, p.magFilter);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, p.wrapS);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, p.wrapT);
    glTexParameteri(target, GL_TEXTURE_WRAP_R, p.wrapR);
}

// Reads from whichever texture is bound to the target on the active unit, so the caller must
// select the unit and bind first. A mismatch names the parameter in hex and the remaining ones are
// still compared.
void ExpectParameters(GLenum target, const SamplingParameters& p) {
    const std::pair<GLenum, GLint> expected[] = {{GL_TEXTURE_MIN_FILTER, p.minFilter},
                                                 {GL_TEXTURE_MAG_FILTER, p.magFilter},
                                                 {GL_TEXTURE_WRAP_S, p.wrapS},
                                                 {GL_TEXTURE_WRAP_T, p.wrapT},
                                                 {GL_TEXTURE_WRAP_R, p.wrapR}};
    for (const auto& [parameter, value] : expected) {
        GLint got = 0;
        glGetTexParameteriv(target, parameter, &got);
        EXPECT_EQ(got, value) << "parameter 0x" << std::hex << parameter;
    }
}

// For queries that yield one value only: GL writes as many integers as the query has, so viewport,
// scissor box and polygon mode need arrays instead. A query that GL refuses leaves the 0 in place
// and raises a GL error.
GLint Integer(GLenum query) {
    GLint v = 0;
    glGetIntegerv(query, &v);
    return v;
}

// The sources have no version line and use gl_Vertex and gl_FragColor, so they need a context that
// accepts legacy GLSL. The link result is not read here; a failed link shows up as a GL error once
// the program is put in use.
GLuint LinkTrivialProgram() {
    const char* vertex = "void main() { gl_Position = gl_Vertex; }";
    const char* fragment = "void main() { gl_FragColor = vec4(1.0); }";
    const GLuint program = glCreateProgram();
    for (auto [type, source] :
         {std::pair{GL_VERTEX_SHADER, vertex}, std::pair{GL_FRAGMENT_SHADER, fragment}}) {
        const GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
        // An attached shader is only marked for deletion and goes away with the program, so
        // callers have just the program name to delete.
        glDeleteShader(shader);
    }
    glLinkProgram(program);
    return program;
}

// Binding a new name is what creates the texture object and fixes its target, so each name is
// bound before its 4 by 4 storage is allocated. The texels stay undefined. On return the target is
// unbound on the active unit, whatever was bound there before.
std::vector<GLuint> MakeTextures(GLenum target, int count) {
    std::vector<GLuint> names(static_cast<size_t>(count));
    glGenTextures(count, names.data());
    for (GLuint name : names) {
        glBindTexture(target, name);
        glTexImage2D(target, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    glBindTexture(target, 0);
    return names;
}

// Resets bindings, enables and masks after each test, also when a failed ASSERT left the test body
// before its own cleanup. Pixel packing, the scissor box and the cull face mode are not covered,
// so a test that changes those must reset them itself.
class GLStateSavingTest : public GLTestContext {
  protected:
    void TearDown() override {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glUseProgram(0);
        glViewport(0, 0, kivtest::kContextPixels, kivtest::kContextPixels);
        glDisable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        glDepthFunc(GL_LESS);
        glDepthRange(0.0, 1.0);
        glClearDepth(1.0);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDisable(GL_CULL_FACE);
        glFrontFace(GL_CCW);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        // Each unit has a separate binding per target, so both targets are cleared on every unit.
        // The loop ends on the last unit, which is why unit 0 is activated afterwards.
        for (int i = 0; i < kUnits; ++i) {
            glActiveTexture(GL_TEXTURE0 + i);
            glBindTexture(GL_TEXTURE_2D, 0);
            glBindTexture(GL_TEXTURE_RECTANGLE, 0);
        }
        glActiveTexture(GL_TEXTURE0);
    }
};

}  // namespace

// Three things do not come back as they were: no program is in use afterwards, the active unit is
// 0, and unit 0 has no 2D texture. Unit 0's rectangle texture does return, as do the sampling
// parameters of its 2D texture.
TEST_F(GLStateSavingTest, ScrambledStateIsBackExceptProgramAndUnitZero) {
    const std::vector<GLuint> saved2D = MakeTextures(GL_TEXTURE_2D, kUnits);
    const std::vector<GLuint> savedRect = MakeTextures(GL_TEXTURE_RECTANGLE, kUnits);
    const std::vector<GLuint> other2D = MakeTextures(GL_TEXTURE_2D, kUnits);
    const std::vector<GLuint> otherRect = MakeTextures(GL_TEXTURE_RECTANGLE, kUnits);
    GLuint framebuffers[2];
    glGenFramebuffers(2, framebuffers);
    const GLuint program = LinkTrivialProgram();

    // Every unit gets textures of its own, so a restore that mixes up units is seen as a wrong
    // name and not only as a missing one.
    for (int i = 0; i < kUnits; ++i) {
        glActiveTexture(GL_TEXTURE0 + i);
        glBindTexture(GL_TEXTURE_2D, saved2D[i]);
        SetParameters(GL_TEXTURE_2D, kSaved2D);
        glBindTexture(GL_TEXTURE_RECTANGLE, savedRect[i]);
        SetParameters(GL_TEXTURE_RECTANGLE, kSavedRect);
    }
    // Unit 7 is active when the guard is made and unit 3 when it ends. The unit 0 found afterwards
    // can therefore come from neither side and must be the guard's doing.
    glActiveTexture(GL_TEXTURE0 + 7);
    glUseProgram(program);
    glViewport(3, 4, 100, 200);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO);
    glBlendEquationSeparate(GL_FUNC_SUBTRACT, GL_MAX);
    glBlendColor(0.25f, 0.5f, 0.75f, 1.0f);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_GREATER);
    glDepthRange(0.25, 0.75);
    glClearDepth(0.5);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT);
    glFrontFace(GL_CW);
    // The framebuffer has no attachments and is incomplete, which is fine here: binding it and
    // setting state need no complete target, and nothing is drawn.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[0]);
    glClearColor(0.125f, 0.25f, 0.375f, 0.5f);
    // Stops before the guard is made if GL rejected a setup call, since the later comparisons
    // would otherwise be against values that never took effect.
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    {
        const StackSaveRestoreState saved(true);
        EXPECT_TRUE(saved.ContextPresent());
        // Sampling parameters belong to the texture object and not to the unit. They must be
        // scrambled while the saved textures are still bound, before the others replace them;
        // rebinding the saved names alone would not bring the old parameters back.
        for (int i = 0; i < kUnits; ++i) {
            glActiveTexture(GL_TEXTURE0 + i);
            SetParameters(GL_TEXTURE_2D, kScrambled2D);  // on the saved textures
            SetParameters(GL_TEXTURE_RECTANGLE, kScrambledRect);
            glBindTexture(GL_TEXTURE_2D, other2D[i]);
            glBindTexture(GL_TEXTURE_RECTANGLE, otherRect[i]);
        }
        glActiveTexture(GL_TEXTURE0 + 3);
        glUseProgram(0);
        glViewport(0, 0, 8, 8);
        glDisable(GL_BLEND);
        glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ONE);
        glBlendEquation(GL_FUNC_ADD);
        glBlendColor(0.0f, 0.0f, 0.0f, 0.0f);
        glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        glDepthFunc(GL_ALWAYS);
        glDepthRange(0.0, 1.0);
        glClearDepth(1.0);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDisable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(GL_CCW);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[1]);
        glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    }

    EXPECT_EQ(Integer(GL_CURRENT_PROGRAM), 0);
    // Establishes that unit 0 is active, which the 2D binding query after it relies on. Both must
    // run before the loop at the end, which changes the active unit.
    EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), 0) << "unit 0 is left without a 2D texture";
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    // One or two components stand for the whole value where they differ from the scrambled one: x
    // is 3 against 0, and height is 200 against 8.
    EXPECT_EQ(viewport[0], 3);
    EXPECT_EQ(viewport[3], 200);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(Integer(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
    EXPECT_EQ(Integer(GL_BLEND_DST_ALPHA), GL_ZERO);
    EXPECT_EQ(Integer(GL_BLEND_EQUATION_RGB), GL_FUNC_SUBTRACT);
    EXPECT_EQ(Integer(GL_BLEND_EQUATION_ALPHA), GL_MAX);
    GLfloat f[4];
    glGetFloatv(GL_BLEND_COLOR, f);
    EXPECT_FLOAT_EQ(f[2], 0.75f);
    // This query returns two values, front and back, so it needs an array of two even though one
    // is compared.
    GLint modes[2];
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], GL_LINE);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    GLboolean b[4];
    glGetBooleanv(GL_DEPTH_WRITEMASK, b);
    EXPECT_EQ(b[0], GL_FALSE);
    EXPECT_EQ(Integer(GL_DEPTH_FUNC), GL_GREATER);
    GLdouble range[2];
    glGetDoublev(GL_DEPTH_RANGE, range);
    EXPECT_DOUBLE_EQ(range[1], 0.75);
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, f);
    EXPECT_FLOAT_EQ(f[0], 0.5f);
    glGetBooleanv(GL_COLOR_WRITEMASK, b);
    EXPECT_EQ(b[1], GL_FALSE);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(Integer(GL_CULL_FACE_MODE), GL_FRONT);
    EXPECT_EQ(Integer(GL_FRONT_FACE), GL_CW);
    EXPECT_EQ(Integer(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(framebuffers[0]));
    glGetFloatv(GL_COLOR_CLEAR_VALUE, f);
    EXPECT_FLOAT_EQ(f[1], 0.25f);
    for (int i = 0; i < kUnits; ++i) {
        SCOPED_TRACE(i);
        glActiveTexture(GL_TEXTURE0 + i);
        // Unit 0 is left out because its 2D binding was found to be 0 above.
        if (i > 0) {
            EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(saved2D[i]));
        }
        EXPECT_EQ(Integer(GL_TEXTURE_BINDING_RECTANGLE), static_cast<GLint>(savedRect[i]));
        // Binding the saved texture by hand lets unit 0's parameters be read too. On the other
        // units it repeats the binding just checked. The rectangle texture needs no such step, as
        // it is back on every unit.
        glBindTexture(GL_TEXTURE_2D, saved2D[i]);
        ExpectParameters(GL_TEXTURE_2D, kSaved2D);
        ExpectParameters(GL_TEXTURE_RECTANGLE, kSavedRect);
    }
    for (const std::vector<GLuint>* names : {&saved2D, &savedRect, &other2D, &otherRect})
        glDeleteTextures(kUnits, names->data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(2, framebuffers);
    glDeleteProgram(program);
    ExpectNoGLError();
}

// With false the guard reports no context although one is current, so ContextPresent() is true
// only for a guard that was asked to save and found a context. The width stays 8; a restore would
// have made it 64.
TEST_F(GLStateSavingTest, NotSavingRestoresNothing) {
    glViewport(0, 0, 64, 64);
    {
        const StackSaveRestoreState unsaved(false);
        EXPECT_FALSE(unsaved.ContextPresent());
        glViewport(1, 1, 8, 8);
    }
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 8);
}

TEST_F(GLStateSavingTest, SnapshotWithoutContextLeavesGLAlone) {
    glViewport(0, 0, 64, 64);
    // Detaching the context keeps its state, so the viewport set above can still be read once the
    // context is attached again.
    ASSERT_EQ(CGLSetCurrentContext(nullptr), kCGLNoError);
    {
        const StackSaveRestoreState saved(true);
        EXPECT_FALSE(saved.ContextPresent());
    }
    EXPECT_EQ(CGLGetCurrentContext(), nullptr) << "no context to switch back to";
    // The context must be current again before the viewport query and before TearDown, which makes
    // GL calls of its own.
    ASSERT_EQ(CGLSetCurrentContext(mContext), kCGLNoError);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 64);
}

// The first scope saves depth and program, so the depth test, GL_LEQUAL and the program return
// while the viewport and blending keep their scoped values. The framebuffer binding returns as
// well, though no flag here names it. The second scope shows that the blending flag alone does not
// bring it back.
TEST_F(GLStateSavingTest, ContextStateRestoresOnlyTheGroupsOfItsFlags) {
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    const GLuint program = LinkTrivialProgram();
    glViewport(0, 0, 32, 32);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glUseProgram(program);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    {
        const CStackSavedKivGLContextState saved(kKivSaveDepth | kKivSaveProgram);
        glViewport(0, 0, 16, 16);
        glEnable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glDepthFunc(GL_ALWAYS);
        glUseProgram(0);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    }
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(Integer(GL_DEPTH_FUNC), GL_LEQUAL);
    EXPECT_EQ(Integer(GL_CURRENT_PROGRAM), static_cast<GLint>(program));
    EXPECT_EQ(Integer(GL_FRAMEBUFFER_BINDING), 0);
    // The record is compared separately from GL because the raw bind inside the scope changed GL
    // without going through it.
    EXPECT_EQ(RCONTEXT()->renderTarget.framebuffer, 0) << "restored through the cache";
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 16) << "viewport is not saved under these flags";
    EXPECT_TRUE(glIsEnabled(GL_BLEND)) << "blending is not saved under these flags";

    // The first scope left blending on, so it is switched off again to give the second scope a
    // saved value that differs from the scoped one.
    glDisable(GL_BLEND);
    {
        const CStackSavedKivGLContextState saved(kKivSaveBlending);
        glEnable(GL_BLEND);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    }
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(Integer(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(framebuffer))
        << "blending alone leaves the framebuffer binding";
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glUseProgram(0);
    glDeleteProgram(program);
    ExpectNoGLError();
}

// Forcing nests. Leaving the inner block destroys notForcing and then inner, yet outer still
// forces; a plain flag cleared by the first destructor would fail there. A scope made with false
// neither forces nor ends another's forcing. No GL context is involved.
TEST(PointRenderingScopeTest, ForcedWhileAnyForcingScopeLives) {
    EXPECT_FALSE(CScopeForcePointRendering::IsPointRenderingForced());
    {
        const CScopeForcePointRendering outer(true);
        {
            const CScopeForcePointRendering inner(true);
            const CScopeForcePointRendering notForcing(false);
            EXPECT_TRUE(CScopeForcePointRendering::IsPointRenderingForced());
        }
        EXPECT_TRUE(CScopeForcePointRendering::IsPointRenderingForced());
    }
    EXPECT_FALSE(CScopeForcePointRendering::IsPointRenderingForced());
    const CScopeForcePointRendering alone(false);
    EXPECT_FALSE(CScopeForcePointRendering::IsPointRenderingForced());
}

// Each single-purpose guard changes nothing when made (but the binding forms) and puts its
// state back when the scope is left by a throw.
TEST_F(GLStateSavingTest, SinglePurposeGuardsPutTheirStateBackWhenAScopeThrows) {
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    const std::vector<GLuint> textures = MakeTextures(GL_TEXTURE_2D, 2);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(1, 2, 32, 30);
    glEnable(GL_DEPTH_TEST);
    glDepthRange(0.25, 0.75);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT);
    glFrontFace(GL_CCW);
    glDisable(GL_SCISSOR_TEST);
    glScissor(3, 4, 5, 6);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 7);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, textures[0]);
    // Unwinding destroys the guards in reverse order, so the texture comes back first and the
    // render target last. Winding is made after the culling guard and is thus undone before it.
    try {
        const StRestoreRenderTarget target(static_cast<int32_t>(framebuffer));
        const StRestoreViewport viewport;
        const StRestoreDepthTest depthTest;
        const StRestoreDepthRange depthRange;
        const StRestoreCachedRecord<&GlobalRendererContextStateSingleton::faceCulling> culling;
        const StMirroredWinding winding(true);
        const StScissorBox scissor(true, 9, 10);
        const StPackRowsTight packing;
        const StRestore2DTexture texture;
        // Four guards change state on construction: the framebuffer is bound, counter-clockwise
        // winding becomes clockwise, the scissor test is on with the box 0, 0, 9, 10, and packing
        // goes from alignment 1 and row length 7 to 4 and 0.
        EXPECT_EQ(Integer(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(framebuffer));
        EXPECT_EQ(Integer(GL_FRONT_FACE), GL_CW);
        EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
        GLint box[4];
        glGetIntegerv(GL_SCISSOR_BOX, box);
        EXPECT_EQ(std::vector<GLint>(box, box + 4), (std::vector<GLint>{0, 0, 9, 10}));
        EXPECT_EQ(Integer(GL_PACK_ALIGNMENT), 4);
        EXPECT_EQ(Integer(GL_PACK_ROW_LENGTH), 0);
        EXPECT_EQ(viewport.Saved().width, 32);
        EXPECT_TRUE(depthTest.WasEnabled());
        // These changes go through the record, whereas the setup used raw calls. The values put
        // back must therefore be those GL held when the guards were made.
        RCONTEXT()->SetViewport(0, 0, 8, 8);
        RCONTEXT()->DisableDepthTest();
        RCONTEXT()->SetDepthRange(0.5, 1.0);
        RCONTEXT()->DisableFaceCull();
        RCONTEXT()->TextureUnit()->Bind2DTexture(static_cast<int32_t>(textures[1]));
        throw 1;
    } catch (int) {
    }
    EXPECT_EQ(Integer(GL_FRAMEBUFFER_BINDING), 0);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{1, 2, 32, 30}));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    GLdouble range[2];
    glGetDoublev(GL_DEPTH_RANGE, range);
    // Exact comparison works because 0.25 and 0.75 have exact binary representations.
    EXPECT_EQ(range[0], 0.25);
    EXPECT_EQ(range[1], 0.75);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(Integer(GL_CULL_FACE_MODE), GL_FRONT);
    EXPECT_EQ(Integer(GL_FRONT_FACE), GL_CCW);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    GLint box[4];
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(std::vector<GLint>(box, box + 4), (std::vector<GLint>{3, 4, 5, 6}));
    EXPECT_EQ(Integer(GL_PACK_ALIGNMENT), 1);
    EXPECT_EQ(Integer(GL_PACK_ROW_LENGTH), 7);
    EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(textures[0]));
    // TearDown does not touch packing, the cull face mode or the scissor box, so they are reset
    // here.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glCullFace(GL_BACK);
    glScissor(0, 0, kivtest::kContextPixels, kivtest::kContextPixels);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(2, textures.data());
    glDeleteFramebuffers(1, &framebuffer);
    ExpectNoGLError();
}

// What a guard saves is GL's state, also where GL changed behind the cache's record, and a
// guard handed on restores once, from its new owner.
TEST_F(GLStateSavingTest, GuardsSaveWhatGLHoldsAndRestoreOnceWhenHandedOn) {
    // The record now says off while GL says on. A guard that trusted the record would report the
    // test as disabled.
    RCONTEXT()->DisableDepthTest();
    glEnable(GL_DEPTH_TEST);  // behind the cache
    {
        const StRestoreDepthTest depthTest;
        EXPECT_TRUE(depthTest.WasEnabled());
        RCONTEXT()->DisableDepthTest();
    }
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));

    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    {
        // The optional keeps the moved-from guard alive to the end of the outer block. The new
        // owner dies at once and restores binding 0. The framebuffer is then bound by hand, so a
        // second restore by the old guard would be visible as 0 after the block.
        std::optional<StRestoreRenderTarget> first(std::in_place,
                                                   static_cast<int32_t>(framebuffer));
        { const StRestoreRenderTarget second(std::move(*first)); }
        EXPECT_EQ(Integer(GL_FRAMEBUFFER_BINDING), 0);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    }
    EXPECT_EQ(Integer(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(framebuffer))
        << "the guard moved from restores nothing";
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    ExpectNoGLError();
}

// A scope that binds a target for its caller keeps it once the guard is dismissed; a throw
// before the dismissal puts the previous target back, and a dismissed guard handed on
// restores nothing either.
TEST_F(GLStateSavingTest, DismissedTargetGuardKeepsTheBindingAThrowBeforeRestores) {
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The throwing path leaves with the guard still armed, so unwinding rebinds 0. The other path
    // dismisses the guard and hands it to the caller, and the framebuffer has to stay bound after
    // that returned guard is destroyed too.
    const auto bind = [framebuffer](bool fail) {
        StRestoreRenderTarget target(static_cast<int32_t>(framebuffer));
        if (fail) throw 1;
        target.Dismiss();
        return target;
    };
    EXPECT_THROW(bind(true), int);
    EXPECT_EQ(Integer(GL_FRAMEBUFFER_BINDING), 0);
    { const StRestoreRenderTarget kept = bind(false); }
    EXPECT_EQ(Integer(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(framebuffer));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    ExpectNoGLError();
}

// Reads the attachment of the framebuffer now bound, so the caller must bind the one it means. GL
// reports 0 for no attachment; -1 remains if the query itself fails, as it does with framebuffer 0
// bound.
GLint ColourAttachment() {
    GLint name = -1;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    return name;
}

// The checked restore lets go of what the scope attached, falls back to the context's own
// target when the saved one was deleted, leaves a target still bound alone, and restores once.
TEST_F(GLStateSavingTest, CheckedTargetGuardDetachesAndFallsBackWhenTheSavedOneIsGone) {
    GLuint framebuffers[2] = {0, 0};
    glGenFramebuffers(2, framebuffers);
    const std::vector<GLuint> textures = MakeTextures(GL_TEXTURE_2D, 2);
    const auto saved = static_cast<int32_t>(framebuffers[0]);
    const auto scoped = static_cast<int32_t>(framebuffers[1]);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[0]);
    // Gives the saved target an attachment of its own, so that detaching from the wrong
    // framebuffer would be noticed.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[0], 0);
    {
        // Not const, because Restore() is called explicitly before the scope ends.
        StRestoreCheckedRenderTarget target(scoped);
        RCONTEXT()->Attach2DTextureToCurrentRenderTargetAsColor(static_cast<int32_t>(textures[1]));
        EXPECT_TRUE(target.Restore());
        EXPECT_EQ(Integer(GL_FRAMEBUFFER_BINDING), saved);
        // Binding the scoped target again serves two checks: its attachment can be read, and a
        // second restore, by the repeated call or by the destructor, would move the binding away
        // from it.
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[1]);
        EXPECT_EQ(ColourAttachment(), 0) << "the scope's texture was let go";
        EXPECT_FALSE(target.Restore()) << "restored once";
    }
    EXPECT_EQ(Integer(GL_FRAMEBUFFER_BINDING), scoped);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[0]);
    {
        const StRestoreCheckedRenderTarget target(scoped);
        // The scope itself has gone back to the saved target, so the guard ends with that one
        // bound. Detaching from whatever is bound at that moment would strip textures[0] from it.
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[0]);
    }
    EXPECT_EQ(ColourAttachment(), static_cast<GLint>(textures[0]))
        << "the saved target, still bound, keeps its attachments";
    {
        const StRestoreCheckedRenderTarget target(scoped);
        // The saved name is deleted while the scoped target is bound, so there is nothing left to
        // go back to and the guard must end on framebuffer 0.
        glDeleteFramebuffers(1, &framebuffers[0]);
    }
    EXPECT_EQ(Integer(GL_FRAMEBUFFER_BINDING), 0);
    glDeleteFramebuffers(1, &framebuffers[1]);
    glDeleteTextures(2, textures.data());
    ExpectNoGLError();
}

// The unit active at the start is active again after a scope that a throw ends, also where a
// unit record activated its own unit meanwhile.
TEST_F(GLStateSavingTest, ActiveTextureUnitComesBackWhenAScopeThrows) {
    glActiveTexture(GL_TEXTURE2);
    try {
        const StRestoreActiveTextureUnit active;
        // Using the record of unit 1 switches GL to that unit as a side effect. The check after it
        // confirms this, since otherwise unit 2 would simply have stayed active and the guard
        // would prove nothing.
        RCONTEXT()->TextureUnit(1)->Bind2DTexture(0);
        EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE1);
        throw 1;
    } catch (int) {
    }
    EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE2);
    ExpectNoGLError();
}
