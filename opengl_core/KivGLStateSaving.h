#pragma once
// Scope guards that save GL state and put it back. Every temporary change of GL state is
// made under one of these, so that a throw or an early return leaves GL as it was found.
// Guards nest; inner ones restore first. Threads: the engine's calling thread. None owns a
// GL object.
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
// The single-purpose guards below save one piece of state each, read through the global
// state cache RCONTEXT() where it holds that state, and put it back through the cache:
//   - StRestoreRenderTarget: the bound framebuffer; dismissed, it keeps the scope's binding.
//   - StRestoreCheckedRenderTarget: the bound framebuffer, its attachments let go and the
//     saved name checked.
//   - StRestoreViewport: the viewport.
//   - StRestoreDepthTest: whether depth testing is on.
//   - StRestoreDepthRange: the depth range.
//   - StDepthWritesOff: depth writes off for the scope, on again at its end.
//   - StRestoreCachedRecord<member>: one whole record of the cache (culling, fill, ...).
//   - StRestore2DTexture: the 2D texture of a unit (the active one by default), rebound
//     through the cache's unit record.
//   - StRestoreTextureBinding: the texture of one target on the active unit, rebound
//     straight to GL (the cache's unit record is left alone).
//   - StRestoreActiveTextureUnit: the active texture unit.
//   - StMirroredWinding: front faces wound the other way while a mirrored image is drawn.
//   - StScissorBox: the scissor test on a bottom-left box (the cache holds no scissor).
//   - StPackRowsTight: tight, unskipped pixel rows for reading back.
//   - StSavedMatrices: the projection and the model-view.
//   - StUnitSquareMatrices: identity model-view and the unit-square projection.
//
// CScopeForcePointRendering makes triangle draws emit points while a forcing scope lives.

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLMatrixContext.h"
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

// The render target bound when the guard is made comes back when it ends (through the
// cache, which asks GL which one is bound). The binding form binds `target` at once. A guard
// may be handed on, so that an Activate can return it; the one moved from restores nothing.
// A scope that binds a target of its own for its caller dismisses the guard once it has
// succeeded: the binding then stays, while a throw before the dismissal still restores.
class StRestoreRenderTarget {
  public:
    StRestoreRenderTarget();
    explicit StRestoreRenderTarget(int32_t target);
    ~StRestoreRenderTarget();
    StRestoreRenderTarget(StRestoreRenderTarget&& other) noexcept
        : mPrevious(other.mPrevious), mArmed(std::exchange(other.mArmed, false)) {}
    StRestoreRenderTarget(const StRestoreRenderTarget&) = delete;
    StRestoreRenderTarget& operator=(const StRestoreRenderTarget&) = delete;
    StRestoreRenderTarget& operator=(StRestoreRenderTarget&&) = delete;

    int32_t Previous() const { return mPrevious; }
    // A scope that deletes the target it found bound names it here, so that the default
    // target is bound in its place.
    void ForgetIfDeleted(int32_t deleted) {
        if (mPrevious == deleted) mPrevious = 0;
    }
    void Dismiss() { mArmed = false; }

  private:
    int32_t mPrevious;
    bool mArmed = true;
};

// The render target bound at the start comes back at the end, checked, for scopes that
// attach their own textures to framebuffers and may delete framebuffers. When another
// framebuffer is bound at the end, its colour and depth attachments are let go first, so that
// none of the scope's textures stays attached; a saved name that is no framebuffer any more
// (deleted meanwhile) gives the context's own, with an error in the log. With the saved
// target still bound nothing is done. Restore does this early, once, and tells whether a
// target was put back. The binding form binds `target` at once.
// The log line and the order of the detachment are the caller's own (the shadow pass
// names itself and lets go of depth first).
class StRestoreCheckedRenderTarget {
  public:
    enum class DetachOrder { kColourFirst, kDepthFirst };

    StRestoreCheckedRenderTarget();
    explicit StRestoreCheckedRenderTarget(int32_t target,
                                          const char* unbindingLog = "Unbinding textures...\n",
                                          DetachOrder order = DetachOrder::kColourFirst);
    ~StRestoreCheckedRenderTarget() { Restore(); }
    StRestoreCheckedRenderTarget(const StRestoreCheckedRenderTarget&) = delete;
    StRestoreCheckedRenderTarget& operator=(const StRestoreCheckedRenderTarget&) = delete;

    bool Restore();
    int32_t Previous() const { return mPrevious; }

  private:
    int32_t mPrevious;
    const char* mUnbindingLog = "Unbinding textures...\n";
    DetachOrder mOrder = DetachOrder::kColourFirst;
    bool mArmed = true;
};

// The viewport read from GL at the start, set again through the cache at the end.
class StRestoreViewport {
  public:
    StRestoreViewport();
    ~StRestoreViewport();
    StRestoreViewport(const StRestoreViewport&) = delete;
    StRestoreViewport& operator=(const StRestoreViewport&) = delete;

    const KivRViewportState& Saved() const { return mSaved; }

  private:
    KivRViewportState mSaved;
};

// Whether depth testing was on at the start (the cache's record, refreshed from GL), set
// again through the cache at the end.
class StRestoreDepthTest {
  public:
    StRestoreDepthTest();
    ~StRestoreDepthTest();
    StRestoreDepthTest(const StRestoreDepthTest&) = delete;
    StRestoreDepthTest& operator=(const StRestoreDepthTest&) = delete;

    bool WasEnabled() const { return mWasEnabled; }

  private:
    bool mWasEnabled;
};

// The depth range at the start, set again through the cache at the end.
class StRestoreDepthRange {
  public:
    StRestoreDepthRange();
    ~StRestoreDepthRange();
    StRestoreDepthRange(const StRestoreDepthRange&) = delete;
    StRestoreDepthRange& operator=(const StRestoreDepthRange&) = delete;

