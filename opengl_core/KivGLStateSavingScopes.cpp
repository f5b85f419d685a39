// The scoped depth test, scissor and pack rows of KivGLStateSaving.h.

#include <GL/glew.h>

#include "opengl_core/KivGLStateSaving.h"

// Reads the flag from GL itself, while the destructor puts it back through RCONTEXT().
KivScopedDepthTest::KivScopedDepthTest() : mWasEnabled(glIsEnabled(GL_DEPTH_TEST) == GL_TRUE) {}

KivScopedDepthTest::~KivScopedDepthTest() {
    if (mWasEnabled) {
        RCONTEXT()->EnableDepthTest();
    } else {
        RCONTEXT()->DisableDepthTest();
    }
}

// With on false neither GL nor the saved fields are touched, which is why the destructor tests mOn
// before using them.
KivScopedScissor::KivScopedScissor(bool on, int32_t width, int32_t height) : mOn(on) {
    if (!mOn) return;
    mWasEnabled = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    glGetIntegerv(GL_SCISSOR_BOX, mBox);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, width, height);
}

KivScopedScissor::~KivScopedScissor() {
    if (!mOn) return;
    // The box is separate GL state from the enable flag, so it is put back even when the test was
    // off.
    glScissor(mBox[0], mBox[1], mBox[2], mBox[3]);
    if (!mWasEnabled) glDisable(GL_SCISSOR_TEST);
}

KivScopedPackedRows::KivScopedPackedRows() {
    glGetIntegerv(GL_PACK_ALIGNMENT, &mAlignment);
    glGetIntegerv(GL_PACK_ROW_LENGTH, &mRowLength);
    glGetIntegerv(GL_PACK_SKIP_ROWS, &mSkipRows);
    glGetIntegerv(GL_PACK_SKIP_PIXELS, &mSkipPixels);
    // With alignment 4 and row length 0, packed rows round up to four bytes: three 3-byte pixels
    // take 12 bytes, not 9.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
}

KivScopedPackedRows::~KivScopedPackedRows() {
    glPixelStorei(GL_PACK_ALIGNMENT, mAlignment);
    glPixelStorei(GL_PACK_ROW_LENGTH, mRowLength);
    glPixelStorei(GL_PACK_SKIP_ROWS, mSkipRows);
    glPixelStorei(GL_PACK_SKIP_PIXELS, mSkipPixels);
}
