// The engine's resource work on the real context: the caching pass before a frame, host
// texture updates and releases that arrive with no context current, and what the GL
// renderers ask of the engine.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/source/KivErrorCodes.h"
#include "engine/gl/cache/KivGLCacher.h"
#include "engine/gl/cache/KivGLLightCacher.h"
#include "platform/os/KivCocoaOpenGLOffscreenContext.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/KivSurfaceDetailSettings.h"
#include "tests/engine/gl/engine/EngineFrameKit.h"
#include "tests/opengl_core/ResourceFolderProvider.h"

namespace {

// A prepared frame of the two quads in the Solid style, the repository's GLSL sources served.
struct SolidFrame {
    explicit SolidFrame(int bits) : frame(quads.scene, 16, 16, bits) {
        RenderState& state = frame.record->state;
        state.resourceProvider = kivtest::ServeResourceFolder;
        state.settings.faceStyle = KivFaceStyle::Smooth;
        state.renderQuality = KivRenderQuality::InteractiveLow;
        prepared = frame.Prepare();
    }
    EngineFrameKit::TwoQuads quads;
    EngineFrameKit::Frame frame;
    bool prepared = false;
};

KivMarvaneTextureKey SomeKey() {
    KivMarvaneTextureKey key;
    key.MakeDefaultMarvaneTextureKey(7, "albedo");
    return key;
}

}  // namespace

// The caching pass caches every material and reports the compiled shaders to the host; a
// 32-bit frame caches nothing.
TEST(KivGLEngineResourcesGL, CachingPassCachesTheSceneUnlessTheFrameIs32Bits) {
    for (const int bits : {8, 32}) {
        SolidFrame solid(bits);
        ASSERT_TRUE(solid.prepared);
        GLEngineProbe& engine = *solid.frame.engine;
        ASSERT_NE(engine.fRenderers.Cacher(), nullptr);
        ASSERT_TRUE(engine.fGLContextManager->ActivateCurrentGLContext());
        engine.fFrame.fAnalysis.fRenderAnalysisFlags = KIV_RENDER_NEEDS_OPENGL;
        solid.frame.record->shadersCompiled = 0;
        engine.DoSynchronizeOpenGLRenderer();
        int error = -1;
        engine.DoInitialResourceCaching(error);
        EXPECT_EQ(error, kKivNoError);
        if (bits == 8) {
            EXPECT_EQ(engine.fRenderers.Cacher()->MaterialCount(), 2);
            EXPECT_EQ(solid.frame.record->shadersCompiled, 1);
        } else {
            EXPECT_EQ(engine.fRenderers.Cacher()->MaterialCount(), 0);
            EXPECT_EQ(solid.frame.record->shadersCompiled, 0);
        }
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        engine.fGLContextManager->DeactivateCurrentGLContext();
    }
}

// Offscreen frames of quality 1 draw points and lines as thick as the illumination value, up
// to twice; every other frame draws them plain. Each case follows one of another scale, so
// a scale kept from the frame before shows.
TEST(KivGLEngineResourcesGL, PointScaleFollowsTheIlluminationValueOfInteractiveOffscreenFrames) {
    SolidFrame solid(8);
    ASSERT_TRUE(solid.prepared);
    GLEngineProbe& engine = *solid.frame.engine;
    ASSERT_NE(engine.fFrame.fCameras.fCenterCamera, nullptr);
    RenderRecord& record = *solid.frame.record;
    auto* const pixels = record.destination.pixels;
    struct Case {
        KivRenderQuality quality;
        int32_t illumination;
        bool offscreen;
        float scale;
    };
    const Case cases[] = {
        {KivRenderQuality::Interactive, 2, true, 2.0f},
        {KivRenderQuality::InteractiveLow, 2, true, 1.0f},
        {KivRenderQuality::Interactive, 5, true, 2.0f},
        {KivRenderQuality::Interactive, 2, false, 1.0f},
        {KivRenderQuality::Interactive, 3, true, 2.0f},
        {KivRenderQuality::Final, 3, true, 1.0f},
        {KivRenderQuality::Interactive, 1, true, 1.0f},
    };
    ASSERT_TRUE(engine.fGLContextManager->ActivateCurrentGLContext());
    for (const Case& c : cases) {
        record.state.renderQuality = c.quality;
        record.state.settings.illuminationValue = c.illumination;
        record.destination.pixels = c.offscreen ? pixels : nullptr;
        engine.DoSynchronizeOpenGLRenderer();
        EXPECT_FLOAT_EQ(engine.fFrame.fCameras.fCenterCamera->GetPointScale(), c.scale)
            << "quality " << static_cast<int>(c.quality) << ", illumination " << c.illumination
            << (c.offscreen ? ", offscreen" : ", direct");
    }
    record.destination.pixels = pixels;
    engine.fGLContextManager->DeactivateCurrentGLContext();
}