    double Near() const { return mRange[0]; }
    double Far() const { return mRange[1]; }

  private:
    double mRange[2] = {0.0, 1.0};
};

// Depth writes off for the scope; on again at its end, also when drawing throws, or the
// next frame would clear no depth.
class StDepthWritesOff {
  public:
    StDepthWritesOff() { RCONTEXT()->DisableDepthWriteMask(); }
    ~StDepthWritesOff() { RCONTEXT()->EnableDepthWriteMask(); }
    StDepthWritesOff(const StDepthWritesOff&) = delete;
    StDepthWritesOff& operator=(const StDepthWritesOff&) = delete;
};

// One record of the cache (for example &GlobalRendererContextStateSingleton::faceCulling)
// read from GL at the start; at the end the cache's record becomes the saved one and is
// applied.
template <auto Member>
class StRestoreCachedRecord {
  public:
    StRestoreCachedRecord() { mSaved.Read(); }
    ~StRestoreCachedRecord() {
        auto& record = RCONTEXT()->*Member;
        record = mSaved;
        record.Apply();
    }
    StRestoreCachedRecord(const StRestoreCachedRecord&) = delete;
    StRestoreCachedRecord& operator=(const StRestoreCachedRecord&) = delete;

  private:
    std::remove_reference_t<decltype(std::declval<GlobalRendererContextStateSingleton&>().*Member)>
        mSaved;
};

// The 2D texture bound on a unit at the start (asked of GL), bound again through that unit's
// record in the cache at the end. Without a unit, the unit active at the start.
class StRestore2DTexture {
  public:
    StRestore2DTexture();
    explicit StRestore2DTexture(int32_t unit);
    ~StRestore2DTexture();
    StRestore2DTexture(const StRestore2DTexture&) = delete;
    StRestore2DTexture& operator=(const StRestore2DTexture&) = delete;

    int32_t Previous() const { return mPrevious; }

  private:
    KivRTextureUnitState* mUnit;
    int32_t mPrevious = 0;
};

// The texture bound to target (GL_TEXTURE_2D, GL_TEXTURE_3D, ...) on the active unit at the
// start, bound again straight to GL at the end; the cache's unit record is not told.
class StRestoreTextureBinding {
  public:
    explicit StRestoreTextureBinding(uint32_t target);
    ~StRestoreTextureBinding();
    StRestoreTextureBinding(const StRestoreTextureBinding&) = delete;
    StRestoreTextureBinding& operator=(const StRestoreTextureBinding&) = delete;

  private:
    uint32_t mTarget;
    int32_t mPrevious = 0;
};

// The active texture unit at the start, asked of GL (the cache keeps none: each unit record
// activates its own unit), made active again at the end.
class StRestoreActiveTextureUnit {
  public:
    StRestoreActiveTextureUnit();
    ~StRestoreActiveTextureUnit();
    StRestoreActiveTextureUnit(const StRestoreActiveTextureUnit&) = delete;
    StRestoreActiveTextureUnit& operator=(const StRestoreActiveTextureUnit&) = delete;

  private:
    int32_t mPrevious = 0;
};

// A mirrored image turns every triangle's winding: what faced the eye counter-clockwise
// faces it clockwise, for the scope's life. Nothing is read or changed when not mirrored.
class StMirroredWinding {
  public:
    explicit StMirroredWinding(bool mirrored);
    ~StMirroredWinding();
    StMirroredWinding(const StMirroredWinding&) = delete;
    StMirroredWinding& operator=(const StMirroredWinding&) = delete;

  private:
    bool mMirrored;
    KivRFaceCullingState mSaved;
};

// When on, the scissor box is the bottom-left width x height and the test is enabled for
// the scope; the box and the test's state come back afterwards. Off, GL is left alone.
class StScissorBox {
  public:
    StScissorBox(bool on, int32_t width, int32_t height);
    ~StScissorBox();
    StScissorBox(const StScissorBox&) = delete;
    StScissorBox& operator=(const StScissorBox&) = delete;

  private:
    bool mOn;
    bool mWasEnabled = false;
    int32_t mBox[4] = {0, 0, 0, 0};
};

// Pixel rows packed for a readback: alignment 4, no row length, no skipped rows or
// pixels; the previous packing comes back at the end.
class StPackRowsTight {
  public:
    StPackRowsTight();
    ~StPackRowsTight();
    StPackRowsTight(const StPackRowsTight&) = delete;
    StPackRowsTight& operator=(const StPackRowsTight&) = delete;

  private:
    int32_t mAlignment = 4;
    int32_t mRowLength = 0;
    int32_t mSkipRows = 0;
    int32_t mSkipPixels = 0;
};

// The projection and the model-view as they stand at the start come back at the end: each
// stack pushed, the projection first, and popped in reverse. A push that fails (the stacks
// throw when memory runs out) leaves the other stack as it was.
class StSavedMatrices {
  public:
    StSavedMatrices() = default;
    StSavedMatrices(const StSavedMatrices&) = delete;
    StSavedMatrices& operator=(const StSavedMatrices&) = delete;

  private:
    CScopeGLMatrixSave mProjection{kKivProjectionMatrixMode};
    CScopeGLMatrixSave mModelview{kKivModelviewMatrixMode};
};

// Identity model-view and the unit-square orthographic projection for the scope; both
// matrices come back at its end.
class StUnitSquareMatrices {
  public:
    StUnitSquareMatrices();
    StUnitSquareMatrices(const StUnitSquareMatrices&) = delete;
    StUnitSquareMatrices& operator=(const StUnitSquareMatrices&) = delete;

  private:
    StSavedMatrices mSaved;
};
