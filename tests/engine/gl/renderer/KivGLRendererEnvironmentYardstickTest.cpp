// The backgrounds behind the scene, drawn by the GL renderer's environment program and by our
// ray tracer's eye background, for the same camera and the same image: the image-based
// light's latitude-longitude picture shown as a spherical environment, and the host's flat
// background image pinned to the frame. Where the two look up the same point of the picture
// they show the same colour, pixel for pixel.

#include <gtest/gtest.h>

#include <boost/pointer_cast.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/gl/cache/KivGLCachedBackground.h"
#include "engine/gl/engine/KivGLRayTracerViewServices.h"
#include "engine/gl/renderer/KivGLRenderer.h"
#include "engine/rendercore/source/texturekeys/KivHostTextureProvider.h"
#include "host/HostTextures.h"
#include "state/source/KivImageType.h"
#include "tests/engine/gl/renderer/HostFrameKit.h"
#include "tests/engine/gl/renderer/RendererTestKit.h"
#include "tests/engine/shared/BridgeSceneKit.h"

namespace {

constexpr int kPixels = 96;
constexpr float kFieldOfView = 60.0f;

// Red follows the column and green the row (from the top), blue the two together: every
// direction of the picture has a colour of its own, and a turned, mirrored or flipped
// lookup shows.
marvane_host::RgbaImage Coordinates(int width, int height) {
    marvane_host::RgbaImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = image.At(x, y);
            p[0] = static_cast<uint8_t>(x * 255 / (width - 1));
            p[1] = static_cast<uint8_t>(y * 255 / (height - 1));
            p[2] = 128;
            p[3] = 255;
        }
    return image;
}

// The host's textures from store, and the picture shown as a background of the given type:
// a spherical one is the image-based light's, a regular one the host's background image.
void UseStore(RenderState& state, marvane_host::HostTextureStore& store, KivImageType type) {
    rendertest::UseTextureStore(state, store);
    state.environmentAsBackground = type == KivImageType::Sphere ? 1 : 0;
    state.backgroundImageCount = 1;
    state.backgroundImageType = static_cast<int32_t>(type);
    // The whole view is the document: the flat image spans it.
    state.sceneRect = KivVRect{0, 0, kPixels, kPixels};
}

struct BackgroundCase {
    KivImageType type;
    const char* name;
};

class RendererEnvironmentYardstick : public CacherTest,
                                     public ::testing::WithParamInterface<BackgroundCase> {};

TEST_P(RendererEnvironmentYardstick, BackgroundLinesUpWithTheRayTracedOne) {
    const BackgroundCase& kind = GetParam();
    marvane_host::HostTextureStore store;
    const int32_t layer = store.Add("sky", Coordinates(128, 64));
    BridgeSceneKit::HostScene host;
    const int32_t ground = host.AddMaterial("ground");
    host.Material(ground)->groundPlane = 1;
    for (const int purpose : {KivTexturePurpose::IBL, KivTexturePurpose::SphereEnvironment}) {
        KivTextureMatProp& map = host.Material(ground)->maps[purpose];
        std::strcpy(map.path, "/images/sky.png");
        map.layerID = layer;
        std::strcpy(map.textureName, "sky");
    }
    const int32_t clay = host.AddMaterial("clay");
    host.AddMesh(BridgeSceneKit::Quad(0.2f, 0.2f, -6.0f, 0.0f, 0.0f), clay);
    host.AddLight(KivLightKind::ImageBased, {0.0f, 5.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
    host.Finish();

    BridgeSceneKit::HostFrame frame(kPixels, kPixels, kFieldOfView);
    frame.state->settings.shadowsOn = 0;
    UseStore(*frame.state, store, kind.type);
    KivRayTracer bridge{KivRayTracerViewServices()};
    {
        const rendertest::ScopedTextureProvider provider(*frame.state);
        ASSERT_TRUE(frame.Pass(bridge, host));
    }
    frame.Keep(std::string(kind.name) + "_raytraced.png");

    auto record = std::make_unique<RenderRecord>();
    record->state.settings.facesOn = 1;
    record->state.settings.faceStyle = KivRenderStyle::Smooth;
    UseStore(record->state, store, kind.type);
    const rendertest::ScopedTextureProvider provider(record->state);
    kivtest::CacherEngine engine;
    KivGLCacher cacher;
    rendertest::CacheHostFrame(cacher, host, *record, engine);
    const auto camera = rendertest::HostSceneCamera(host, kPixels, kFieldOfView);
    KivHardwareSupportFlags flags;
    flags.fProgrammableShaders = true;
    flags.fLineWidthRange[1] = 16.0f;
    KivGLRenderer renderer;
    renderer.BindShaderTextureCacher(&cacher);
    renderer.BindEngineInfo(camera, &record->state, &flags);
    rendertest::OffscreenTarget target(kPixels);
    renderer.BindRenderMode(rendertest::SolidFacesMode());
    renderer.SetGLMatrices();
    ASSERT_NE(renderer.GetCurrentBackroundTexture(), nullptr);
    renderer.DrawEnvironmentBackground(camera, false, 1.0f);
    const std::vector<uint8_t> gl = target.Pixels();
    rendertest::KeepPNG(std::string(kind.name) + "_gl.png", gl, kPixels);

    int compared = 0, far = 0;
    double sum = 0.0;
    for (int y = 0; y < kPixels; ++y)
        for (int x = 0; x < kPixels; ++x) {
            const uint8_t* p = &gl[(static_cast<size_t>(kPixels - 1 - y) * kPixels + x) * 4];
            const float* t = frame.Pixel(x, y);
            for (int c = 0; c < 2; ++c) {
                const double d = std::abs(p[c] - std::clamp(t[c], 0.0f, 1.0f) * 255.0);
                sum += d;
                far += d > 12.0;
            }
            ++compared;
        }
    // The small quad in front of the camera is only ray traced: it is most of what differs.
    EXPECT_LT(sum / (2.0 * compared), 3.0) << "mean difference";
    EXPECT_LT(far, compared / 50) << "of " << compared;
    ExpectNoGLError();
}

INSTANTIATE_TEST_SUITE_P(Backgrounds, RendererEnvironmentYardstick,
                         ::testing::Values(BackgroundCase{KivImageType::Sphere, "environment"},
                                           BackgroundCase{KivImageType::Regular, "flat"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
