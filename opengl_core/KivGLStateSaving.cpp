/*
 * Reads GL state when a scope begins and writes it back when the scope ends. The values return by
 * two routes: straight to GL, or through RCONTEXT() so that the cache's records follow.
 * StackSaveRestoreState handles the context before anything else, in both directions, because the
 * other calls act on the current context. KivGLContextState works by flags and leaves the moment
 * of saving and restoring to its caller or to the derived stack class. Guards that touch the same
 * state must end in the reverse order of their making.
 */
#include "opengl_core/KivGLStateSaving.h"

#include <GL/glew.h>

#include <utility>

#include "base/source/KivLog.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLMatrixContext.h"

StackSaveRestoreState::StackSaveRestoreState(bool save) : mSave(save) {
    if (mSave) Snapshot();
}

StackSaveRestoreState::~StackSaveRestoreState() {
    // Without a context at the snapshot the records hold mere defaults, which must not be written
    // over whatever is current by now.
    if (mSave && ContextPresent()) Restore();
}

void StackSaveRestoreState::Snapshot() {
    // Comes first: it finds the context and loads the entry points that the reads below call.
    mCoreContext.Read();
    if (!ContextPresent() || !KivGLFunctionsLoaded()) return;
    mViewport.Read();
    mBlend.Read();
    mTriangleFill.Read();
    mDepth.Read();
    mColorMask.Read();
    mFaceCulling.Read();
    mRenderTarget.Read();
    mClearing.Read();
    // gTexUnits must not exceed kUnits, the length of both arrays, as their indexing is unchecked.
    for (int32_t i = 0; i < gTexUnits; ++i) {
        KivRTextureUnitState& unit2D = mUnits2D[static_cast<size_t>(i)];
        KivRTextureUnitState& unitRect = mUnitsRect[static_cast<size_t>(i)];
        unit2D.unit = i;
        unit2D.target = GL_TEXTURE_2D;
        unitRect.unit = i;
        unitRect.target = GL_TEXTURE_RECTANGLE;
        unit2D.Read();
        unitRect.Read();
    }
}

void StackSaveRestoreState::Restore() {
    mCoreContext.Apply();
    if (!KivGLFunctionsLoaded()) return;
    mViewport.Apply();
    mBlend.Apply();
    mTriangleFill.Apply();
    mDepth.Apply();
    mColorMask.Apply();
    mFaceCulling.Apply();
    mRenderTarget.Apply();  // straight to GL: the global cache's record is not told
    mClearing.Apply();
    for (int32_t i = 0; i < gTexUnits; ++i) {
        mUnits2D[static_cast<size_t>(i)].Apply();
        mUnitsRect[static_cast<size_t>(i)].Apply();
    }
    // Each unit record activates its own unit, so the loop can end on a higher one. Unit 0 has to
    // be active again before the unbinding below, which asks the cache for a unit without naming
    // one.
    glActiveTexture(GL_TEXTURE0);
    KIV_CHECK_GL();
    glUseProgram(0);
    KIV_CHECK_GL();
    glActiveTexture(GL_TEXTURE0);
    KIV_CHECK_GL();
    RCONTEXT()->TextureUnit()->Bind2DTexture(0);
}

KivGLContextState::KivGLContextState(unsigned flags) {
    Initialize();
    // Stored after Initialize, which zeroes the flags; the other way round nothing would be saved.
    mFlags = flags;
}

void KivGLContextState::Initialize() {
    for (int32_t& v : mViewport)
        v = 0;
    mDepthTest = false;
    mDepthFunction = 0;
    mDepthClearValue = 0.0f;
    mDepthRange[0] = mDepthRange[1] = 0.0f;
    mDepthWriteMask = false;
    mBlending = false;
    for (uint32_t& f : mBlendFactors)
        f = 0;
    mProgram = 0;
    mFramebuffer = 0;
    mFlags = 0;
}

