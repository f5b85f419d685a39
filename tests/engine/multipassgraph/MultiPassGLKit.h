#pragma once
// The multi-pass graph's GL test kit (no test framework; the benchmark uses it too): graph
// documents and test shaders served from memory beside the repository's resources, an engine
// framebuffer of any size, and a stand-in for the GL engine that draws its camera views with the GL
// scene renderer, as the engine does for one section.

#include <GL/glew.h>
#include <png.h>

#include <boost/make_shared.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/multipassgraph/KivIMultiPassEngine.h"
#include "engine/multipassgraph/KivMasterRenderer.h"
#include "engine/multipassgraph/KivMultiPassGraph.h"
#include "opengl_core/KivGLGlobalState.h"
#include "tests/engine/gl/renderer/RendererSceneKit.h"
#include "tests/opengl_core/ResourceFolderProvider.h"
#include "tests/platform/LookPNG.h"

namespace mptest {

// Named texts served before the repository's resources folder.
inline std::map<std::string, std::string>& ServedTexts() {
    static std::map<std::string, std::string> texts;
    return texts;
}

inline int16_t ServeTextsThenResources(const char* name, char* buffer, int32_t size) {
    const auto found = ServedTexts().find(name != nullptr ? name : "");
    if (found == ServedTexts().end()) return kivtest::ServeResourceFolder(name, buffer, size);
    if (static_cast<int32_t>(found->second.size()) >= size) return kivtest::kResourceNotFound;
    std::memcpy(buffer, found->second.c_str(), found->second.size() + 1);
    return 0;
}

// Writes RGBA8 pixels whose rows run from the bottom as a PNG named name into the folder
// MARVANE_LOOK_DIR, when it is set; the first row read back goes at the top, as the engine's
// frames put the view's first row there.
inline void KeepPNG(const std::string& name, const std::vector<uint8_t>& pixels, int32_t width,
                    int32_t height) {
    kivtest::KeepLookPNG(name, pixels.data(), width, height);
}

// The vertex stage every test kernel uses: clip-space corners, texture coordinates on.
inline constexpr char kQuadVertex[] = R"(
attribute vec4 kiv_position;
attribute vec4 kiv_uv;
varying vec2 uv;
void main() {
    gl_Position = kiv_position;
    uv = kiv_uv.xy;
}
)";

