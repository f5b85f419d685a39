// The ray-trace fallback rule, the engine's fixed light lists, the eye matrices of a
// multi-view frame, and how the ray-traced frames the engine hands over are lit.

#include "engine/gl/KivGLEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

#include "base/source/KivErrorCodes.h"
#include "scene/source/KivLight.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivSceneLists.h"
#include "state/source/KivStereoType.h"
#include "tests/engine/gl/EngineFrameKit.h"
#include "tests/engine/shared/BridgeProbe.h"

TEST(KivGLEngineRaytrace, FallbackRuleTakesTheFirstMatchingReason) {
    BoundEngine bound;
    GLEngineProbe& engine = *bound.engine;
    KivRenderSettings s;
    s.facesOn = 1;
    s.faceStyle = KivFaceStyle::Smooth;
    EXPECT_TRUE(engine.DoesEngineNeedRaytracerFallback(&s, 8)) << "no GL renderer";
    s.rendererChoice = KivRendererChoice::OpenGLForced;
    EXPECT_FALSE(engine.DoesEngineNeedRaytracerFallback(&s, 8)) << "OpenGL forced never falls back";
    s.rendererChoice = KivRendererChoice::Automatic;

    engine.fOpenGLRenderer = std::make_unique<KivGLRenderer>();
    KivHardwareSupportFlags& supports = engine.fGLContextManager->Supports();
    supports.fNoOpenGL = true;
    EXPECT_TRUE(engine.DoesEngineNeedRaytracerFallback(&s, 8)) << "OpenGL disabled";

    // With OpenGL, shaders and compiled programs, the GL styles are OpenGL's; only the
    // ray-traced style keeps its own rule.
    supports.fNoOpenGL = false;
    supports.fProgrammableShaders = true;
    engine.fGLContextManager->SetShadersCompiled(true);
    for (const uint64_t style :
         {KivFaceStyle::Smooth, KivFaceStyle::Flat, KivFaceStyle::Constant, KivFaceStyle::Normals,
          KivFaceStyle::DepthMap, KivFaceStyle::UnlitTexture}) {
        s.faceStyle = style;
        EXPECT_FALSE(engine.DoesEngineNeedRaytracerFallback(&s, 8)) << style;
    }
    // The reasons that still send a GL style to the ray tracer, one at a time.
    s.faceStyle = KivFaceStyle::UnlitTexture;
    EXPECT_TRUE(engine.DoesEngineNeedRaytracerFallback(&s, 32)) << "unlit texture in 32 bits";
    s.faceStyle = KivFaceStyle::Smooth;
    engine.fGLContextManager->SetShadersCompiled(false);
    EXPECT_TRUE(engine.DoesEngineNeedRaytracerFallback(&s, 8)) << "shaders did not compile";
    s.faceStyle = KivFaceStyle::Constant;
    EXPECT_FALSE(engine.DoesEngineNeedRaytracerFallback(&s, 8)) << "constant needs no shader";
    engine.fGLContextManager->SetShadersCompiled(true);
    supports.minimalOpenGL = true;
    s.faceStyle = KivFaceStyle::FaceIDs;
    EXPECT_TRUE(engine.DoesEngineNeedRaytracerFallback(&s, 8)) << "minimal tier";
    supports.minimalOpenGL = false;
    s.faceStyle = KivFaceStyle::RayTraced;
    EXPECT_TRUE(engine.DoesEngineNeedRaytracerFallback(&s, 8)) << "interactive ray tracing";
    bound.record->state.renderQuality = KivRenderQuality::Final;
    EXPECT_FALSE(engine.DoesEngineNeedRaytracerFallback(&s, 8)) << "final quality asks itself";
}

