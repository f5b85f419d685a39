/*
 * Chooses, prepares and switches the OpenGL context that frames are drawn in, and lends a depth
 * texture to host framebuffers that have none. A bind copies the host's state in; preparation then
 * creates or adopts a context and checks the card; activation and deactivation bracket a frame.
 * The base class holds this sequence and the shared flags, and the platform class supplies the CGL
 * steps through virtual calls. Detection and activation record which context was current, and
 * deactivation and release go back to it.
 */
#include "engine/gl/engine/KivGLContextManager.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>
#include <new>

#include "base/source/KivLog.h"
#include "base/source/KivPaths.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLExceptions.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLNames.h"
#include "opengl_core/KivGLTextureInitializers.h"
#include "opengl_core/Kiv_OpenGLObjectWrappers.h"
#include "opengl_core/shadersources/KivShaderSourceProvider.h"
#include "platform/os/KivCocoaOpenGLOffscreenContext.h"
#include "state/source/RenderRecord.h"
#include "state/source/RenderState.h"

// The persistent screen depth texture (24-bit depth component). A texture whose context is
// gone can be dropped without a GL deletion, which would otherwise hit whatever object of
// the current context has its name.
class KivPersistentDepthTexture final : public Texture2D {
  public:
    KivPersistentDepthTexture(int width, int height)
        : Texture2D(kKivFormatDepth24, width, height) {}
    // Once the name is invalid, the base destructor finds nothing to delete and leaves GL alone.
    // Call it just before the wrapper is dropped.
    void ForgetName() { mObjectID = kInvalidGLName; }
};

namespace {

// ContextZeroGLState visits at most this many texture units.
constexpr GLint kMostZeroedTextureUnits = 8;

// The text lives in one static buffer that the next call overwrites, so a log line can hold only
// one context and the result must not be kept.
const char* ContextText(CGLContextObj context) {
    static char text[32];
    std::snprintf(text, sizeof text, "%p", static_cast<void*>(context));
    return text;
}

// The smaller of the current context's largest renderbuffer and largest viewport.
int32_t CurrentContextLargestFrameSide() {
    // The zeros stay in place when a query fails, and the result is then 0. With a renderbuffer
    // limit of 16384 and viewport limits of 32768 x 16384 the result is 16384.
    GLint renderbuffer = 0;
    GLint viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    KIV_CHECK_GL();
    return std::max(0, std::min({renderbuffer, viewport[0], viewport[1]}));
}

GLint BoundFramebuffer() {
    GLint framebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    KIV_CHECK_GL();
    return framebuffer;
}

}  // namespace

void ContextZeroGLState() {
    writelog("Zeroing GL state... \n");
    // Starting at -1, a failed query leaves the loop below with nothing to do. A card reporting 16
    // units gets units 0 to 7 zeroed, one reporting 4 gets 0 to 3.
    GLint units = -1;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    KIV_CHECK_GL();
    units = std::min(units, kMostZeroedTextureUnits);
    for (GLint unit = 0; unit < units; ++unit) {
        KivRTextureUnitState* state = RCONTEXT()->TextureUnit(unit);
        state->Bind2DTexture(0);
        state->Bind2DRectTexture(0);
    }
    KivActivateDefaultShader();
}

// ----- KivGLContextManager ---------------------------------------------------------------------

KivGLContextManager::KivGLContextManager() {
    KivZeroHardwareSupportFlags(fSupports);
}

// Runs after the platform class's destructor, so a leftover own context is already destroyed here.
// The definition belongs in this source file because the header only forward-declares the depth
// texture class, and the unique_ptr needs the full type to delete it.
KivGLContextManager::~KivGLContextManager() {
    writelog("Deleting fDepthBuffer2...\n");
    // A release deleted the texture while its context was current; by now that context may
    // be gone, so the wrapper goes without a GL call.
    if (fDepthBuffer2 != nullptr) fDepthBuffer2->ForgetName();
    fDepthBuffer2.reset();
}

