// The GL scene renderer against our ray tracer on one host scene, where the two models agree:
// direct light from an infinite light, diffuse materials, no shadows, no ambient and no
// inter-reflection. The ray tracer renders the host's frame through the bridge; the GL side
// caches the same display list and draws it with a camera placed where the bridge's is.

#include <gtest/gtest.h>

#include <boost/pointer_cast.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/gl/cache/KivGLCachedBackground.h"
#include "engine/gl/engine/KivGLRayTracerViewServices.h"
#include "engine/gl/renderer/KivGLRenderer.h"
#include "tests/engine/gl/renderer/HostFrameKit.h"
#include "tests/engine/gl/renderer/RendererTestKit.h"
#include "tests/engine/shared/BridgeSceneKit.h"

namespace {

constexpr int kPixels = rendertest::kTargetPixels;
constexpr float kFieldOfView = 40.0f;
// Channels agree within this many 8-bit steps.
constexpr double kTolerance = 12.0;

class RendererYardstick : public CacherTest {};

TEST_F(RendererYardstick, LitSphereMatchesTheRayTracedFrameWhereTheModelsAgree) {
    BridgeSceneKit::HostScene host;
    const int32_t material = host.AddMaterial("clay", {0.8f, 0.6f, 0.4f});
    host.AddMesh(rendertest::SphereShape(1.0f, {0.0f, 0.0f, -6.0f}, 32, 48), material);
    host.AddLight(KivLightKind::Infinite, {2.0f, 3.0f, 4.0f}, {0.0f, 0.0f, 0.0f})->castsShadows = 0;
    host.Finish();

    BridgeSceneKit::HostFrame frame(kPixels, kPixels, kFieldOfView);
    frame.state->settings.shadowsOn = 0;
    frame.state->settings.reflectionsOn = 0;
    frame.state->settings.interreflectionOn = 0;
    KivRayTracer bridge{KivRayTracerViewServices()};
    ASSERT_TRUE(frame.Pass(bridge, host));
    frame.Keep("yardstick_raytraced.png");

    auto record = std::make_unique<RenderRecord>();
    record->state.settings.facesOn = 1;
    record->state.settings.faceStyle = KivRenderStyle::Smooth;
    record->state.textureRequestFlag = 1;
    kivtest::CacherEngine engine;
    KivGLCacher cacher;
    rendertest::CacheHostFrame(cacher, host, *record, engine);
    const auto camera = rendertest::HostSceneCamera(host, kPixels, kFieldOfView);
    KivHardwareSupportFlags flags;
    flags.fLineWidthRange[1] = 16.0f;
    KivGLRenderer renderer;
    renderer.BindShaderTextureCacher(&cacher);
    renderer.BindEngineInfo(camera, &record->state, &flags);
    rendertest::OffscreenTarget target;
    renderer.BindRenderMode(rendertest::SolidFacesMode());
    int err = -1;
    renderer.RenderScene(err);
    ASSERT_EQ(err, 0);
    const std::vector<uint8_t> gl = target.Pixels();
    rendertest::KeepPNG("yardstick_gl.png", gl, kPixels);

    // Pixels well inside the sphere in both frames.
    const rendertest::RayTracedComparison d =
        rendertest::CompareInteriorWithRayTraced(gl, frame, kPixels, kTolerance);
    const int compared = d.compared, outliers = d.outliers;
    const double sumDifference = d.sumDifference, largest = d.largest;
    ASSERT_GT(compared, 200);
    // The two interpolate the sphere's normals differently across its facets: a few
    // channels a little beyond the tolerance, none far. The ray tracer's jitter has a seed per
    // worker thread, so which thread draws a tile moves single pixels: the largest difference
    // is bounded loosely, the mean and the share of outliers tightly.
    EXPECT_LT(sumDifference / (3.0 * compared), 3.0) << "mean difference in 8-bit steps";
    EXPECT_LT(outliers, 3 * compared * 3 / 100) << "channels beyond " << kTolerance;
    EXPECT_LT(largest, 3.0 * kTolerance);
    ExpectNoGLError();
}

}  // namespace
