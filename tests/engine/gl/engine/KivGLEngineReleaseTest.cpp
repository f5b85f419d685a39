// Releasing the GPU resources between frames, and two engines sharing the host's thread:
// what a frame draws does not depend on a release before it or on another engine's frames.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/source/KivErrorCodes.h"
#include "platform/os/KivCocoaOpenGLOffscreenContext.h"
#include "state/source/KivRenderStyle.h"
#include "tests/engine/gl/cache/CacheLogCapture.h"
#include "tests/engine/gl/engine/EngineFrameKit.h"
#include "tests/opengl_core/ResourceFolderProvider.h"

namespace {

// An interactive Solid frame of the two quads, the repository's GLSL sources served.
struct SolidFrame {
    SolidFrame() : frame(quads.scene, 32, 24, 8) {
        RenderState& state = frame.record->state;
        state.resourceProvider = kivtest::ServeResourceFolder;
        state.settings.faceStyle = KivFaceStyle::Smooth;
        state.renderQuality = KivRenderQuality::InteractiveLow;
        prepared = frame.Prepare();
    }
    // The frame's pixels by the row bytes the engine left, row after row.
    std::vector<uint8_t> Render() {
        error = frame.Render();
        std::vector<uint8_t> pixels;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 32; ++x)
                for (int c = 0; c < 4; ++c)
                    pixels.push_back(frame.Channel8(x, y, c));
        return pixels;
    }
    EngineFrameKit::TwoQuads quads;
    EngineFrameKit::Frame frame;
    bool prepared = false;
    int error = -1;
};

// The first of lines that the log does not hold in this order (each found after the one
// before it), or empty when it holds them all.
std::string FirstOutOfOrder(const std::vector<std::string>& log,
                            const std::vector<std::string>& lines) {
    auto at = log.begin();
    for (const std::string& line : lines) {
        at = std::find(at, log.end(), line);
        if (at == log.end()) return line;
        ++at;
    }
    return {};
}

bool ShowsTheScene(const std::vector<uint8_t>& pixels) {
    for (size_t i = 3; i < pixels.size(); i += 4)
        if (pixels[i] != 0) return true;
    return false;
}

}  // namespace

// Frame, release, frame: the second frame makes its GL objects again and draws the same
// pixels, also inside a begin and end bracket; the release leaves no context of the
// engine's behind.
TEST(KivGLEngineRelease, FrameReleaseFrameGivesTheSamePixels) {
    SolidFrame solid;
    ASSERT_TRUE(solid.prepared);
    const std::vector<uint8_t> first = solid.Render();
    ASSERT_EQ(solid.error, kKivNoError);
    ASSERT_TRUE(ShowsTheScene(first));
    const int32_t live = KivLiveCocoaOpenGLOffscreenContexts();
    solid.frame.engine->BindRenderRecord(solid.frame.record.get());
    solid.frame.engine->ReleaseGPUResources();
    EXPECT_EQ(KivLiveCocoaOpenGLOffscreenContexts(), live - 1);
    const std::vector<uint8_t> second = solid.Render();
    ASSERT_EQ(solid.error, kKivNoError);
    EXPECT_EQ(second, first);
    EXPECT_EQ(KivLiveCocoaOpenGLOffscreenContexts(), live);

    // After another release, the frame inside a begin and end bracket reads back the same.
    GLEngineProbe& engine = *solid.frame.engine;
    engine.ReleaseGPUResources();
    engine.BindRenderRecord(solid.frame.record.get());
    int error = -1;
    engine.DoBeginRender(error);
    ASSERT_EQ(error, kKivNoError);
    solid.Render();
    EXPECT_EQ(solid.error, kKivNoError);
    engine.DoEndRender(error, true);
    EXPECT_EQ(error, kKivNoError);
    std::vector<uint8_t> bracketed;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x)
            for (int c = 0; c < 4; ++c)
                bracketed.push_back(solid.frame.Channel8(x, y, c));
    EXPECT_EQ(bracketed, first);
}

// The sketch style draws through the multi-pass graph: a release deletes the graph and its
// renderer with their GL objects, and the next frame reads the graph again and draws the same.
TEST(KivGLEngineRelease, SketchFrameAfterAReleaseBuildsTheGraphAgain) {
    SolidFrame sketch;
    sketch.frame.record->state.settings.faceStyle = KivFaceStyle::Sketch;
    sketch.frame.record->state.renderQuality = KivRenderQuality::Final;
    ASSERT_TRUE(sketch.prepared);
    const std::vector<uint8_t> first = sketch.Render();
    ASSERT_EQ(sketch.error, kKivNoError);
    ASSERT_TRUE(ShowsTheScene(first));
    GLEngineProbe& engine = *sketch.frame.engine;
    ASSERT_NE(engine.fMultiPass.Graph(), nullptr);
    ASSERT_NE(engine.fMultiPass.ExistingRenderer(), nullptr);

    engine.BindRenderRecord(sketch.frame.record.get());
    engine.ReleaseGPUResources();
    EXPECT_EQ(engine.fMultiPass.Graph(), nullptr);
    EXPECT_EQ(engine.fMultiPass.ExistingRenderer(), nullptr);
    const std::vector<uint8_t> second = sketch.Render();
    ASSERT_EQ(sketch.error, kKivNoError);
    EXPECT_NE(engine.fMultiPass.Graph(), nullptr);
    EXPECT_NE(engine.fMultiPass.ExistingRenderer(), nullptr);
    EXPECT_EQ(second, first);
}

