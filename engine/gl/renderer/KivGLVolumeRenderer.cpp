#include "engine/gl/renderer/KivGLVolumeRenderer.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "base/source/KivErrorCodes.h"
#include "base/source/KivLog.h"
#include "engine/gl/renderer/KivCgVolumeShader.h"
#include "engine/gl/renderer/KivGLBoundingBoxes.h"
#include "engine/gl/renderer/KivGLRenderer.h"
#include "engine/rendercore/source/camera/TulCamera.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "opengl_core/KivGLNamedShaders.h"
#include "opengl_core/KivGLSL.h"
#include "opengl_core/KivGLStateSaving.h"
#include "opengl_core/KivGLVertexStreamer.h"
#include "opengl_core/Kiv_OpenGLObjectWrappers.h"
#include "opengl_core/shadersources/KivShaderSourceProvider.h"
#include "scene/source/KivMesh.h"

namespace {

// The wrappers' format-table index of RGBA 16-bit float.
constexpr int kColorBufferFormatIndex = 1;
constexpr size_t kRendererStringCharacters = 2047;
constexpr float kCompositeDepth = -0.3f;

constexpr const char* kQuadVertexSource = "quad_vertex.glsl";
constexpr const char* kQuadFragmentSource = "volume_quad_fragment.glsl";

bool IsProgram(uint32_t program) {
    return program != kKivVolumeNoTexture && glIsProgram(program) == GL_TRUE;
}

}  // namespace

KivGLVolumeRenderer::KivGLVolumeRenderer() = default;

KivGLVolumeRenderer::~KivGLVolumeRenderer() {
    try {
        ReleaseGPUResources();
    } catch (...) {
        // A release that fails while the renderer goes away leaves nothing to act on.
    }
    Shutdown();
}

void KivGLVolumeRenderer::BindEngineInfo(KivScene* scene,
                                         const boost::shared_ptr<TulCamera>& camera,
                                         RenderState* renderState,
                                         const KivHardwareSupportFlags* supports,
                                         KivDisplayList* displayList, KivGLRenderer* glRenderer) {
    fScene = scene;
    fCamera = camera;
    fRenderState = renderState;
    fSupports = supports;
    fDisplayList = displayList;
    fGLRenderer = glRenderer;
}

bool KivGLVolumeRenderer::RendererStringIsRefused(const char* renderer) {
    return renderer != nullptr && std::strstr(renderer, "7300 GT") != nullptr &&
           std::strstr(renderer, "NVIDIA") != nullptr;
}

int32_t KivGLVolumeRenderer::CapMaximum3DTextureSize(int32_t driverValue) {
    return std::min(driverValue, kKivVolumeMaximumTextureEdge);
}

bool KivGLVolumeRenderer::InitializeVolumeRenderer(KivResourceProviderCallback provider, int width,
                                                   int height) {
    fRenderBuffersReady = false;
    writelog("Requesting MAX 3D Texture dimensions... ");
    while (glGetError() != GL_NO_ERROR) {
    }
    GLint edge = kKivVolumeAssumedTextureEdge;
    glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &edge);
    writelog("OK\n");
    writelog("Driver returns GL_MAX_3D_TEXTURE_SIZE = %d\n", edge);
    const auto* rendererName = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (glGetError() != GL_NO_ERROR || edge <= 0 || rendererName == nullptr) return false;
    const std::string name(rendererName,
                           std::min(std::strlen(rendererName), kRendererStringCharacters));
    if (RendererStringIsRefused(name.c_str())) return false;
    SetMaximum3DTextureSize(CapMaximum3DTextureSize(edge));
    fShaderSourceProvider = provider;
    if (!InitializeRenderBuffers(width, height)) return false;
    fRenderBuffersReady = InitializeQuadShaderGLSL();
    return fRenderBuffersReady;
}