// Either pointer may be null. Without a record the frame counts as having no host buffer, but the
// depth buffer name of the last record stays. Without a state the screen size, host status,
// context choice and shader provider stay as the last bind left them.
void KivGLContextManager::UpdateFromHostState(const RenderRecord* record,
                                              const RenderState* state) {
    fHasHostDrawBuffer = record != nullptr && record->destination.pixels != nullptr;
    fTotalVideoMemory = kKivAssumedVideoMemoryBytes;
    if (record != nullptr)
        fPersistentDepthBufferID = record->overlaySettings.persistentDepthBufferID;
    if (state == nullptr) return;
    // Index 0 is the height and index 1 the width; the depth texture is created as index 1 by
    // index 0, so the two orders must be changed together.
    fScreenDepthSize[0] = state->screenDepthHeight;
    fScreenDepthSize[1] = state->screenDepthWidth;
    fHostGLStatus = state->hostGLStatus;
    fUseOffscreenContext = state->ownTarget == 1;
    KivSetShaderSourceProvider(state->resourceProvider);
}

bool KivGLContextManager::CheckAndPrepareGLContext(int& error) {
    error = 0;
    writelog("> Checking GL Context... \n");
    if (!fNeedsContextCheck) return false;
    if (KivAskForCookieFile("no_gl.txt")) KIV_THROW_OGL(kKivOGLForcedOff);
    if (fHostGLStatus == -1) KIV_THROW_OGL(kKivOGLExternalFailed);
    // Cleared before the context is set up, because detection reports no context while the flag is
    // set, and the path that uses the host's context would then throw.
    fSupports.fNoOpenGL = false;
    InitializeGLContext();
    // Reads the limits of whichever context the setup left current: the own one when the frame has
    // a host buffer or the own context is standalone, otherwise the host's.
    fLargestFrameSide = CurrentContextLargestFrameSide();
    writelog("--- Largest frame in one piece: %d x %d\n", fLargestFrameSide, fLargestFrameSide);
    // A usable card with OpenGL 1.4 passes, and so does one flagged as minimal. The minimal one is
    // refused by the next test instead, which also sets the minimal shading flag before it throws.
    if (!(fSupports.fGPUUsable && fSupports.fOpenGL14) && !fSupports.fMinimalOpenGL)
        KIV_THROW_OGL(kKivOGLInsufficientCard);
    if (!fSupports.fProgrammableShaders || fSupports.fMinimalOpenGL) {
        writelog("--- Programmable shaders are NOT USABLE on this hardware!\n");
        fSupports.fMinimalOpenGL = true;
        fSupports.minimalOpenGLShading = true;
        KIV_THROW_OGL(kKivOGLInsufficientCard);
    }
    writelog("--- Initializing Programmable Shading API...\n");
    writelog("--- Programmable Shading API initialization successful.\n");
    fNeedsContextCheck = false;
    // Has to follow the context setup, since the texture is made in the context that is current at
    // this point.
    if (fUseOffscreenContext) CreateScreenDepthBufferIfNecessary();
    return true;
}

bool KivGLContextManager::ActivateCurrentGLContext() {
    if (fSupports.fNoOpenGL) return false;
    writelog("> Activating current OpenGL context...\n");
    if (fDirectToScreen) {
        // Noted before any switch of context. The number decides here whether depth must be
        // attached, and in DeactivateCurrentContext whether it is detached again.
        fHostFramebufferID = RCONTEXT()->GetCurrentRenderTargetID();
        if (fHasHostDrawBuffer) return ActivateOffscreenRenderTarget();
        KIV_CHECK_GL();
        // Framebuffer 0 belongs to the window system and takes no attachments, so it is used as it
        // is; another one must have depth before the frame can start.
        return fHostFramebufferID == 0 || AttachDepthBufferToCurrentFBO();
    }
    if (!fHasHostDrawBuffer) return true;
    KIV_CHECK_GL();
    return ActivateOffscreenRenderTarget();
}

void KivGLContextManager::DeactivateCurrentGLContext() {
    DeactivateCurrentContext();
}

bool KivGLContextManager::OffScreenBufferOK() {
    return IsOffScreenBufferOK();
}

// The texture goes first because its name can only be deleted while its context still exists.
void KivGLContextManager::ReleaseGPUResources() {
    fNeedsContextCheck = true;
    DeletePersistentDepthTexture();
    ReleaseResources();
}

bool KivGLContextManager::MakeOwnContextCurrentForRelease() {
    return IsOffScreenBufferOK() && ActivateOffscreenRenderTarget();
}

int KivGLContextManager::AssertExternalGLContext() {
    const int found = DetectCurrentOpenGLContext();
    if (found == 0) KIV_THROW_OGL(kKivOGLNoActiveContext);
    return found;
}

