#pragma once
// The engine's OpenGL context: its own offscreen context or the host's, checked once per
// preparation, made current at the start of every frame and put back at its end, with the
// card's capability record, the texture shrink factors and, for frames drawn straight into
// a host framebuffer without depth, a persistent depth texture of the host screen's size.
// The engine makes one manager on its first bind, refreshes it from the host's state on
// every bind and deletes it last.
//
// Which context a frame uses:
//   own-context byte 0: the host's context, which must be current (direct to screen);
//   own-context byte 1, host context current and shareable: an own context sharing the
//     host's objects; frames with a host buffer draw into it, frames without one draw into
//     the host's framebuffer (direct to screen);
//   own-context byte 1 otherwise: an own standalone context; frames with a host buffer
//     draw into it, other frames leave the current context alone.
// Each manager creates and destroys its own handle: two engines never share or destroy
// each other's context.
//
// A refusal of OpenGL is an ExceptionOGL with one of the fixed texts of
// opengl_core/KivGLExceptions.h and code 0; the engine catches it and goes on without
// OpenGL. Activation failures are results, not exceptions.
//
// Host thread only; nothing is locked. The manager switches the thread's current context.

#include <cstdint>
#include <memory>

#include "opengl_core/KivGLStateSaving.h"
#include "opengl_core/KivHardwareSupportFlags.h"
#include "platform/os/PlatformGLContext.h"

struct RenderRecord;
struct RenderState;
class KivPersistentDepthTexture;

// The video memory the manager assumes, in bytes, whatever the host reports.
inline constexpr uint32_t kKivAssumedVideoMemoryBytes = 134217728;
// The context-state groups saved around a pass: viewport, depth, blending, program.
inline constexpr unsigned kKivContextStateGroups =
    kKivSaveViewport | kKivSaveDepth | kKivSaveBlending | kKivSaveProgram;

class KivGLContextManager {
  public:
    KivGLContextManager();
    // Deletes the persistent depth texture's wrapper; the own context must have been
    // released before (ReleaseGPUResources), with it current or no context current.
    virtual ~KivGLContextManager();
    KivGLContextManager(const KivGLContextManager&) = delete;
    KivGLContextManager& operator=(const KivGLContextManager&) = delete;

    // On every bind, before any other operation of the call.
    void UpdateFromHostState(const RenderRecord* record, const RenderState* state);
    // True when it prepared the context now, false when nothing was to be done; a refusal
    // throws ExceptionOGL and leaves the check due. A detection that runs out of memory
    // throws std::bad_alloc, with the own context it made gone and the check due. error is
    // always 0.
    bool CheckAndPrepareGLContext(int& error);
    // False when OpenGL is off or the frame's target cannot be made current.
    bool ActivateCurrentGLContext();
    void DeactivateCurrentGLContext();
    bool OffScreenBufferOK();
    // Deletes the persistent depth texture, then the own context; the next preparation
    // checks again and makes a new one.
    void ReleaseGPUResources();
    // Makes the own context current for a release of the GL objects made in it, when it
    // exists and another context (or none) is current; false otherwise. The context current
    // before is made current again once the own context is destroyed.
    bool MakeOwnContextCurrentForRelease();
    // Throws "Unable to get active OpenGL context!" when no context is current; else 1
    // for the own context, -1 for another.
    int AssertExternalGLContext();
    // Doubles both texture shrink factors of the capability record.
    void DoubleTextureShrinkFactors() const;
    // The viewport, depth, blending and program saved into fContextState around a pass, the
    // texture units zeroed (ContextZeroGLState) before the save and after the restore, and
    // pending GL errors reported on both sides. One save at a time; StPassContextState pairs
    // the two for a scope.
    void PushGLContextState();
    void PopGLContextState();

    // The persistent screen depth texture, created when needed; 47789 when there is none.
    uint32_t GetPersistentDepthBufferID();
    // Its size as created, -1 when there is none.
    int32_t GetPersistentDepthBufferWidth() const;
    int32_t GetPersistentDepthBufferHeight() const;
    // Keeps a live depth texture even when the screen size changed; a texture whose context
    // is gone is dropped without a GL deletion and made again at the current size.
    void CreateScreenDepthBufferIfNecessary();
    // Attaches the depth texture (or the host's own) to the bound framebuffer when that has
    // no depth yet; false, with the alert lines logged, when it cannot.
    bool AttachDepthBufferToCurrentFBO();

    // Capability detection on the current context (KivHardwareCapabilityDetection.cpp), or
    // the copy of gSupports once a detection completed. std::bad_alloc passes to the caller
    // with nothing stored; any other failure is swallowed with the record as far as filled.
    void InitializeExtensions();
    bool IsCardNVIDIA() const;
    bool IsCardINTEL() const;

