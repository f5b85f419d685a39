// Depth of field: the view is drawn into an offscreen target of fDOFBufferWidth x
// fDOFBufferHeight, widened by fDOFBorder on every side so that the blur finds the scene
// beyond the view's edges; the colour gets mipmaps, and a quad over the view draws it back
// through the circle-of-confusion program of "depth_of_field_vertex.glsl" and
// "depth_of_field_fragment.glsl" (docs/shaders.md), which reads the target's depth.
//
// Absent GL names are 0 or kKivNoGLName: the release marks them kKivNoGLName, while the
// framebuffer and texture calls answer 0 for nothing made.

#include <GL/glew.h>

#include <cmath>

#include "base/source/KivErrorCodes.h"
#include "base/source/KivLog.h"
#include "engine/gl/engine/KivGLEngine.h"
#include "engine/gl/engine/KivGLEngineQueries.h"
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

bool gUseNativeGLSLforDOF = true;

namespace {

inline constexpr const char* kDOFVertexSource = "depth_of_field_vertex.glsl";
inline constexpr const char* kDOFFragmentSource = "depth_of_field_fragment.glsl";
// How far the view is widened on every side while it renders into the target.
inline constexpr int32_t kDOFBorderPixels = 256;
inline constexpr double kDegreesToRadians = 0.017453292;
inline constexpr uint32_t kNoOpenGLException = 0;

bool AbsentName(int64_t name) {
    return name == 0 || name == int64_t{kKivNoGLName};
}

// The context state that a depth-of-field render puts back: viewport, depth, blending and
// program groups, and with them the framebuffer binding.
constexpr unsigned kSavedGroups =
    kKivSaveViewport | kKivSaveDepth | kKivSaveBlending | kKivSaveProgram;

const char* MultiPassGraphDocument(const KivRenderSettings& primary) {
    if (KivFacesInStyle(primary, KivFaceStyle::Sketch)) return "ctl_render.xml";
    if (KivFacesInStyle(primary, KivFaceStyle::Cartoon)) return "ctl_toon.xml";
    return nullptr;
}

void BindSampling(GLenum unit, GLuint texture, GLint minFilter) {
    glActiveTexture(unit);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

void SetUniform1f(GLuint program, const char* name, float value) {
    const GLint location = glGetUniformLocation(program, name);
    if (location >= 0) glUniform1f(location, value);
}

}  // namespace

void KivGLEngine::DrawViewForDepthOfField(int& err) {
    const char* document =
        fRenderState != nullptr ? MultiPassGraphDocument(fRenderState->settings) : nullptr;
    if (document != nullptr) {
        RenderMultiPassGraph(err, document);
    } else if (fOpenGLRenderer != nullptr) {
        fOpenGLRenderer->RenderScene(err);
    }
}

void KivGLEngine::RenderDOF(int& err, const boost::shared_ptr<TulCamera>& camera,
                            const KivLenticularSettings* lenticular) {
    if (fRenderState == nullptr || fRenderRecordPtr == nullptr || fOpenGLRenderer == nullptr)
        return;
    RenderState& state = *fRenderState;
    KivGLRenderer& renderer = *fOpenGLRenderer;
    GlobalRendererContextStateSingleton* gl = RCONTEXT();
    writelog("Rendering DOF: Depth Of Field!\n");
    gl->SetTriangleRasterizationToFill();
    gl->DisableFaceCull();
    writelog("DOF: Clearing the main buffer...\n");
    gl->SetColorBufferClearValue(0.0f, 0.0f, 0.0f, 1.0f);
    gl->ClearCurrentRenderTarget(kKivClearColor);
    renderer.DrawEnvironmentBackground(renderer.GetGLCamera(), false, 1.0f);
    if (camera != nullptr)
        state.focalPlaneDistance = camera->GetCameraFocalPlaneDistance(state.depthOfFieldFocus);

    bool tooLarge = false;
    {
        const CStackSavedKivGLContextState saved(kSavedGroups);
        writelog("Activating DOF Render Target...\n");
        if (!ActivateDOFRenderTarget()) {
            DrawViewForDepthOfField(err);
            return;
        }
        writelog("Binding DOF Framebuffer...\n");
        gl->SetRenderTarget(fDOFFramebuffer);
        if (!gl->IsCurrentRenderTargetOK()) return;
        writelog("DOF Framebuffer OK\n");

        fDOFBorder =
            KivVRect{kDOFBorderPixels, kDOFBorderPixels, kDOFBorderPixels, kDOFBorderPixels};
        fDOFActive = true;
        fDOFLenticularMargins = KivVRect{};
        if (lenticular != nullptr && lenticular->fHasPadding) {
            fDOFLenticularMargins.left = lenticular->fPadding.left;
            fDOFLenticularMargins.right = lenticular->fPadding.right;
        }

        writelog("Clearing DOF Framebuffer...\n");
        gl->SetDepthBufferClearValue(1.0f);
        gl->SetDepthTestFunction(GL_LESS);
        gl->SetColorBufferClearValue(0.0f, 0.0f, 0.0f, 1.0f);
        gl->ClearCurrentRenderTarget(kKivClearColor | kKivClearDepth);

        const RenderDrawBuffer& buffer = fRenderRecordPtr->destination;
        const boost::shared_ptr<TulCamera>& widened = renderer.GetGLCamera();
        if (widened != nullptr) widened->SetCameraForPadding(&buffer, &fDOFBorder);
        const int widenedWidth =
            buffer.tileRect.right - buffer.tileRect.left + fDOFBorder.left + fDOFBorder.right;
        const int widenedHeight =
            buffer.tileRect.bottom - buffer.tileRect.top + fDOFBorder.top + fDOFBorder.bottom;
        tooLarge = widenedWidth > fDOFBufferWidth || widenedHeight > fDOFBufferHeight;
        if (tooLarge) {
            writelog("!!! ERROR: DOF viewport outside of offscreen buffer boundaries! \n");
            ResetDepthOfFieldBorder();
            ZeroGLState();
        } else {
            const CStackSavedKivGLContextState view(kSavedGroups);
            gl->SetViewport(0, 0, widenedWidth, widenedHeight);
            writelog("Rendering into DOF Framebuffer...\n");
            DrawViewForDepthOfField(err);
            writelog("Rendering DOF Framebuffer OK!..\n");
        }
        if (!tooLarge && !OpenGLUnavailable() &&
            state.settings.faceStyle != KivFaceStyle::DepthNoColor) {
            writelog("Rendering Clip Plane into DOF Framebuffer...\n");
            const GLboolean depthTest = glIsEnabled(GL_DEPTH_TEST);
            renderer.DrawClipPlaneAvatar(false, state.crossSection.showOutline == 1, false);
            if (depthTest == GL_TRUE) {
                gl->EnableDepthTest();
            } else {
                gl->DisableDepthTest();
            }
            writelog("Rendering Clip Plane into DOF OK!..\n");
        }
        if (!tooLarge) writelog("Unbinding DOF FBO, binding base FBO..\n");
    }
    if (tooLarge) {
        // The view is drawn without blur into the frame, with the unpadded camera and read
        // back from the frame's own origin.
        DrawViewForDepthOfField(err);
        return;
    }
    KIV_CHECK_GL();
    ZeroGLState();
    glActiveTexture(GL_TEXTURE0);

    writelog("Generating MIPMAPs out of DOF rendered texture...\n");
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(fDOFColorTexture));
    glGenerateMipmap(GL_TEXTURE_2D);
    writelog("Generating MIPMAPs OK!.\n");

