/*
 * Draws a frame as a stack of camera views and mixes them into one lenticular image.
 * RenderLenticularGPUAssembly prepares the offscreen framebuffer, RenderViews draws each view into
 * its own horizontal band of one tall texture, and RenderAlioscopyMixerResult runs a shader pass
 * over that texture into the host's target or the canvas rectangle. The GL objects are made on
 * first use and kept until DeleteObjects, which needs their context current. The debug methods at
 * the end draw a flat colour or a texture outside this path.
 */
#include "engine/gl/engine/KivGLLenticularRenderer.h"

#include <GL/glew.h>

#include <boost/make_shared.hpp>

#include <string>

#include "base/source/KivErrorCodes.h"
#include "base/source/KivLog.h"
#include "engine/gl/engine/KivGLEngine.h"
#include "engine/rendercore/source/camera/TulCamera.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "opengl_core/KivGLQuad.h"
#include "opengl_core/KivGLSL.h"
#include "opengl_core/KivGLStateSaving.h"
#include "opengl_core/shadersources/KivShaderLoading.h"
#include "state/source/RenderRecord.h"

namespace {

// The renderer's saved viewport for a scope: saved now, put back once, by Restore or at the
// scope's end (also when drawing throws), with the state cache's record of it read again.
class SavedViewport {
  public:
    explicit SavedViewport(KivGLContextState& state) : fState(&state) { fState->SaveState(); }
    ~SavedViewport() { Restore(); }
    SavedViewport(const SavedViewport&) = delete;
    SavedViewport& operator=(const SavedViewport&) = delete;
    void Restore() {
        // fState doubles as the mark of work done: the first Restore clears it, so the
        // destructor's call after an early Restore does nothing.
        if (fState == nullptr) return;
        fState->RestoreState();
        RCONTEXT()->viewport.Read();
        fState = nullptr;
    }

  private:
    KivGLContextState* fState;
};

inline constexpr const char* kMixerVertexSource = "alioscopy_vertex.glsl";
inline constexpr const char* kMixerFragmentSource = "alioscopy_fragment.glsl";

// Two values mean no object: the marker this class stores, and 0, which GL never hands out as a
// generated name.
bool Absent(uint32_t name) {
    return name == kKivLenticularNoGLName || name == 0;
}

void DeleteTextureName(uint32_t& name) {
    if (!Absent(name) && glIsTexture(name)) glDeleteTextures(1, &name);
    // The name is reset even when GL no longer knew the texture, so a second call finds nothing to
    // delete.
    name = kKivLenticularNoGLName;
}

// A 2D texture of the given storage without data, clamped, with the given filter; the 2D
// binding of the active unit is put back.
uint32_t MakeTexture(GLint internalFormat, GLenum format, GLenum type, int width, int height,
                     GLint filter) {
    const StRestoreTextureBinding bound(GL_TEXTURE_2D);
    GLuint name = 0;
    glGenTextures(1, &name);
    if (name == 0) return kKivLenticularNoGLName;
    glBindTexture(GL_TEXTURE_2D, name);
    // The null pointer allocates storage with undefined contents, so the texture holds nothing
    // meaningful until it is cleared or drawn into.
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, format, type, nullptr);
    // The filter has to be set: GL's default minification filter expects mipmaps, and with level 0
    // alone the texture would be incomplete and could not be sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return name;
}

// Decides between host buffer and screen. The assembly, the views and the mixer all ask this same
// question and must get the same answer, so a buffer without pixels counts as the screen
// everywhere.
bool HasPixels(const RenderDrawBuffer* buffer) {
    return buffer != nullptr && buffer->pixels != nullptr;
}

}  // namespace

KivGLLenticularRenderer::KivGLLenticularRenderer(KivGLEngine* engine, KivGLRenderer* renderer)
    : fEngine(engine), fRenderer(renderer), fViewCamera(boost::make_shared<TulCamera>()) {}

KivGLLenticularRenderer::~KivGLLenticularRenderer() = default;