// Repeated calls compound: a factor of 1 becomes 2, then 4. A factor of 0 stays 0.
void KivGLContextManager::DoubleTextureShrinkFactors() const {
    fSupports.fTextureShrinkFactor[0] *= 2;
    fSupports.fTextureShrinkFactor[1] *= 2;
}

// ----- Persistent depth buffer -----------------------------------------------------------------

void KivGLContextManager::DeletePersistentDepthTexture() {
    // Texture2D deletes its name only when GL still knows it.
    fDepthBuffer2.reset();
}

// May create the texture, so unlike the two size getters it needs a current context.
uint32_t KivGLContextManager::GetPersistentDepthBufferID() {
    CreateScreenDepthBufferIfNecessary();
    return fDepthBuffer2 != nullptr ? fDepthBuffer2->objectID() : kInvalidGLName;
}

int32_t KivGLContextManager::GetPersistentDepthBufferWidth() const {
    return fDepthBuffer2 != nullptr ? fDepthBuffer2->width() : -1;
}

int32_t KivGLContextManager::GetPersistentDepthBufferHeight() const {
    return fDepthBuffer2 != nullptr ? fDepthBuffer2->height() : -1;
}

void KivGLContextManager::CreateScreenDepthBufferIfNecessary() {
    // The marker for no size ends the call before GL is touched, and a texture made earlier is
    // kept.
    if (fScreenDepthSize[1] == kKivNoScreenDepthWidth) return;
    if (fDepthBuffer2 != nullptr) {
        const GLuint name = fDepthBuffer2->objectID();
        // The wrapper can outlive the context it was made in, so the name counts only while GL
        // confirms it as a texture.
        const bool known = name != kInvalidGLName && glIsTexture(name) == GL_TRUE;
        KIV_CHECK_GL();
        if (known) return;
        fDepthBuffer2->ForgetName();
        fDepthBuffer2.reset();
    }
    if (fScreenDepthSize[1] <= 0 || fScreenDepthSize[0] <= 0) return;
    writelog("NEW DEPTHBUFFER SIZE: %d x %d\n", fScreenDepthSize[1], fScreenDepthSize[0]);
    // A failed creation is only logged and leaves the pointer null: AttachDepthBufferToCurrentFBO
    // then returns false, and the next call tries again. Exceptions of unrelated types pass to the
    // caller.
    try {
        fDepthBuffer2 =
            std::make_unique<KivPersistentDepthTexture>(fScreenDepthSize[1], fScreenDepthSize[0]);
    } catch (const InternalException& e) {
        writelog("!!!!! Unable to create the depth buffer: %s\n", e.message);
        fDepthBuffer2.reset();
    }
}

bool KivGLContextManager::AttachDepthBufferToCurrentFBO() {
    if (fScreenDepthSize[1] == kKivNoScreenDepthWidth || !fUseOffscreenContext) return true;
    if (RCONTEXT()->DoesCurrentRenderTargetHasDepthBufferAttached()) return true;
    CreateScreenDepthBufferIfNecessary();
    // The own texture must exist even when the host's name is the one used. With host name 7 and
    // own name 12 the result is 7, with host name 0 it is 12, and without a texture it is 0, which
    // fails below.
    const uint32_t id = fDepthBuffer2 == nullptr        ? 0u
                        : fPersistentDepthBufferID != 0 ? fPersistentDepthBufferID
                                                        : fDepthBuffer2->objectID();
    if (id == 0) {
        writelog("!!!!! Unable to initialize Depth buffer\n");
        return false;
    }
    KIV_CHECK_GL();
    // Emptying the error queue makes the glGetError below speak for the attachment alone; an older
    // error would otherwise be taken for a failed attachment.
    KivDrainGLErrors();
    writelog("Attaching depth buffer with ID = %d...\n", static_cast<int>(id));
    RCONTEXT()->Attach2DTextureToCurrentRenderTargetAsDepth(static_cast<int32_t>(id));
    if (glGetError() != GL_NO_ERROR) {
        writelog("!!!!!!!!!!!!!!ALERT: D2S: Error attaching the depth buffer %d\n",
                 static_cast<int>(id));
        writelog("!!!!!!!!!!!!!!Current screen buffer dimensions are %d x %d\n",
                 fScreenDepthSize[1], fScreenDepthSize[0]);
        writelog("!!!!!!!!!!!!!!Persistent GL Buffer ID is  %d\n",
                 static_cast<int>(fPersistentDepthBufferID));
        return false;
    }
    // GL can accept the attachment without an error and still find the framebuffer incomplete, so
    // its status is asked separately.
    if (!RCONTEXT()->IsCurrentRenderTargetOK()) {
        writelog("!!!!!!!!!!!!ALERT: D2S:  depth buffer error\n");
        return false;
    }
    // Remembered only after success. Later frames prefer this name until a bind with a record
    // replaces it.
    fPersistentDepthBufferID = id;
    return true;
}

