/*
 * Renders small hand-built scenes through the ray tracer bridge and checks what it loads, keeps or
 * rebuilds between renders and what reaches the pixels. The state tests first run a full Pass over
 * a WallScene, then often alter the bridge's members and call Setup, which repeats only the set-up
 * of the first pass. Log messages and object addresses then tell whether something was rebuilt or
 * kept. The picture tests work out by hand where a quad, a shadow or a cut must fall and read the
 * pixels there. Setup reuses frame.lastBuffer, so in these tests a Pass on the same frame comes
 * before it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/quor/src/lights/QuorLightCollection.h"
#include "engine/quor/src/scene/QuorIScene.h"
#include "engine/rendercore/source/datasources/TulISceneDataSource.h"
#include "tests/engine/shared/BridgeProbe.h"
#include "tests/engine/shared/BridgeSceneKit.h"

namespace {

using BridgeSceneKit::Floor;
using BridgeSceneKit::HostFrame;
using BridgeSceneKit::HostScene;
using BridgeSceneKit::Quad;

// Radians per degree, pi / 180; half of a 40 degree field of view is 20 * kDegrees, about 0.349.
constexpr float kDegrees = 0.017453292f;

// The using-declarations make inherited members public, so that a test can put the bridge into a
// given state between two set-ups and read the result.
class SceneProbe : public BridgeProbe {
  public:
    using BridgeProbe::BridgeProbe;
    using KivRayTracer::fMeshRepairColorScheme;
    using KivRayTracer::fTexturesReleased;

    // The pass-0 set-up again, with the engine values of the call under test.
    void Setup(const HostFrame& frame, HostScene& scene, bool stereo = false,
               float eyeOffset = 0.0f, float focalDistance = 0.0f, bool anaglyph = false,
               const KivLenticularSettings* lenticular = nullptr, KivLight* previewLights = nullptr,
               const KivClipPlane& clipPlane = KivClipPlane()) {
        // The defaults of Setup describe a plain mono render: no stereo, no lenticular settings,
        // no preview lights and a default clip plane. A test names only the arguments it is about.
        SetupFirstRenderPass(frame.lastBuffer, scene.Box(), clipPlane, stereo, eyeOffset,
                             focalDistance, anaglyph, lenticular, previewLights,
                             boost::weak_ptr<const TulGLCachedTexture>(), false, false, KivColor{});
    }
    int LightCount() const { return mpLightCollection->getNumLights(); }
};

// Answers IsMaterialPreview with a value fixed at construction, so that one test can run the same
// steps as a main bridge and as a preview bridge.
class PreviewableProbe : public SceneProbe {
  public:
    explicit PreviewableProbe(bool preview) : mPreview(preview) {}
    bool IsMaterialPreview() const override { return mPreview; }

  private:
    bool mPreview;
};

// A grey wall facing the camera and one point light, rendered once.
struct WallScene {
    explicit WallScene(int size = 32) : frame(size, size) {
        // At distance 10 the wall reaches 20 units to each side, which fills the picture for any
        // field of view up to about 126 degrees. Tests may therefore take every pixel as wall
        // unless something cuts it away.
        scene.AddMesh(Quad(40.0f, 40.0f, -10.0f), scene.AddMaterial("wall"));
        scene.AddLight(KivLightKind::Point, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f});
        // Finish comes after the last mesh and light, as in the other scenes built here.
        scene.Finish();
        frame.state->renderQuality = KivRenderQuality::Interactive;
    }
    HostScene scene;
    HostFrame frame;
};

// One pass with a cross-section plane; otherwise as HostFrame::Pass over the whole image.
bool PassWithClipPlane(KivRayTracer& bridge, HostScene& scene, HostFrame& frame,
                       const KivClipPlane& plane, std::vector<float>& pixels) {
    const int w = frame.Width(), h = frame.Height();
    // Four floats per pixel, and four spare ones that leave room to move the start up to a 16-byte
    // boundary.
    pixels.assign(static_cast<size_t>(w) * h * 4 + 4, 0.0f);
    float* aligned = pixels.data();
    // A float lies on a 4-byte boundary, so this takes at most three steps and stays within the
    // four spare floats.
    while (reinterpret_cast<uintptr_t>(aligned) % 16 != 0)
        ++aligned;
    RenderDrawBuffer buffer;
    buffer.pixels = reinterpret_cast<uint8_t*>(aligned);
    // Four channels of 32 bits make 16 bytes per pixel, with no padding between rows; this has to
    // agree with bitsPerChannel below.
    buffer.rowBytes = w * 16;
    buffer.imageHeight = h;
    buffer.imageWidth = w;
    // Both rectangles give the height before the width. Being equal, they make the tile the whole
    // document.
    buffer.tileRect = {0, 0, h, w};
    buffer.documentRect = {0, 0, h, w};
    buffer.bitsPerChannel = 32;
    const bool result = bridge.DoRaytrace(
        scene.Source(), scene.Scene(), scene.List(), &frame.state->settings, buffer,
        frame.state.get(), frame.Camera(), scene.Box(), plane, false, 0.0f, 0.0f, false, nullptr,
        nullptr, nullptr, nullptr, boost::weak_ptr<const TulGLCachedTexture>(), nullptr, nullptr,
        KivColor{});
    // Drops the floats skipped for alignment, so that pixel (x, y) starts at index 4 * (y * w + x)
    // for the caller. The data moves here, so aligned and buffer.pixels must not be used
    // afterwards.
    pixels.erase(pixels.begin(), pixels.begin() + (aligned - pixels.data()));
    return result;
}

}  // namespace

TEST(KivRayTracerScene, FirstRenderLoadsTheSceneOnceAndLaterOnesOnlyCheck) {
    WallScene wall;
    SceneProbe bridge;
    LogCapture log;
    ASSERT_TRUE(wall.frame.Pass(bridge, wall.scene));
    // Counts the messages instead of just looking for one, because a scene loaded twice in the
    // first render would also be wrong.
    int loads = 0;
    for (const std::string& m : log.Messages())
        loads += m == "\tQUOR: Loading Scene into RT context...\n";
    EXPECT_EQ(loads, 1);
    EXPECT_FALSE(log.Contains("\tQUOR: Checking if we need acceleration structure rebuild...\n"));
    ASSERT_TRUE(bridge.mpScene);
    EXPECT_TRUE(bridge.fWorldToUnitBoxMatrix.has_value());

    // Without this the messages of the first render would still be in the log and the checks below
    // could not tell the two renders apart.
    log.Clear();
    Quor::IScene* scene = bridge.mpScene.get();
    ASSERT_TRUE(wall.frame.Pass(bridge, wall.scene));
    EXPECT_TRUE(log.Contains("\tQUOR: Checking if we need acceleration structure rebuild...\n"));
    EXPECT_FALSE(log.Contains("\tQUOR: Meshes have changed, rebuilding meshes...\n"));
    // The same address means that the second render kept the scene object.
    EXPECT_EQ(bridge.mpScene.get(), scene);
}

TEST(KivRayTracerScene, HorizontalViewsFollowTheStereoOfTheCameraAndTheMultiViewSettings) {
    WallScene wall;
    SceneProbe bridge;
    ASSERT_TRUE(wall.frame.Pass(bridge, wall.scene));

    bridge.Setup(wall.frame, wall.scene, true, 0.1f, 5.0f, true);
    EXPECT_EQ(bridge.fViewLayout.fHorizontalViews, 2);  // anaglyph in the camera
    // Stereo with an eye offset is not enough for a second view; without anaglyph the bridge
    // renders one.
    bridge.Setup(wall.frame, wall.scene, true, 0.1f, 5.0f, false);
    EXPECT_EQ(bridge.fViewLayout.fHorizontalViews, 1);

    KivLenticularSettings multiView;
    multiView.fMultiViewOn = true;
    multiView.fViewCount = 8;
    {
        LogCapture log;
        bridge.Setup(wall.frame, wall.scene, true, 0.1f, 5.0f, false, &multiView);
        EXPECT_EQ(bridge.fViewLayout.fHorizontalViews, 8);
        EXPECT_TRUE(log.Contains("\tQUOR: Lenticular rendering - 8 views.\n"));
    }
    // With an eye offset of zero the eight requested views are ignored: the count falls back to 1,
    // or to 2 when the camera is anaglyph.
    bridge.Setup(wall.frame, wall.scene, true, 0.0f, 5.0f, false, &multiView);
    EXPECT_EQ(bridge.fViewLayout.fHorizontalViews, 1);
    bridge.Setup(wall.frame, wall.scene, true, 0.0f, 5.0f, true, &multiView);
    EXPECT_EQ(bridge.fViewLayout.fHorizontalViews, 2);
    EXPECT_FALSE(bridge.fViewLayout.fSideBySideActive);
    EXPECT_EQ(bridge.fViewLayout.fSideBySideViews, 0);  // settings present, not side by side
    EXPECT_FALSE(bridge.fViewLayout.fLenticularSettings.fSideBySide);

    // Side-by-side stereo types: the bridge renders the views, whatever the stereo flags.
    wall.frame.state->settings.stereoType = KivStereoType::SideBySideCrossEyed;
    multiView.fViewCount = 2;
    // The negative offset is deliberate: -0.3 has to arrive in the layout as 0.3, while the focal
    // distance of 6 passes through unchanged. Stereo is off and anaglyph on, and neither alters
    // the two views.
    bridge.Setup(wall.frame, wall.scene, false, -0.3f, 6.0f, true, &multiView);
    EXPECT_TRUE(bridge.fViewLayout.fSideBySideActive);
    EXPECT_EQ(bridge.fViewLayout.fHorizontalViews, 2);
    EXPECT_EQ(bridge.fViewLayout.fSideBySideViews, 2);
    EXPECT_FLOAT_EQ(bridge.fViewLayout.fSideBySideEyeOffset, 0.3f);
    EXPECT_FLOAT_EQ(bridge.fViewLayout.fSideBySideFocalDistance, 6.0f);
    EXPECT_TRUE(bridge.fViewLayout.fLenticularSettings.fSideBySide);

    // Switched off, and without settings.
    multiView.fMultiViewOn = false;
    // The stereo type is still side by side here, so it is the multi-view switch alone that turns
    // the mode off.
    bridge.Setup(wall.frame, wall.scene, false, 0.3f, 6.0f, false, &multiView);
    EXPECT_FALSE(bridge.fViewLayout.fSideBySideActive);
    EXPECT_EQ(bridge.fViewLayout.fSideBySideViews, 0);
    // A null settings pointer gives one side-by-side view, whereas settings that are present but
    // not in use give 0. Code that reads the count must keep the two cases apart.
    bridge.Setup(wall.frame, wall.scene);
    EXPECT_EQ(bridge.fViewLayout.fSideBySideViews, 1);
    EXPECT_EQ(bridge.fViewLayout.fHorizontalViews, 1);
}

TEST(KivRayTracerScene, FaceIDStyleAloneForcesOneFullRebuild) {
    struct Case {
        uint64_t style;
        bool rebuilds;
    };
    // Face IDs together with ray tracing must not count as face ID mode; only the first style, on
    // its own, does.
    const Case cases[] = {{KivFaceStyle::FaceIDs, true},
                          {KivFaceStyle::FaceIDs | KivFaceStyle::RayTraced, false}};
    for (const Case& c : cases) {
        // Each case gets a new scene and bridge, so that the mode entered in the first cannot
        // affect the second.
        WallScene wall;
        SceneProbe bridge;
        ASSERT_TRUE(wall.frame.Pass(bridge, wall.scene));
        // Written after the Pass, so that the Setup below finds a style that differs from the one
        // the scene was loaded with.
        bridge.fLastRenderSettings.faceStyle = c.style;
        const std::string rebuild =
            "\tQUOR: Textures and shadows also changed, clearing Textures and Shaders...\n";
        {
            LogCapture log;
            bridge.Setup(wall.frame, wall.scene);
            EXPECT_EQ(log.Contains(rebuild), c.rebuilds) << c.style;
            EXPECT_EQ(bridge.fFaceIDMode, c.rebuilds) << c.style;
        }
        // A second set-up must stay quiet in both cases: entering the mode costs one rebuild, not
        // one per render.
        LogCapture log;
        bridge.Setup(wall.frame, wall.scene);
        EXPECT_FALSE(log.Contains(rebuild)) << c.style;
    }
}

TEST(KivRayTracerScene, LightsAreTheMeshLightThenTheSwitchedOnSceneOrPreviewLights) {
    WallScene wall;
    SceneProbe bridge;
    ASSERT_TRUE(wall.frame.Pass(bridge, wall.scene));
    EXPECT_EQ(bridge.LightCount(), 2);  // the mesh light and the scene's point light

    bridge.fPrintPreview.f3DPrintPreview = true;
    {
        LogCapture log;
        bridge.Setup(wall.frame, wall.scene);
        // The scene's point light drops out in this mode, and no preview list was passed, so the
        // count goes from 2 to 1.
        EXPECT_EQ(bridge.LightCount(), 1);
        EXPECT_TRUE(log.Contains("\tQUOR: Geometry Preview mode - adding default lights...\n"));
    }
    KivLight on, off;
    on.kind = off.kind = KivLightKind::Point;
    off.on = 0;
    // Chains the two lights into the list that starts at the first one. The second is switched off
    // and must be skipped, which leaves the mesh light and one preview light, 2 in all.
    on.list.next = &off.list;
    bridge.Setup(wall.frame, wall.scene, false, 0, 0, false, nullptr, &on);
    EXPECT_EQ(bridge.LightCount(), 2);

    bridge.fPrintPreview.f3DPrintPreview = false;
    // With preview mode off the lights come from the display list again; with none to read, only
    // the mesh light remains.
    bridge.fDisplayListPtr = nullptr;
    bridge.Setup(wall.frame, wall.scene);
    EXPECT_EQ(bridge.LightCount(), 1);
}

TEST(KivRayTracerScene, MissingImageBasedLightTextureUsesOneFallback) {
    WallScene wall;
    SceneProbe bridge;
    ASSERT_TRUE(wall.frame.Pass(bridge, wall.scene));
    // This address is compared after another set-up, to show that the fallback is made once and
    // then reused.
    const TulGLCachedTexture* fallback = bridge.fEnvironment.fFallbackIBLTexture.get();
    ASSERT_NE(fallback, nullptr);
    bridge.Setup(wall.frame, wall.scene);
    EXPECT_EQ(bridge.fEnvironment.fFallbackIBLTexture.get(), fallback);
}

TEST(KivRayTracerScene, MeshesWithoutFacesOrHiddenLineRemovalLeaveTheGeometry) {
    WallScene wall;
    SceneProbe bridge;
    ASSERT_TRUE(wall.frame.Pass(bridge, wall.scene));
    Quor::IBaseGeometryInst* before = bridge.mpScene->getGeometry().get();
    ASSERT_NE(before, nullptr);
    // Edges and vertices stay on, but nothing needs faces: they are neither drawn nor used to hide
    // what lies behind them. Loading may then leave the existing geometry alone.
    bridge.fLastRenderSettings.facesOn = 0;
    bridge.fLastRenderSettings.hideOccludedEdges = 0;
    bridge.fLastRenderSettings.hideOccludedVertices = 0;
    bridge.fLastRenderSettings.edgesOn = 1;
    bridge.fLastRenderSettings.verticesOn = 1;
    // Called directly, so that it works from the settings written by hand above.
    bridge.LoadMeshesIntoContext();
    EXPECT_EQ(bridge.mpScene->getGeometry().get(), before);
    // With hidden-edge removal the meshes are loaded again, for the edges' sake.
    bridge.fLastRenderSettings.hideOccludedEdges = 1;
    bridge.LoadMeshesIntoContext();
    EXPECT_NE(bridge.mpScene->getGeometry().get(), before);
}

TEST(KivRayTracerScene, ReleasedTexturesRebuildTheMainSceneButOnlyThePreviewsMaterials) {
    for (const bool preview : {false, true}) {
        WallScene wall;
        PreviewableProbe bridge(preview);
        ASSERT_TRUE(wall.frame.Pass(bridge, wall.scene));
        // Taken before the set-up, for comparison only. On the main bridge the scene is released
        // below, so there these pointers must not be followed or compared.
        Quor::IScene* scene = bridge.mpScene.get();
        Quor::IBaseGeometryInst* geometry = scene->getGeometry().get();
        bridge.fTexturesReleased = true;
        LogCapture log;
        bridge.Setup(wall.frame, wall.scene);
        EXPECT_EQ(log.Contains("\tQUOR: Releasing mpScene...\n"), !preview);
        if (preview) {
            EXPECT_EQ(bridge.mpScene.get(), scene);
            EXPECT_EQ(bridge.mpScene->getGeometry().get(), geometry);
        }
        // Both kinds of bridge clear the flag, so a single release of the textures is answered
        // once and not at every later render.
        EXPECT_FALSE(bridge.fTexturesReleased);
    }
}

// The widgets' services, with the colour loads counted and the first ones refused.
class CountedRepairColours final : public KivIRayTracerViewServices {
  public:
    // This and the next method pass straight on to the regular services; only the loading of
    // colours behaves differently.
    void FillProjection(KivRayTracerViewProjection& projection, const RenderState* state,
                        KivScene* scene, const RenderDrawBuffer* buffer) const override {
        KivRayTracerViewServices().FillProjection(projection, state, scene, buffer);
    }
    bool UnitSquareBillboardAtPoint(gml::Matrix4f& out, const gml::Vector4f& point,
                                    const KivRayTracerViewProjection& projection,
                                    float pixels) const override {
        return KivRayTracerViewServices().UnitSquareBillboardAtPoint(out, point, projection,
                                                                     pixels);
    }
    bool LoadMeshRepairColours(KivRayTracerRepairColours& colours,
                               KivResourceProviderCallback provider) const override {
        // Counted before the refusal is decided, so refused calls are included. With refusals = 1
        // the first call returns false and the second goes through.
        ++loads;
        if (loads <= refusals) return false;
        return KivRayTracerViewServices().LoadMeshRepairColours(colours, provider);
    }
    int refusals = 0;
    // Mutable because the interface declares the loading method const.
    mutable int loads = 0;
};

TEST(KivRayTracerScene, RepairColoursLoadOnceAndKeepTheirDefaultsWithoutADocument) {
    RenderState state(kKivBlankRecord);
    state.resourceProvider = [](const char*, char*, int) -> short { return 1; };  // no document
    CountedRepairColours services;
    services.refusals = 1;
    SceneProbe bridge(services);
    // No render has run on this bridge, so the test supplies the state itself before asking for
    // the colours.
    bridge.fRenderStatePtr = &state;
    bridge.InitializeMeshRepairColorScheme();
    EXPECT_FALSE(bridge.fMeshRepairColorScheme.has_value()) << "a refused load leaves them absent";
    bridge.InitializeMeshRepairColorScheme();
    ASSERT_TRUE(bridge.fMeshRepairColorScheme.has_value()) << "the next render tries again";
    // The provider has no document to give, yet the load succeeds and the scheme holds its default
    // colours.
    EXPECT_EQ((*bridge.fMeshRepairColorScheme)[0], gml::Vector4f(1.0f, 0.0f, 0.0f, 0.5f));
    EXPECT_EQ((*bridge.fMeshRepairColorScheme)[5], gml::Vector4f(1.0f, 0.0f, 1.0f, 0.5f));
    bridge.InitializeMeshRepairColorScheme();
    // Three calls made two loads, the refused one and the successful one; the third found the
    // colours present.
    EXPECT_EQ(services.loads, 2);
}

TEST(KivRayTracerScene, ReflectionMatrixIsAQuarterTurnAboutXWithoutTranslation) {
    // The last row holds a translation of (3, 4, 5), which has to be gone from the result. The
    // rest is the identity, so the output shows the turn alone: the y row becomes +z and the z row
    // becomes -y.
    float in[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {3, 4, 5, 1}};
    float out[4][4];
    KivRayTracer::ComputeReflectionMatrix(in, out);
    const float expected[4][4] = {{1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}, {0, 0, 0, 1}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(out[r][c], expected[r][c], 1e-6f) << r << c;
}

// A quad of height 2 d tan(fov / 2) at distance d, as wide as the frame's aspect asks,
// covers every pixel of a whole pass; one pixel smaller on every side it leaves the border.
TEST(KivRayTracerScene, QuadOfTheFieldOfViewFillsAWholePass) {
    const int W = 48, H = 32;
    const float d = 5.0f;
    // 10 * tan(20°) is about 3.64; with the aspect of 48 to 32 the quad becomes about 5.46 wide.
    const float height = 2.0f * d * std::tan(20.0f * kDegrees);
    for (const float inset : {0.0f, 1.0f}) {
        HostScene scene;
        // An inset of one pixel takes two pixels off each dimension, a factor of 46/48 in width
        // and 30/32 in height.
        scene.AddMesh(Quad(height * W / H * (1.0f - 2.0f * inset / W),
                           height * (1.0f - 2.0f * inset / H), -d),
                      scene.AddMaterial("quad"));
        scene.Finish();
        HostFrame frame(W, H, 40.0f);
        frame.state->renderQuality = KivRenderQuality::Interactive;
        SceneProbe bridge;
        ASSERT_TRUE(frame.Pass(bridge, scene));
        int covered = 0, border = 0;
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                // Alpha alone decides coverage, so the scene needs no light.
                const bool hit = frame.Pixel(x, y)[3] > 0.5f;
                covered += hit;
                border += hit && (x == 0 || y == 0 || x == W - 1 || y == H - 1);
            }
        }
        if (inset == 0.0f) {
            EXPECT_EQ(covered, W * H);
        } else {
            EXPECT_EQ(border, 0);
            // An empty picture would also have a clear border, so the count of 46 * 30 = 1380
            // pixels is checked as well.
            EXPECT_EQ(covered, (W - 2) * (H - 2));
        }
    }
}

// A point light beside the camera throws a small square's shadow onto the wall behind it;
// the shadow is where the line from the light through the square meets the wall.
TEST(KivRayTracerScene, HardShadowFallsWhereTheLightProjectsTheOccluder) {
    const int S = 64;
    HostScene scene;
    const int32_t grey = scene.AddMaterial("grey");
    scene.AddMesh(Quad(40.0f, 40.0f, -10.0f), grey);
    // The square is centred on x = -0.5, halfway between light and wall. Its edges at -0.8 and
    // -0.2 are projected from the light at x = 2 to 2 - 2 * 2.8 = -3.6 and 2 - 2 * 2.2 = -2.4.
    scene.AddMesh(Quad(0.6f, 0.6f, -5.0f, -0.5f, 0.0f), grey);
    scene.AddLight(KivLightKind::Point, {2.0f, 0.0f, 0.0f}, {2.0f, 0.0f, -1.0f});
    scene.Finish();
    HostFrame frame(S, S, 40.0f);
    frame.state->renderQuality = KivRenderQuality::Interactive;
    SceneProbe bridge;
    ASSERT_TRUE(frame.Pass(bridge, scene));

    // Wall points to pixels: x / (10 tan 20°) in normalised coordinates.
    const float half = 10.0f * std::tan(20.0f * kDegrees);
    const auto column = [&](float wallX) { return (wallX / half + 1.0f) * 0.5f * S; };
    // Rows count downwards while y points up, hence the subtraction here where column adds.
    const auto row = [&](float wallY) { return (1.0f - wallY / half) * 0.5f * S; };
    const auto brightness = [&](float wallX, float wallY) {
        const float* p = frame.Pixel(static_cast<int>(column(wallX)), static_cast<int>(row(wallY)));
        return p[0] + p[1] + p[2];
    };
    // The shadow spans x from -3.6 to -2.4 and y from -0.6 to 0.6 on the wall (scale 2).
    const float lit = brightness(-1.7f, 0.0f);
    // The later limits are fractions of this value, so it must be clearly above black for them to
    // mean anything.
    EXPECT_GT(lit, 0.05f);
    EXPECT_LT(brightness(-3.0f, 0.0f), 0.05f * lit);
    EXPECT_LT(brightness(-3.3f, 0.35f), 0.05f * lit);
    EXPECT_GT(brightness(-3.0f, 0.95f), 0.5f * lit);  // above the shadow
    EXPECT_GT(brightness(-2.05f, 0.0f), 0.5f * lit);  // right of it
    EXPECT_GT(brightness(2.5f, 0.0f), 0.5f * lit);    // the other side is lit
}

// A cross section that keeps x <= 0 leaves the right half of the wall open.
TEST(KivRayTracerScene, CrossSectionCutsTheWallAtThePlane) {
    const int S = 32;
    WallScene wall(S);
    wall.frame.state->crossSection.on = 1;
    KivClipPlane plane;
    plane.fEnabled = true;
    plane.fEquation[0] = -1.0f;  // -x >= 0 is kept
    SceneProbe bridge;
    std::vector<float> pixels;
    ASSERT_TRUE(PassWithClipPlane(bridge, wall.scene, wall.frame, plane, pixels));
    // Every fifth row is enough, since the cut is vertical and looks the same in each.
    for (int y = 0; y < S; y += 5) {
        for (int x = 0; x < S; ++x) {
            // The plane x = 0 falls between columns 15 and 16, so either may go to one side or the
            // other.
            if (x == S / 2 - 1 || x == S / 2) continue;  // the cut itself
            const float alpha = pixels[4 * (y * S + x) + 3];
            EXPECT_EQ(alpha > 0.5f, x < S / 2) << x << " " << y;
        }
    }
    // Flipped, the other half stays.
    plane.Flip();
    // The same bridge renders again, so a changed plane has to take effect on a scene that is
    // already loaded.
    ASSERT_TRUE(PassWithClipPlane(bridge, wall.scene, wall.frame, plane, pixels));
    // Row 16, column 29 on the right is now solid, and column 2 on the left is open.
    EXPECT_GT(pixels[4 * (S / 2 * S + S - 3) + 3], 0.5f);
    EXPECT_LT(pixels[4 * (S / 2 * S + 2) + 3], 0.5f);
}