// A host that calls with no context current still has its texture update done in the
// engine's own context, and finds no context current afterwards; a release then destroys
// that context instead of leaking it.
TEST(KivGLEngineResourcesGL, UpdatesAndReleasesWithNoContextCurrentUseTheOwnContext) {
    SolidFrame solid(8);
    ASSERT_TRUE(solid.prepared);
    GLEngineProbe& engine = *solid.frame.engine;
    ASSERT_EQ(CGLSetCurrentContext(nullptr), kCGLNoError);
    engine.fGLContextManager->SetShadersCompiled(false);
    int error = -1;
    engine.UpdateTexture(error, SomeKey());
    EXPECT_EQ(error, kKivNoError);
    EXPECT_TRUE(engine.fGLContextManager->ShadersCompiled()) << "the update was done";
    EXPECT_EQ(CGLGetCurrentContext(), nullptr);

    const int32_t live = KivLiveCocoaOpenGLOffscreenContexts();
    engine.ReleaseGPUResources();
    EXPECT_EQ(KivLiveCocoaOpenGLOffscreenContexts(), live - 1);
    EXPECT_EQ(CGLGetCurrentContext(), nullptr);
}

// The renderers' view of the engine: the extra buffer lent once with its name and size, the
// persistent depth texture, and no ground plane in a list without one.
TEST(KivGLEngineResourcesGL, RendererServicesAnswerFromTheEngine) {
    SolidFrame solid(8);
    solid.frame.record->state.screenDepthWidth = 24;
    solid.frame.record->state.screenDepthHeight = 12;
    ASSERT_TRUE(solid.prepared);
    GLEngineProbe& engine = *solid.frame.engine;
    engine.BindRenderRecord(solid.frame.record.get());
    ASSERT_TRUE(engine.fGLContextManager->ActivateCurrentGLContext());
    KivIGLRendererEngine& services = *engine.RendererServices();
    const uint32_t depth = services.PersistentDepthTexture();
    EXPECT_NE(depth, kKivNoGLName);
    EXPECT_EQ(glIsTexture(depth), GL_TRUE);
    const KivGLExtraBuffer* extra = services.AcquireReusableExtraBuffer();
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->width, 24);
    EXPECT_EQ(extra->height, 12);
    EXPECT_EQ(glIsTexture(extra->texture), GL_TRUE);
    EXPECT_EQ(services.AcquireReusableExtraBuffer(), nullptr) << "lent to one user at a time";
    ASSERT_NE(services.GetReusableExtraBuffer(), nullptr);
    EXPECT_EQ(services.GetReusableExtraBuffer()->texture, extra->texture);
    services.ReleaseReusableExtraBuffer();
    EXPECT_NE(services.AcquireReusableExtraBuffer(), nullptr);
    float point[3], normal[3], matrix[4][4];
    EXPECT_FALSE(services.GetCurrentGroundPlaneData(point, normal, matrix));
    engine.fGLContextManager->DeactivateCurrentGLContext();
}

