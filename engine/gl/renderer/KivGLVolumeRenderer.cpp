/*
 * Drives volume drawing for the engine by tying together the offscreen buffer, the brick textures,
 * the shaders and the transfer tables. InitializeVolumeRenderer queries the driver, sets the
 * texture edge limit and builds the buffer and quad program; the buffer becomes ready only if each
 * step succeeds. RenderVolumeMesh then redirects drawing into the buffer, prepares the mesh's 3D
 * texture and draws the whole-volume brick. For teardown, ReleaseGPUResources comes before
 * Shutdown.
 */
#include "engine/gl/renderer/KivGLVolumeRenderer.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "base/source/KivErrorCodes.h"
#include "base/source/KivLog.h"
#include "engine/gl/renderer/KivGLBoundingBoxes.h"
#include "engine/gl/renderer/KivGLRenderer.h"
#include "engine/rendercore/source/camera/TulCamera.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "opengl_core/KivGLStateSaving.h"
#include "opengl_core/KivHardwareSupportFlags.h"
#include "scene/source/KivMesh.h"

namespace {

// Longer driver names are cut to this length before they are matched.
constexpr size_t kRendererStringCharacters = 2047;

}  // namespace

KivGLVolumeRenderer::KivGLVolumeRenderer() = default;

KivGLVolumeRenderer::~KivGLVolumeRenderer() {
    // An exception leaving a destructor would end the process, so it stops here and Shutdown still
    // runs.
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
    fBound.scene = scene;
    fBound.camera = camera;
    fBound.renderState = renderState;
    fBound.supports = supports;
    fBound.displayList = displayList;
    fBound.glRenderer = glRenderer;
}

// Both substrings must occur, in either order and with this exact case. A null name is not refused
// here; the initializer rejects it itself.
bool KivGLVolumeRenderer::RendererStringIsRefused(const char* renderer) {
    return renderer != nullptr && std::strstr(renderer, "7300 GT") != nullptr &&
           std::strstr(renderer, "NVIDIA") != nullptr;
}

// A driver value of 2048 becomes 1024, while 512 stays 512. There is no lower bound, so the caller
// rules out zero and negative values first.
int32_t KivGLVolumeRenderer::CapMaximum3DTextureSize(int32_t driverValue) {
    return std::min(driverValue, kKivVolumeMaximumTextureEdge);
}

// Without support flags the budget is worked out from 0 bytes of video memory.
int64_t KivGLVolumeRenderer::VolumeBudget() const {
    return KivGLVolumeBricks::VolumeBudget(
        fBound.supports != nullptr ? int64_t{fBound.supports->fVideoMemoryBytes} : 0);
}

bool KivGLVolumeRenderer::InitializeVolumeRenderer(KivResourceProviderCallback provider, int width,
                                                   int height) {
    fBuffer.SetReady(false);
    writelog("Requesting MAX 3D Texture dimensions... ");
    // Errors left by earlier GL calls are drained so that the check after the queries reflects
    // only those queries.
    while (glGetError() != GL_NO_ERROR) {
    }
    // A failed query leaves the variable untouched, so it needs a defined starting value.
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
    fBound.shaderSourceProvider = provider;
    if (!InitializeRenderBuffers(width, height)) return false;
    fBuffer.SetReady(InitializeQuadShaderGLSL());
    return fBuffer.Ready();
}

void KivGLVolumeRenderer::RenderVolumeMesh(const KivMesh* mesh) {
    if (!fBuffer.Exists() || fBound.renderState == nullptr || fBound.glRenderer == nullptr ||
        mesh == nullptr)
        return;
    // The guards unwind in reverse order: modelview matrix, then viewport, then render target.
    StRestoreRenderTarget restore;
    RCONTEXT()->SetRenderTarget(static_cast<int32_t>(fBuffer.FramebufferName()));
    CStackSavedKivGLContextState savedViewport(kKivSaveViewport);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const std::array<int32_t, 2> buffer = fBuffer.Size();
    // Drawing stays inside the buffer: a 1600 x 900 viewport over an 800 x 600 buffer becomes 800
    // x 600, and the composite stretches it back.
    RCONTEXT()->SetViewport(0, 0, std::min(viewport[2], buffer[0]),
                            std::min(viewport[3], buffer[1]));
    CScopeGLMatrixSave modelview(kKivModelviewMatrixMode);
    Create3DTextureFromVolumeMesh(mesh);
    DrawVolumeBrickRendering(&fVolume.Whole(), 1);
}

void KivGLVolumeRenderer::UpdateDepthBuffer(const KivMesh* mesh) {
    if (mesh == nullptr || fBound.glRenderer == nullptr) return;
    RCONTEXT()->EnableDepthTest();
    RCONTEXT()->EnableDepthWriteMask();
    // Colour writes are off so the box sides leave only depth behind. Only the colour mask is
    // switched back; depth test and depth writes stay enabled for the caller.
    RCONTEXT()->DisableColorWriteMask();
    KivGLBoundingBoxes(*fBound.glRenderer).EmitBoundingBoxSides(&mesh->untransformedBox);
    RCONTEXT()->EnableColorWriteMask();
}

// Reading the error also clears it, so a second call returns kKivNoError until another failure is
// recorded.
int KivGLVolumeRenderer::TakeFrameError() {
    const int error = fFrameError;
    fFrameError = kKivNoError;
    return error;
}

void KivGLVolumeRenderer::ReleaseGPUResources() {
    fShaders.Release();
    fTransfer.Release();
    if (fSeparateOpacityTexture != kKivVolumeNoTexture &&
        glIsTexture(fSeparateOpacityTexture) == GL_TRUE)
        glDeleteTextures(1, &fSeparateOpacityTexture);
    // Resetting the name lets a repeated call skip the deletion.
    fSeparateOpacityTexture = kKivVolumeNoTexture;
    fVolume.Release();
    fBuffer.Release();
}

void KivGLVolumeRenderer::Shutdown() {
    fTransfer.FreeStaging();
    fSliceRecords = {};
    // Dropping the grid forgets the bricks, so their textures must already have been deleted by
    // ReleaseGPUResources.
    fVolume.Free();
    fSlicer.Free();
}