bool KivGLLenticularRenderer::PrepareAlioscopyShaders() {
    // Once a link has stored a name other than the marker, the build is not repeated: a stored 0,
    // or a program GL no longer knows, answers false until DeleteObjects resets it. A failed load
    // or compile leaves the marker, so the next call tries again.
    if (fMixerProgramID != kKivLenticularNoGLName) {
        return fMixerProgramID != 0 && glIsProgram(fMixerProgramID) == GL_TRUE;
    }
    std::string vertex;
    std::string fragment;
    if (KivLoadShader(vertex, kMixerVertexSource) != 0) return false;
    if (KivLoadShader(fragment, kMixerFragmentSource) != 0) return false;
    AttachGLSLVersionSpecificationToShaderString(vertex);
    AttachGLSLVersionSpecificationToShaderString(fragment);
    const unsigned vertexShader = CompileGLSLShader(GL_VERTEX_SHADER, vertex.c_str());
    if (vertexShader == kInvalidGLName) {
        writelog("ERROR: Vertex compilation failed, bad GLSL program.");
        return false;
    }
    const unsigned fragmentShader = CompileGLSLShader(GL_FRAGMENT_SHADER, fragment.c_str());
    if (fragmentShader == kInvalidGLName) {
        // No program holds the vertex shader yet, so it has to be deleted on this exit.
        glDeleteShader(vertexShader);
        writelog("ERROR: Fragment compilation failed, bad GLSL program.");
        return false;
    }
    fMixerProgramID = LinkGLSLProgram(vertexShader, fragmentShader);
    // The program keeps the shaders it needs.
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
    return fMixerProgramID != 0 && glIsProgram(fMixerProgramID) == GL_TRUE;
}

bool KivGLLenticularRenderer::PrepareLenticularGLObjects() {
    // A live framebuffer stands for the whole set, because a partial build is torn down below. The
    // size is not compared, so existing objects keep the one they were made with.
    if (!Absent(fViewFramebufferID) && glIsFramebuffer(fViewFramebufferID) == GL_TRUE) return true;
    GlobalRendererContextStateSingleton* gl = RCONTEXT();
    const StRestoreRenderTarget remembered;
    const int width = fViewSize[0];
    // The views lie above one another in one texture: with eight views of height 200 it is 1600
    // high, and view 3 takes rows 600 to 799.
    const int height = fViewSize[1] * kKivLenticularViewCount;
    bool ok = false;
    try {
        const int32_t framebuffer = gl->GenerateNewRenderTargetID();
        fViewFramebufferID = static_cast<uint32_t>(framebuffer);
        if (!Absent(fViewFramebufferID)) {
            gl->SetRenderTarget(framebuffer);
            fViewColorTextureID =
                MakeTexture(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, width, height, GL_LINEAR);
            gl->Attach2DTextureToCurrentRenderTargetAsColor(
                static_cast<int32_t>(fViewColorTextureID));
            // The target is tested with colour alone first, so no depth texture is made for one
            // that has already failed.
            ok = !Absent(fViewColorTextureID) && gl->IsCurrentRenderTargetOK();
            if (ok) {
                fViewDepthTextureID = MakeTexture(GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT,
                                                  GL_UNSIGNED_INT, width, height, GL_NEAREST);
                gl->Attach2DTextureToCurrentRenderTargetAsDepth(
                    static_cast<int32_t>(fViewDepthTextureID));
                ok = !Absent(fViewDepthTextureID) && gl->IsCurrentRenderTargetOK();
            }
            ok = ok && glIsFramebuffer(fViewFramebufferID) == GL_TRUE &&
                 glIsTexture(fViewColorTextureID) == GL_TRUE &&
                 glIsTexture(fViewDepthTextureID) == GL_TRUE;
        }
    } catch (...) {
        // An exception from any step becomes the same failure as a refused object, and the
        // clean-up below handles both.
        ok = false;
    }
    if (ok) return true;
    writelog("!!! ERROR !!! Error Initializing the GPU lenticular rendering!\n");
    // Frees whatever was made before the failure and the mixer program as well, so the next
    // attempt starts from nothing.
    DeleteObjects();
    return false;
}

