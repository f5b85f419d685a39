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
#include "engine/gl/renderer/KivGLRenderer.h"
#include "engine/gl/texturekeys/KivHostTextureProvider.h"
#include "host/HostTextures.h"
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

BridgeSceneKit::MeshShape Sphere(float radius, BridgeSceneKit::Float3 centre, int rings,
                                 int segments) {
    BridgeSceneKit::MeshShape shape;
    for (int r = 0; r <= rings; ++r) {
        const double theta = M_PI * r / rings;
        for (int s = 0; s <= segments; ++s) {
            const double phi = 2.0 * M_PI * s / segments;
            shape.positions.push_back(
                {centre[0] + radius * static_cast<float>(std::sin(theta) * std::cos(phi)),
                 centre[1] + radius * static_cast<float>(std::cos(theta)),
                 centre[2] + radius * static_cast<float>(std::sin(theta) * std::sin(phi))});
        }
    }
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            const int a = r * (segments + 1) + s, b = a + 1, c = a + segments + 1, d = c + 1;
            shape.triangles.push_back({a, c, b});
            shape.triangles.push_back({b, c, d});
        }
    return shape;
}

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

void UseStore(RenderState& state, marvane_host::HostTextureStore& store) {
    state.textureRequestFlag = 1;
    state.textureContext = store.Context();
    state.textureSizeCallback = &marvane_host::HostTextureStore::SizeCallback;
    state.texturePixelsCallback = &marvane_host::HostTextureStore::PixelsCallback;
}

// Points the engine's texture provider at a render state's callbacks for the scope.
class ScopedTextureProvider {
  public:
    explicit ScopedTextureProvider(const RenderState& state)
        : mSaved(gTexProvider), mSavedPointer(gHostTextureProvider) {
        KivBindHostTextureProvider(state);
    }
    ~ScopedTextureProvider() {
        gTexProvider = mSaved;
        gHostTextureProvider = mSavedPointer;
    }
    ScopedTextureProvider(const ScopedTextureProvider&) = delete;
    ScopedTextureProvider& operator=(const ScopedTextureProvider&) = delete;

  private:
    KivHostTextureProvider mSaved;
    KivHostTextureProvider* mSavedPointer;
};

void CacheHostFrame(KivGLCacher& cacher, BridgeSceneKit::HostScene& scene, RenderRecord& record,
                    kivtest::CacherEngine& engine) {
    engine.record = &record;
    engine.displayList = scene.List();
    record.displayList = scene.List();
    cacher.fHardwareFlags = &engine.flags;
    cacher.BindEngine(&engine);
    cacher.BindRenderState(&record.state);
    cacher.UpdateGeometryPreviewMaterialListIfNeeded(true);
    cacher.UpdateMeshesInTileList();
    if (KivGLCachedBackground* background = cacher.CachedBackground())
        background->CacheBackgroundImages();
    cacher.WalkDisplayListAndCache(false);
    const auto source = boost::const_pointer_cast<TulISceneDataSource>(scene.Source());
    cacher.BindScene(scene.List(), boost::weak_ptr<TulISceneDataSource>(source));
    cacher.fRecompileAllShaders = true;
    cacher.MainSynchronizeTexturesAndShaders();
    cacher.AnalyzeModelMaterials();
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
    host.AddMesh(Sphere(1.0f, {0.0f, 0.0f, -6.0f}, 32, 48), material);
    host.AddLight(KivLightKind::Infinite, {2.0f, 3.0f, 4.0f}, {0.0f, 0.0f, 0.0f})->castsShadows = 0;
    host.Finish();

    BridgeSceneKit::HostFrame frame(kPixels, kPixels, kFieldOfView);
    frame.state->settings.shadowsOn = 0;
    frame.state->settings.reflectionsOn = 0;
    frame.state->settings.interreflectionOn = 0;
    UseStore(*frame.state, store);
    const int64_t requestsBefore = store.PixelRequests();
    KivRayTracer bridge;
    {
        const ScopedTextureProvider provider(*frame.state);
        ASSERT_TRUE(frame.Pass(bridge, host));
    }
    frame.Keep("yardstick_textured_raytraced.png");
    EXPECT_GT(store.PixelRequests(), requestsBefore) << "the ray tracer asked for the texture";

    auto record = std::make_unique<RenderRecord>();
    record->state.settings.facesOn = 1;
    record->state.settings.faceStyle = KivRenderStyle::Smooth;
    UseStore(record->state, store);
    const ScopedTextureProvider provider(record->state);
    kivtest::CacherEngine engine;
    KivGLCacher cacher;
    CacheHostFrame(cacher, host, *record, engine);
    auto camera = boost::make_shared<TulCamera>();
    camera->AdjustBase3DLayerSize(KivVPoint{kPixels, kPixels});
    camera->AdjustTileRect(KivVRect{0, 0, kPixels, kPixels});
    float stereoOffset = 0.0f;
    camera->UpdateCamera(host.Source()->SceneGeometries(), host.Box(),
                         KivPosition{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, false, 8.0f, kFieldOfView,
                         stereoOffset, 1.0f, false);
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