// The flags combine as bits. With kKivSaveDepth | kKivSaveBlending = 6, depth and blending are
// read, viewport (6 & 1 = 0) and program (6 & 8 = 0) are not, and the framebuffer is, since 6 & (2
// | 8) = 2.
void KivGLContextState::SaveState() {
    if ((mFlags & kKivSaveViewport) != 0) {
        glGetIntegerv(GL_VIEWPORT, mViewport);
        KIV_CHECK_GL();
    }
    if ((mFlags & kKivSaveDepth) != 0) {
        mDepthTest = KivGLReadBoolean(GL_DEPTH_TEST);
        glGetFloatv(GL_DEPTH_CLEAR_VALUE, &mDepthClearValue);
        KIV_CHECK_GL();
        glGetFloatv(GL_DEPTH_RANGE, mDepthRange);
        KIV_CHECK_GL();
        mDepthFunction = static_cast<uint32_t>(KivGLReadInteger(GL_DEPTH_FUNC));
        mDepthWriteMask = KivGLReadBoolean(GL_DEPTH_WRITEMASK);
    }
    if ((mFlags & kKivSaveBlending) != 0) {
        mBlending = KivGLReadBoolean(GL_BLEND);
        // In the parameter order of glBlendFuncSeparate, to which RestoreState passes the array.
        const GLenum queries[4] = {GL_BLEND_SRC_RGB, GL_BLEND_DST_RGB, GL_BLEND_SRC_ALPHA,
                                   GL_BLEND_DST_ALPHA};
        for (int i = 0; i < 4; ++i)
            mBlendFactors[i] = static_cast<uint32_t>(KivGLReadInteger(queries[i]));
    }
    if ((mFlags & kKivSaveProgram) != 0) mProgram = KivGLReadInteger(GL_CURRENT_PROGRAM);
    if (SavesFramebuffer()) mFramebuffer = KivGLReadInteger(GL_FRAMEBUFFER_BINDING);
}

// Needs a SaveState under the same flags before it; otherwise the zeros of Initialize reach GL,
// such as a viewport of 0 by 0.
void KivGLContextState::RestoreState() {
    if ((mFlags & kKivSaveViewport) != 0) {
        glViewport(mViewport[0], mViewport[1], mViewport[2], mViewport[3]);
        KIV_CHECK_GL();
    }
    if ((mFlags & kKivSaveDepth) != 0) {
        KivGLEnableOrDisable(GL_DEPTH_TEST, mDepthTest);
        glClearDepth(mDepthClearValue);
        KIV_CHECK_GL();
        glDepthRange(mDepthRange[0], mDepthRange[1]);
        KIV_CHECK_GL();
        glDepthFunc(mDepthFunction);
        KIV_CHECK_GL();
        glDepthMask(mDepthWriteMask ? GL_TRUE : GL_FALSE);
        KIV_CHECK_GL();
    }
    if ((mFlags & kKivSaveBlending) != 0) {
        KivGLEnableOrDisable(GL_BLEND, mBlending);
        // Sent with blending off too, unlike KivRBlendState::Apply, so factors changed during the
        // pass also come back.
        glBlendFuncSeparate(mBlendFactors[0], mBlendFactors[1], mBlendFactors[2], mBlendFactors[3]);
        KIV_CHECK_GL();
    }
    if ((mFlags & kKivSaveProgram) != 0) {
        glUseProgram(static_cast<GLuint>(mProgram));
        KIV_CHECK_GL();
    }
    if (SavesFramebuffer()) RCONTEXT()->SetRenderTarget(mFramebuffer);
}

CScopeForcePointRendering::CScopeForcePointRendering(bool force) : mForce(force) {
    // A count and not a flag, so that scopes nest: two forcing ones take it from 0 to 2, and the
    // end of the inner one leaves 1, still forcing.
    if (mForce) ++fPointRendering;
}

CScopeForcePointRendering::~CScopeForcePointRendering() {
    if (mForce) --fPointRendering;
}

StRestoreRenderTarget::StRestoreRenderTarget()
    : mPrevious(RCONTEXT()->GetCurrentRenderTargetID()) {}

// Delegating records the old target before the body binds the new one. It also completes the
// object, so the destructor restores even if SetRenderTarget throws.
StRestoreRenderTarget::StRestoreRenderTarget(int32_t target) : StRestoreRenderTarget() {
    RCONTEXT()->SetRenderTarget(target);
}

