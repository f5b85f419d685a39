// The master renderer's render targets: their textures, the one framebuffer object they
// are attached to in turn, binding a target slot for a kernel, and putting the engine's
// framebuffer and viewport back afterwards.

#include <GL/glew.h>

#include <cstdio>

#include "base/source/KivLog.h"
#include "engine/multipassgraph/KivIMultiPassEngine.h"
#include "engine/multipassgraph/KivMasterRenderer.h"
#include "engine/multipassgraph/KivMultiPassXMLAttributes.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLStateSaving.h"
#include "state/source/RenderRecord.h"

namespace {

constexpr int32_t kNoGLName = static_cast<int32_t>(kKivMPNoGLName);
constexpr GLint kExpectedDepthBits = 24;

// What a target asks GL for, and the size each colour channel must then report.
// CreateTargetTextures compares the two.
struct TargetFormat {
    GLint internalFormat;
    GLint bitsPerChannel;
};
// A precision other than the two float ones gives 8 bits per channel, so an unknown value still
// yields a usable format.
TargetFormat FormatOf(int32_t precision) {
    switch (precision) {
        case kKivMPFloat16:
            return {GL_RGBA16F_ARB, 16};
        case kKivMPFloat32:
            return {GL_RGBA32F_ARB, 32};
        default:
            return {GL_RGBA8, 8};
    }
}

bool IsTexture(uint32_t name) {
    return name != kKivMPNoGLName && glIsTexture(name) == GL_TRUE;
}

// Takes the name by reference and resets it whether or not there was a texture to delete.
// Releasing twice is therefore harmless, and PrepareRenderTarget sees the reset colour name as a
// target still to be created.
void DeleteTexture(uint32_t& name) {
    if (IsTexture(name)) glDeleteTextures(1, &name);
    name = kKivMPNoGLName;
}

// Applies to the texture bound at the moment. The textures here have only level 0, and GL's
// default minifying filter expects mipmaps, so without this setting they would be incomplete and
// could not be sampled.
void SetNearestClamped() {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// Acts on the framebuffer that is current, so the right one must be bound first. Passing 0 for
// both detaches them.
void AttachTextures(uint32_t colour, uint32_t depth) {
    RCONTEXT()->Attach2DTextureToCurrentRenderTargetAsColor(static_cast<int32_t>(colour));
    RCONTEXT()->Attach2DTextureToCurrentRenderTargetAsDepth(static_cast<int32_t>(depth));
}

}  // namespace

void KivGLRenderTarget::ReleaseGPUResources() {
    DeleteTexture(colorTexture);
    DeleteTexture(depthTexture);
}

// The enclosing scope's saved state is copied in the initialisers, before SaveFBOState overwrites
// the renderer's fields.
KivMultiPassTargetScope::KivMultiPassTargetScope(KivMasterRenderer& master)
    : fMaster(master),
      fEnclosingFramebuffer(master.fSavedFramebuffer),
      fEnclosingViewport(master.fSavedViewport) {
    fMaster.SaveFBOState();
}

// The order matters: RestoreFBOState reads the state this scope saved, and only then may the
// enclosing state go back. If the outer scope saved framebuffer 0 and this one saved 7, the end of
// this scope binds 7 and leaves 0 in fSavedFramebuffer for the outer one.
KivMultiPassTargetScope::~KivMultiPassTargetScope() {
    fMaster.RestoreFBOState();
    fMaster.fSavedFramebuffer = fEnclosingFramebuffer;
    fMaster.fSavedViewport = fEnclosingViewport;
}

void KivMasterRenderer::SaveFBOState() {
    fSavedFramebuffer = RCONTEXT()->GetCurrentRenderTargetID();
    writelog("+++++FBO ID saved, it's %d\n", fSavedFramebuffer);
    fSavedViewport.Read();
}

void KivMasterRenderer::RestoreFBOState() {
    if (fEngine != nullptr) fEngine->MultiPassResetTextureState();
    GlobalRendererContextStateSingleton& gl = *RCONTEXT();
    const int32_t bound = gl.GetCurrentRenderTargetID();
    if (bound == fSavedFramebuffer) return;
    // Detaching must come before the switch below, since it works on the current framebuffer.
    // Framebuffer 0 belongs to the context and takes no texture attachments, so it is skipped.
    if (bound != 0 && glIsFramebuffer(static_cast<GLuint>(bound)) == GL_TRUE) {
        writelog("Unbinding textures...\n");
        AttachTextures(0, 0);
    }
    KIV_CHECK_GL();
    // Name 0 is valid to bind, yet glIsFramebuffer returns false for it, so it has to be excepted
    // from the check.
    if (fSavedFramebuffer != 0 &&
        glIsFramebuffer(static_cast<GLuint>(fSavedFramebuffer)) != GL_TRUE) {
        writelog("ERROR!!!!!!! Bad framebuffer ID to restore (%d is not a proper FBO ID)\n",
                 fSavedFramebuffer);
        gl.SetRenderTarget(0);
    } else {
        gl.SetRenderTarget(fSavedFramebuffer);
    }
    KIV_CHECK_GL();
    gl.SetViewport(fSavedViewport.x, fSavedViewport.y, fSavedViewport.width, fSavedViewport.height);
    KIV_CHECK_GL();
}

// Makes the shared framebuffer object once and then creates or clears the targets in order. The
// first failure stops the loop: targets before it keep their textures, and one whose creation
// failed has its names reset, so the next call tries it again.
bool KivMasterRenderer::PrepareRenderTargets() {
    // A GL error already pending ends the call before anything is changed. Otherwise the throwing
    // checks below would blame it on the targets.
    if (RCONTEXT()->CheckGLErrorWarn()) return false;
    // Declared outside the try block, so the caller's binding is put back on success and on
    // failure alike.
    const KivMultiPassTargetScope saved(*this);
    try {
        if (fFramebuffer == kNoGLName) fFramebuffer = RCONTEXT()->GenerateNewRenderTargetID();
        KIV_CHECK_GL_THROW();
        if (fFramebuffer == kNoGLName) throw kKivGLErrorThrown;
        for (KivGLRenderTarget& target : fRenderTargets)
            PrepareRenderTarget(&target, static_cast<unsigned>(fFramebuffer));
    } catch (...) {
        writelog("ERROR!!!!!!: Buffer initialization or buffer clearing threw! Bailing out...\n");
        return false;
    }
    return true;
}

void KivMasterRenderer::PrepareRenderTarget(KivGLRenderTarget* target, unsigned framebuffer) {
    if (target == nullptr) throw kKivGLErrorThrown;
    // Only the colour name is tested. That is enough because CreateTargetTextures either makes
    // both textures or releases both.
    if (target->colorTexture == kKivMPNoGLName) CreateTargetTextures(*target);
    // New textures are cleared too, because they are allocated without data and their contents are
    // undefined until then.
    ClearTarget(*target, framebuffer);
}

// The names are stored as soon as GL gives them, so that a failure half-way leaves nothing
// that ReleaseGPUResources cannot find; a failure deletes both before it throws.
void KivMasterRenderer::CreateTargetTextures(KivGLRenderTarget& target) const {
    // Releases whatever has been made so far, unbinds the texture and throws. The exception passes
    // through PrepareRenderTarget to the catch in PrepareRenderTargets.
    const auto fail = [&target]() {
        target.ReleaseGPUResources();
        glBindTexture(GL_TEXTURE_2D, 0);
        throw kKivGLErrorThrown;
    };
    const GLsizei w = target.width;
    // The slots are stacked in one texture: three slots of 512 rows make it 1536 high.
    // SetRenderTarget later picks one by moving the viewport.
    const GLsizei h = target.slots * target.height;
    const TargetFormat format = FormatOf(target.precision);
    glGenTextures(1, &target.colorTexture);
    writeXMLlog("+++Allocating texture buffer %d x %d...\n", w, h);
    glBindTexture(GL_TEXTURE_2D, target.colorTexture);
    if (RCONTEXT()->CheckGLErrorWarn()) {
        writeXMLlog("ERROR!!!!!! initializing GL textures as render targets for render buffer %s\n",
                    target.name);
        fail();
    }
    // The format and type arguments describe pixel data in memory, and none is passed. The
    // internal format alone decides the precision, so GL_UNSIGNED_BYTE also serves the float
    // targets.
    glTexImage2D(GL_TEXTURE_2D, 0, format.internalFormat, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    // GL may pick another size than the one requested, so the real channel sizes are read back
    // from level 0 while the texture is still bound.
    GLint bits[4] = {};
    GLint internalFormat = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_RED_SIZE, &bits[0]);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_GREEN_SIZE, &bits[1]);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_BLUE_SIZE, &bits[2]);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_ALPHA_SIZE, &bits[3]);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internalFormat);
    if (RCONTEXT()->CheckGLErrorWarn()) fail();
    SetNearestClamped();
    glBindTexture(GL_TEXTURE_2D, 0);
    writeXMLlog("+COLOR Texture2D load: RGBAbits: %d %d %d %d, OpenGL Format 0x%x\n", bits[0],
                bits[1], bits[2], bits[3], static_cast<unsigned>(internalFormat));
    static const char* const kChannelLines[4] = {
        "ERROR!!!!!! Red Bit Count discrepancy: %d != %d \n",
        "ERROR!!!!!! Green Bit Count discrepancy: %d != %d \n",
        "ERROR!!!!!! Blue Bit Count discrepancy: %d != %d \n",
        "ERROR!!!!!! Alpha Bit Count discrepancy: %d != %d \n",
    };
    bool discrepancy = false;
    // The match must be exact: 8 bits where 16 were asked for is refused, and so is 32. All four
    // channels are compared before failing, so the log shows each discrepancy.
    for (int c = 0; c < 4; ++c)
        if (bits[c] != format.bitsPerChannel) {
            writeXMLlog(kChannelLines[c], bits[c], format.bitsPerChannel);
            discrepancy = true;
        }
    if (discrepancy) fail();

    glGenTextures(1, &target.depthTexture);
    glBindTexture(GL_TEXTURE_2D, target.depthTexture);
    SetNearestClamped();
    if (RCONTEXT()->CheckGLErrorWarn()) fail();
    writelog("++++ Allocating Depth buffer %d x %d....\n", w, h);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, w, h, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_INT, nullptr);
    GLint depthBits = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_DEPTH_SIZE, &depthBits);
    writeXMLlog("+DEPTH Texture2D load: Depth bits: %d,OpenGL Format 0x%x\n", depthBits,
                static_cast<unsigned>(internalFormat));
    if (RCONTEXT()->CheckGLErrorWarn()) {
        writeXMLlog(
            "ERROR!!!!!! initializing GL_DEPTH_COMPONENT textures as render targets for render "
            "buffer %s\n",
            target.name);
        fail();
    }
    // Unlike a colour mismatch, a shallow depth buffer is only reported. With 16 bits the target
    // is still used.
    if (depthBits < kExpectedDepthBits)
        writeXMLlog(
            "WARNING!!! Depth Bit Count low: %d < %d ... \nWARNING!!!! Z-buffer resolution may "
            "suffer.\n",
            depthBits, kExpectedDepthBits);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    // glIsTexture accepts a name only once it has been bound, which both have been by now. This is
    // the last check before the target counts as created.
    if (!IsTexture(target.colorTexture) || !IsTexture(target.depthTexture)) {
        writeXMLlog("ERROR initializing GL buffer for render buffer %s\n", target.name);
        fail();
    }
    writeXMLlog(
        "+Successfully initialized GL buffers for render target %s. (%d, %d). DIMENSIONS: %d x "
        "%d\n",
        target.name, static_cast<int>(target.colorTexture), static_cast<int>(target.depthTexture),
        w, h);
}