// The four fixed lights of a geometry preview light that frame only: an ordinary frame after
// a preview is lit by the scene's lights again and draws what it drew before the preview.
TEST(KivGLEngineResourcesGL, OrdinaryFrameAfterAGeometryPreviewIsLitByTheScenesLights) {
    SolidFrame solid(8);
    ASSERT_TRUE(solid.prepared);
    const auto pixels = [&solid] {
        std::vector<uint8_t> out;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                for (int c = 0; c < 4; ++c)
                    out.push_back(solid.frame.Channel8(x, y, c));
        return out;
    };
    ASSERT_EQ(solid.frame.Render(), kKivNoError);
    const std::vector<uint8_t> before = pixels();
    const KivGLCacher& cacher = *solid.frame.engine->fRenderers.Cacher();
    const KivGLLightCacher* sceneLights = cacher.ActiveLightCacher().get();
    ASSERT_NE(sceneLights, nullptr);

    RenderState& state = solid.frame.record->state;
    KivSurfaceDetailSettings detail;
    state.printPreviewSurfaceDetail = &detail;
    ASSERT_EQ(solid.frame.Render(), kKivNoError);
    ASSERT_NE(cacher.ActiveLightCacher().get(), sceneLights) << "the preview's own lights";
    const std::vector<uint8_t> preview = pixels();

    state.printPreviewSurfaceDetail = nullptr;
    ASSERT_EQ(solid.frame.Render(), kKivNoError);
    EXPECT_EQ(cacher.ActiveLightCacher().get(), sceneLights);
    EXPECT_NE(preview, before) << "the preview lights shade otherwise";
    EXPECT_EQ(pixels(), before);
}

// Lights rebuilt by the caching pass make the shadow maps stale until a shadow pass has drawn
// from them, whether or not a light casts: an unchanged frame leaves the maps as they are.
TEST(KivGLEngineResourcesGL, RebuiltLightsMakeTheShadowMapsStaleOnce) {
    SolidFrame solid(8);
    ASSERT_TRUE(solid.prepared);
    KivLight* light = solid.frame.record->sceneSlot != nullptr
                          ? (*solid.frame.record->sceneSlot)->lights
                          : nullptr;
    ASSERT_NE(light, nullptr);
    // The shadow pass draws the lights, but none casts: only the new content can make the maps
    // stale.
    solid.frame.record->state.settings.shadowsOn = 1;
    light->castsShadows = 0;
    ASSERT_EQ(solid.frame.Render(), kKivNoError);
    GLEngineProbe& engine = *solid.frame.engine;
    engine.BindRenderRecord(solid.frame.record.get());
    ASSERT_TRUE(engine.fGLContextManager->ActivateCurrentGLContext());
    engine.fFrame.fAnalysis.fRenderAnalysisFlags = KIV_RENDER_NEEDS_OPENGL;
    const auto cache = [&engine] {
        engine.DoSynchronizeOpenGLRenderer();
        int error = -1;
        engine.DoInitialResourceCaching(error);
        EXPECT_EQ(error, kKivNoError);
    };
    cache();
    EXPECT_FALSE(engine.ShadowBuffersNeedUpdate()) << "nothing changed since the last frame";

    // Another light in its place: the list is built again.
    light->uniqueID[0] = light->uniqueID[0] == 'a' ? 'b' : 'a';
    cache();
    EXPECT_TRUE(engine.ShadowBuffersNeedUpdate());
    int error = -1;
    engine.RenderShadowBuffers(error);
    EXPECT_EQ(error, kKivNoError);
    EXPECT_FALSE(engine.ShadowBuffersNeedUpdate());
    cache();
    EXPECT_FALSE(engine.ShadowBuffersNeedUpdate());
    engine.fGLContextManager->DeactivateCurrentGLContext();
}