TEST(KivGLEngineRaytrace, LightListsAreBuiltOnceWithOnlyTheFirstPrintLightCastingShadows) {
    BoundEngine bound;
    KivLight* lights = bound.engine->GetDefaultLightList();
    EXPECT_EQ(bound.engine->GetDefaultLightList(), lights);
    std::vector<KivLight*> defaults;
    for (KivLight* l = lights; l != nullptr; l = KivListNext(l))
        defaults.push_back(l);
    ASSERT_EQ(defaults.size(), 2u);
    EXPECT_EQ(defaults[1]->intensity, 0.75f);
    for (KivLight* l : defaults) {
        EXPECT_EQ(l->kind, KivLightKind::Infinite);
        EXPECT_EQ(l->color[0], 1.0f);
        EXPECT_EQ(l->hostFlag, 0) << "no shadow switch";
        EXPECT_EQ(l->shadowSoftness, 0.0f);
    }
    std::vector<KivLight*> print;
    for (KivLight* l = bound.engine->GetDefault3DPrintingPreviewLightList(); l != nullptr;
         l = KivListNext(l)) {
        print.push_back(l);
    }
    ASSERT_EQ(print.size(), 4u);
    EXPECT_EQ(print[0]->castsShadows, 1);
    EXPECT_EQ(print[1]->castsShadows, 0);
    EXPECT_EQ(print[3]->castsShadows, 0);
    EXPECT_EQ(print[0]->intensity, 0.85f);
}

// The eight eye cameras of a multi-view frame stand in a row: their model-view matrices differ
// only in the horizontal shift, by equal steps, symmetric about the centre camera.
TEST(KivGLEngineRaytrace, MultiViewEyeMatricesStepEvenlyAcrossTheViews) {
    EngineFrameKit::TwoQuads kit;
    EngineFrameKit::Frame frame(kit.scene, 32, 16, 8);
    ASSERT_TRUE(frame.Prepare());
    RenderState& state = frame.record->state;
    state.settings.stereoSeparation = 50.0f;
    int error = 0;
    frame.engine->SetupMainCamera(error, &frame.record->destination, nullptr);
    ASSERT_EQ(error, 0);
    KivLenticularSettings lenticular;
    lenticular.fMultiViewOn = true;
    lenticular.fViewCount = 8;
    for (auto& m : gSideBySideCameraMatrices)
        m[3][0] = 12345.0f;
    frame.engine->StoreSideBySideCameraMatrices(*frame.engine->fCenterCamera, lenticular);
    const float centre = frame.engine->fCenterCamera->GetModelViewMatrixSSE()(0, 3);
    const float step = gSideBySideCameraMatrices[1][3][0] - gSideBySideCameraMatrices[0][3][0];
    EXPECT_GT(std::fabs(step), 0.0f);
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(gSideBySideCameraMatrices[i][3][0] - gSideBySideCameraMatrices[0][3][0],
                    i * step, 1e-4f * (1.0f + std::fabs(step) * 8));
    }
    EXPECT_NEAR(0.5f * (gSideBySideCameraMatrices[0][3][0] + gSideBySideCameraMatrices[7][3][0]),
                centre, 1e-4f);
    EXPECT_EQ(gSideBySideCameraMatrices[8][3][0], 12345.0f) << "only the views' entries";
}