// Attaches the target's textures to the framebuffer and clears all slots at once. Failures throw,
// and the binding found on entry is put back either way.
void KivMasterRenderer::ClearTarget(const KivGLRenderTarget& target, unsigned framebuffer) {
    if (!IsTexture(target.colorTexture) || !IsTexture(target.depthTexture)) {
        writeXMLlog("ERROR!!!!: ERROR clearing GL buffer for %s\n", target.name);
        throw kKivGLErrorThrown;
    }
    writeXMLlog("+Render Target %s OK, clearing the buffers (%d, %d)\n", target.name,
                static_cast<int>(target.colorTexture), static_cast<int>(target.depthTexture));
    GlobalRendererContextStateSingleton& gl = *RCONTEXT();
    {
        const StRestoreRenderTarget remembered;
        KIV_CHECK_GL_THROW();
        gl.SetRenderTarget(static_cast<int32_t>(framebuffer));
        AttachTextures(target.colorTexture, target.depthTexture);
        KIV_CHECK_GL_THROW();
        // Completeness depends on what is attached, so it can only be judged after AttachTextures.
        // Clearing an incomplete framebuffer would be a GL error.
        if (!CheckFBOStatus()) throw kKivGLErrorThrown;
        gl.SetDepthBufferClearValue(1.0f);
        const RenderRecord* record =
            fEngine != nullptr ? fEngine->MultiPassRenderRecord() : nullptr;
        if (record != nullptr && record->destination.pixels != nullptr) {
            float alpha = 0.0f;
            // With the invert flag the alpha channel holds transparency, so an empty pixel starts
            // at 1. Without it alpha holds opacity and an empty pixel starts at 0.
            if ((fEngine->MultiPassAlphaFlags() & kKivMultiPassInvertAlpha) != 0) {
                gl.AlphaBlendStoreTransparency();
                gl.SetDefaultBlendEquation();
                alpha = 1.0f;
            } else {
                gl.DisableBlending();
            }
            writelog(">>> CLEARING SCREEN - initialAlphaValue %f\n", static_cast<double>(alpha));
            gl.SetColorBufferClearValue(0.0f, 0.0f, 0.0f, alpha);
        } else {
            gl.SetColorBufferClearValue(0.0f, 0.0f, 0.0f, 0.0f);
        }
        // GL clears obey the write masks. If an earlier draw had left depth or colour writing off,
        // the clear would silently skip that buffer.
        gl.EnableDepthWriteMask();
        gl.EnableColorWriteMask();
        gl.ClearCurrentRenderTarget(kKivClearColor | kKivClearDepth);
        KIV_CHECK_GL_THROW();
        writeXMLlog("+Render Target %s OK, buffers are cleared (%d, %d)\n", target.name,
                    static_cast<int>(target.colorTexture), static_cast<int>(target.depthTexture));
    }
    // Stands after the block so that it also catches an error raised while the previous binding
    // was being restored.
    KIV_CHECK_GL_THROW();
}

