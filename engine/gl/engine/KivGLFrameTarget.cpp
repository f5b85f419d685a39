#include "engine/gl/engine/KivGLFrameTarget.h"

#include <GL/glew.h>

#include <algorithm>
#include <new>

#include "base/source/KivLog.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLExceptions.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLNames.h"
#include "opengl_core/KivGLStateSaving.h"
#include "opengl_core/Kiv_OpenGLObjectWrappers.h"

namespace {

inline constexpr const char* kNoFrameTarget = "Unable to make the offscreen frame buffer";

}  // namespace

KivGLFrameTarget::KivGLFrameTarget() = default;

// Without a Release the GL objects go with their wrappers; a context destroyed before leaves
// names that GL no longer knows, which the wrappers skip.
KivGLFrameTarget::~KivGLFrameTarget() = default;

int32_t KivGLFrameTarget::Name() const {
    return fFramebuffer != nullptr ? static_cast<int32_t>(fFramebuffer->objectID())
                                   : static_cast<int32_t>(kInvalidGLName);
}

void KivGLFrameTarget::Bind(int32_t width, int32_t height) {
    if (width < 1 || height < 1) KIV_THROW_OGL(kNoFrameTarget);
    // A target whose context went away unreleased is made again in the current one.
    if (fFramebuffer != nullptr && glIsFramebuffer(fFramebuffer->objectID()) != GL_TRUE) {
        KivDrainGLErrors();
        Release();
    }
    if (fFramebuffer == nullptr || width > fWidth || height > fHeight)
        Make(std::max(width, fWidth), std::max(height, fHeight));
    RCONTEXT()->SetRenderTarget(Name());
}

bool KivGLFrameTarget::BindExisting() {
    if (fFramebuffer == nullptr) return false;
    RCONTEXT()->SetRenderTarget(Name());
    return true;
}

void KivGLFrameTarget::Release() {
    if (fFramebuffer != nullptr) writelog("Releasing the offscreen frame buffer...\n");
    const GLuint name = fFramebuffer != nullptr ? fFramebuffer->objectID() : 0;
    if (name != 0 && RCONTEXT()->GetCurrentRenderTargetID() == static_cast<int32_t>(name))
        RCONTEXT()->SetRenderTarget(0);
    fFramebuffer.reset();
    fColour.reset();
    fDepth.reset();
    fWidth = 0;
    fHeight = 0;
}

void KivGLFrameTarget::Make(int32_t width, int32_t height) {
    writelog("Making the offscreen frame buffer of %d x %d...\n", width, height);
    // What was bound goes back after a failure, unless it is the target being replaced.
    StRestoreRenderTarget restore;
    restore.ForgetIfDeleted(Name());
    Release();
    GLint largest = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest);
    KivDrainGLErrors();
    if (width > largest || height > largest) {
        writelog("!!!!! The frame of %d x %d exceeds GL's largest buffer of %d\n", width, height,
                 largest);
        KIV_THROW_OGL(kNoFrameTarget);
    }
    try {
        fColour = std::make_unique<Renderbuffer>(GL_RGBA8, width, height);
        fDepth = std::make_unique<Renderbuffer>(GL_DEPTH_COMPONENT24, width, height);
        fFramebuffer = std::make_unique<Framebuffer>();
        fFramebuffer->bind();
        fFramebuffer->attach(fColour.get());
        fFramebuffer->attach(fDepth.get());
    } catch (const std::bad_alloc&) {
        // Memory, not GL, failed: the frame's error, and the next frame makes the target anew.
        Release();
        throw;
    } catch (...) {
        // Renderbuffer storage refused (an int from the GL check) or an incomplete target.
        KivDrainGLErrors();
        Release();
        KIV_THROW_OGL(kNoFrameTarget);
    }
    fWidth = width;
    fHeight = height;
    restore.Dismiss();
}
