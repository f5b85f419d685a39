/*
 * Decides whether OpenGL may be used, and switches the current CGL context around a frame. The
 * base class holds the policy and hands platform work to virtual hooks that the macOS class fills
 * in. Host state must be copied in first, because the context check reads the host status from it
 * and activation reads the draw-buffer flag. Activation saves the context it replaces, and
 * deactivation makes that saved one current again.
 */
#include "engine/gl/KivGLContextManager.h"

#include <cstring>

#include "base/source/KivLog.h"
#include "base/source/KivPaths.h"
#include "engine/gl/shadersources/KivShaderSourceProvider.h"
#include "opengl_core/KivGLExceptions.h"
#include "state/source/RenderRecord.h"
#include "state/source/RenderState.h"

namespace {

// Case-sensitive, so a lower-case word matches only lower-case text; both pointers must be
// non-null.
bool CardTextContains(const char* text, const char* word) {
    return std::strstr(text, word) != nullptr;
}

}  // namespace

KivGLContextManager::KivGLContextManager() {
    KivZeroHardwareSupportFlags(fSupports);
}

KivGLContextManager::~KivGLContextManager() {
    writelog("Deleting fDepthBuffer2...\n");
}

void KivGLContextManager::UpdateFromHostState(const RenderRecord* record,
                                              const RenderState* state) {
    // Recomputed on each call, so a null record clears the flag, while the depth buffer ID below
    // keeps its previous value.
    fHasHostDrawBuffer = record != nullptr && record->destination.pixels != nullptr;
    fTotalVideoMemory = kKivAssumedVideoMemoryBytes;
    if (record != nullptr)
        fPersistentDepthBufferID = record->overlaySettings.persistentDepthBufferID;
    // A null state leaves the screen size, host status and offscreen choice of the previous call
    // in force.
    if (state == nullptr) return;
    fScreenDepthHeight = state->screenDepthHeight;
    fScreenDepthWidth = state->screenDepthWidth;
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
    // Cleared only after the two refusals above, which leave the flag as it was.
    fSupports.fNoOpenGL = false;
    InitializeGLContext();
    if (!(fSupports.fGPUUsable && fSupports.fOpenGL14) && !fSupports.minimalOpenGL)
        KIV_THROW_OGL(kKivOGLInsufficientCard);
    // Minimal OpenGL passes the test above but is refused here. A usable card with OpenGL 1.4 and
    // no shaders gets this far, is marked minimal and then throws.
    if (!fSupports.fProgrammableShaders || fSupports.minimalOpenGL) {
        writelog("--- Programmable shaders are NOT USABLE on this hardware!\n");
        fSupports.minimalOpenGL = true;
        KIV_THROW_OGL(kKivOGLInsufficientCard);
    }
    writelog("--- Initializing Programmable Shading API...\n");
    writelog("--- Programmable Shading API initialization successful.\n");
    // Reached only when nothing threw, so a refused check runs in full on the next call.
    fNeedsContextCheck = false;
    // The persistent screen depth buffer is made with the own context; no context exists in
    // this build once the check gets here.
    return true;
}

bool KivGLContextManager::ActivateCurrentGLContext() {
    if (fSupports.fNoOpenGL) return false;
    writelog("> Activating current OpenGL context...\n");
    // Direct-to-screen frames need the host's context, which only a made context adopts.
    if (fDirectToScreen) return false;
    // Without a host pixel buffer this succeeds and leaves the current context as it is.
    if (!fHasHostDrawBuffer) return true;
    return ActivateOffscreenRenderTarget();
}

void KivGLContextManager::DeactivateCurrentGLContext() {
    DeactivateCurrentContext();
}

bool KivGLContextManager::OffScreenBufferOK() {
    return IsOffScreenBufferOK();
}

void KivGLContextManager::ReleaseGPUResources() {
    fNeedsContextCheck = true;
    ReleaseResources();
}

// Factors of 1 become 2, then 4 on a second call; a factor of 0 stays 0.
void KivGLContextManager::DoubleTextureShrinkFactors() const {
    fSupports.horizontalMipDivisor *= 2;
    fSupports.verticalMipDivisor *= 2;
}

bool KivGLContextManager::IsCardNVIDIA() const {
    return CardTextContains(fSupports.fVendor, "nvidia") ||
           CardTextContains(fSupports.fRenderer, "nvidia");
}

bool KivGLContextManager::IsCardINTEL() const {
    return CardTextContains(fSupports.fVendor, "intel") ||
           CardTextContains(fSupports.fRenderer, "intel");
}

void KivGLContextManagerMACOS::InitializeGLContext() {
    if (fHostGLStatus == -1) KIV_THROW_OGL(kKivOGLExternalFailed);
    KIV_THROW_OGL(kKivOGLNoOwnContext);
}

bool KivGLContextManagerMACOS::ActivateOffscreenRenderTarget() {
    if (fCGLContextHandler == nullptr) {
        writelog("+CGL: Current context is NULL, no offscreen target available...\n");
        return false;
    }
    // Returning before the save keeps the context stored earlier; saving here would replace it
    // with our own, and deactivation could not restore the host's.
    if (CGLGetCurrentContext() == fCGLContextHandler) {
        writelog("+CGL: We are already in offscreen mode, nothing to do.");
        return true;
    }
    fSavedCGLContext = CGLGetCurrentContext();
    return CGLSetCurrentContext(fCGLContextHandler) == kCGLNoError;
}

// Returns 0 for no context or OpenGL off, 1 for our own context and -1 for a foreign one, which
// stays saved for deactivation.
int KivGLContextManagerMACOS::DetectCurrentOpenGLContext() {
    if (fSupports.fNoOpenGL) return 0;
    writelog("Detecting APPLE OpenGL Context: ");
    fSavedCGLContext = CGLGetCurrentContext();
    if (fSavedCGLContext == nullptr) {
        writelog("--- No Context Detected!\n");
        return 0;
    }
    writelog(" CGL = %p \n", static_cast<void*>(fSavedCGLContext));
    if (fSavedCGLContext == fCGLContextHandler) {
        writelog(" (our own) ");
        // Forgets our own context, so a later deactivation leaves none current instead of
        // selecting it again.
        fSavedCGLContext = nullptr;
        return 1;
    }
    return -1;
}

void KivGLContextManagerMACOS::ReleaseResources() {
    // The own context is never made in this build, so there is none to destroy.
}

bool KivGLContextManagerMACOS::MakeOffscreenContextCurrent() {
    return true;
}

void KivGLContextManagerMACOS::DeactivateCurrentContext() {
    if (fSupports.fNoOpenGL) return;
    if (!fDirectToScreen) CGLSetCurrentContext(fSavedCGLContext);
}

bool KivGLContextManagerMACOS::IsOffScreenBufferOK() {
    return fCGLContextHandler != nullptr;
}

// The caller owns the result and may delete it through the base pointer, since the base destructor
// is virtual.
KivGLContextManager* CreateGLContextManager() {
    return new KivGLContextManagerMACOS();
}
