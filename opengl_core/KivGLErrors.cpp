/*
 * Keeps a few process-wide flags and the last error text, and wraps the glGetError polling that
 * drawing code relies on. LoadGLFunctions has to succeed before KivGLDeleteBuffer is used, because
 * GLEW fills in the buffer entry points it calls. The helpers poll after each GL call, so an error
 * is recorded against the call that raised it.
 */
#include "opengl_core/KivGLErrors.h"

#include <GL/glew.h>

#include <cstdio>

#include "opengl_core/KivGLNames.h"

static_assert(kKivGlewNoGLXDisplay == GLEW_ERROR_NO_GLX_DISPLAY);

namespace {
bool gNoOpenGL = false;
bool gForceGLFlush = false;
// Room for the message with a full source path.
char gLastGLErrorText[4096 + 64] = "";
bool gVertexArrayObjectsSupported = false;
bool gGLFunctionsLoaded = false;
constexpr int32_t kMostErrorsDrained = 64;
}  // namespace

bool KivNoOpenGL() {
    return gNoOpenGL;
}

void KivSetNoOpenGL(bool noOpenGL) {
    gNoOpenGL = noOpenGL;
}

bool KivForceGLFlush() {
    return gForceGLFlush;
}

void KivSetForceGLFlush(bool force) {
    gForceGLFlush = force;
}

void _CHECK_GL(const char* file, int line) {
    if (glGetError() != GL_NO_ERROR)
        std::snprintf(gLastGLErrorText, sizeof gLastGLErrorText, "GL Error occurred at %s:%d", file,
                      line);
}

void _CheckGLThrow(const char* /*file*/, int /*line*/) {
    if (gNoOpenGL) return;
    if (glGetError() != GL_NO_ERROR) throw kKivGLErrorThrown;
}

const char* KivLastGLErrorText() {
    return gLastGLErrorText;
}

int32_t KivDrainGLErrors() {
    int32_t drained = 0;
    // The bound is tested first, so a result of 64 can mean that errors are still pending.
    while (drained < kMostErrorsDrained && glGetError() != GL_NO_ERROR)
        ++drained;
    return drained;
}

bool LoadGLFunctions() {
    const GLenum result = glewInit();
    if (result != GLEW_OK && result != kKivGlewNoGLXDisplay) return false;
    gVertexArrayObjectsSupported = GLEW_ARB_vertex_array_object != 0;
    return true;
}

bool& VertexArrayObjectsSupported() {
    return gVertexArrayObjectsSupported;
}

bool& KivGLFunctionsLoaded() {
    return gGLFunctionsLoaded;
}

void OptionalGLFlush() {
    if (!gForceGLFlush) return;
    glFinish();
    KIV_CHECK_GL();
}

// Factor 1 with pattern 0 still enables stippling; pattern 0x1F0F0 is cut to 0xF0F0.
void KivSetStippleLineMode(int factor, unsigned pattern) {
    if (factor == 0 && pattern == 0) {
        glDisable(GL_LINE_STIPPLE);
        KIV_CHECK_GL();
        return;
    }
    glEnable(GL_LINE_STIPPLE);
    KIV_CHECK_GL();
    glLineStipple(factor, static_cast<GLushort>(pattern & 0xFFFF));
    KIV_CHECK_GL();
}

void KivGLDeleteBuffer(unsigned& name) {
    if (name == kInvalidGLName) return;
    const GLboolean isBuffer = glIsBuffer(name);
    KIV_CHECK_GL();
    // GL does not count a generated but never bound name as a buffer, so such a name is kept.
    if (isBuffer != GL_TRUE) return;
    glDeleteBuffers(1, &name);
    KIV_CHECK_GL();
    name = kInvalidGLName;
}
