#pragma once
// Scope guards that save GL state and put it back.
//
// StackSaveRestoreState snapshots all the GL state the engine touches (the current
// context, viewport, blending, polygon mode, depth, colour mask, culling, framebuffer
// binding, clear colour, and the 2D and rectangle bindings with their sampling on every
// texture unit) and writes it back when destroyed. Afterwards no program is current and
// unit 0 is active with no 2D texture bound: the current program and the active unit are
// not part of the snapshot. With no context current at the snapshot, GL is left alone
// both ways.
//
// KivGLContextState saves selected groups around one pass: kKivSaveViewport, kKivSaveDepth,
// kKivSaveBlending, kKivSaveProgram; the framebuffer binding goes with depth or program.
// It restores the binding through the global cache, which so learns it.
//
// CScopeForcePointRendering makes triangle draws emit points while a forcing scope lives.
// Guards nest; inner ones restore first. Threads: the engine's calling thread.

#include <array>
#include <cstddef>
#include <cstdint>

#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLStateRecords.h"
#include "opengl_core/KivGLTextureUnitState.h"

class StackSaveRestoreState {
  public:
    // With save false nothing is read now and nothing restored later.
    explicit StackSaveRestoreState(bool save);
    virtual ~StackSaveRestoreState();
    StackSaveRestoreState(const StackSaveRestoreState&) = delete;
    StackSaveRestoreState& operator=(const StackSaveRestoreState&) = delete;

    // A context was current at the snapshot.
    bool ContextPresent() const { return mCoreContext.IsContextThere(); }

  private:
    void Snapshot();
    void Restore();

    bool mSave;
    KivRCoreContextState mCoreContext;
    KivRViewportState mViewport;
    KivRBlendState mBlend;
    KivRTriangleFillState mTriangleFill;
    KivRDepthBufferState mDepth;
    KivRColorMaskState mColorMask;
    KivRFaceCullingState mFaceCulling;
    std::array<KivRTextureUnitState, KivRTextureUnitState::kUnits> mUnits2D;
    std::array<KivRTextureUnitState, KivRTextureUnitState::kUnits> mUnitsRect;
    KivRRenderTargetState mRenderTarget;
    KivRClearingState mClearing;
};

enum KivGLContextStateFlags : unsigned {
    kKivSaveViewport = 1,
    kKivSaveDepth = 2,
    kKivSaveBlending = 4,
    kKivSaveProgram = 8,
};

class KivGLContextState {
  public:
    // Everything zero; nothing is read.
    explicit KivGLContextState(unsigned flags);
    virtual ~KivGLContextState() = default;

    // Everything zero, the flags too.
    void Initialize();
    void SaveState();
    void RestoreState();

    unsigned flags() const { return mFlags; }

  private:
    bool SavesFramebuffer() const { return (mFlags & (kKivSaveDepth | kKivSaveProgram)) != 0; }

    int32_t mViewport[4];
    bool mDepthTest;
    uint32_t mDepthFunction;
    float mDepthClearValue;
    float mDepthRange[2];
    bool mDepthWriteMask;
    bool mBlending;
    uint32_t mBlendFactors[4];  // source and destination colour, source and destination alpha
    int32_t mProgram;
    int32_t mFramebuffer;
    unsigned mFlags;
};

class CStackSavedKivGLContextState : public KivGLContextState {
  public:
    explicit CStackSavedKivGLContextState(unsigned flags) : KivGLContextState(flags) {
        SaveState();
    }
    ~CStackSavedKivGLContextState() override { RestoreState(); }
    CStackSavedKivGLContextState(const CStackSavedKivGLContextState&) = delete;
    CStackSavedKivGLContextState& operator=(const CStackSavedKivGLContextState&) = delete;
};

class CScopeForcePointRendering {
  public:
    explicit CScopeForcePointRendering(bool force);
    ~CScopeForcePointRendering();
    CScopeForcePointRendering(const CScopeForcePointRendering&) = delete;
    CScopeForcePointRendering& operator=(const CScopeForcePointRendering&) = delete;

    static bool IsPointRenderingForced() { return fPointRendering > 0; }

  private:
    static inline int32_t fPointRendering = 0;
    bool mForce;
};

// ----- The render target put back at the end of a scope ------------------------------------
// Reads the bound render target through the state cache when made and binds it again when
// destroyed. A scope that deletes the target it found bound names it to ForgetIfDeleted, so
// that the default target is bound in its place.
class KivScopedRenderTarget {
  public:
    KivScopedRenderTarget() : mPrevious(RCONTEXT()->GetCurrentRenderTargetID()) {}
    ~KivScopedRenderTarget() { RCONTEXT()->SetRenderTarget(mPrevious); }
    KivScopedRenderTarget(const KivScopedRenderTarget&) = delete;
    KivScopedRenderTarget& operator=(const KivScopedRenderTarget&) = delete;

    int32_t Previous() const { return mPrevious; }
    void ForgetIfDeleted(int32_t deleted) {
        if (mPrevious == deleted) mPrevious = 0;
    }

  private:
    int32_t mPrevious;
};

// ----- Depth test, scissor and pack rows put back at the end of a scope ---------------------
// KivScopedDepthTest reads whether depth testing is on when made and sets it so again through
// the state cache when destroyed. KivScopedScissor, when asked, limits drawing to the
// bottom-left width x height and puts the scissor test and box back. KivScopedPackedRows makes
// rows leave GL packed and 4-byte aligned (no row length, no skips) and puts the pack state
// back. The current context must be the same at both ends.
class KivScopedDepthTest {
  public:
    KivScopedDepthTest();
    ~KivScopedDepthTest();
    KivScopedDepthTest(const KivScopedDepthTest&) = delete;
    KivScopedDepthTest& operator=(const KivScopedDepthTest&) = delete;

  private:
    bool mWasEnabled;
};

class KivScopedScissor {
  public:
    KivScopedScissor(bool on, int32_t width, int32_t height);
    ~KivScopedScissor();
    KivScopedScissor(const KivScopedScissor&) = delete;
    KivScopedScissor& operator=(const KivScopedScissor&) = delete;

  private:
    const bool mOn;
    bool mWasEnabled = false;
    int32_t mBox[4] = {0, 0, 0, 0};
};

class KivScopedPackedRows {
  public:
    KivScopedPackedRows();
    ~KivScopedPackedRows();
    KivScopedPackedRows(const KivScopedPackedRows&) = delete;
    KivScopedPackedRows& operator=(const KivScopedPackedRows&) = delete;

  private:
    int32_t mAlignment = 4;
    int32_t mRowLength = 0;
    int32_t mSkipRows = 0;
    int32_t mSkipPixels = 0;
};