// ----- GL state around a pass ------------------------------------------------------------------

void KivGLContextManager::PushGLContextState() {
    KIV_CHECK_GL();
    // The save follows the zeroing, so it records the state with the default shader active, not
    // the program the caller had in use.
    ContextZeroGLState();
    fContextState.SaveState();
    KIV_CHECK_GL();
}

void KivGLContextManager::PopGLContextState() {
    fContextState.RestoreState();
    KIV_CHECK_GL();
    // Texture bindings are not among the saved groups, so what the pass left bound is cleared here
    // rather than restored.
    ContextZeroGLState();
    KIV_CHECK_GL();
}

// ----- KivGLContextManagerMACOS ----------------------------------------------------------------

KivGLContextManagerMACOS::~KivGLContextManagerMACOS() {
    // The engine releases the context before it deletes the manager; one still here (a
    // manager deleted without a release) must not outlive its owner.
    if (fCGLContextHandler != nullptr) {
        KivDestroyCocoaOpenGLOffscreenContext(fCGLContextHandler);
        fCGLContextHandler = nullptr;
    }
}

void KivGLContextManagerMACOS::InitializeGLContext() {
    if (fHostGLStatus == -1) KIV_THROW_OGL(kKivOGLExternalFailed);
    // Called ahead of both branches because it also stores the current context in
    // fSavedCGLContext, which the end of this method may restore.
    const int found = DetectCurrentOpenGLContext();
    if (!fUseOffscreenContext) {
        fDirectToScreen = true;
        writelog(
            "--------------------------------\nRendering direct-to-screen, using External Marvane "
            "GL context\n");
        AssertExternalGLContext();
    } else {
        // Sharing needs a foreign context to be current (-1) and a host status of 1. With no
        // current context, or another status, the own context is made standalone.
        fDirectToScreen = found == -1 && fHostGLStatus == 1;
        // A held own context is not replaced: it has to go through ReleaseResources before the
        // next preparation.
        if (fCGLContextHandler != nullptr) KIV_THROW_OGL(kKivOGLNoOwnContext);
        writelog("\nCGL/Cocoa context initialization:\n");
        writelog(fDirectToScreen ? "+ CGL/Cocoa context sharing with current GL context...\n"
                                 : "+ CGL/Cocoa context creating standalone...\n");
        fCGLContextHandler = KivInitCocoaOpenGLOffscreenContext(fDirectToScreen);
        if (fCGLContextHandler == nullptr) {
            writelog("- ERROR: CGL/Cocoa context failed to create - fCGLContextHandler is NULL!\n");
            KIV_THROW_OGL(kKivOGLNoOwnContext);
        }
        writelog("+ CGL/Cocoa context succesfully created!\n");
        // Detection queries the current context, so the new one must be current before it starts.
        CGLSetCurrentContext(fCGLContextHandler);
    }
    try {
        InitializeExtensions();
    } catch (const std::bad_alloc&) {
        // Nothing of the detection was stored: the context goes with it, so that the next
        // preparation makes a new one and detects again.
        ReleaseResources();
        throw;
    }
    // Frames with a host buffer are drawn in the own context, which therefore stays current.
    if (fHasHostDrawBuffer) return;
    if (fDirectToScreen) {
        writelog("+ Restoring old CGL context...\n");
        CGLSetCurrentContext(fSavedCGLContext);
    } else {
        writelog("+ Old CGL context is not shared - not restoring...\n");
    }
}