void KivGLLenticularRenderer::DeleteObjects() {
    DeleteTextureName(fViewDepthTextureID);
    DeleteTextureName(fViewColorTextureID);
    int32_t framebuffer = static_cast<int32_t>(fViewFramebufferID);
    if (!Absent(fViewFramebufferID)) RCONTEXT()->DeleteRenderTarget(framebuffer);
    fViewFramebufferID = kKivLenticularNoGLName;
    if (!Absent(fMixerProgramID) && glIsProgram(fMixerProgramID)) glDeleteProgram(fMixerProgramID);
    fMixerProgramID = kKivLenticularNoGLName;
}

void KivGLLenticularRenderer::DeleteLenticularGLObjects() {
    DeleteObjects();
    KIV_CHECK_GL();
}

void KivGLLenticularRenderer::RenderLenticularGPUAssembly(int& error, RenderDrawBuffer* buffer,
                                                          const KivLenticularSettings* settings) {
    // This exit and the one below leave error as the caller passed it.
    if (fEngine == nullptr || !PrepareLenticularGLObjects()) return;
    const RenderState* state = fEngine->BoundRenderState();
    const boost::shared_ptr<TulCamera> center = fEngine->GetCenterCamera();
    if (state == nullptr || center == nullptr) return;
    // The viewport comes back before the mix into a host buffer and after the mix onto the
    // screen, which is drawn over the canvas rectangle.
    SavedViewport viewport(fSavedViewportState);
    const bool toScreen = !HasPixels(buffer);
    // Stays 0, 0 for a host buffer, where the mixer takes its dimensions from the tile rectangle
    // instead.
    int size[2] = {0, 0};
    {
        // Binds the view framebuffer for this block only. The mix must run after the block ends,
        // when the previous target is bound again; otherwise it would sample the texture it is
        // drawing into.
        const StRestoreRenderTarget remembered(static_cast<int32_t>(fViewFramebufferID));
        RenderViews(error, buffer, settings, *state, *center);
        if (toScreen) {
            const KivVRect& r = state->canvasRect;
            size[0] = r.right - r.left;
            size[1] = r.bottom - r.top;
            // The viewport belongs to the GL context and not to a framebuffer, so it still holds
            // for the mix. A canvas from 100, 50 to 900, 650 gives the viewport 100, 50, 800, 600.
            RCONTEXT()->SetViewport(r.left, r.top, size[0], size[1]);
            writelog("DIRECT-TO-SCREEN ALIOSCOPY: Setting viewport to %d %d %d %d\n", r.left, r.top,
                     size[0], size[1]);
        } else {
            viewport.Restore();
        }
    }
    KIV_CHECK_GL();
    RenderAlioscopyMixerResult(fViewColorTextureID, buffer, size);
    viewport.Restore();
    writelog("Alioscopy GPU Rendering: DONE!\n");
}

