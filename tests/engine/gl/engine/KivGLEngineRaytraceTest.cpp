// The ray-trace fallback rule, the engine's fixed light lists, and the eye matrices of a
// multi-view frame.

#include "engine/gl/engine/KivGLEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/source/KivErrorCodes.h"
#include "scene/source/KivLight.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivSceneLists.h"
#include "state/source/KivStereoType.h"
#include "tests/engine/gl/engine/EngineFrameKit.h"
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

    engine.fRenderers.MakeGLRendererIfAbsent();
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
    supports.fMinimalOpenGL = true;
    s.faceStyle = KivFaceStyle::FaceIDs;
    EXPECT_TRUE(engine.DoesEngineNeedRaytracerFallback(&s, 8)) << "minimal tier";
    supports.fMinimalOpenGL = false;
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
    KivSideBySideCameraMatrixTable& views = gSideBySideCameraMatrices;
    for (auto& m : views)
        m[3][0] = 12345.0f;
    frame.engine->StoreSideBySideCameraMatrices(*frame.engine->fFrame.fCameras.fCenterCamera,
                                                lenticular);
    const float centre = frame.engine->fFrame.fCameras.fCenterCamera->GetModelViewMatrixSSE()(0, 3);
    const float step = views[1][3][0] - views[0][3][0];
    EXPECT_GT(std::fabs(step), 0.0f);
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(views[i][3][0] - views[0][3][0], i * step,
                    1e-4f * (1.0f + std::fabs(step) * 8));
    }
    EXPECT_NEAR(0.5f * (views[0][3][0] + views[7][3][0]), centre, 1e-4f);
    EXPECT_EQ(views[8][3][0], 12345.0f) << "only the views' entries";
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
    frame.Keep(imageBased ? "raytraced_sky.png" : "raytraced_no_sky.png");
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

// A bridge that failed beyond repair renders nothing more. Its frames fail as out of memory:
// answering them as finished would hand the host the untouched tile as the ray-traced picture.
TEST(KivGLEngineRaytrace, FramesOfABridgeBeyondRepairFailInsteadOfPassingAsFinished) {
    EngineFrameKit::TwoQuads kit;
    EngineFrameKit::Frame frame(kit.scene, 32, 16, 8);
    ASSERT_TRUE(frame.Prepare());
    RenderState& state = frame.record->state;
    state.settings.faceStyle = KivFaceStyle::RayTraced;
    state.renderQuality = KivRenderQuality::Final;
    ASSERT_EQ(frame.Render(), kKivNoError);
    KivRayTracer* bridge = frame.engine->fRaytrace.SceneBridge();
    ASSERT_NE(bridge, nullptr);
    const auto unusable = &BridgeProbe::fUnusable;
    bridge->*unusable = true;
    EXPECT_EQ(frame.Render(), kKivErrOutOfMemory);
    EXPECT_EQ(frame.engine->fRaytrace.SceneBridge(), bridge) << "no new bridge is made";
}
