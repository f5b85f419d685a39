// The GL scene renderer against our ray tracer on a lit, textured sphere: one infinite
// light, a diffuse material whose colour map comes from the reference host's texture store,
// no shadows, no ambient and no inter-reflection. Both renderers ask the same store; the
// texture is smooth and periodic so that the two filters and the repeat agree.

#include <gtest/gtest.h>

#include <boost/pointer_cast.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/gl/cache/KivGLCachedBackground.h"
#include "engine/gl/engine/KivGLRayTracerViewServices.h"
#include "engine/gl/renderer/KivGLRenderer.h"
#include "engine/rendercore/source/texturekeys/KivHostTextureProvider.h"
#include "host/HostTextures.h"
#include "tests/engine/gl/renderer/HostFrameKit.h"
#include "tests/engine/gl/renderer/RendererTestKit.h"
#include "tests/engine/shared/BridgeSceneKit.h"

namespace {

// Large enough that the texture changes little within a pixel: the ray tracer averages its
// samples over the pixel, GL takes the pixel's centre.
constexpr int kPixels = 160;
constexpr float kFieldOfView = 40.0f;
constexpr int kTextureSide = 64;
// Channels agree within this many 8-bit steps.
constexpr double kTolerance = 12.0;

// Red follows u and green v, once around the texture each: smooth across the repeat.
marvane_host::RgbaImage Waves() {
    marvane_host::RgbaImage image;
    image.width = image.height = kTextureSide;
    image.pixels.resize(std::size_t(kTextureSide) * kTextureSide * 4);
    for (int y = 0; y < kTextureSide; ++y)
        for (int x = 0; x < kTextureSide; ++x) {
            uint8_t* p = image.At(x, y);
            p[0] = static_cast<uint8_t>(
                std::lround(140.0 + 110.0 * std::sin(2.0 * M_PI * x / kTextureSide)));
            p[1] = static_cast<uint8_t>(
                std::lround(140.0 + 110.0 * std::cos(2.0 * M_PI * y / kTextureSide)));
            p[2] = 160;
            p[3] = 255;
        }
    return image;
}

class RendererTexturedYardstick : public CacherTest {};

TEST_F(RendererTexturedYardstick, LitTexturedSphereMatchesTheRayTracedFrame) {
    marvane_host::HostTextureStore store;
    const int32_t layer = store.Add("waves", Waves());
    BridgeSceneKit::HostScene host;
    const int32_t material = host.AddMaterial("waves", {1.0f, 1.0f, 1.0f});
    KivTextureMatProp& map = host.Material(material)->maps[KivTexturePurpose::Diffuse];
    std::strcpy(map.path, "/images/waves.png");
    map.layerID = layer;
    std::strcpy(map.textureName, "waves");
    host.AddMesh(rendertest::SphereShape(1.0f, {0.0f, 0.0f, -6.0f}, 32, 48), material);
    host.AddLight(KivLightKind::Infinite, {2.0f, 3.0f, 4.0f}, {0.0f, 0.0f, 0.0f})->castsShadows = 0;
    host.Finish();

    BridgeSceneKit::HostFrame frame(kPixels, kPixels, kFieldOfView);
    frame.state->settings.shadowsOn = 0;
    frame.state->settings.reflectionsOn = 0;
    frame.state->settings.interreflectionOn = 0;
    rendertest::UseTextureStore(*frame.state, store);
    const int64_t requestsBefore = store.PixelRequests();
    KivRayTracer bridge{KivRayTracerViewServices()};
    {
        const rendertest::ScopedTextureProvider provider(*frame.state);
        ASSERT_TRUE(frame.Pass(bridge, host));
    }
    frame.Keep("yardstick_textured_raytraced.png");
    EXPECT_GT(store.PixelRequests(), requestsBefore) << "the ray tracer asked for the texture";

    auto record = std::make_unique<RenderRecord>();
    record->state.settings.facesOn = 1;
    record->state.settings.faceStyle = KivRenderStyle::Smooth;
    rendertest::UseTextureStore(record->state, store);
    const rendertest::ScopedTextureProvider provider(record->state);
    kivtest::CacherEngine engine;
    KivGLCacher cacher;
    rendertest::CacheHostFrame(cacher, host, *record, engine);
    const auto camera = rendertest::HostSceneCamera(host, kPixels, kFieldOfView);
    KivHardwareSupportFlags flags;
    flags.fLineWidthRange[1] = 16.0f;
    KivGLRenderer renderer;
    renderer.BindShaderTextureCacher(&cacher);
    renderer.BindEngineInfo(camera, &record->state, &flags);
    rendertest::OffscreenTarget target(kPixels);
    renderer.BindRenderMode(rendertest::SolidFacesMode());
    int err = -1;
    renderer.RenderScene(err);
    ASSERT_EQ(err, 0);
    const std::vector<uint8_t> gl = target.Pixels();
    rendertest::KeepPNG("yardstick_textured_gl.png", gl, kPixels);

    // The texture must show: red and green vary over the sphere far more than lighting alone
    // would vary the ratio between them.
    double lowRatio = 1e9, highRatio = 0.0;
    const rendertest::RayTracedComparison d =
        rendertest::CompareInteriorWithRayTraced(gl, frame, kPixels, kTolerance, [&](int x, int y) {
            if (frame.Pixel(x, y)[1] > 0.05f) {
                const double ratio = frame.Pixel(x, y)[0] / frame.Pixel(x, y)[1];
                lowRatio = std::min(lowRatio, ratio);
                highRatio = std::max(highRatio, ratio);
            }
        });
    const int compared = d.compared, outliers = d.outliers;
    const double sumDifference = d.sumDifference, largest = d.largest;
    ASSERT_GT(compared, 200);
    EXPECT_GT(highRatio / lowRatio, 2.0) << "the ray-traced sphere shows its texture";
    EXPECT_LT(sumDifference / (3.0 * compared), 3.0) << "mean difference in 8-bit steps";
    EXPECT_LT(outliers, 3 * compared * 3 / 100) << "channels beyond " << kTolerance;
    // The ray tracer jitters its samples with a seed per worker thread, so which thread draws
    // a tile moves single pixels where the texture changes fast: the largest difference is
    // bounded loosely, the mean and the share of outliers tightly.
    EXPECT_LT(largest, 3.0 * kTolerance);
    ExpectNoGLError();
}

}  // namespace