    if (!fDOFShaderReady) {
        writelog("Initializing DOF shaders!..\n");
        if (gUseNativeGLSLforDOF) fDOFShaderReady = InitializeDOFShaderGLSL();
        writelog("DOF shaders OK\n");
    }

    KivPushGLMatrix(kKivProjectionMatrixMode);
    KivLoadSSEIdentityMatrixAsGL(kKivProjectionMatrixMode);
    KivMultiplyCurrentProjectionMatrixByOrtho01();
    KivPushGLMatrix(kKivModelviewMatrixMode);
    KivLoadSSEIdentityMatrixAsGL(kKivModelviewMatrixMode);
    gl->DisableDepthTest();
    renderer.SetDefaultBlendModeForMarvaneDocumentRendering();
    gl->AlphaBlendIncomingTransparencyStoreTransparency();
    gl->EnableColorWriteMask();
    gl->DisableFaceCull();
    gl->SetTriangleRasterizationToFill();
    if (fDOFShaderReady) {
        writelog("ACTIVATING DOF shaders\n");
        if (ActivateDOFShadersGLSL(camera)) {
            writelog("DOF Shaders activated OK, rendering the DOF result\n");
            DrawDOFGL();
        }
    } else {
        // Without the program the sharp image is drawn as it is.
        KivEnableTextureForDefaultShader(static_cast<unsigned>(fDOFColorTexture));
        KivActivateDefaultShader();
        DrawDOFGL();
        KivDisableTextureForDefaultShader();
    }
    writelog("DOF result rendering OK, getting out...\n");
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    KivPopGLMatrix(kKivModelviewMatrixMode);
    KivPopGLMatrix(kKivProjectionMatrixMode);
    gl->EnableDepthTest();

