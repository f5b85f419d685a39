/*
 * Manages the float colour and depth target that the volume is drawn into, and the quad that
 * copies the result to the current target. Make allocates the attachments and AttachAll joins them
 * to the framebuffer; MakeCompositeProgram builds the quad's program separately. In a frame, Clear
 * acts on whichever target is bound, so the caller binds this buffer first, and Composite then
 * samples the colour texture. SetViewSize keeps the scales that Composite needs when the view
 * outgrows the buffer. Release detaches before it deletes, and needs the context still current.
 */
#include "engine/gl/renderer/KivGLVolumeOffscreenBuffer.h"

#include <GL/glew.h>

#include <new>

#include "base/source/KivLog.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "opengl_core/KivGLNamedShaders.h"
#include "opengl_core/KivGLSL.h"
#include "opengl_core/KivGLStateSaving.h"
#include "opengl_core/KivGLVertexStreamer.h"
#include "opengl_core/Kiv_OpenGLObjectWrappers.h"

namespace {

// The wrappers' format-table index of RGBA 16-bit float.
constexpr int kColorBufferFormatIndex = 1;
// The depth test is off while the quad is drawn, so this value decides no visibility; it only has
// to stay within the projection's clip range.
constexpr float kCompositeDepth = -0.3f;

constexpr const char* kQuadVertexSource = "quad_vertex.glsl";
constexpr const char* kQuadFragmentSource = "volume_quad_fragment.glsl";

// The sentinel is compared first, so GL is asked only about names that were really assigned.
bool IsProgram(uint32_t program) {
    return program != kKivVolumeNoTexture && glIsProgram(program) == GL_TRUE;
}

}  // namespace

KivGLVolumeOffscreenBuffer::KivGLVolumeOffscreenBuffer() = default;
KivGLVolumeOffscreenBuffer::~KivGLVolumeOffscreenBuffer() = default;

// Sizes and scales are set before the size check, so a refused zero or negative size is still what
// Size() reports. The framebuffer object is reused on a repeated call, while the colour texture
// and depth renderbuffer are replaced.
bool KivGLVolumeOffscreenBuffer::Make(int width, int height) {
    fViewWidth = fBufferWidth = width;
    fViewHeight = fBufferHeight = height;
    fScale[0] = fScale[1] = 1.0f;
    if (width < 1 || height < 1) return false;
    try {
        if (!fFramebuffer) fFramebuffer = std::make_unique<Framebuffer>();
        writelog("--- Initializing Main Volume Render Buffer...\n");
        fColorTexture = std::make_unique<Texture2D>(kColorBufferFormatIndex, width, height);
        if (!fColorTexture->isInitialized()) return false;
        fDepthBuffer = std::make_unique<Renderbuffer>(GL_DEPTH_COMPONENT24, width, height);
    } catch (const std::bad_alloc&) {
        // This handler has to stand before the catch-all, which would otherwise turn running out
        // of memory into a plain false.
        throw;  // the frame's failure: the next frame makes the buffers again
    } catch (...) {
        return false;
    }
    return AttachAll();
}

bool KivGLVolumeOffscreenBuffer::AttachAll() {
    // Holds the caller's render target for the whole function, since the bind below changes it on
    // each path, including the throwing ones.
    StRestoreRenderTarget restore;
    bool complete = false;
    try {
        fFramebuffer->bind();
        fFramebuffer->attach(fColorTexture.get());
        // Colour is checked alone before depth is added, so a colour format the driver refuses
        // ends the attempt early; only the second check, with both attached, counts as complete.
        if (fFramebuffer->statusOkay(nullptr)) {
            fFramebuffer->attach(fDepthBuffer.get());
            complete = fFramebuffer->statusOkay(nullptr);
        }
        if (complete) fFramebuffer->unbind();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        complete = false;
    }
    return complete;
}

bool KivGLVolumeOffscreenBuffer::MakeCompositeProgram(KivResourceProviderCallback provider) {
    DeleteGLSLProgram(fQuadProgram);
    // A provider already registered wins; the one passed in is used only when none is set.
    if (provider != nullptr && gShaderProviderCallbackPtr == nullptr)
        KivSetShaderSourceProvider(provider);
    fQuadProgram = KivCreateShaderSilent(kQuadVertexSource, kQuadFragmentSource);
    return IsProgram(fQuadProgram);
}

bool KivGLVolumeOffscreenBuffer::ActivateCompositeProgram(uint32_t colorTexture,
                                                          float opacityInvert,
                                                          float opacityPremultiply) {
    if (!IsProgram(fQuadProgram)) return false;
    // The program must be current before the uniforms are set, because glUniform calls act on the
    // current program.
    KivActivateShader(fQuadProgram);
    const GLint sampler = glGetUniformLocation(fQuadProgram, "quadTex");
    // A location is -1 when the linked program has no such active uniform, and the value is then
    // skipped. Zero here names texture unit 0, the unit bound just below.
    if (sampler >= 0) glUniform1i(sampler, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, colorTexture);
    // Nearest filtering copies texels unblended, and edge clamping keeps coordinates at the border
    // from wrapping to the opposite side.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const GLint invert = glGetUniformLocation(fQuadProgram, "quadOpacityInvert");
    if (invert >= 0) glUniform1f(invert, opacityInvert);
    const GLint premultiply = glGetUniformLocation(fQuadProgram, "quadOpacityPremultiply");
    if (premultiply >= 0) glUniform1f(premultiply, opacityPremultiply);
    return true;
}