StRestoreRenderTarget::~StRestoreRenderTarget() {
    if (mArmed) RCONTEXT()->SetRenderTarget(mPrevious);
}

StRestoreCheckedRenderTarget::StRestoreCheckedRenderTarget()
    : mPrevious(RCONTEXT()->GetCurrentRenderTargetID()) {}

StRestoreCheckedRenderTarget::StRestoreCheckedRenderTarget(int32_t target, const char* unbindingLog,
                                                           DetachOrder order)
    : StRestoreCheckedRenderTarget() {
    // Only the pointer is kept: the text must outlive the guard, as a string literal does.
    mUnbindingLog = unbindingLog;
    mOrder = order;
    RCONTEXT()->SetRenderTarget(target);
}

bool StRestoreCheckedRenderTarget::Restore() {
    // Disarmed before any work, so the destructor does nothing after an early call, even one that
    // returned false.
    if (!std::exchange(mArmed, false)) return false;
    GlobalRendererContextStateSingleton& gl = *RCONTEXT();
    const int32_t bound = gl.GetCurrentRenderTargetID();
    if (bound == mPrevious) return false;
    // Framebuffer 0 has no texture attachments to let go. The detaching calls act on the current
    // target, so they must precede the rebinding below.
    if (bound != 0 && glIsFramebuffer(static_cast<GLuint>(bound)) == GL_TRUE) {
        writelog("%s", mUnbindingLog);
        if (mOrder == DetachOrder::kDepthFirst) gl.Attach2DTextureToCurrentRenderTargetAsDepth(0);
        gl.Attach2DTextureToCurrentRenderTargetAsColor(0);
        if (mOrder == DetachOrder::kColourFirst) gl.Attach2DTextureToCurrentRenderTargetAsDepth(0);
    }
    KIV_CHECK_GL();
    // 0 is exempt because glIsFramebuffer denies it, although it is a valid binding. With 7 bound
    // and 3 saved, 7 is emptied and 3 bound, or 0 if 3 was deleted.
    if (mPrevious != 0 && glIsFramebuffer(static_cast<GLuint>(mPrevious)) != GL_TRUE) {
        writelog("ERROR!!!!!!! Bad framebuffer ID to restore (%d is not a proper FBO ID)\n",
                 mPrevious);
        gl.SetRenderTarget(0);
    } else {
        gl.SetRenderTarget(mPrevious);
    }
    KIV_CHECK_GL();
    return true;
}

StRestoreViewport::StRestoreViewport() {
    mSaved.Read();
}

StRestoreViewport::~StRestoreViewport() {
    RCONTEXT()->SetViewport(mSaved.x, mSaved.y, mSaved.width, mSaved.height);
}

StRestoreDepthTest::StRestoreDepthTest() : mWasEnabled(RCONTEXT()->IsDepthTestEnabled()) {}

StRestoreDepthTest::~StRestoreDepthTest() {
    if (mWasEnabled)
        RCONTEXT()->EnableDepthTest();
    else
        RCONTEXT()->DisableDepthTest();
}

StRestoreDepthRange::StRestoreDepthRange() {
    glGetDoublev(GL_DEPTH_RANGE, mRange);
}

StRestoreDepthRange::~StRestoreDepthRange() {
    RCONTEXT()->SetDepthRange(mRange[0], mRange[1]);
}

namespace {

// A target without a case here is answered with the 2D binding, so add its case before guarding it
// with StRestoreTextureBinding.
GLenum BindingQuery(uint32_t target) {
    switch (target) {
        case GL_TEXTURE_1D:
            return GL_TEXTURE_BINDING_1D;
        case GL_TEXTURE_3D:
            return GL_TEXTURE_BINDING_3D;
        case GL_TEXTURE_RECTANGLE:
            return GL_TEXTURE_BINDING_RECTANGLE;
        case GL_TEXTURE_CUBE_MAP:
            return GL_TEXTURE_BINDING_CUBE_MAP;
        default:
            return GL_TEXTURE_BINDING_2D;
    }
}

// GL reports the binding of the active unit, so this activates the unit, and leaves it active. To
// get the earlier unit back, make a StRestoreActiveTextureUnit first; it then ends last.
int32_t Bound2DTexture(const KivRTextureUnitState& unit) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit.unit));
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    return bound;
}

}  // namespace

