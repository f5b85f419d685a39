/*
 * Makes one colour texture on first demand and lends it out under a single in-use flag. Activation
 * notes the bound target, acquires the texture, saves the viewport and both matrices and attaches
 * the texture, with the persistent depth texture, to the caller's framebuffer; deactivation plays
 * the saved members back and clears the flag. There is one set of saved members, so a successful
 * activation has to be matched by its deactivation before the next one starts.
 */
#include "engine/gl/engine/KivGLExtraBufferLender.h"

#include <GL/glew.h>

#include "base/source/KivLog.h"
#include "engine/gl/engine/KivGLContextManager.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "opengl_core/KivGLNames.h"
#include "opengl_core/KivGLTextureInitializers.h"
#include "opengl_core/Kiv_OpenGLObjectWrappers.h"

KivGLExtraBufferLender::KivGLExtraBufferLender() = default;
KivGLExtraBufferLender::~KivGLExtraBufferLender() = default;

void KivGLExtraBufferLender::Drop() {
    fReusableExtraBuffer.reset();
    // Pointers handed out earlier end with the texture, so the flag is cleared too and the next
    // acquisition builds a new one.
    fReusableExtraBufferInUse = false;
}

Texture2D* KivGLExtraBufferLender::AcquireReusableExtraBuffer(KivGLContextManager* manager) {
    if (fReusableExtraBufferInUse) return nullptr;
    if (fReusableExtraBuffer == nullptr && manager != nullptr) {
        const int32_t width = manager->GetPersistentDepthBufferWidth();
        const int32_t height = manager->GetPersistentDepthBufferHeight();
        if (width >= 1 && height >= 1) {
            // A constructor that throws leaves the pointer null, which the test below turns into a
            // null answer; a later call tries again.
            try {
                fReusableExtraBuffer = std::make_unique<Texture2D>(kKivFormatRGBA8, width, height);
            } catch (...) {
                fReusableExtraBuffer.reset();
            }
        }
    }
    if (fReusableExtraBuffer == nullptr) return nullptr;
    fReusableExtraBufferInUse = true;
    return fReusableExtraBuffer.get();
}

uint32_t KivGLExtraBufferLender::ActivateTheReusableExtraBuffer(KivGLContextManager* manager,
                                                                int32_t& framebuffer) {
    if (manager == nullptr) return kInvalidGLName;
    const uint32_t depth = manager->GetPersistentDepthBufferID();
    // Tested before anything is saved or bound, so this exit leaves the GL state alone.
    if (depth == kInvalidGLName) return kInvalidGLName;
    glFlush();
    GlobalRendererContextStateSingleton& gl = *RCONTEXT();
    fSavedRenderTarget = gl.GetCurrentRenderTargetID();
    writelog(">>>>> Binding EXTRA BUFFER FBO, current FBO is %d\n", fSavedRenderTarget);
    // Callers mark an absent framebuffer with 0 or with 47789: both get a new one, and
    // framebuffer 0 (the context's own) never receives the extra buffer's attachments.
    if (static_cast<uint32_t>(framebuffer) == kInvalidGLName || framebuffer == 0) {
        writelog(">>>>> Creating EXTRA BUFFER FBO...\n");
        // The new name is written back through the reference and stays with the caller even if a
        // later step fails, so the next call can reuse it.
        framebuffer = gl.GenerateNewRenderTargetID();
        writelog(">>>>> NEW On EXTRA BUFFER FBO is %d\n", framebuffer);
    }
    const Texture2D* extra = AcquireReusableExtraBuffer(manager);
    if (extra == nullptr) {
        writelog("ERROR: Cannot acquire extra rendering buffer.\n");
        return kInvalidGLName;
    }
    // These three serve the deactivation; the failure path below puts back just the render target.
    fSavedViewport.Read();
    KivGetCurrentGLMatrix(&fSavedProjectionMatrix[0][0], kKivProjectionMatrixMode);
    KivGetCurrentGLMatrix(&fSavedModelViewMatrix[0][0], kKivModelviewMatrixMode);
    gl.SetRenderTarget(framebuffer);
    gl.Attach2DTextureToCurrentRenderTargetAsColor(static_cast<int32_t>(extra->objectID()));
    gl.Attach2DTextureToCurrentRenderTargetAsDepth(static_cast<int32_t>(depth));
    bool usable = true;
    if (gl.CheckGLErrorWarn()) {
        writelog(">>>>> ERROR! !!!!!!!!!!!!ALERT:   color buffer error\n");
        usable = false;
    }
    if (usable && !gl.IsCurrentRenderTargetOK()) {
        writelog(">>>>> ERROR! !!!!!!!!!!!!ALERT:  color buffer error\n");
        usable = false;
    }
    if (usable && glIsFramebuffer(static_cast<GLuint>(framebuffer)) != GL_TRUE) usable = false;
    if (!usable) {
        // The caller's target is bound again and the buffer is free.
        gl.SetRenderTarget(fSavedRenderTarget);
        fReusableExtraBufferInUse = false;
        return kInvalidGLName;
    }
    // The buffer stays marked as lent from here until DeactivateTheReusableExtraBuffer.
    return extra->objectID();
}

void KivGLExtraBufferLender::DeactivateTheReusableExtraBuffer() {
    writelog(">>>>> Restoring FBO %d...\n", fSavedRenderTarget);
    KivLoadGLfloatMatrixAsGL(kKivModelviewMatrixMode, &fSavedModelViewMatrix[0][0]);
    KivLoadGLfloatMatrixAsGL(kKivProjectionMatrixMode, &fSavedProjectionMatrix[0][0]);
    fSavedViewport.Apply();
    RCONTEXT()->SetRenderTarget(fSavedRenderTarget);
    fReusableExtraBufferInUse = false;
}
