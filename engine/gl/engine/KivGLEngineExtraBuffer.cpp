#include "engine/gl/engine/KivGLEngine.h"

#include <GL/glew.h>

#include <algorithm>

#include "base/math/KivSSEMatrix.h"
#include "base/source/KivLog.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "opengl_core/KivGLTextureInitializers.h"
#include "opengl_core/KivTextureUnitManager.h"
#include "opengl_core/Kiv_OpenGLObjectWrappers.h"
#include "scene/source/KivDisplayListLookups.h"

namespace {

constexpr GLint kMostZeroedTextureUnits = 8;

}  // namespace

void ZeroGLState() {
    writelog("Zeroing GL state... \n");
    gTextureUnitManager.DeactivateAllGLSLTextures();
    GlobalRendererContextStateSingleton& gl = *RCONTEXT();
    if (glActiveTexture != nullptr) {
        GLint units = 0;
        glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
        KIV_CHECK_GL();
        units = std::min(units, kMostZeroedTextureUnits);
        for (GLint unit = 0; unit < units; ++unit) {
            KivRTextureUnitState* state = gl.TextureUnit(unit);
            state->Bind2DTexture(0);
            state->Bind2DRectTexture(0);
        }
        glActiveTexture(GL_TEXTURE0);
        KIV_CHECK_GL();
    }
    KivRTextureUnitState* active = gl.TextureUnit();
    active->Bind2DTexture(0);
    active->Bind2DRectTexture(0);
    KivActivateDefaultShader();
}

Texture2D* KivGLEngine::AcquireReusableExtraBuffer() {
    if (fReusableExtraBufferInUse) return nullptr;
    if (fReusableExtraBuffer == nullptr && fGLContextManager != nullptr) {
        const int32_t width = fGLContextManager->GetPersistentDepthBufferWidth();
        const int32_t height = fGLContextManager->GetPersistentDepthBufferHeight();
        if (width >= 1 && height >= 1) {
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

uint32_t KivGLEngine::ActivateTheReusableExtraBuffer(int32_t& framebuffer) {
    if (fGLContextManager == nullptr) return kKivNoGLName;
    const uint32_t depth = fGLContextManager->GetPersistentDepthBufferID();
    if (depth == kKivNoGLName) return kKivNoGLName;
    glFlush();
    GlobalRendererContextStateSingleton& gl = *RCONTEXT();
    fSavedRenderTarget = gl.GetCurrentRenderTargetID();
    writelog(">>>>> Binding EXTRA BUFFER FBO, current FBO is %d\n", fSavedRenderTarget);
    // Callers mark an absent framebuffer with 0 or with 47789: both get a new one, and
    // framebuffer 0 (the context's own) never receives the extra buffer's attachments.
    if (static_cast<uint32_t>(framebuffer) == kKivNoGLName || framebuffer == 0) {
        writelog(">>>>> Creating EXTRA BUFFER FBO...\n");
        framebuffer = gl.GenerateNewRenderTargetID();
        writelog(">>>>> NEW On EXTRA BUFFER FBO is %d\n", framebuffer);
    }
    const Texture2D* extra = AcquireReusableExtraBuffer();
    if (extra == nullptr) {
        writelog("ERROR: Cannot acquire extra rendering buffer.\n");
        return kKivNoGLName;
    }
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
        // The caller's framebuffer stays bound, as it was before the call.
        gl.SetRenderTarget(fSavedRenderTarget);
        ReleaseReusableExtraBuffer();
        return kKivNoGLName;
    }
    return extra->objectID();
}

void KivGLEngine::DeactivateTheReusableExtraBuffer() {
    writelog(">>>>> Restoring FBO %d...\n", fSavedRenderTarget);
    KivLoadGLfloatMatrixAsGL(kKivModelviewMatrixMode, &fSavedModelViewMatrix[0][0]);
    KivLoadGLfloatMatrixAsGL(kKivProjectionMatrixMode, &fSavedProjectionMatrix[0][0]);
    fSavedViewport.Apply();
    RCONTEXT()->SetRenderTarget(fSavedRenderTarget);
    ReleaseReusableExtraBuffer();
}

// ----- The renderers' questions ---------------------------------------------------------------

void KivGLEngineRendererServices::ZeroGLState() {
    ::ZeroGLState();
}

const KivGLExtraBuffer* KivGLEngineRendererServices::Describe(const Texture2D* buffer) const {
    if (buffer == nullptr) return nullptr;
    fExtraBuffer = KivGLExtraBuffer{buffer->objectID(), buffer->width(), buffer->height()};
    return &fExtraBuffer;
}

const KivGLExtraBuffer* KivGLEngineRendererServices::AcquireReusableExtraBuffer() {
    return Describe(fEngine.AcquireReusableExtraBuffer());
}

void KivGLEngineRendererServices::ReleaseReusableExtraBuffer() {
    fEngine.ReleaseReusableExtraBuffer();
}

const KivGLExtraBuffer* KivGLEngineRendererServices::GetReusableExtraBuffer() const {
    return Describe(fEngine.GetReusableExtraBuffer());
}

uint32_t KivGLEngineRendererServices::PersistentDepthTexture() const {
    return fEngine.PersistentDepthTextureID();
}

bool KivGLEngineRendererServices::GetCurrentGroundPlaneData(float (&point)[3], float (&normal)[3],
                                                            float (&matrix)[4][4]) const {
    if (!fEngine.HasGroundPlane()) return false;
    gml::Vector4f p;
    gml::Vector4f n;
    gml::Matrix4f m;
    fEngine.GetCurrentGroundPlaneData(p, n, m);
    for (int i = 0; i < 3; ++i) {
        point[i] = p.e[i];
        normal[i] = n.e[i];
    }
    KivConvertSSEMatrixToLegacyKivMatrix(matrix, m);
    return true;
}

uint32_t KivGLEngine::PersistentDepthTextureID() const {
    return fGLContextManager != nullptr ? fGLContextManager->GetPersistentDepthBufferID()
                                        : kKivNoGLName;
}

bool KivGLEngine::HasGroundPlane() const {
    return KivGetGroundPlaneFromDisplayList(fFrame.fDisplayList) != nullptr;
}
