/*
 * Releases what the on-canvas controls draw with, and builds and activates the textured-quad
 * program. ActivateQuadShadersGLSL returns false until InitializeQuadShaderGLSL has succeeded, and
 * again after ReleaseGPUResources. All of it needs the GL context current.
 */
#include "ui/source/widgets/KivGLUIOnCanvasWidget.h"

#include <GL/glew.h>

#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLNamedShaders.h"
#include "opengl_core/KivGLSL.h"

namespace {

bool IsProgram(unsigned name) {
    return name != kInvalidGLName && glIsProgram(name) == GL_TRUE;
}

}  // namespace

void KivOnCanvasWidget::ReleaseGPUResources() {
    mLineCache.ReleaseGPUResources();
    mFaceIDLineCache.ReleaseGPUResources();
    mTriangleCache.ReleaseGPUResources();
    mFaceIDTriangleCache.ReleaseGPUResources();
    mDrawables.ReleaseGPUResources();
    // Each name is reset once its object is gone, so a second call skips the program and the
    // framebuffer.
    if (mQuadProgram != kInvalidGLName) DeleteGLSLProgram(mQuadProgram);
    mQuadProgram = kInvalidGLName;
    if (mFramebuffer != kInvalidGLName && glIsFramebuffer(mFramebuffer) == GL_TRUE)
        glDeleteFramebuffers(1, &mFramebuffer);
    mFramebuffer = kInvalidGLName;
}

bool KivOnCanvasWidget::InitializeQuadShaderGLSL() {
    if (mQuadProgram != kInvalidGLName) DeleteGLSLProgram(mQuadProgram);
    try {
        mQuadProgram = KivCreateShaderThrow(kKivQuadVertexShader, kKivQuadFragmentShader);
    } catch (...) {
        // When creation throws, mQuadProgram still holds the name deleted above; left there, the
        // next build or release would delete it again.
        mQuadProgram = kInvalidGLName;
        return false;
    }
    return IsProgram(mQuadProgram);
}

bool KivOnCanvasWidget::ActivateQuadShadersGLSL(unsigned textureName, float opacity) {
    if (!IsProgram(mQuadProgram)) return false;
    KivActivateShader(mQuadProgram);
    glUniform1i(glGetUniformLocation(mQuadProgram, "quadTex"), 0);
    glActiveTexture(GL_TEXTURE0);
    KivRTextureUnitState* unit = RCONTEXT()->TextureUnit(0);
    unit->Bind2DTexture(static_cast<int32_t>(textureName));
    unit->Set2DTextureUnitState(kKivFilterNearest, kKivWrapClampToEdge);
    const GLint opacityLocation = glGetUniformLocation(mQuadProgram, "quadOpacityMultiplier");
    // A location of -1 means the linked program has no active uniform of that name; the opacity is
    // then skipped.
    if (opacityLocation >= 0) glUniform1f(opacityLocation, opacity);
    _CHECK_GL(__FILE__, __LINE__);
    return true;
}
