// The offscreen target is fDOFBufferWidth x fDOFBufferHeight; the colour gets mipmaps, and a quad
// over the view draws it back through the program of "depth_of_field_vertex.glsl" and
// "depth_of_field_fragment.glsl" (docs/shaders.md), which reads the target's depth.

#include "engine/gl/engine/KivGLDepthOfField.h"

#include <GL/glew.h>

#include <cmath>

#include "base/source/KivLog.h"
#include "engine/gl/engine/KivGLContextManager.h"
#include "engine/gl/renderer/KivGLRenderer.h"
#include "engine/shared/KivMultiViewRecords.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLExceptions.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "opengl_core/KivGLNamedShaders.h"
#include "opengl_core/KivGLQuad.h"
#include "opengl_core/KivGLSL.h"
#include "opengl_core/KivGLStateSaving.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/RenderRecord.h"

void ZeroGLState();

namespace {

inline constexpr const char* kDOFVertexSource = "depth_of_field_vertex.glsl";
inline constexpr const char* kDOFFragmentSource = "depth_of_field_fragment.glsl";
// How far the view is widened on every side while it renders into the target.
inline constexpr int32_t kDOFBorderPixels = 256;
inline constexpr double kDegreesToRadians = 0.017453292;
inline constexpr uint32_t kNoOpenGLException = 0;

// The 64-bit parameter lets the signed target and texture names and the unsigned program name
// compare by value. Both 0, which GL does not hand out as a name, and kInvalidGLName, which
// Release stores, count as absent.
bool AbsentName(int64_t name) {
    return name == 0 || name == int64_t{kInvalidGLName};
}

// The context state that a depth-of-field render puts back: viewport, depth, blending and
// program groups, and with them the framebuffer binding.
constexpr unsigned kSavedGroups =
    kKivSaveViewport | kKivSaveDepth | kKivSaveBlending | kKivSaveProgram;

// Filters and wrapping belong to the texture object, so they replace the settings made at creation
// and outlast this frame. Clamping keeps samples past an edge from wrapping to the opposite side.
// The given unit stays active afterwards.
void BindSampling(GLenum unit, GLuint texture, GLint minFilter) {
    glActiveTexture(unit);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// The value goes to the program in use, so the program must have been activated first. A uniform
// that the linked program does not have gives location -1 and is skipped.
void SetUniform1f(GLuint program, const char* name, float value) {
    const GLint location = glGetUniformLocation(program, name);
    if (location >= 0) glUniform1f(location, value);
}

// Unit 0 comes last so that it is the active unit afterwards. The textures must not stay bound for
// sampling, because the next render draws into them again.
void UnbindBlurTextures() {
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace

// Render consults this only while the program is not ready: turning it off later changes nothing
// there until Release. If it is off when the program is due, the image is drawn sharp through the
// default shader.
bool gUseNativeGLSLforDOF = true;

// The view is first drawn into a widened offscreen target, and that image is then drawn as a
// blurred quad into the frame. The offscreen step reports how far it came, and only Drawn leaves
// an image to blur. Without a state or a record nothing is touched.
void KivGLDepthOfField::Render(int& err, const Inputs& in,
                               const boost::shared_ptr<TulCamera>& camera,
                               const KivLenticularSettings* lenticular) {
    if (in.frame.fState == nullptr || in.frame.fRecord == nullptr) return;
    writelog("Rendering DOF: Depth Of Field!\n");
    ClearFrameAndSetFocus(in, camera);
    switch (DrawIntoOffscreenTarget(err, in, lenticular)) {
        case Offscreen::Drawn:
            DrawBlurredIntoFrame(in, camera);
            return;
        case Offscreen::TooLarge:
            // The view is drawn without blur into the frame, with the unpadded camera and
            // read back from the frame's own origin.
            in.drawView(err);
            return;
        // The view already went straight into the frame, so a second draw would repeat it.
        case Offscreen::DrawnSharp:
        case Offscreen::Incomplete:
            return;
    }
}

// Works on the frame's own target, before the offscreen one is bound. Only colour is cleared, as
// the blurred quad is later drawn without a depth test.
void KivGLDepthOfField::ClearFrameAndSetFocus(const Inputs& in,
                                              const boost::shared_ptr<TulCamera>& camera) {
    GlobalRendererContextStateSingleton* gl = RCONTEXT();
    gl->SetTriangleRasterizationToFill();
    gl->DisableFaceCull();
    writelog("DOF: Clearing the main buffer...\n");
    gl->SetColorBufferClearValue(0.0f, 0.0f, 0.0f, 1.0f);
    gl->ClearCurrentRenderTarget(kKivClearColor);
    in.renderer.DrawEnvironmentBackground(in.renderer.GetGLCamera(), false, 1.0f);
    RenderState& state = *in.frame.fState;
    // The distance travels through the state object: ActivateDOFShadersGLSL reads it from there
    // for the focus uniform. Without a camera the earlier value stays.
    if (camera != nullptr)
        state.focalPlaneDistance = camera->GetCameraFocalPlaneDistance(state.depthOfFieldFocus);
}

// Each return passes through the saved scope, which puts the frame's framebuffer and viewport
// back, so the caller can draw into the frame at once.
KivGLDepthOfField::Offscreen KivGLDepthOfField::DrawIntoOffscreenTarget(
    int& err, const Inputs& in, const KivLenticularSettings* lenticular) {
    GlobalRendererContextStateSingleton* gl = RCONTEXT();
    const CStackSavedKivGLContextState saved(kSavedGroups);
    writelog("Activating DOF Render Target...\n");
    // On false the widening has not begun, so the view is drawn here with the camera as it is.
    if (!ActivateDOFRenderTarget(in.supports)) {
        in.drawView(err);
        return Offscreen::DrawnSharp;
    }
    writelog("Binding DOF Framebuffer...\n");
    gl->SetRenderTarget(fDOFFramebuffer);
    if (!gl->IsCurrentRenderTargetOK()) return Offscreen::Incomplete;
    writelog("DOF Framebuffer OK\n");
    // Must come before the camera padding and the size calculation, since both read fDOFBorder.
    BeginWidening(lenticular);
    ClearOffscreenTarget();

    const boost::shared_ptr<TulCamera>& widened = in.renderer.GetGLCamera();
    if (widened != nullptr)
        widened->SetCameraForPadding(&in.frame.fRecord->destination, &fDOFBorder);
    const Size size = WidenedViewSize(in);
    // With 256 pixels added on each side, a 1920 x 1080 tile becomes 2432 x 1592 and needs a
    // target at least that large; an equal size still fits.
    if (size.width > fDOFBufferWidth || size.height > fDOFBufferHeight) {
        writelog("!!! ERROR: DOF viewport outside of offscreen buffer boundaries! \n");
        // The camera is already padded at this point. Without the reset, the sharp draw that
        // follows in Render would show the widened view.
        ResetBorder(in);
        ZeroGLState();
        return Offscreen::TooLarge;
    }
    {
        // Whatever drawView changes in the saved groups ends with this block, so the offscreen
        // framebuffer is bound again for the clip plane drawn next.
        const CStackSavedKivGLContextState view(kSavedGroups);
        // The widened view starts at the target's origin, so the tile itself begins 256 pixels in
        // from the left; DrawDOFGL skips that border again.
        gl->SetViewport(0, 0, size.width, size.height);
        writelog("Rendering into DOF Framebuffer...\n");
        in.drawView(err);
        writelog("Rendering DOF Framebuffer OK!..\n");
    }
    DrawClipPlaneAvatarIntoTarget(in);
    writelog("Unbinding DOF FBO, binding base FBO..\n");
    return Offscreen::Drawn;
}

// The margins are zeroed each time, so those of an earlier lenticular frame cannot carry over into
// one without padding. Only the left and right padding are taken.
void KivGLDepthOfField::BeginWidening(const KivLenticularSettings* lenticular) {
    fDOFBorder = KivVRect{kDOFBorderPixels, kDOFBorderPixels, kDOFBorderPixels, kDOFBorderPixels};
    fDOFActive = true;
    fDOFLenticularMargins = KivVRect{};
    if (lenticular != nullptr && lenticular->fHasPadding) {
        fDOFLenticularMargins.left = lenticular->fPadding.left;
        fDOFLenticularMargins.right = lenticular->fPadding.right;
    }
}

void KivGLDepthOfField::ClearOffscreenTarget() {
    GlobalRendererContextStateSingleton* gl = RCONTEXT();
    writelog("Clearing DOF Framebuffer...\n");
    // 1.0 is the far end of the depth range, so with GL_LESS the first fragment nearer than that
    // passes at each pixel.
    gl->SetDepthBufferClearValue(1.0f);
    gl->SetDepthTestFunction(GL_LESS);
    gl->SetColorBufferClearValue(0.0f, 0.0f, 0.0f, 1.0f);
    gl->ClearCurrentRenderTarget(kKivClearColor | kKivClearDepth);
}

// Depends on the border in force: right after BeginWidening each dimension is 512 larger than the
// tile, after ResetBorder it is the plain tile size.
KivGLDepthOfField::Size KivGLDepthOfField::WidenedViewSize(const Inputs& in) const {
    const KivVRect& tile = in.frame.fRecord->destination.tileRect;
    return Size{tile.right - tile.left + fDOFBorder.left + fDOFBorder.right,
                tile.bottom - tile.top + fDOFBorder.top + fDOFBorder.bottom};
}

// The clip plane goes into the same target as the view, so it is part of the image that gets
// blurred. Nothing is drawn when OpenGL is unavailable or the style writes depth without colour.
void KivGLDepthOfField::DrawClipPlaneAvatarIntoTarget(const Inputs& in) {
    const RenderState& state = *in.frame.fState;
    if (in.openGLUnavailable || state.settings.faceStyle == KivFaceStyle::DepthNoColor) return;
    writelog("Rendering Clip Plane into DOF Framebuffer...\n");
    {
        const StRestoreDepthTest depthTest;
        in.renderer.DrawClipPlaneAvatar(false, state.crossSection.showOutline == 1, false);
    }
    writelog("Rendering Clip Plane into DOF OK!..\n");
}

// The offscreen scope has ended by now and the frame's framebuffer is bound again. That matters
// because GL leaves the result undefined when a texture is sampled while it is being rendered
// into.
void KivGLDepthOfField::DrawBlurredIntoFrame(const Inputs& in,
                                             const boost::shared_ptr<TulCamera>& camera) {
    KIV_CHECK_GL();
    ZeroGLState();
    glActiveTexture(GL_TEXTURE0);

    writelog("Generating MIPMAPs out of DOF rendered texture...\n");
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(fDOFColorTexture));
    // Rendering filled level 0 only. The smaller levels would still hold the previous frame's
    // image, and the mipmap filter set in ActivateDOFShadersGLSL samples them.
    glGenerateMipmap(GL_TEXTURE_2D);
    writelog("Generating MIPMAPs OK!.\n");

    // The program is built on first use. A failed build leaves the flag false, so this frame is
    // drawn sharp and the next render tries again.
    if (!fDOFShaderReady) {
        writelog("Initializing DOF shaders!..\n");
        fDOFShaderReady = InitializeDOFShader();
        writelog("DOF shaders OK\n");
    }
    {
        // Both matrices are replaced so that the unit rectangle from DrawDOFGL fills the viewport;
        // the two scopes put the earlier matrices back when the block ends.
        const CScopeGLMatrixSave projection(kKivProjectionMatrixMode);
        KivLoadSSEIdentityMatrixAsGL(kKivProjectionMatrixMode);
        KivMultiplyCurrentProjectionMatrixByOrtho01();
        const CScopeGLMatrixSave modelview(kKivModelviewMatrixMode);
        KivLoadSSEIdentityMatrixAsGL(kKivModelviewMatrixMode);
        DrawThroughBlurProgram(in, camera);
        writelog("DOF result rendering OK, getting out...\n");
        UnbindBlurTextures();
    }
    // Undoes the DisableDepthTest that DrawThroughBlurProgram made for the quad.
    RCONTEXT()->EnableDepthTest();

    ResetBorder(in);
    ZeroGLState();
    KIV_CHECK_GL();
    writelog("DOF rendering finished\n");
}

void KivGLDepthOfField::DrawThroughBlurProgram(const Inputs& in,
                                               const boost::shared_ptr<TulCamera>& camera) {
    GlobalRendererContextStateSingleton* gl = RCONTEXT();
    // The quad has to cover the whole tile whatever depth the frame already holds.
    gl->DisableDepthTest();
    in.renderer.SetDefaultBlendModeForMarvaneDocumentRendering();
    gl->AlphaBlendIncomingTransparencyStoreTransparency();
    gl->EnableColorWriteMask();
    gl->DisableFaceCull();
    gl->SetTriangleRasterizationToFill();
    const RenderDrawBuffer& buffer = in.frame.fRecord->destination;
    if (fDOFShaderReady) {
        writelog("ACTIVATING DOF shaders\n");
        // Activation also sets the uniforms and binds both textures, so it has to come directly
        // before the quad.
        if (ActivateDOFShadersGLSL(*in.frame.fState, camera)) {
            writelog("DOF Shaders activated OK, rendering the DOF result\n");
            DrawDOFGL(buffer);
        }
    } else {
        // Without the program the sharp image is drawn as it is.
        KivEnableTextureForDefaultShader(static_cast<unsigned>(fDOFColorTexture));
        KivActivateDefaultShader();
        DrawDOFGL(buffer);
        KivDisableTextureForDefaultShader();
    }
}

// Applying a zero border undoes the padding. It goes to the renderer's camera, the one that
// DrawIntoOffscreenTarget widened, and not to the camera passed to Render.
void KivGLDepthOfField::ResetBorder(const Inputs& in) {
    fDOFBorder = KivVRect{};
    const boost::shared_ptr<TulCamera>& camera = in.renderer.GetGLCamera();
    if (camera != nullptr && in.frame.fRecord != nullptr)
        camera->SetCameraForPadding(&in.frame.fRecord->destination, &fDOFBorder);
}

// An existing target is reused as long as GL knows its name, so the capability record is consulted
// only when one must be made. Missing framebuffer support throws instead of returning false, and
// the caller's saved scope is unwound on the way.
bool KivGLDepthOfField::ActivateDOFRenderTarget(const KivHardwareSupportFlags* supports) {
    if (!AbsentName(fDOFFramebuffer) && glIsFramebuffer(static_cast<GLuint>(fDOFFramebuffer))) {
        writelog("DOF Framebuffer initialization successful!.\n");
        return true;
    }
    writelog("Generating DOF colorbuffer...\n");
    if (supports == nullptr || !supports->fFramebufferObjects) {
        throw ExceptionOGL(__FILE__, __LINE__, "No support for offscreen rendering",
                           kNoOpenGLException);
    }
    if (!MakeRenderTarget()) return false;
    writelog("DOF Framebuffer initialization successful!.\n");
    return true;
}

// The framebuffer is bound before anything is attached, because attachments go to the current
// render target. The restore scope covers the early returns too.
bool KivGLDepthOfField::MakeRenderTarget() {
    GlobalRendererContextStateSingleton* gl = RCONTEXT();
    const StRestoreRenderTarget restore;
    fDOFFramebuffer = gl->GenerateNewRenderTargetID();
    gl->SetRenderTarget(fDOFFramebuffer);
    GLuint color = 0;
    glGenTextures(1, &color);
    fDOFColorTexture = static_cast<int32_t>(color);
    glBindTexture(GL_TEXTURE_2D, color);
    // Null data reserves the storage without filling it; ClearOffscreenTarget sets the contents
    // before each view is drawn.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, fDOFBufferWidth, fDOFBufferHeight, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    // GL's default minifying filter expects mipmaps. With only level 0 present, the texture would
    // count as incomplete without this line.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl->Attach2DTextureToCurrentRenderTargetAsColor(fDOFColorTexture);
    glBindTexture(GL_TEXTURE_2D, 0);
    writelog("Checking FRAMEBUFFER status...\n");
    // The status is asked once with colour alone and again after the depth step, so the log shows
    // which of the two failed.
    if (!gl->IsCurrentRenderTargetOK()) return false;
    writelog("Checking FRAMEBUFFER status OK.\n");
    writelog("%d x %d DOF colorbuffer OK.\n", fDOFBufferWidth, fDOFBufferHeight);
    MakeDepthTextureIfAbsent();
    writelog("Checking FRAMEBUFFER status...\n");
    if (!gl->IsCurrentRenderTargetOK()) return false;
    writelog("Checking FRAMEBUFFER status OK.\n");
    writelog("DOF depth buffer OK!\n");
    writelog("Unbinding current FRAMEBUFFER.\n");
    return true;
}

void KivGLDepthOfField::MakeDepthTextureIfAbsent() {
    if (!AbsentName(fDOFDepthTexture) && glIsTexture(static_cast<GLuint>(fDOFDepthTexture))) return;
    writelog("Generating DOF depth buffer...\n");
    GLuint depth = 0;
    glGenTextures(1, &depth);
    fDOFDepthTexture = static_cast<int32_t>(depth);
    glBindTexture(GL_TEXTURE_2D, depth);
    // Depth is kept in a texture rather than a renderbuffer because the blur program samples it.
    // It has the same size as the colour texture, so one set of coordinates serves both.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, fDOFBufferWidth, fDOFBufferHeight, 0,
                 GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    writelog("Binding Depth Texture to current framebuffer...\n");
    RCONTEXT()->Attach2DTextureToCurrentRenderTargetAsDepth(fDOFDepthTexture);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// An earlier program is deleted first, so a rebuild does not leave it behind. Success means that
// GL itself confirms the new name as a program.
bool KivGLDepthOfField::InitializeDOFShaderGLSL() {
    if (!AbsentName(fDOFProgram)) DeleteGLSLProgram(fDOFProgram);
    fDOFProgram = KivCreateShaderWarn(kDOFVertexSource, kDOFFragmentSource);
    return !AbsentName(fDOFProgram) && glIsProgram(fDOFProgram) == GL_TRUE;
}

bool KivGLDepthOfField::InitializeDOFShader() {
    return gUseNativeGLSLforDOF && InitializeDOFShaderGLSL();
}

bool KivGLDepthOfField::ActivateDOFShaders(const RenderState& state,
                                           const boost::shared_ptr<TulCamera>& camera) {
    return gUseNativeGLSLforDOF && ActivateDOFShadersGLSL(state, camera);
}

// Without a valid program or a camera it returns false before changing any GL state. On true the
// program is active, its uniforms are set and both textures are bound.
bool KivGLDepthOfField::ActivateDOFShadersGLSL(const RenderState& state,
                                               const boost::shared_ptr<TulCamera>& camera) {
    if (AbsentName(fDOFProgram) || glIsProgram(fDOFProgram) != GL_TRUE || camera == nullptr)
        return false;
    KivActivateShader(fDOFProgram);
    // The field of view is taken in degrees. For 60 the half angle is 30 degrees, its tangent
    // about 0.577, and the slope uniform about 1.732.
    const double halfAngle = static_cast<double>(camera->GetFOV()) * 0.5 * kDegreesToRadians;
    const float nearPlane = camera->GetNearPlane();
    const float farPlane = camera->GetFarPlane();
    SetUniform1f(fDOFProgram, "dofparams._slope1", static_cast<float>(1.0 / std::tan(halfAngle)));
    SetUniform1f(fDOFProgram, "dofparams._halfImageHeight1",
                 static_cast<float>(camera->GetScreenHeight()) * 0.5f);
    SetUniform1f(fDOFProgram, "dofparams._relativeApertureSize1", state.depthOfFieldAperture);
    SetUniform1f(fDOFProgram, "dofparams._focusDepth1", state.focalPlaneDistance);
    // For a perspective view and window depth d, 1/near + d * (1/far - 1/near) is the reciprocal
    // of the eye distance. Near 1 and far 100 give the pair 1 and -0.99: d = 0 yields distance 1,
    // and d = 1 yields 1 / 0.01 = 100. Neither plane may be 0.
    SetUniform1f(fDOFProgram, "dofparams._reversedNear1", 1.0f / nearPlane);
    SetUniform1f(fDOFProgram, "dofparams._reversedFar1", 1.0f / farPlane - 1.0f / nearPlane);
    const GLint texel = glGetUniformLocation(fDOFProgram, "_dofTexelSize1");
    if (texel >= 0) {
        // The size of one texel in texture coordinates: a target 2048 wide gives 1 / 2048.
        glUniform2f(texel, 1.0f / static_cast<float>(fDOFBufferWidth),
                    1.0f / static_cast<float>(fDOFBufferHeight));
    }
    const GLint colorSampler = glGetUniformLocation(fDOFProgram, "_dofTexture1");
    if (colorSampler >= 0) glUniform1i(colorSampler, 0);
    const GLint depthSampler = glGetUniformLocation(fDOFProgram, "_dofDepth1");
    if (depthSampler >= 0) glUniform1i(depthSampler, 1);
    // The units match the sampler values set just above, 1 for depth and 0 for colour. Colour is
    // bound last, which leaves unit 0 active.
    BindSampling(GL_TEXTURE1, static_cast<GLuint>(fDOFDepthTexture), GL_LINEAR);
    BindSampling(GL_TEXTURE0, static_cast<GLuint>(fDOFColorTexture), GL_LINEAR_MIPMAP_LINEAR);
    return true;
}

void KivGLDepthOfField::DrawDOFGL(const RenderDrawBuffer& buffer) const {
    const auto W = static_cast<float>(fDOFBufferWidth);
    const auto H = static_cast<float>(fDOFBufferHeight);
    const auto w = static_cast<float>(buffer.tileRect.right - buffer.tileRect.left);
    const auto h = static_cast<float>(buffer.tileRect.bottom - buffer.tileRect.top);
    const auto pl = static_cast<float>(fDOFBorder.left);
    const auto pt = static_cast<float>(fDOFBorder.top);
    const auto ml = static_cast<float>(fDOFLenticularMargins.left);
    const auto mr = static_cast<float>(fDOFLenticularMargins.right);
    KivGLQuad quad;
    quad.SetVerticesUnitRect(-0.5f);
    // Cuts the tile out of the widened image. Without lenticular margins, an 800 x 600 tile with a
    // border of 256 in a 2048 x 2048 target spans 256 / 2048 = 0.125 to 1056 / 2048 = 0.516
    // horizontally and 0.125 to 856 / 2048 = 0.418 vertically.
    quad.SetTextureCoordinatesRect((pl - ml) / W, pt / H, (w + ml + mr + pl) / W, (h + pt) / H);
    quad.PushOntoGPU();
    quad.Draw();
    // The quad's GPU data lives only for this draw, so Release has nothing of it to delete.
    quad.ReleaseGPUResources();
}

// The context that holds these objects must be current. Each name is set to absent afterwards, so
// a second call finds nothing to delete and the next render builds everything again.
void KivGLDepthOfField::Release() {
    GlobalRendererContextStateSingleton* gl = RCONTEXT();
    if (!AbsentName(fDOFFramebuffer) && glIsFramebuffer(static_cast<GLuint>(fDOFFramebuffer))) {
        StRestoreRenderTarget restore;
        restore.ForgetIfDeleted(fDOFFramebuffer);
        gl->SetRenderTarget(fDOFFramebuffer);
        // Both textures are detached before they are deleted, because GL keeps a deleted texture's
        // storage alive while a framebuffer that is not bound still refers to it.
        gl->Attach2DTextureToCurrentRenderTargetAsDepth(0);
        gl->Attach2DTextureToCurrentRenderTargetAsColor(0);
    }
    for (int32_t* texture : {&fDOFColorTexture, &fDOFDepthTexture}) {
        auto name = static_cast<GLuint>(*texture);
        if (!AbsentName(*texture) && glIsTexture(name)) glDeleteTextures(1, &name);
        *texture = static_cast<int32_t>(kInvalidGLName);
    }
    if (!AbsentName(fDOFFramebuffer)) gl->DeleteRenderTarget(fDOFFramebuffer);
    fDOFFramebuffer = static_cast<int32_t>(kInvalidGLName);
    if (!AbsentName(fDOFProgram)) DeleteGLSLProgram(fDOFProgram);
    fDOFProgram = kInvalidGLName;
    // Must fall together with the program; otherwise the next render would skip the build and find
    // no program to activate.
    fDOFShaderReady = false;
    fDOFActive = false;
}