bool KivGLVolumeRenderer::InitializeRenderBuffers(int width, int height) {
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
        throw;  // the frame's failure: the next frame makes the buffers again
    } catch (...) {
        return false;
    }
    StRestoreRenderTarget restore;
    bool complete = false;
    try {
        fFramebuffer->bind();
        fFramebuffer->attach(fColorTexture.get());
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

bool KivGLVolumeRenderer::InitializeQuadShaderGLSL() {
    DeleteGLSLProgram(fQuadProgram);
    if (fShaderSourceProvider != nullptr && KivShaderSourceProvider() == nullptr)
        KivSetShaderSourceProvider(fShaderSourceProvider);
    fQuadProgram = KivCreateShaderSilent(kQuadVertexSource, kQuadFragmentSource);
    return IsProgram(fQuadProgram);
}

bool KivGLVolumeRenderer::ActivateQuadShadersGLSL(uint32_t colorTexture, float opacityInvert,
                                                  float opacityPremultiply) {
    if (!IsProgram(fQuadProgram)) return false;
    KivActivateShader(fQuadProgram);
    const GLint sampler = glGetUniformLocation(fQuadProgram, "quadTex");
    if (sampler >= 0) glUniform1i(sampler, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, colorTexture);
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

void KivGLVolumeRenderer::UpdateRenderBufferDimensions(int32_t width, int32_t height) {
    fViewWidth = width;
    fViewHeight = height;
    fScale[0] = fScale[1] = 1.0f;
    if (width > 0 && fBufferWidth < width) fScale[0] = static_cast<float>(fBufferWidth) / width;
    if (height > 0 && fBufferHeight < height)
        fScale[1] = static_cast<float>(fBufferHeight) / height;
}

void KivGLVolumeRenderer::RenderVolumeMesh(const KivMesh* mesh) {
    if (!fFramebuffer || fRenderState == nullptr || fGLRenderer == nullptr || mesh == nullptr)
        return;
    StRestoreRenderTarget restore;
    RCONTEXT()->SetRenderTarget(static_cast<int32_t>(fFramebuffer->objectID()));
    CStackSavedKivGLContextState savedViewport(kKivSaveViewport);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    RCONTEXT()->SetViewport(0, 0, std::min(viewport[2], fBufferWidth),
                            std::min(viewport[3], fBufferHeight));
    CScopeGLMatrixSave modelview(kKivModelviewMatrixMode);
    Create3DTextureFromVolumeMesh(mesh);
    DrawVolumeBrickRendering(&fWholeVolume, 1);
}

void KivGLVolumeRenderer::DisplayVolumeRenderingResult() {
    if (!fFramebuffer || !fColorTexture) return;
    CScopeGLMatrixSave projection(kKivProjectionMatrixMode);
    CScopeGLMatrixSave modelview(kKivModelviewMatrixMode);
    KivLoadSSEIdentityMatrixAsGL(kKivProjectionMatrixMode);
    KivMultiplyCurrentProjectionMatrixByOrtho01();
    KivLoadSSEIdentityMatrixAsGL(kKivModelviewMatrixMode);
    RCONTEXT()->DisableBlending();
    RCONTEXT()->DisableDepthTest();
    if (fPremultipliedOutput) RCONTEXT()->AlphaBlendColorPremultipliedStoreTransparency();
    if (!ActivateQuadShadersGLSL(fColorTexture->objectID(), fDrawn ? 1.0f : 0.0f,
                                 fPremultipliedOutput ? 1.0f : 0.0f))
        return;
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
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

void KivGLVolumeRenderer::UpdateDepthBuffer(const KivMesh* mesh) {
    if (mesh == nullptr || fGLRenderer == nullptr) return;
    RCONTEXT()->EnableDepthTest();
    RCONTEXT()->EnableDepthWriteMask();
    RCONTEXT()->DisableColorWriteMask();
    KivGLBoundingBoxes(*fGLRenderer).EmitBoundingBoxSides(&mesh->untransformedBox);
    RCONTEXT()->EnableColorWriteMask();
}

int KivGLVolumeRenderer::TakeFrameError() {
    const int error = fFrameError;
    fFrameError = kKivNoError;
    return error;
}

uint32_t KivGLVolumeRenderer::ColorTexture() const {
    return fColorTexture ? fColorTexture->objectID() : kKivVolumeNoTexture;
}

uint32_t KivGLVolumeRenderer::FramebufferName() const {
    return fFramebuffer ? fFramebuffer->objectID() : kKivVolumeNoTexture;
}

void KivGLVolumeRenderer::ReleaseGPUResources() {
    DeleteGLSLProgram(fQuadProgram);
    auto release = [](boost::shared_ptr<KivCgVolumeShader>& shader) {
        if (shader) shader->DeallocateShaderObject();
        shader.reset();
    };
    for (auto& byColor : fMainShaders)
        for (auto& byTransfer : byColor)
            for (auto& shader : byTransfer)
                release(shader);
    for (auto& byColor : fClipPlaneShaders)
        for (auto& byTransfer : byColor)
            for (auto& shader : byTransfer)
                release(shader);
    fShaderTablesBuilt = false;
    release(fSimpleClipPlaneShader);
    release(fCurrentMain);
    release(fCurrentClipPlane);
    DeleteGLObjects();
    fRenderBuffersReady = false;
}

void KivGLVolumeRenderer::DeleteGLObjects() {
    auto deleteTexture = [](uint32_t& texture) {
        if (texture != kKivVolumeNoTexture && glIsTexture(texture) == GL_TRUE)
            glDeleteTextures(1, &texture);
        texture = kKivVolumeNoTexture;
    };
    for (uint32_t& texture : fTransferTextures)
        deleteTexture(texture);
    deleteTexture(fSeparateOpacityTexture);
    for (KivGLVolumeBrick& brick : fBricks) {
        deleteTexture(brick.textureID);
        brick.memoryCache = {};
        brick.uploaded = false;
    }
    deleteTexture(fWholeVolume.textureID);
    fWholeVolume.memoryCache = {};
    fWholeVolume.uploaded = false;

    if (fFramebuffer) {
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
    writelog("OK\n");
    fColorTexture.reset();
    fDepthBuffer.reset();
    fFramebuffer.reset();
}

void KivGLVolumeRenderer::Shutdown() {
    for (auto& staging : fTransferStaging)
        staging.reset();
    fSliceRecords = {};
    fBricks = {};
    fBrickOrder = {};
    fBricksPerAxis = {};
    fSlices = {};
    fSliceCount = 0;
}
