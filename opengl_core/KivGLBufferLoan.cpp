#include "opengl_core/KivGLBufferLoan.h"

#include "base/source/KivLog.h"
#include "opengl_core/KivGLMatrixContext.h"

KivGLBufferLoan::KivGLBufferLoan(KivIGLBufferLender& lender, StRestoreRenderTarget previous,
                                 uint32_t texture)
    : fGiveBack(&lender), fPrevious(std::move(previous)), fTexture(texture) {
    fViewport.Read();
    KivGetCurrentGLMatrix(&fProjection[0][0], kKivProjectionMatrixMode);
    KivGetCurrentGLMatrix(&fModelView[0][0], kKivModelviewMatrixMode);
}

// The members end after the body: the target guard binds the previous target, then the
// buffer goes back.
KivGLBufferLoan::~KivGLBufferLoan() {
    if (!Lent()) return;
    writelog(">>>>> Restoring FBO %d...\n", fPrevious->Previous());
    KivLoadGLfloatMatrixAsGL(kKivModelviewMatrixMode, &fModelView[0][0]);
    KivLoadGLfloatMatrixAsGL(kKivProjectionMatrixMode, &fProjection[0][0]);
    fViewport.Apply();
}

void KivGLBufferLoan::End() {
    const KivGLBufferLoan ending(std::move(*this));
}
