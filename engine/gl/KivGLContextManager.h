#pragma once
// The engine's OpenGL context: its own offscreen context or the host's, checked once per
// preparation, with the card's capability record and the texture shrink factors. The engine
// makes one on its first bind and refreshes it from the host's state on every bind.
//
// A refusal of OpenGL is an ExceptionOGL with one of the fixed texts of
// opengl_core/KivGLExceptions.h; the engine catches it and goes on without OpenGL.
//
// This build makes no context of its own: KivGLContextManagerMACOS refuses the context when
// the check gets that far, so every GL request is answered as on a machine without OpenGL
// and the engine ray traces its frames. The check's bookkeeping (marker file, host status,
// tier rule, the need for a new check after a release) is complete.
//
// Host thread only; nothing is locked.

#include <cstdint>

#include "engine/gl/KivHardwareSupportFlags.h"
#include "platform/PlatformGLContext.h"

struct RenderRecord;
struct RenderState;

// The video memory the manager assumes, in bytes, whatever the host reports.
inline constexpr uint32_t kKivAssumedVideoMemoryBytes = 134217728;
// The screen depth-buffer width that means the host gives no screen size.
inline constexpr int32_t kKivNoScreenDepthSize = -2000;

class KivGLContextManager {
  public:
    KivGLContextManager();
    virtual ~KivGLContextManager();
    KivGLContextManager(const KivGLContextManager&) = delete;
    KivGLContextManager& operator=(const KivGLContextManager&) = delete;

    // On every bind, before any other operation of the call.
    void UpdateFromHostState(const RenderRecord* record, const RenderState* state);
    // True when it prepared the context now, false when nothing was to be done; a refusal
    // throws ExceptionOGL and leaves the check due. error is always 0.
    bool CheckAndPrepareGLContext(int& error);
    // False when OpenGL is off or the frame's target cannot be made current.
    bool ActivateCurrentGLContext();
    void DeactivateCurrentGLContext();
    bool OffScreenBufferOK();
    // Drops the own context; the next preparation checks again.
    void ReleaseGPUResources();
    // Doubles both texture shrink factors of the capability record.
    void DoubleTextureShrinkFactors() const;

    bool IsCardNVIDIA() const;
    bool IsCardINTEL() const;

    KivHardwareSupportFlags& Supports() { return fSupports; }
    const KivHardwareSupportFlags& Supports() const { return fSupports; }
    bool NeedsContextCheck() const { return fNeedsContextCheck; }
    bool UseOffscreenContext() const { return fUseOffscreenContext; }
    bool HasHostDrawBuffer() const { return fHasHostDrawBuffer; }
    int32_t HostGLStatus() const { return fHostGLStatus; }
    bool ShadersCompiled() const { return fShadersCompiled; }
    void SetShadersCompiled(bool compiled) { fShadersCompiled = compiled; }

  protected:
    virtual void InitializeGLContext() = 0;
    virtual bool ActivateOffscreenRenderTarget() = 0;
    virtual int DetectCurrentOpenGLContext() = 0;
    virtual void ReleaseResources() = 0;
    virtual bool MakeOffscreenContextCurrent() = 0;
    virtual void DeactivateCurrentContext() = 0;
    virtual bool IsOffScreenBufferOK() = 0;

    bool fDirectToScreen = false;
    bool fUseOffscreenContext = true;
    // Zero at construction; mutable because the texture budget doubles the shrink factors
    // through a const manager.
    mutable KivHardwareSupportFlags fSupports;
    bool fNeedsContextCheck = true;
    int32_t fHostFramebufferID = -1;
    bool fHasHostDrawBuffer = false;
    int32_t fScreenDepthHeight = 0;
    int32_t fScreenDepthWidth = 0;
    uint32_t fPersistentDepthBufferID = 0;
    uint32_t fTotalVideoMemory = 0;
    // -1: the host's OpenGL failed to initialise; 1: the host's context may be shared.
    int32_t fHostGLStatus = 0;
    bool fShadersCompiled = false;
};

// The manager of this platform's build: the context handles of the own offscreen context and
// of the one current before the engine switched to it. The own context is never made here.
class KivGLContextManagerMACOS final : public KivGLContextManager {
  public:
    KivGLContextManagerMACOS() = default;
    ~KivGLContextManagerMACOS() override = default;

  protected:
    // Refuses as a machine without OpenGL does: the own context cannot be made.
    void InitializeGLContext() override;
    bool ActivateOffscreenRenderTarget() override;
    int DetectCurrentOpenGLContext() override;
    void ReleaseResources() override;
    bool MakeOffscreenContextCurrent() override;
    void DeactivateCurrentContext() override;
    bool IsOffScreenBufferOK() override;

    CGLContextObj fSavedCGLContext = nullptr;
    CGLContextObj fCGLContextHandler = nullptr;
};

// A new manager for this platform.
KivGLContextManager* CreateGLContextManager();