namespace {

// A uniform sky of value kSky in every channel, served in 32-bit floats for any texture key.
constexpr float kSky = 0.75f;
constexpr int32_t kSkyWidth = 32, kSkyHeight = 16;

int16_t SkySize(const KivMarvaneTextureKey&, RenderDrawBuffer* buffer, void*) {
    buffer->imageWidth = kSkyWidth;
    buffer->imageHeight = kSkyHeight;
    buffer->bitsPerChannel = 32;
    buffer->rowBytes = kSkyWidth * 16;
    return 0;
}

int16_t SkyPixels(const KivMarvaneTextureKey&, RenderDrawBuffer* buffer, void*) {
    static std::vector<float> texels;
    const KivVRect& r = buffer->tileRect;
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    if (buffer->bitsPerChannel != 32 || w < 1 || h < 1 || buffer->rowBytes < w * 16) return -1;
    texels.assign(static_cast<size_t>(buffer->rowBytes / 4) * h, kSky);
    for (size_t i = 3; i < texels.size(); i += 4)
        texels[i] = 1.0f;
    buffer->pixels = reinterpret_cast<uint8_t*>(texels.data());
    return 0;
}

// A matte white quad facing the camera, lit by an image-based light of the uniform sky or,
// without it, by one infinite light of intensity 0 (a scene without lights gets defaults).
struct SkyScene {
    explicit SkyScene(bool imageBased) {
        const int32_t ground = scene.AddMaterial("ground");
        scene.Material(ground)->groundPlane = 1;
        KivTextureMatProp& map = scene.Material(ground)->maps[KivTexturePurpose::IBL];
        std::strcpy(map.path, "/images/sky.exr");
        map.layerID = 5;
        std::strcpy(map.textureName, "sky");
        scene.AddMesh(BridgeSceneKit::Quad(4.0f, 3.0f, -2.0f),
                      scene.AddMaterial("matte", {1.0f, 1.0f, 1.0f}));
        if (imageBased)
            scene.AddLight(KivLightKind::ImageBased, {0.0f, 5.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
        else
            scene.AddLight(KivLightKind::Infinite, {0.0f, 0.0f, 5.0f}, {0.0f, 0.0f, 0.0f}, 0.0f,
                           0.0f);
        scene.Finish();
    }
    BridgeSceneKit::HostScene scene;
};

// A ray-traced frame that follows a GL frame of the same view (the GL frame caches the light's
// texture): the mean red of its centre 8 x 8 pixels, and whether the ray tracer took the
// spherical harmonics of that cached texture.
struct TracedSky {
    float centre = 0.0f;
    bool harmonicsFromCache = false;
};

TracedSky RayTraceAfterAGLFrame(bool imageBased) {
    SkyScene sky(imageBased);
    EngineFrameKit::Frame frame(sky.scene, 32, 32, 8);
    RenderState& state = frame.record->state;
    state.textureSizeCallback = &SkySize;
    state.texturePixelsCallback = &SkyPixels;
    state.settings.faceStyle = KivFaceStyle::Smooth;
    state.renderQuality = KivRenderQuality::InteractiveLow;
    EXPECT_TRUE(frame.Prepare());
    EXPECT_EQ(frame.Render(), kKivNoError);
    state.settings.faceStyle = KivFaceStyle::RayTraced;
    state.renderQuality = KivRenderQuality::Final;
    TracedSky traced;
    {
        const LogCapture log;
        EXPECT_EQ(frame.Render(), kKivNoError);
        traced.harmonicsFromCache =
            log.Contains("\tQUOR: IBL enabled, getting the matrices...\n") &&
            !log.ContainsText("IBL Cached Texture is NULL");
    }
    frame.SavePNG(imageBased ? "raytraced_sky.png" : "raytraced_no_sky.png");
    float sum = 0.0f;
    for (int y = 12; y < 20; ++y)
        for (int x = 12; x < 20; ++x)
            sum += frame.Channel8(x, y, 0) / 255.0f;
    traced.centre = sum / 64.0f;
    return traced;
}

}  // namespace

// The ray tracer lights diffuse surfaces with the spherical harmonics of the image-based
// light that the GL frames cached, instead of tracing the sky again: a white matte surface
// under a uniform sky is lit, where the same scene without the light stays dark.
TEST(KivGLEngineRaytrace, RayTracedFrameIsLitByTheCachedImageBasedLight) {
    const TracedSky dark = RayTraceAfterAGLFrame(false);
    const TracedSky lit = RayTraceAfterAGLFrame(true);
    EXPECT_LT(dark.centre, 0.05f);
    EXPECT_GT(lit.centre, 0.5f * kSky);
    EXPECT_LE(lit.centre, kSky + 0.02f) << "no brighter than the sky itself";
    EXPECT_TRUE(lit.harmonicsFromCache);
}

namespace {

// The mean of channel c over the frame's pixels for which inside(x, y) holds.
template <class Inside>
float MeanChannel(const EngineFrameKit::Frame& frame, int side, int c, Inside inside) {
    float sum = 0.0f;
    int count = 0;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            if (!inside(x, y)) continue;
            sum += frame.Channel8(x, y, c) / 255.0f;
            ++count;
        }
    }
    return count > 0 ? sum / static_cast<float>(count) : -1.0f;
}

}  // namespace

