/*
 * Exercises the GL error checks, line stippling, buffer deletion and name generation on a live
 * offscreen context. The error tests raise a real GL error, run a check and then ask glGetError
 * whether the check consumed it. Because glGetError clears what it returns, the order of these
 * calls is part of each test. The name tests turn on kInvalidGLName, a marker for "no object" that
 * GL itself can hand out as an ordinary name.
 */
#include "opengl_core/KivGLErrors.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "opengl_core/KivGLNames.h"
#include "tests/opengl_core/GLTestContext.h"

namespace {

constexpr GLenum kNoSuchCapability = 0xFFFF;

void RaiseInvalidEnum() {
    glEnable(kNoSuchCapability);
}

class GLErrorsTest : public GLTestContext {};

}  // namespace

TEST_F(GLErrorsTest, CheckRecordsFileAndLineAndClearsTheError) {
    RaiseInvalidEnum();
    _CHECK_GL("/some/long/path/Drawing.cpp", 1234);
    EXPECT_STREQ(KivLastGLErrorText(), "GL Error occurred at /some/long/path/Drawing.cpp:1234");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    _CHECK_GL("Other.cpp", 1);  // no error: the text stays
    EXPECT_STREQ(KivLastGLErrorText(), "GL Error occurred at /some/long/path/Drawing.cpp:1234");

    // Long enough to show that the recorded text is not cut to a short fixed buffer.
    const std::string longPath(4000, 'p');
    RaiseInvalidEnum();
    _CHECK_GL(longPath.c_str(), 7);
    EXPECT_EQ(std::string(KivLastGLErrorText()), "GL Error occurred at " + longPath + ":7");
}

TEST_F(GLErrorsTest, CheckThrowRaisesOneUnlessOpenGLWasDeclaredUnusable) {
    RaiseInvalidEnum();
    try {
        _CheckGLThrow(__FILE__, __LINE__);
        ADD_FAILURE() << "no throw";
    } catch (int code) {
        EXPECT_EQ(code, 1);
    }
    // The throwing check cleared the error before it threw, so a second check finds nothing.
    EXPECT_NO_THROW(_CheckGLThrow(__FILE__, __LINE__));

    KivSetNoOpenGL(true);
    RaiseInvalidEnum();
    EXPECT_NO_THROW(_CheckGLThrow(__FILE__, __LINE__));
    // Switched back on before the assertion, as the setting would otherwise carry over into later
    // tests. The glGetError below also removes the error left pending.
    KivSetNoOpenGL(false);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM))
        << "with OpenGL off the check must not even ask GL";
}