bool KivGLContextManagerMACOS::ActivateOffscreenRenderTarget() {
    if (fCGLContextHandler == nullptr) {
        writelog("+CGL: Current context is NULL, no offscreen target available...\n");
        return false;
    }
    // Leaving early also protects fSavedCGLContext: storing the current context now would record
    // our own as the one to go back to.
    if (CGLGetCurrentContext() == fCGLContextHandler) {
        writelog("+CGL: We are already in offscreen mode, nothing to do.");
        return true;
    }
    writelog("+CGL: getting current context value...");
    fSavedCGLContext = CGLGetCurrentContext();
    writelog(" CGL = %s \n", ContextText(fSavedCGLContext));
    writelog("+CGL: switching to new context %s...\n", ContextText(fCGLContextHandler));
    return CGLSetCurrentContext(fCGLContextHandler) == kCGLNoError;
}

int KivGLContextManagerMACOS::DetectCurrentOpenGLContext() {
    if (fSupports.fNoOpenGL) return 0;
    writelog("Detecting APPLE OpenGL Context: ");
    fSavedCGLContext = CGLGetCurrentContext();
    if (fSavedCGLContext == nullptr) {
        writelog("--- No Context Detected!\n");
        return 0;
    }
    writelog(" CGL = %s \n", ContextText(fSavedCGLContext));
    writelog(" -- FBO %d -- \n", static_cast<int>(BoundFramebuffer()));
    if (fSavedCGLContext == fCGLContextHandler) {
        writelog(" (our own) ");
        // Our own context is not one to return to. Null is kept instead, and restoring it leaves
        // no context current.
        fSavedCGLContext = nullptr;
        return 1;
    }
    return -1;
}

void KivGLContextManagerMACOS::ReleaseResources() {
    if (fCGLContextHandler == nullptr) return;
    writelog("Destroying CGL context...\n");
    // Read before the destruction, since destroying the current context can leave none current.
    // The old handle is afterwards only compared, not used.
    const CGLContextObj current = CGLGetCurrentContext();
    KivDestroyCocoaOpenGLOffscreenContext(fCGLContextHandler);
    const CGLContextObj destroyed = fCGLContextHandler;
    fCGLContextHandler = nullptr;
    writelog(" CGL Context destroyed.\n");
    // With the own context current (a frame or a release switched to it), the context that
    // was current before the switch comes back; it may be none.
    CGLSetCurrentContext(current != destroyed ? current : fSavedCGLContext);
}

bool KivGLContextManagerMACOS::MakeOffscreenContextCurrent() {
    return true;
}

void KivGLContextManagerMACOS::DeactivateCurrentContext() {
    if (fSupports.fNoOpenGL) return;
    if (!fDirectToScreen) {
        // The context current before ours may have been destroyed since (another document's
        // engine finished): then ours is released and none stays current.
        if (CGLSetCurrentContext(fSavedCGLContext) != kCGLNoError) CGLSetCurrentContext(nullptr);
        return;
    }
    if (fHasHostDrawBuffer) {
        // Must run before the switch below, while the context that was drawn in is still current.
        ContextZeroGLState();
        writelog("Restoring MAC External Context.\n");
        writelog(" CGL = %s ", ContextText(fSavedCGLContext));
        if (fSavedCGLContext != nullptr) {
            writelog("+ Restoring old CGL context ");
            writelog(" old CGL context = %s \n", ContextText(fSavedCGLContext));
        } else {
            writelog("+ Old CGL context is NULL - switching OGL off...\n");
        }
        CGLSetCurrentContext(fSavedCGLContext);
        return;
    }
    const GLint framebuffer = BoundFramebuffer();
    if (fDepthBuffer2 != nullptr && fHostFramebufferID != 0 &&
        fScreenDepthSize[1] != kKivNoScreenDepthWidth) {
        writelog("Detaching depth buffer from the current Framebuffer (FBO %d)...",
                 static_cast<int>(framebuffer));
        // Renderbuffer 0 empties the depth attachment point even when a texture is attached there,
        // so the host's framebuffer no longer refers to the lent texture.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
        KIV_CHECK_GL();
        writelog("OK\n");
    }
}

// Tells whether the own context exists, not whether it is current.
bool KivGLContextManagerMACOS::IsOffScreenBufferOK() {
    return fCGLContextHandler != nullptr;
}

std::unique_ptr<KivGLContextManager> CreateGLContextManager() {
    return std::make_unique<KivGLContextManagerMACOS>();
}