    KivHardwareSupportFlags& Supports() { return fSupports; }
    const KivHardwareSupportFlags& Supports() const { return fSupports; }
    bool NeedsContextCheck() const { return fNeedsContextCheck; }
    bool UseOffscreenContext() const { return fUseOffscreenContext; }
    bool DirectToScreen() const { return fDirectToScreen; }
    bool HasHostDrawBuffer() const { return fHasHostDrawBuffer; }
    int32_t HostGLStatus() const { return fHostGLStatus; }
    bool ShadersCompiled() const { return fShadersCompiled; }
    // The widest and tallest frame the prepared context can draw and read back in one piece:
    // the smaller of its largest renderbuffer and its largest viewport. 0 until a context has
    // been prepared.
    int32_t LargestFrameSide() const { return fLargestFrameSide; }
    void SetShadersCompiled(bool compiled) { fShadersCompiled = compiled; }

  protected:
    virtual void InitializeGLContext() = 0;
    virtual bool ActivateOffscreenRenderTarget() = 0;
    virtual int DetectCurrentOpenGLContext() = 0;
    virtual void ReleaseResources() = 0;
    virtual bool MakeOffscreenContextCurrent() = 0;
    virtual void DeactivateCurrentContext() = 0;
    virtual bool IsOffScreenBufferOK() = 0;

    void DeletePersistentDepthTexture();

    KivGLContextState fContextState{kKivContextStateGroups};
    bool fDirectToScreen = false;
    bool fUseOffscreenContext = true;
    // Zero at construction; mutable because the texture budget doubles the shrink factors
    // through a const manager.
    mutable KivHardwareSupportFlags fSupports;
    bool fNeedsContextCheck = true;
    int32_t fHostFramebufferID = -1;
    std::unique_ptr<KivPersistentDepthTexture> fDepthBuffer2;
    bool fHasHostDrawBuffer = false;
    // The host screen's depth buffer: height, then width; a width of -2000 means no size.
    int32_t fScreenDepthSize[2] = {0, 0};
    uint32_t fPersistentDepthBufferID = 0;
    uint32_t fTotalVideoMemory = 0;
    // -1: the host's OpenGL failed to initialise; 1: the host's context may be shared.
    int32_t fHostGLStatus = 0;
    bool fShadersCompiled = false;
    int32_t fLargestFrameSide = 0;
};

// The manager of this platform: the own offscreen context (the platform layer's stand-in for
// the window system's pixel-buffer context) and the context current before the engine
// switched to it.
class KivGLContextManagerMACOS final : public KivGLContextManager {
  public:
    KivGLContextManagerMACOS() = default;
    ~KivGLContextManagerMACOS() override;

  protected:
    void InitializeGLContext() override;
    bool ActivateOffscreenRenderTarget() override;
    int DetectCurrentOpenGLContext() override;
    void ReleaseResources() override;
    bool MakeOffscreenContextCurrent() override;
    void DeactivateCurrentContext() override;
    bool IsOffScreenBufferOK() override;

  private:
    CGLContextObj fSavedCGLContext = nullptr;
    CGLContextObj fCGLContextHandler = nullptr;
};

// A new manager for this platform.
std::unique_ptr<KivGLContextManager> CreateGLContextManager();

// Puts the calling thread's current context back when the scope ends: preparing or releasing
// the own context switches to it, and the host's thread must find its own context again (or
// none, when the one it had is gone meanwhile). Frames make their context current themselves.
class StCallerGLContext {
  public:
    StCallerGLContext() : fContext(CGLGetCurrentContext()) {}
    ~StCallerGLContext() {
        if (CGLGetCurrentContext() == fContext) return;
        if (CGLSetCurrentContext(fContext) != kCGLNoError) CGLSetCurrentContext(nullptr);
    }
    StCallerGLContext(const StCallerGLContext&) = delete;
    StCallerGLContext& operator=(const StCallerGLContext&) = delete;

  private:
    const CGLContextObj fContext;
};

// Logs "Zeroing GL state... ", binds texture 0 as 2D and rectangle texture on the first
// (at most 8) units through the cached unit states, then activates the default shader.
void ContextZeroGLState();

// The manager's context state pushed for the scope's life and popped at its end.
class StPassContextState {
  public:
    explicit StPassContextState(KivGLContextManager& manager) : fManager(manager) {
        fManager.PushGLContextState();
    }
    ~StPassContextState() { fManager.PopGLContextState(); }
    StPassContextState(const StPassContextState&) = delete;
    StPassContextState& operator=(const StPassContextState&) = delete;

  private:
    KivGLContextManager& fManager;
};
