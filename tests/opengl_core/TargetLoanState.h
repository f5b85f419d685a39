#pragma once
// What a test's stand-in for the engine's extra-buffer lender saves when it binds its buffer
// and puts back when the loan ends, as the engine's lender does: the bound render target, the
// viewport and both matrices.

#include <cstdint>

#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "opengl_core/KivGLStateRecords.h"

namespace kivtest {

struct TargetLoanState {
    // Saves the state, then binds framebuffer.
    void SaveAndBind(int32_t framebuffer) {
        previous = RCONTEXT()->GetCurrentRenderTargetID();
        viewport.Read();
        KivGetCurrentGLMatrix(&projection[0][0], kKivProjectionMatrixMode);
        KivGetCurrentGLMatrix(&modelView[0][0], kKivModelviewMatrixMode);
        RCONTEXT()->SetRenderTarget(framebuffer);
    }
    void Restore() {
        KivLoadGLfloatMatrixAsGL(kKivModelviewMatrixMode, &modelView[0][0]);
        KivLoadGLfloatMatrixAsGL(kKivProjectionMatrixMode, &projection[0][0]);
        viewport.Apply();
        RCONTEXT()->SetRenderTarget(previous);
    }

    int32_t previous = 0;
    KivRViewportState viewport;
    float projection[4][4] = {};
    float modelView[4][4] = {};
};

}  // namespace kivtest
