/*
 * Gives the renderers and the engine's callers their GL services. ZeroGLState unbinds textures
 * through the global context's unit states and then activates the default shader. The engine's
 * extra-buffer calls pass its own context manager on to fExtraBuffer, while the renderer services
 * forward each question to the engine and turn the answer into a plain description, array or GL
 * name.
 */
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
    // GLEW leaves this pointer null until it has loaded the function. The loop is then skipped and
    // only the active unit below is zeroed.
    if (glActiveTexture != nullptr) {
        GLint units = 0;
        glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
        KIV_CHECK_GL();
        // A driver that reports 32 units has units 0 to 7 zeroed here, one that reports 4 has
        // units 0 to 3.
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
    return fExtraBuffer.AcquireReusableExtraBuffer(fGLContextManager.get());
}

uint32_t KivGLEngine::ActivateTheReusableExtraBuffer(int32_t& framebuffer) {
    return fExtraBuffer.ActivateTheReusableExtraBuffer(fGLContextManager.get(), framebuffer);
}

void KivGLEngine::DeactivateTheReusableExtraBuffer() {
    fExtraBuffer.DeactivateTheReusableExtraBuffer();
}

// ----- The renderers' questions ---------------------------------------------------------------

void KivGLEngineRendererServices::ZeroGLState() {
    ::ZeroGLState();
}

const KivGLExtraBuffer* KivGLEngineRendererServices::Describe(const Texture2D* buffer) const {
    if (buffer == nullptr) return nullptr;
    // The description is stored in this object, so a later call overwrites it: a pointer kept from
    // an earlier call then shows the newer buffer. A null buffer returns first and leaves the
    // stored description as it was.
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
    // Without a ground plane the three output arrays stay unwritten, so a caller must check the
    // result before reading them.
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