// Expects the view framebuffer to be bound already. Changes the viewport, blending and clear
// values without putting them back; the caller's SavedViewport covers the viewport.
void KivGLLenticularRenderer::RenderViews(int& error, const RenderDrawBuffer* buffer,
                                          const KivLenticularSettings* settings,
                                          const RenderState& state, TulCamera& center) {
    GlobalRendererContextStateSingleton* gl = RCONTEXT();
    gl->SetDepthBufferClearValue(1.0f);

    const bool toScreen = !HasPixels(buffer);
    const bool invertAlpha = (fEngine->RenderAnalysisFlags() & KIV_POSTPROCESS_INVERT_ALPHA) != 0;
    // For the screen or inverted alpha, the bands start at alpha 1 with blending on; otherwise
    // they start at alpha 0 with blending off.
    if (toScreen || invertAlpha) {
        gl->AlphaBlendStoreTransparency();
        gl->SetDefaultBlendEquation();
        gl->SetColorBufferClearValue(0.0f, 0.0f, 0.0f, 1.0f);
    } else {
        gl->DisableBlending();
        gl->SetColorBufferClearValue(0.0f, 0.0f, 0.0f, 0.0f);
    }
    // The whole framebuffer, all eight slots.
    gl->SetViewport(0, 0, fViewSize[0], fViewSize[1] * kKivLenticularViewCount);
    // A GL clear ignores the viewport and wipes the whole attachment, so it runs once before the
    // loop; inside it, each view would erase the bands already drawn.
    gl->ClearCurrentRenderTarget(kKivClearColor | kKivClearDepth);

    const KivRenderSettings& s = state.settings;
    MultiViewState* multiView = fEngine->CurrentMultiViewState();
    try {
        for (int v = kKivLenticularViewCount - 1; v >= 0; --v) {
            // Views are numbered from 1 here: v = 7 is announced as view 8 of 8.
            if (multiView != nullptr)
                *multiView = MultiViewState{true, v + 1, kKivLenticularViewCount};
            // Spreads the eyes evenly from -1 to 1. With eight views, v = 7 gives 1 - 14/7 = -1, v
            // = 4 gives about -0.14 and v = 0 gives 1. The divisor needs at least two views.
            const float eye = 1.0f - 2.0f * static_cast<float>(v) /
                                         static_cast<float>(kKivLenticularViewCount - 1);
            // One camera object is set up afresh from the centre camera for each view, so it holds
            // a view's values only until the next turn.
            center.CreateEyeCameraForStereo(fViewCamera, eye, s.stereoConvergence,
                                            s.stereoSeparation,
                                            s.stereoType == KivStereoType::RedBlue, 1.0f);
            gl->SetViewport(0, v * fViewSize[1], fViewSize[0], fViewSize[1]);
            int viewError = kKivNoError;
            fEngine->RenderCameraView(viewError, fViewCamera, settings);
            // The first view that fails names the frame's code.
            if (error == kKivNoError) error = viewError;
            writelog("Alioscopy GPU Rendering: View %d done\n", v);
        }
    } catch (...) {
        // The exception stops here so that the multi-view state is still reset below; bands not
        // yet drawn keep the clear colour.
        writelog("ERROR:!\n");
    }
    if (multiView != nullptr) *multiView = MultiViewState{false, 0, 0};
}

// Draws into whatever target and viewport are current, so the caller sets both first. Without a
// usable program nothing is drawn.
void KivGLLenticularRenderer::RenderAlioscopyMixerResult(uint32_t sourceTexture,
                                                         const RenderDrawBuffer* buffer,
                                                         const int* viewportSize) {
    if (!PrepareAlioscopyShaders()) return;
    writelog("Alioscopy GPU Rendering: Displaying result on screen!\n");
    GlobalRendererContextStateSingleton* gl = RCONTEXT();
    gl->DisableDepthTest();
    KivActivateShader(fMixerProgramID);

    const GLint sampler = glGetUniformLocation(fMixerProgramID, "Sampler");
    // GL answers -1 for a uniform the linked program does not use, so the texture is bound only
    // when the shader can read it.
    if (sampler < 0) {
        writelog("ERROR::: Source Allioscopy Texture Parameter missing!\n");
    } else {
        // The sampler takes a texture unit number, not a texture name: 0 here must match
        // GL_TEXTURE0 below. The uniform goes to the active program, so the shader has to be
        // activated before.
        glUniform1i(sampler, 0);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, sourceTexture);
    }

    float width = 0.0f;
    float height = 0.0f;
    float origin[2] = {0.0f, 0.0f};
    const bool invertAlpha =
        fEngine != nullptr && (fEngine->RenderAnalysisFlags() & KIV_POSTPROCESS_INVERT_ALPHA) != 0;
    // The last two parts of Dims are both 0 for a host buffer, both 1 with inverted alpha, and 1
    // and 0 for the screen.
    float third = invertAlpha ? 1.0f : 0.0f;
    float fourth = third;
    if (buffer != nullptr) {
        // A tile from 512 to 1024 across gives a width of 512 and an x origin of 512.
        width = static_cast<float>(buffer->tileRect.right - buffer->tileRect.left);
        height = static_cast<float>(buffer->tileRect.bottom - buffer->tileRect.top);
        origin[0] = static_cast<float>(buffer->tileRect.left);
        origin[1] = static_cast<float>(buffer->tileRect.top);
    }
    gl->DisableBlending();
    // The screen case overrides the tile's numbers, even when a buffer without pixels was passed,
    // and turns on blending, so it must come after DisableBlending.
    if (viewportSize != nullptr && !HasPixels(buffer)) {
        width = static_cast<float>(viewportSize[0]);
        height = static_cast<float>(viewportSize[1]);
        origin[0] = origin[1] = 0.0f;
        gl->AlphaBlendStoreTransparency();
        gl->SetDefaultBlendEquation();
        third = 1.0f;
        fourth = 0.0f;
    }
    const GLint dims = glGetUniformLocation(fMixerProgramID, "Dims");
    if (dims < 0) {
        writelog("ERROR::: Source Allioscopy Dimension Parameter missing!\n");
    } else {
        glUniform4f(dims, width, height, third, fourth);
    }
    // Where the tile lies in the image, so that tiles continue the whole image's pattern.
    const GLint tileOrigin = glGetUniformLocation(fMixerProgramID, "TileOrigin");
    if (tileOrigin >= 0) glUniform2f(tileOrigin, origin[0], origin[1]);

    {
        // The quad is given in clip space, so the viewport decides which pixels it covers. Its GPU
        // data lasts for this one draw.
        KivGLQuad quad;
        quad.SetVerticesFillClipSpaceRect();
        quad.PushOntoGPU();
        quad.Draw();
        quad.ReleaseGPUResources();
    }
    // Depth testing is switched on and the default shader made active whatever was set before;
    // neither earlier state is remembered.
    gl->EnableDepthTest();
    KivActivateDefaultShader();
    KIV_CHECK_GL();
}