void KivGLVolumeOffscreenBuffer::SetViewSize(int32_t width, int32_t height) {
    fViewWidth = width;
    fViewHeight = height;
    fScale[0] = fScale[1] = 1.0f;
    // The scale drops below 1 only when the view is larger than the buffer: a buffer 800 wide
    // under a view 1000 wide gives 0.8, while a view 400 wide keeps 1. The width > 0 test skips
    // empty views.
    if (width > 0 && fBufferWidth < width) fScale[0] = static_cast<float>(fBufferWidth) / width;
    if (height > 0 && fBufferHeight < height)
        fScale[1] = static_cast<float>(fBufferHeight) / height;
}

void KivGLVolumeOffscreenBuffer::Clear() {
    // Alpha starts at 1 because the buffer holds transparency, so an untouched pixel is fully
    // transparent once Composite inverts it.
    RCONTEXT()->SetColorBufferClearValue(0.0f, 0.0f, 0.0f, 1.0f);
    RCONTEXT()->SetDepthBufferClearValue(1.0f);
    // Depth writes have to be on, since GL's depth clear obeys the write mask.
    RCONTEXT()->EnableDepthWriteMask();
    RCONTEXT()->ClearCurrentRenderTarget(kKivClearColor | kKivClearDepth);
    fDrawn = true;
}

void KivGLVolumeOffscreenBuffer::Composite(bool premultipliedOutput) {
    if (!fFramebuffer || !fColorTexture) return;
    CScopeGLMatrixSave projection(kKivProjectionMatrixMode);
    CScopeGLMatrixSave modelview(kKivModelviewMatrixMode);
    KivLoadSSEIdentityMatrixAsGL(kKivProjectionMatrixMode);
    KivMultiplyCurrentProjectionMatrixByOrtho01();
    KivLoadSSEIdentityMatrixAsGL(kKivModelviewMatrixMode);
    // With blending off the quad replaces what is in the target; the premultiplied case selects
    // its own blend mode afterwards, so these calls must keep this order.
    RCONTEXT()->DisableBlending();
    RCONTEXT()->DisableDepthTest();
    if (premultipliedOutput) RCONTEXT()->AlphaBlendColorPremultipliedStoreTransparency();
    // Inversion is requested only after a first Clear, as fDrawn tells whether the buffer has held
    // transparency yet.
    if (!ActivateCompositeProgram(fColorTexture->objectID(), fDrawn ? 1.0f : 0.0f,
                                  premultipliedOutput ? 1.0f : 0.0f))
        return;
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // The quad samples just the part of the texture that was drawn. For a texture 800 wide, a
    // viewport of 400 gives u = 0.5; a viewport of 1600 with scale 0.5 gives 1600 / 800 * 0.5 = 1,
    // the whole width stretched over the view.
    const float u = static_cast<float>(viewport[2]) / fColorTexture->width() * fScale[0];
    const float v = static_cast<float>(viewport[3]) / fColorTexture->height() * fScale[1];
    KivGLVertexStreamer quad(kKivStreamerQuads, kKivStreamUVWs);
    quad.SetUVW(0.0f, 0.0f, 0.0f);
    quad.AddVertex(0.0f, 0.0f, kCompositeDepth);
    quad.SetUVW(u, 0.0f, 0.0f);
    quad.AddVertex(1.0f, 0.0f, kCompositeDepth);
    quad.SetUVW(u, v, 0.0f);
    quad.AddVertex(1.0f, 1.0f, kCompositeDepth);
    quad.SetUVW(0.0f, v, 0.0f);
    quad.AddVertex(0.0f, 1.0f, kCompositeDepth);
    quad.PushOntoGPU();
    quad.Draw();
    quad.ReleaseGPUResources();
    glBindTexture(GL_TEXTURE_2D, 0);
    KivActivateDefaultShader();
}

// Needs an existing framebuffer, which Release checks, and must run while the attachments are
// still alive because it passes their pointers to detach.
void KivGLVolumeOffscreenBuffer::DetachAll() {
    StRestoreRenderTarget restore;
    writelog("Current FBO is %d... Binding volume FBO...", restore.Previous());
    try {
        fFramebuffer->bind();
        writelog("OK\n");
        if (fFramebuffer->statusOkay(nullptr)) {
            writelog("Detaching image texture...");
            fFramebuffer->detach(fColorTexture.get());
            writelog("OK\n");
            writelog("Detaching depth renderbuffer...");
            fFramebuffer->detach(fDepthBuffer.get());
            writelog("OK\n");
            writelog("Restoring FBO %d... ", restore.Previous());
        }
        fFramebuffer->unbind();
    } catch (...) {
        // The framebuffer is deleted below whether or not it could be emptied.
    }
}

void KivGLVolumeOffscreenBuffer::Release() {
    DeleteGLSLProgram(fQuadProgram);
    if (fFramebuffer) DetachAll();
    writelog("OK\n");
    fColorTexture.reset();
    fDepthBuffer.reset();
    // The framebuffer goes last, after the objects that were attached to it.
    fFramebuffer.reset();
    fReady = false;
}

uint32_t KivGLVolumeOffscreenBuffer::ColorTexture() const {
    return fColorTexture ? fColorTexture->objectID() : kKivVolumeNoTexture;
}

uint32_t KivGLVolumeOffscreenBuffer::FramebufferName() const {
    return fFramebuffer ? fFramebuffer->objectID() : kKivVolumeNoTexture;
}