// A sunlit white floor and, standing on its edge, a red wall patch facing along it: the floor
// y = -1 over x in [-3, 3], z in [-2, 4]; the patch at z = -2, facing +z, over x in [-1, 1],
// y in [-0.95, 0.55]. The one light is an infinite light from sunPosition towards the origin.
struct FloorAndPatch {
    static constexpr float kFloorY = -1.0f, kPatchZ = -2.0f;
    static constexpr float kPatchWidth = 2.0f, kPatchHeight = 1.5f, kPatchCentreY = -0.2f;
    static constexpr float kSun = 0.5f;
    explicit FloorAndPatch(BridgeSceneKit::Float3 sunPosition) {
        scene.AddMesh(BridgeSceneKit::Floor(6.0f, kFloorY, 1.0f),
                      scene.AddMaterial("white", {1.0f, 1.0f, 1.0f}));
        scene.AddMesh(BridgeSceneKit::Quad(kPatchWidth, kPatchHeight, kPatchZ, 0.0f, kPatchCentreY),
                      scene.AddMaterial("red", {1.0f, 0.0f, 0.0f}));
        scene.AddLight(KivLightKind::Infinite, sunPosition, {0.0f, 0.0f, 0.0f}, 0.0f, kSun);
        scene.Finish();
    }
    // The mean over the patch of its view factor of the floor, the integral of
    // cosθ·cosθ′ / (π r²) over the floor, by the midpoint rule.
    static double ViewFactorOfTheFloor() {
        constexpr int kPatchSteps = 8, kFloorSteps = 200;
        constexpr double kCell = 36.0 / (kFloorSteps * kFloorSteps);
        double sum = 0.0;
        for (int i = 0; i < kPatchSteps * kPatchSteps; ++i) {
            const double px = kPatchWidth * ((i % kPatchSteps + 0.5) / kPatchSteps - 0.5);
            const double py =
                kPatchCentreY + kPatchHeight * ((i / kPatchSteps + 0.5) / kPatchSteps - 0.5);
            for (int j = 0; j < kFloorSteps * kFloorSteps; ++j) {
                const double dx = -3.0 + 6.0 * (j % kFloorSteps + 0.5) / kFloorSteps - px;
                const double dz = 6.0 * (j / kFloorSteps + 0.5) / kFloorSteps;
                const double dy = kFloorY - py;
                const double r2 = dx * dx + dy * dy + dz * dz;
                sum += dz * -dy / (std::numbers::pi * r2 * r2) * kCell;
            }
        }
        return sum / (kPatchSteps * kPatchSteps);
    }
    BridgeSceneKit::HostScene scene;
};

// The ray tracer's diffuse inter-reflection carries light from the sunlit floor to the patch,
// which the sun does not reach, by the patch's view factor F of the floor: the patch's mean
// is F times the floor's radiance (the sun's intensity on a white floor straight below it).
// Without inter-reflection the patch stays black.
TEST(KivGLEngineRaytrace, InterReflectionFromASunlitFloorFollowsItsViewFactor) {
    constexpr int kSide = 96, kPasses = 8;
    // The patch's pixels: those of its own colour while the sun shines straight at it.
    std::vector<bool> patch(kSide * kSide);
    {
        FloorAndPatch facing({0.0f, 0.0f, 5.0f});
        EngineFrameKit::Frame frame(facing.scene, kSide, kSide, 8);
        frame.record->state.settings.interreflectionOn = 0;
        ASSERT_TRUE(frame.Prepare());
        ASSERT_EQ(frame.Render(), kKivNoError);
        for (int i = 0; i < kSide * kSide; ++i)
            patch[i] =
                frame.Channel8(i % kSide, i / kSide, 0) > 0.9f * 255.0f * FloorAndPatch::kSun &&
                frame.Channel8(i % kSide, i / kSide, 1) == 0;
        ASSERT_GT(std::count(patch.begin(), patch.end(), true), 200);
    }
    const auto onPatch = [&](int x, int y) { return patch[y * kSide + x]; };

    FloorAndPatch overhead({0.0f, 5.0f, 0.0f});
    EngineFrameKit::Frame frame(overhead.scene, kSide, kSide, 8);
    RenderState& state = frame.record->state;
    ASSERT_TRUE(frame.Prepare());
    state.settings.interreflectionOn = 0;
    ASSERT_EQ(frame.Render(), kKivNoError);
    EXPECT_LT(MeanChannel(frame, kSide, 0, onPatch), 0.01f) << "the sun does not reach the patch";
    state.settings.interreflectionOn = 1;
    for (int pass = 0; pass < kPasses; ++pass) {
        state.progressivePass = pass;
        ASSERT_EQ(frame.Render(), kKivNoError);
    }
    const double expected = FloorAndPatch::ViewFactorOfTheFloor() * FloorAndPatch::kSun;
    EXPECT_NEAR(MeanChannel(frame, kSide, 0, onPatch), expected, 0.1 * expected);
    EXPECT_LT(MeanChannel(frame, kSide, 1, onPatch), 0.01f) << "a red patch reflects red only";
}