void KivGLLenticularRenderer::DrawDebugQuad(uint32_t texture) {
    GlobalRendererContextStateSingleton* gl = RCONTEXT();
    gl->DisableDepthTest();
    gl->DisableBlending();
    {
        // Lives until the closing brace, so the unit-square matrices apply to this quad alone.
        const StUnitSquareMatrices matrices;
        KivGLQuad quad;
        quad.SetVerticesUnitRect(-0.5f);
        quad.SetTextureCoordinatesRect(0.0f, 0.0f, 1.0f, 1.0f);
        quad.PushOntoGPU();
        // The no-name marker means a quad in the constant colour, so texturing is neither enabled
        // nor disabled for it here.
        if (!Absent(texture)) KivEnableTextureForDefaultShader(texture);
        KivActivateDefaultShader();
        quad.Draw();
        quad.ReleaseGPUResources();
        if (!Absent(texture)) KivDisableTextureForDefaultShader();
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    gl->EnableDepthTest();
}

void KivGLLenticularRenderer::DebugBlastColorIntoViewport(int index) {
    // Bits 4, 2 and 1 of the index switch red, green and blue: 5 gives magenta and 7 white.
    // Anything outside 1 to 7 gives black.
    const bool inRange = index >= 1 && index <= 7;
    const float r = inRange && (index & 4) != 0 ? 1.0f : 0.0f;
    const float g = inRange && (index & 2) != 0 ? 1.0f : 0.0f;
    const float b = inRange && (index & 1) != 0 ? 1.0f : 0.0f;
    KivActivateDefaultShader();
    KivDisableVertexColorsInDefaultShader();
    // DrawDebugQuad leaves texturing as it finds it when it gets no texture, so it has to be
    // switched off here.
    KivDisableTextureForDefaultShader();
    KivSetConstantColor4f(r, g, b, 1.0f);
    DrawDebugQuad(kKivLenticularNoGLName);
}

void KivGLLenticularRenderer::DebugBlastLenticularResultTextureIntoCurrentBuffer(uint32_t texture) {
    // Red left visible after the draw marks pixels that the textured quad did not cover.
    RCONTEXT()->SetColorBufferClearValue(1.0f, 0.0f, 0.0f, 1.0f);
    RCONTEXT()->ClearCurrentRenderTarget(kKivClearColor);
    KivActivateDefaultShader();
    KivDisableVertexColorsInDefaultShader();
    KivSetConstantColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    DrawDebugQuad(texture);
}