// Two documents' engines render in turn on one thread; when one is finished, the other
// still draws what it drew before.
TEST(KivGLEngineRelease, TwoEnginesRenderInTurnAndOutliveEachOther) {
    auto one = std::make_unique<SolidFrame>();
    SolidFrame two;
    two.frame.record->state.settings.faceStyle = KivFaceStyle::Normals;
    ASSERT_TRUE(one->prepared);
    ASSERT_TRUE(two.prepared);
    const std::vector<uint8_t> a1 = one->Render();
    const std::vector<uint8_t> b1 = two.Render();
    const std::vector<uint8_t> a2 = one->Render();
    const std::vector<uint8_t> b2 = two.Render();
    EXPECT_EQ(one->error, kKivNoError);
    EXPECT_EQ(two.error, kKivNoError);
    EXPECT_EQ(a2, a1);
    EXPECT_EQ(b2, b1);
    EXPECT_NE(a1, b1) << "two modes, two pictures";
    one.reset();
    EXPECT_EQ(two.Render(), b1);
    EXPECT_EQ(two.error, kKivNoError);
}

// A full release with a context: each component's GL objects in a fixed order, the overlay
// and axis-widget renderers after the cache, the context manager's last.
TEST(KivGLEngineRelease, FullReleaseReleasesTheComponentsInItsOrder) {
    SolidFrame solid;
    ASSERT_TRUE(solid.prepared);
    solid.Render();
    ASSERT_EQ(solid.error, kKivNoError);
    GLEngineProbe& engine = *solid.frame.engine;
    engine.BindRenderRecord(solid.frame.record.get());
    engine.InitializeOverlayRenderer();
    kivtest::CacheLogCapture log;
    engine.ReleaseGPUResources();
    EXPECT_EQ(
        FirstOutOfOrder(
            log.Messages(),
            {"Releasing fRaytraceResultTextureRectangle texture ...",
             "Releasing fOpenGLRenderer resources...", "Releasing fLenticularRenderer ...",
             "Releasing fMultiPassGraph ...OK\n", "Releasing fMultiPassRenderer ...OK\n",
             "Releasing fPlanarReflectionGLRenderer GPU resources...",
             "Releasing Depth-of-Field OpenGL objects ...\n",
             "Releasing fShaderTextureCacher Cacher...", "Releasing fOverlayGLRenderer Cacher...",
             "Releasing fAxisWidgetGLRenderer Cacher...", "Deleting Raytracer....",
             "------- GPU Resources Released OK "
             "----------------------------------------------------------------"
             "------\n"}),
        "");
}

// The destructor deletes in a fixed order: the renderers that draw through others first, the
// pixel buffers, cameras and passes, then the bridges, lights, shadow manager, extra buffer
// and last the context manager.
TEST(KivGLEngineRelease, DestructorDeletesInItsOrder) {
    SolidFrame solid;
    ASSERT_TRUE(solid.prepared);
    kivtest::CacheLogCapture log;
    solid.frame.engine.reset();
    EXPECT_EQ(FirstOutOfOrder(log.Messages(), {">>>>>>>>>>> Engine destructor!.. <<<<<<<<<<<<<<\n",
                                               "Shutting down OpenGL Renderer..\n",
                                               "Shutting down Shader/Texture Cacher..\n",
                                               "Deleting OpenGL Renderer..\n",
                                               "Deleting fPaintRasterizer..\n",
                                               "Deleting Volume Renderer..\n",
                                               "Deleting Lenticular Renderer... \n",
                                               "Deleting MultiPass Graph..\n",
                                               "Deleting MultiPass Renderer... \n",
                                               "Deleting Rendermode bitfields and strings..\n",
                                               "Deleting AGL Window...\n",
                                               "Deleting fStereoTempBuffer...\n",
                                               "Deleting fTemporaryLenticularResultBuffer...\n",
                                               "Deleting fTemporaryRaytraceDrawBuffer...\n",
                                               "Deleting fLeftEyeCamera...\n",
                                               "Deleting fRightEyeCamera...\n",
                                               "Deleting fPointRenderPass...\n",
                                               "Deleting fWireframeRenderPass...\n",
                                               "Deleting fFilledRenderPass...\n",
                                               "Deleting Material Preview Ray Tracer...\n",
                                               "Deleting Default Light List...\n",
                                               "Deleting Default 3D Print Light List...\n",
                                               "Deleting fShadowManager...\n",
                                               "Deleting fReusableExtraBuffer...\n",
                                               "Deleting fGLContextManager...\n",
                                               ">>>>>>> Destructor finished! <<<<<<<<<<<\n"}),
              "");
}