StRestore2DTexture::StRestore2DTexture() : mUnit(RCONTEXT()->TextureUnit()) {
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &mPrevious);
}

// mUnit is declared before mPrevious and so is set by the time it is dereferenced.
StRestore2DTexture::StRestore2DTexture(int32_t unit)
    : mUnit(RCONTEXT()->TextureUnit(unit)), mPrevious(Bound2DTexture(*mUnit)) {}

StRestore2DTexture::~StRestore2DTexture() {
    mUnit->Bind2DTexture(mPrevious);
}

StRestoreTextureBinding::StRestoreTextureBinding(uint32_t target) : mTarget(target) {
    glGetIntegerv(BindingQuery(target), &mPrevious);
}

StRestoreTextureBinding::~StRestoreTextureBinding() {
    // Binds on the unit active now: the scope must end with the unit it began on, or the texture
    // lands on another.
    glBindTexture(mTarget, static_cast<GLuint>(mPrevious));
}

StRestoreActiveTextureUnit::StRestoreActiveTextureUnit() {
    // GL gives the enum, not the index: unit 3 reads as GL_TEXTURE0 + 3, which glActiveTexture
    // takes back unchanged.
    glGetIntegerv(GL_ACTIVE_TEXTURE, &mPrevious);
}

StRestoreActiveTextureUnit::~StRestoreActiveTextureUnit() {
    glActiveTexture(static_cast<GLenum>(mPrevious));
}

StMirroredWinding::StMirroredWinding(bool mirrored) : mMirrored(mirrored) {
    if (!mMirrored) return;
    mSaved.Read();
    // Turned relative to the winding found, so two nested mirrored scopes cancel out.
    glFrontFace(mSaved.winding == GL_CCW ? GL_CW : GL_CCW);
}

StMirroredWinding::~StMirroredWinding() {
    // Applies the whole record, so changes to the cull mode or the culling toggle inside the scope
    // are undone too.
    if (mMirrored) mSaved.Apply();
}

StScissorBox::StScissorBox(bool on, int32_t width, int32_t height) : mOn(on) {
    if (!mOn) return;
    // Asked before the enabling below, so that a test already on stays on afterwards.
    mWasEnabled = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    glGetIntegerv(GL_SCISSOR_BOX, mBox);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, width, height);
}

StScissorBox::~StScissorBox() {
    if (!mOn) return;
    glScissor(mBox[0], mBox[1], mBox[2], mBox[3]);
    if (!mWasEnabled) glDisable(GL_SCISSOR_TEST);
}

StPackRowsTight::StPackRowsTight() {
    glGetIntegerv(GL_PACK_ALIGNMENT, &mAlignment);
    glGetIntegerv(GL_PACK_ROW_LENGTH, &mRowLength);
    glGetIntegerv(GL_PACK_SKIP_ROWS, &mSkipRows);
    glGetIntegerv(GL_PACK_SKIP_PIXELS, &mSkipPixels);
    // Rows start on multiples of four bytes: 5 pixels of 3 bytes fill 15 and occupy 16, so the
    // buffer needs room for that padding. Pixels of 4 bytes need none.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
}

StPackRowsTight::~StPackRowsTight() {
    glPixelStorei(GL_PACK_ALIGNMENT, mAlignment);
    glPixelStorei(GL_PACK_ROW_LENGTH, mRowLength);
    glPixelStorei(GL_PACK_SKIP_ROWS, mSkipRows);
    glPixelStorei(GL_PACK_SKIP_PIXELS, mSkipPixels);
}

StUnitSquareMatrices::StUnitSquareMatrices() {
    // mSaved is built before this body runs, so both matrices are already pushed when they are
    // overwritten.
    KivLoadSSEIdentityMatrixAsGL(kKivProjectionMatrixMode);
    // Multiplies onto the current projection, which therefore has to be the identity by now.
    KivMultiplyCurrentProjectionMatrixByOrtho01();
    KivLoadSSEIdentityMatrixAsGL(kKivModelviewMatrixMode);
}
