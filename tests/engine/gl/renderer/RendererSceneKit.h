#pragma once
// The GL scene renderer's scene kit, shared by its tests and its benchmark (no test
// framework here): a host scene cached through the GPU resource cacher in the engine's
// per-frame order, an orthographic or perspective camera looking down -z at the origin, an
// offscreen colour and depth target, and the renderer bound as the engine binds it for one
// section.

#include <GL/glew.h>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "base/math/KivMatrixConstruction.h"
#include "engine/gl/cache/KivGLCacher.h"
#include "engine/gl/renderer/KivGLRenderer.h"
#include "engine/gl/renderer/KivRenderMode.h"
#include "engine/rendercore/source/camera/TulCamera.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "scene/source/KivLightPlacement.h"
#include "scene/source/KivMesh.h"
#include "tests/engine/gl/cache/CacherTestKit.h"

namespace rendertest {

inline constexpr int32_t kTargetPixels = 64;

// An offscreen colour (RGBA8) and depth target of kTargetPixels square, bound while it lives.
class OffscreenTarget {
  public:
    explicit OffscreenTarget(int32_t size = kTargetPixels) : mSize(size) {
        glGenFramebuffers(1, &mFramebuffer);
        glGenTextures(1, &mColour);
        glBindTexture(GL_TEXTURE_2D, mColour);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenRenderbuffers(1, &mDepth);
        glBindRenderbuffer(GL_RENDERBUFFER, mDepth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, size, size);
        glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, mColour, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, mDepth);
        RCONTEXT()->SetViewport(0, 0, size, size);
        glViewport(0, 0, size, size);  // the state cache may believe it is set already
        Clear();
    }
    ~OffscreenTarget() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &mFramebuffer);
        glDeleteRenderbuffers(1, &mDepth);
        glDeleteTextures(1, &mColour);
    }
    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;

    void Clear() {
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClearDepth(1.0);
        glDepthMask(GL_TRUE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // Rows from the bottom, RGBA.
    std::vector<uint8_t> Pixels() const {
        std::vector<uint8_t> pixels(static_cast<size_t>(mSize) * mSize * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, mSize, mSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    std::array<uint8_t, 4> At(int32_t x, int32_t y) const {
        std::array<uint8_t, 4> rgba = {0, 0, 0, 0};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }
    int32_t Size() const { return mSize; }
    GLuint Framebuffer() const { return mFramebuffer; }
    GLuint Colour() const { return mColour; }

  private:
    int32_t mSize;
    GLuint mFramebuffer = 0, mColour = 0, mDepth = 0;
};

// The default solid mode of a faces pass, lit, as the engine makes it.
inline KivRenderMode SolidFacesMode(uint64_t style = KivRenderStyle::Smooth) {
    KivRenderMode mode;
    mode.fKind = KivRenderModeKind::Faces;
    mode.fStyle = style;
    mode.fLit = true;
    mode.fColor[0] = mode.fColor[1] = mode.fColor[2] = 0.0f;
    mode.fColor[3] = 1.0f;
    return mode;
}

// A host scene drawn by a renderer: CacherScene's display list and cacher, a camera and the
// renderer bound for one section.
class RendererScene {
  public:
    RendererScene() {
        RenderState& state = host.record->state;
        state.settings.facesOn = 1;
        state.settings.faceStyle = KivRenderStyle::Smooth;
        state.settings.unlitTextureVisible = 1;
        flags.fLineWidthRange[0] = 1.0f;
        flags.fLineWidthRange[1] = 16.0f;
        flags.fProgrammableShaders = true;
    }

    // A square of two triangles from (-h, -h) to (h, h) at depth z, facing +z, every face
    // in material m.
    KivMesh* AddSquare(float h, float z, int material) {
        KivMesh* mesh = host.AddMesh(2, material);
        const float corners[4][2] = {{-h, -h}, {h, -h}, {-h, h}, {h, h}};
        for (int v = 0; v < 4; ++v) {
            mesh->vertices[v][0] = corners[v][0];
            mesh->vertices[v][1] = corners[v][1];
            mesh->vertices[v][2] = z;
        }
        mesh->untransformedBox = {-h, h, 0.0f, -h, h, 0.0f, z, z, z};
        mesh->boundingBox = mesh->untransformedBox;
        return mesh;
    }
    // A grid of cols × rows squares (two triangles each) from (-h, -h) to (h, h) at depth 0.
    KivMesh* AddGrid(int cols, int rows, float h, int material) {
        const int triangles = 2 * cols * rows;
        KivMesh* mesh = host.AddMesh(triangles, material);
        // The strip's vertices and triangles are rewritten as the grid's; the grid needs
        // fewer vertices than the strip has.
        for (int j = 0; j <= rows; ++j)
            for (int i = 0; i <= cols; ++i) {
                float* p = mesh->vertices[j * (cols + 1) + i];
                p[0] = -h + 2.0f * h * i / cols;
                p[1] = -h + 2.0f * h * j / rows;
                p[2] = 0.0f;
            }
        for (int j = 0; j < rows; ++j)
            for (int i = 0; i < cols; ++i) {
                const int a = j * (cols + 1) + i, b = a + 1, c = a + cols + 1, d = c + 1;
                const int quad = 2 * (j * cols + i);
                const int corners[2][3] = {{a, b, d}, {a, d, c}};
                for (int t = 0; t < 2; ++t)
                    for (int k = 0; k < 3; ++k) {
                        mesh->triangles[quad + t][k] = corners[t][k];
                        mesh->faces[quad + t].vertexIndices[k] = corners[t][k];
                    }
            }
        mesh->vertexCount = (cols + 1) * (rows + 1);
        mesh->untransformedBox = {-h, h, 0.0f, -h, h, 0.0f, 0.0f, 0.0f, 0.0f};
        mesh->boundingBox = mesh->untransformedBox;
        return mesh;
    }
    // An infinite light shining from direction `from` (towards the origin).
    KivLight* AddInfiniteLight(float x, float y, float z, float intensity = 1.0f) {
        KivLight* light = host.host.NewLight(KivLightKind::Infinite);
        light->position[0] = x;
        light->position[1] = y;
        light->position[2] = z;
        light->color[0] = light->color[1] = light->color[2] = 1.0f;
        light->intensity = intensity;
        light->castsShadows = 0;
        // The scene places a light by its node's matrix: its z axis points at the light.
        KivDisplayListNode* node = host.host.AddLight(host.host.Root(), light);
        KivGenerateCoordinateSystemForLightSource(light, node->matrix);
        return light;
    }

    // Caches the frame, builds the camera over the scene and binds the renderer.
    void Prepare(bool orthographic = true, float orthographicHeight = 4.0f) {
        host.CacheFrame(cacher);
        KivPosition position{0.0f, 0.0f, 10.0f, 0.0f, 0.0f, 0.0f};
        camera = boost::make_shared<TulCamera>();
        camera->AdjustBase3DLayerSize(KivVPoint{kTargetPixels, kTargetPixels});
        camera->AdjustTileRect(KivVRect{0, 0, kTargetPixels, kTargetPixels});
        float stereoOffset = 0.0f;
        const auto meshes = host.adapter->SceneGeometries();
        sceneBox = meshes ? meshes->mSceneBoundingBox : KivBoundingBox{};
        camera->UpdateCamera(meshes, sceneBox, position, orthographic, orthographicHeight, 40.0f,
                             stereoOffset, 1.0f, false);
        camera->SetNearFarPlanes(1.0f, 30.0f);
        renderer.BindShaderTextureCacher(&cacher);
        renderer.BindEngineInfo(camera, &host.record->state, &flags);
        renderer.fSceneDataSource = host.adapter;
        renderer.fCrossSectionInputs.fSceneBoundingBox = &sceneBox;
    }

    // One short pass of mode into the bound target; the pass's error code.
    int Draw(const KivRenderMode& mode) {
        renderer.BindRenderMode(mode);
        int err = -1;
        renderer.RenderScene(err);
        return err;
    }

    kivtest::CacherScene host;
    KivGLCacher cacher;
    KivHardwareSupportFlags flags;
    boost::shared_ptr<TulCamera> camera;
    KivBoundingBox sceneBox{};
    KivGLRenderer renderer;
};

}  // namespace rendertest