    ResetDepthOfFieldBorder();
    ZeroGLState();
    KIV_CHECK_GL();
    writelog("DOF rendering finished\n");
}

void KivGLEngine::ResetDepthOfFieldBorder() {
    fDOFBorder = KivVRect{};
    if (fOpenGLRenderer != nullptr && fOpenGLRenderer->GetGLCamera() != nullptr &&
        fRenderRecordPtr != nullptr) {
        fOpenGLRenderer->GetGLCamera()->SetCameraForPadding(&fRenderRecordPtr->destination,
                                                            &fDOFBorder);
    }
}

bool KivGLEngine::ActivateDOFRenderTarget() {
    GlobalRendererContextStateSingleton* gl = RCONTEXT();
    if (!AbsentName(fDOFFramebuffer) && glIsFramebuffer(static_cast<GLuint>(fDOFFramebuffer))) {
        writelog("DOF Framebuffer initialization successful!.\n");
        return true;
    }
    writelog("Generating DOF colorbuffer...\n");
    const KivHardwareSupportFlags* supports = HardwareSupportFlags();
    if (supports == nullptr || !supports->fFramebufferObjects) {
        throw ExceptionOGL(__FILE__, __LINE__, "No support for offscreen rendering",
                           kNoOpenGLException);
    }
    const int32_t previous = gl->GetCurrentRenderTargetID();
    fDOFFramebuffer = gl->GenerateNewRenderTargetID();
    gl->SetRenderTarget(fDOFFramebuffer);
    GLuint color = 0;
    glGenTextures(1, &color);
    fDOFColorTexture = static_cast<int32_t>(color);
    glBindTexture(GL_TEXTURE_2D, color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, fDOFBufferWidth, fDOFBufferHeight, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl->Attach2DTextureToCurrentRenderTargetAsColor(fDOFColorTexture);
    glBindTexture(GL_TEXTURE_2D, 0);
    writelog("Checking FRAMEBUFFER status...\n");
    if (!gl->IsCurrentRenderTargetOK()) {
        gl->SetRenderTarget(previous);
        return false;
    }
    writelog("Checking FRAMEBUFFER status OK.\n");
    writelog("%d x %d DOF colorbuffer OK.\n", fDOFBufferWidth, fDOFBufferHeight);
    if (AbsentName(fDOFDepthTexture) || !glIsTexture(static_cast<GLuint>(fDOFDepthTexture))) {
        writelog("Generating DOF depth buffer...\n");
        GLuint depth = 0;
        glGenTextures(1, &depth);
        fDOFDepthTexture = static_cast<int32_t>(depth);
        glBindTexture(GL_TEXTURE_2D, depth);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, fDOFBufferWidth, fDOFBufferHeight, 0,
                     GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        writelog("Binding Depth Texture to current framebuffer...\n");
        gl->Attach2DTextureToCurrentRenderTargetAsDepth(fDOFDepthTexture);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    writelog("Checking FRAMEBUFFER status...\n");
    if (!gl->IsCurrentRenderTargetOK()) {
        gl->SetRenderTarget(previous);
        return false;
    }
    writelog("Checking FRAMEBUFFER status OK.\n");
    writelog("DOF depth buffer OK!\n");
    writelog("Unbinding current FRAMEBUFFER.\n");
    gl->SetRenderTarget(previous);
    writelog("DOF Framebuffer initialization successful!.\n");
    return true;
}

bool KivGLEngine::InitializeDOFShaderGLSL() {
    if (!AbsentName(fDOFProgram)) DeleteGLSLProgram(fDOFProgram);
    fDOFProgram = KivCreateShaderWarn(kDOFVertexSource, kDOFFragmentSource);
    return !AbsentName(fDOFProgram) && glIsProgram(fDOFProgram) == GL_TRUE;
}

bool KivGLEngine::InitializeDOFShader() {
    return gUseNativeGLSLforDOF && InitializeDOFShaderGLSL();
}

bool KivGLEngine::ActivateDOFShadersGLSL(const boost::shared_ptr<TulCamera>& camera) {
    if (AbsentName(fDOFProgram) || glIsProgram(fDOFProgram) != GL_TRUE || camera == nullptr ||
        fRenderState == nullptr)
        return false;
    KivActivateShader(fDOFProgram);
    const double halfAngle = static_cast<double>(camera->GetFOV()) * 0.5 * kDegreesToRadians;
    const float nearPlane = camera->GetNearPlane();
    const float farPlane = camera->GetFarPlane();
    SetUniform1f(fDOFProgram, "dofparams._slope1", static_cast<float>(1.0 / std::tan(halfAngle)));
    SetUniform1f(fDOFProgram, "dofparams._halfImageHeight1",
                 static_cast<float>(camera->GetScreenHeight()) * 0.5f);
    SetUniform1f(fDOFProgram, "dofparams._relativeApertureSize1",
                 fRenderState->depthOfFieldAperture);
    SetUniform1f(fDOFProgram, "dofparams._focusDepth1", fRenderState->focalPlaneDistance);
    SetUniform1f(fDOFProgram, "dofparams._reversedNear1", 1.0f / nearPlane);
    SetUniform1f(fDOFProgram, "dofparams._reversedFar1", 1.0f / farPlane - 1.0f / nearPlane);
    const GLint texel = glGetUniformLocation(fDOFProgram, "_dofTexelSize1");
    if (texel >= 0) {
        glUniform2f(texel, 1.0f / static_cast<float>(fDOFBufferWidth),
                    1.0f / static_cast<float>(fDOFBufferHeight));
    }
    const GLint colorSampler = glGetUniformLocation(fDOFProgram, "_dofTexture1");
    if (colorSampler >= 0) glUniform1i(colorSampler, 0);
    const GLint depthSampler = glGetUniformLocation(fDOFProgram, "_dofDepth1");
    if (depthSampler >= 0) glUniform1i(depthSampler, 1);
    BindSampling(GL_TEXTURE1, static_cast<GLuint>(fDOFDepthTexture), GL_LINEAR);
    BindSampling(GL_TEXTURE0, static_cast<GLuint>(fDOFColorTexture), GL_LINEAR_MIPMAP_LINEAR);
    return true;
}

bool KivGLEngine::ActivateDOFShaders(const boost::shared_ptr<TulCamera>& camera) {
    return gUseNativeGLSLforDOF && ActivateDOFShadersGLSL(camera);
}

void KivGLEngine::DrawDOFGL() {
    if (fRenderRecordPtr == nullptr) return;
    const RenderDrawBuffer& buffer = fRenderRecordPtr->destination;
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
    quad.SetTextureCoordinatesRect((pl - ml) / W, pt / H, (w + ml + mr + pl) / W, (h + pt) / H);
    quad.PushOntoGPU();
    quad.Draw();
    quad.ReleaseGPUResources();
}

void KivGLEngine::ReleaseDepthOfFieldGLObjects() {
    GlobalRendererContextStateSingleton* gl = RCONTEXT();
    if (!AbsentName(fDOFFramebuffer) && glIsFramebuffer(static_cast<GLuint>(fDOFFramebuffer))) {
        const int32_t previous = gl->GetCurrentRenderTargetID();
        gl->SetRenderTarget(fDOFFramebuffer);
        gl->Attach2DTextureToCurrentRenderTargetAsDepth(0);
        gl->Attach2DTextureToCurrentRenderTargetAsColor(0);
        gl->SetRenderTarget(previous == fDOFFramebuffer ? 0 : previous);
    }
    for (int32_t* texture : {&fDOFColorTexture, &fDOFDepthTexture}) {
        auto name = static_cast<GLuint>(*texture);
        if (!AbsentName(*texture) && glIsTexture(name)) glDeleteTextures(1, &name);
        *texture = static_cast<int32_t>(kKivNoGLName);
    }
    if (!AbsentName(fDOFFramebuffer)) gl->DeleteRenderTarget(fDOFFramebuffer);
    fDOFFramebuffer = static_cast<int32_t>(kKivNoGLName);
    if (!AbsentName(fDOFProgram)) DeleteGLSLProgram(fDOFProgram);
    fDOFProgram = kKivNoGLName;
    fDOFShaderReady = false;
    fDOFActive = false;
}
