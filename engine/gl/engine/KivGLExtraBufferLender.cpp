#include "engine/gl/engine/KivGLExtraBufferLender.h"

#include <GL/glew.h>

#include <utility>

#include "base/source/KivLog.h"
#include "engine/gl/engine/KivGLContextManager.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLNames.h"
#include "opengl_core/KivGLTextureInitializers.h"
#include "opengl_core/Kiv_OpenGLObjectWrappers.h"

KivGLExtraBufferLender::KivGLExtraBufferLender() = default;
KivGLExtraBufferLender::~KivGLExtraBufferLender() = default;

void KivGLExtraBufferLender::Drop() {
    fTexture.reset();
    fInUse = false;
}

Texture2D* KivGLExtraBufferLender::Acquire(KivGLContextManager* manager) {
    if (fInUse) return nullptr;
    if (fTexture == nullptr && manager != nullptr) {
        const int32_t width = manager->GetPersistentDepthBufferWidth();
        const int32_t height = manager->GetPersistentDepthBufferHeight();
        if (width >= 1 && height >= 1) {
            try {
                fTexture = std::make_unique<Texture2D>(kKivFormatRGBA8, width, height);
            } catch (...) {
                fTexture.reset();
            }
        }
    }
    if (fTexture == nullptr) return nullptr;
    fInUse = true;
    return fTexture.get();
}

KivGLBufferLoan KivGLExtraBufferLender::Activate(KivGLContextManager* manager,
                                                 int32_t& framebuffer) {
    if (manager == nullptr) return {};
    const uint32_t depth = manager->GetPersistentDepthBufferID();
    if (depth == kInvalidGLName) return {};
    glFlush();
    GlobalRendererContextStateSingleton& gl = *RCONTEXT();
    StRestoreRenderTarget previous;
    writelog(">>>>> Binding EXTRA BUFFER FBO, current FBO is %d\n", previous.Previous());
    // Callers mark an absent framebuffer with 0 or with 47789: both get a new one, and
    // framebuffer 0 (the context's own) never receives the extra buffer's attachments.
    if (static_cast<uint32_t>(framebuffer) == kInvalidGLName || framebuffer == 0) {
        writelog(">>>>> Creating EXTRA BUFFER FBO...\n");
        framebuffer = gl.GenerateNewRenderTargetID();
        writelog(">>>>> NEW On EXTRA BUFFER FBO is %d\n", framebuffer);
    }
    const Texture2D* extra = Acquire(manager);
    if (extra == nullptr) {
        writelog("ERROR: Cannot acquire extra rendering buffer.\n");
        return {};
    }
    KivGLBufferLoan loan(*this, std::move(previous), extra->objectID());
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
    // An unusable buffer's loan ends here: the caller's framebuffer is bound again and the
    // buffer is free.
    if (!usable) return {};
    return loan;
}