TEST_F(GLErrorsTest, DrainClearsEveryPendingError) {
    RaiseInvalidEnum();
    glViewport(0, 0, -1, -1);  // GL_INVALID_VALUE
    // At least one, not two: GL may hold a single error flag, and then the second error is dropped
    // while the first is pending.
    EXPECT_GE(KivDrainGLErrors(), 1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(KivDrainGLErrors(), 0);
}

TEST_F(GLErrorsTest, LoadingEntryPointsSucceedsWithoutGLXDisplay) {
    EXPECT_TRUE(LoadGLFunctions());
    EXPECT_NE(glGenVertexArrays, nullptr);
    EXPECT_NE(glBlendFuncSeparate, nullptr);
    EXPECT_EQ(VertexArrayObjectsSupported(), GLEW_ARB_vertex_array_object != 0);
}

TEST_F(GLErrorsTest, StippleModeEnablesWithSixteenBitPatternAndDisablesOnZeroes) {
    KivSetStippleLineMode(3, 0x1F0F0u);
    EXPECT_TRUE(glIsEnabled(GL_LINE_STIPPLE));
    GLint pattern = 0, repeat = 0;
    glGetIntegerv(GL_LINE_STIPPLE_PATTERN, &pattern);
    glGetIntegerv(GL_LINE_STIPPLE_REPEAT, &repeat);
    // 0x1F0F0 has seventeen bits; only the low sixteen, 0xF0F0, reach GL.
    EXPECT_EQ(pattern, 0xF0F0);
    EXPECT_EQ(repeat, 3);
    KivSetStippleLineMode(0, 0);
    EXPECT_FALSE(glIsEnabled(GL_LINE_STIPPLE));
    ExpectNoGLError();
}

TEST_F(GLErrorsTest, DeleteBufferOnlyDeletesRealBuffersAndThenForgetsTheName) {
    unsigned invalid = kInvalidGLName;
    KivGLDeleteBuffer(invalid);
    EXPECT_EQ(invalid, kInvalidGLName);

    unsigned notBuffer = KivGenGLName(KivGLNameKind::Buffer);  // named, never bound
    const unsigned kept = notBuffer;
    KivGLDeleteBuffer(notBuffer);
    // Generating a name only reserves it; the buffer object exists from its first bind. Until then
    // the delete leaves the variable alone.
    EXPECT_EQ(notBuffer, kept);

    unsigned buffer = KivGenGLName(KivGLNameKind::Buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, 16, nullptr, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // A copy, because the delete overwrites the variable with the marker.
    const unsigned real = buffer;
    KivGLDeleteBuffer(buffer);
    EXPECT_EQ(buffer, kInvalidGLName);
    EXPECT_FALSE(glIsBuffer(real));
    ExpectNoGLError();
}

// The driver gives names in rising order and never reuses them, so 47789 does come up.
// A context of its own starts the count afresh, whatever other tests used.
TEST_F(GLErrorsTest, GeneratedNamesNeverAreTheNoObjectMarker) {
    PlatformGLContextRequest request;
    request.width = request.height = 16;
    CGLContextObj fresh = PlatformCreateOffscreenGLContext(request);
    ASSERT_NE(fresh, nullptr);
    ASSERT_EQ(CGLSetCurrentContext(fresh), kCGLNoError);
    GLuint probe = 0;
    glGenVertexArrays(1, &probe);
    ASSERT_LT(probe, kInvalidGLName);
    // Uses up the names between the probe and the marker: with a probe of 1 that is 47789 - 1 - 1
    // = 47787 names, 2 to 47788. The next name GL offers is then the marker itself.
    std::vector<GLuint> filler(kInvalidGLName - probe - 1);
    if (!filler.empty()) glGenVertexArrays(static_cast<GLsizei>(filler.size()), filler.data());
    ASSERT_TRUE(filler.empty() || filler.back() == kInvalidGLName - 1);

    const unsigned next = KivGenGLName(KivGLNameKind::VertexArray);
    EXPECT_EQ(next, kInvalidGLName + 1) << "the marker offered by GL is skipped";

    // More names than the marker's value, so a block counted up from the start has to pass it.
    std::vector<unsigned> block(50000);
    KivGenGLNames(KivGLNameKind::Buffer, static_cast<int32_t>(block.size()), block.data());
    EXPECT_EQ(std::count(block.begin(), block.end(), kInvalidGLName), 0);
    EXPECT_EQ(std::set<unsigned>(block.begin(), block.end()).size(), block.size());
    EXPECT_GT(*std::max_element(block.begin(), block.end()), kInvalidGLName)
        << "the block did not pass the marker; the test proves nothing";
    ExpectNoGLError();
    PlatformDestroyGLContext(fresh);
    // The context just destroyed was the current one, so the shared context is made current again.
    ASSERT_EQ(CGLSetCurrentContext(mContext), kCGLNoError);
}

TEST_F(GLErrorsTest, CountBelowOneWritesNothingAndShadersAndProgramsGetRealNames) {
    // Arbitrary starting values; a count of 0 must leave them as they are.
    unsigned names[2] = {5, 6};
    KivGenGLNames(KivGLNameKind::Texture, 0, names);
    EXPECT_EQ(names[0], 5u);
    EXPECT_NE(KivCreateGLProgram(), 0u);
    const unsigned shader = KivCreateGLShader(GL_VERTEX_SHADER);
    EXPECT_NE(shader, 0u);
    EXPECT_NE(shader, kInvalidGLName);
    glDeleteShader(shader);
}