// Judges the framebuffer bound now. A GL error makes the answer false even when the status is
// complete.
bool KivMasterRenderer::CheckFBOStatus() {
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    const bool complete = status == GL_FRAMEBUFFER_COMPLETE;
    if (!complete) writeXMLlog("ERROR!!! Framebuffer error!\n");
    if (RCONTEXT()->CheckGLErrorWarn()) {
        writeXMLlog("ERROR!!! Also A GL error!.");
        return false;
    }
    return complete;
}

// Binds the shared framebuffer, attaches the textures of the input's target and narrows the
// viewport to its slot. Several of the false returns come after the binding has changed, so the
// caller's scope is needed to undo it.
bool KivMasterRenderer::SetRenderTarget(const KivKernelImageInput* input,
                                        KivGLKernelResult* record) {
    GlobalRendererContextStateSingleton& gl = *RCONTEXT();
    // Clears the current texture unit first, since it may still hold the very texture that is
    // about to be drawn into.
    gl.TextureUnit()->Bind2DTexture(0);
    if (fFramebuffer == kNoGLName) {
        writeXMLlog("ERROR: FBO Object not initialized!");
        return false;
    }
    KIV_CHECK_GL();
    gl.SetRenderTarget(fFramebuffer);
    if (input == nullptr) return false;
    const KivGLRenderTarget* target = nullptr;
    for (const KivGLRenderTarget& t : fRenderTargets)
        if (KivSameName(t.name, input->sampler)) {
            target = &t;
            break;
        }
    // Reading registers a target for every connected input, so none means the record
    // would describe nothing: refuse rather than let the caller draw blind.
    if (target == nullptr) return false;
    KIV_CHECK_GL();
    AttachTextures(target->colorTexture, target->depthTexture);
    KIV_CHECK_GL();
    if (!CheckFBOStatus()) return false;
    KIV_CHECK_GL();
    // Slots count from 0, so a target with 3 slots takes 0 to 2. A slot outside that range would
    // put the viewport beyond the texture.
    if (input->slot < 0 || input->slot >= target->slots) {
        writeXMLlog(
            "Error: we are required to set target slot to be %d, but there are only %d slots "
            "available!\n",
            input->slot, target->slots);
        return false;
    }
    // With a height of 512, slot 2 starts at row 1024, and its area in the record runs from top
    // 1024 to bottom 1536. Rows count upwards in GL, so top is the smaller number here.
    const int32_t y = input->slot * target->height;
    writeXMLlog("Setting GL Viewport to (%d %d %d %d)\n", 0, y, target->width, target->height);
    writelog("XML GL VIEWPORT to (%d %d %d %d)\n", 0, y, target->width, target->height);
    gl.SetViewport(0, y, target->width, target->height);
    // The record is filled in only after every check that can refuse, and a caller that does not
    // need the description may pass null.
    if (record != nullptr) {
        record->texture = target->colorTexture;
        record->area.top = y;
        record->area.left = 0;
        record->area.bottom = y + target->height;
        record->area.right = target->width;
    }
    KIV_CHECK_GL();
    return true;
}

void KivMasterRenderer::ReleaseGPUResources() {
    writeXMLlog("\tMultipass rendering: KivMasterRenderer deleting its GPU resources...\n");
    // The target entries stay in the list with their names and slot counts. Only their textures
    // go, and the reset names make PrepareRenderTarget create new ones if it is called again.
    for (KivGLRenderTarget& target : fRenderTargets)
        target.ReleaseGPUResources();
    RCONTEXT()->DeleteRenderTarget(fFramebuffer);
    writeXMLlog("\tMultipass rendering: KivMasterRenderer deleting its GPU resources DONE!\n");
}