// An engine framebuffer: RGBA colour (8-bit or float) and 24-bit depth, bound with its
// viewport while it lives.
class EngineFramebuffer {
  public:
    EngineFramebuffer(int32_t width, int32_t height, GLint format = GL_RGBA8)
        : mWidth(width), mHeight(height) {
        glGenFramebuffers(1, &mFramebuffer);
        glGenTextures(1, &mColour);
        glBindTexture(GL_TEXTURE_2D, mColour);
        glTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenRenderbuffers(1, &mDepth);
        glBindRenderbuffer(GL_RENDERBUFFER, mDepth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, mColour, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, mDepth);
        Bind();
        Clear();
    }
    ~EngineFramebuffer() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &mFramebuffer);
        glDeleteRenderbuffers(1, &mDepth);
        glDeleteTextures(1, &mColour);
    }
    EngineFramebuffer(const EngineFramebuffer&) = delete;
    EngineFramebuffer& operator=(const EngineFramebuffer&) = delete;

    void Bind() const {
        RCONTEXT()->SetRenderTarget(static_cast<int32_t>(mFramebuffer));
        RCONTEXT()->SetViewport(0, 0, mWidth, mHeight);
    }
    void Clear() const {
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClearDepth(1.0);
        glDepthMask(GL_TRUE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // Rows from the bottom, RGBA.
    std::vector<uint8_t> Pixels() const {
        std::vector<uint8_t> pixels(static_cast<size_t>(mWidth) * mHeight * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, mWidth, mHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    std::vector<float> FloatPixels() const {
        std::vector<float> pixels(static_cast<size_t>(mWidth) * mHeight * 4);
        glReadPixels(0, 0, mWidth, mHeight, GL_RGBA, GL_FLOAT, pixels.data());
        return pixels;
    }
    GLuint Name() const { return mFramebuffer; }
    int32_t Width() const { return mWidth; }
    int32_t Height() const { return mHeight; }

  private:
    int32_t mWidth, mHeight;
    GLuint mFramebuffer = 0, mColour = 0, mDepth = 0;
};

// The GL engine's part in a multi-pass frame, over a renderer scene: the destination buffer
// of width x height (with pixels, so that the targets clear as for a host buffer), the
// centre camera tiled over it, and camera views drawn in the primary settings' face style.
class GraphTestEngine : public KivIMultiPassEngine {
  public:
    GraphTestEngine(rendertest::RendererScene& scene, int32_t width, int32_t height)
        : GraphTestEngine(scene.renderer, *scene.host.record, scene.camera, scene.flags, width,
                          height) {}
    // Over a renderer bound to a cached scene elsewhere; all four are borrowed.
    GraphTestEngine(KivGLRenderer& renderer, RenderRecord& record,
                    boost::shared_ptr<TulCamera>& camera, KivHardwareSupportFlags& flags,
                    int32_t width, int32_t height)
        : mRenderer(renderer), mRecord(record), mCamera(camera), mFlags(flags), mPixels(4) {
        RenderDrawBuffer& destination = record.destination;
        destination.pixels = mPixels.data();
        destination.imageWidth = width;
        destination.imageHeight = height;
        destination.tileRect = KivVRect{0, 0, height, width};
        destination.documentRect = destination.tileRect;
        destination.bitsPerChannel = 8;
    }

    // Call after the scene's Prepare: the centre camera covers the whole destination.
    void AimCamera() {
        mCamera->SetViewParameters(&Destination(), true, 0, false, false, nullptr);
        mCamera->AdjustBase3DLayerSize(
            KivVPoint{Destination().imageHeight, Destination().imageWidth});
    }
    RenderDrawBuffer& Destination() { return mRecord.destination; }
    KivRenderSettings& Primary() { return mRecord.state.settings; }

    // The frame drawn straight through the centre camera into the bound framebuffer.
    int DrawDirectFrame() {
        int err = -1;
        MultiPassRenderCameraView(err, mCamera);
        return err;
    }
    // The frame through the graph, in tiles of side pixels from the top-left corner as the
    // engine cuts a final-quality frame; the first tile error.
    int DrawGraphFrame(KivMultiPassGraph& graph, KivMasterRenderer& master, int32_t side = 488) {
        const RenderDrawBuffer& d = Destination();
        const int32_t w = d.tileRect.right - d.tileRect.left;
        const int32_t h = d.tileRect.bottom - d.tileRect.top;
        int first = 0;
        for (int32_t y = 0; y < h; y += side)
            for (int32_t x = 0; x < w; x += side) {
                const KivVRect tile{d.tileRect.top + y, d.tileRect.left + x,
                                    d.tileRect.top + y + side, d.tileRect.left + x + side};
                master.SetTileForRendering(d, tile);
                int err = -1;
                graph.Engage(err);
                if (first == 0) first = err;
            }
        return first;
    }

    RenderRecord* MultiPassRenderRecord() const override { return &mRecord; }
    boost::shared_ptr<TulCamera> MultiPassCenterCamera() const override { return mCamera; }
    void MultiPassRenderCameraView(int& err, const boost::shared_ptr<TulCamera>& camera) override {
        ++views;
        switchDuringView = catcherSwitch;
        if (throwInView) throw 5;
        mRenderer.BindEngineInfo(camera, &mRecord.state, &mFlags);
        KivRenderMode mode = rendertest::SolidFacesMode(Primary().faceStyle);
        mode.fAmbientColor[0] = mode.fAmbientColor[1] = mode.fAmbientColor[2] = ambient;
        mRenderer.BindRenderMode(mode);
        err = -1;
        mRenderer.RenderScene(err);
        stylesSeen.push_back(Primary().faceStyle);
        mRenderer.BindEngineInfo(mCamera, &mRecord.state, &mFlags);
    }
    bool MultiPassNeedsInvisibleShadowCatchers() const override { return needCatchers; }
    void SetMultiPassShadowCatcherSwitch(bool on) override { catcherSwitch = on; }
    void MultiPassResetTextureState() override {
        for (int32_t unit = 0; unit < 8; ++unit)
            RCONTEXT()->TextureUnit(unit)->Bind2DTexture(0);
        glActiveTexture(GL_TEXTURE0);
        glUseProgram(0);
    }
    uint32_t MultiPassSketchPatternTexture() override { return sketchPattern; }
    void MultiPassRenderAlioscopyMixer(uint32_t, const RenderDrawBuffer*) override {}
    uint32_t MultiPassAlphaFlags() const override { return alphaFlags; }
    uint32_t MultiPassRenderPassFlags() const override { return renderPassFlags; }
    void MultiPassEvaluationScope(bool entering) override { scopeDepth += entering ? 1 : -1; }

    int views = 0;
    int scopeDepth = 0;
    bool catcherSwitch = false;
    bool switchDuringView = false;
    bool needCatchers = false;
    bool throwInView = false;
    uint32_t sketchPattern = 47789;
    uint32_t alphaFlags = 0;
    uint32_t renderPassFlags = 0;
    std::vector<uint64_t> stylesSeen;
    float ambient = 0.0f;

  private:
    KivGLRenderer& mRenderer;
    RenderRecord& mRecord;
    boost::shared_ptr<TulCamera>& mCamera;
    KivHardwareSupportFlags& mFlags;
    std::vector<uint8_t> mPixels;
};

}  // namespace mptest
