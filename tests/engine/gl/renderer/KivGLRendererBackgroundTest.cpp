// The environment background: where each tile's quad looks up the image, the level of detail
// of interpolated views, the blend and depth state of the draw, and the cases that draw
// nothing.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/make_shared.hpp>
#include <cstdlib>
#include <vector>

#include "engine/gl/cache/KivGLCachedBackground.h"
#include "engine/gl/cache/KivGLCacher.h"
#include "engine/gl/cache/KivGLLightCacher.h"
#include "engine/gl/cache/shaders/KivGLShaderCacher.h"
#include "engine/gl/renderer/KivBackgroundTextureMatrix.h"
#include "engine/gl/renderer/KivGLRenderer.h"
#include "engine/rendercore/source/camera/TulCamera.h"
#include "engine/rendercore/source/textures/TulGLCachedTexture.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLGlobalState.h"
#include "scene/source/KivMaterial.h"
#include "state/source/RenderDrawBuffer.h"
#include "state/source/RenderState.h"
#include "tests/engine/gl/cache/CacherTestFixture.h"
#include "tests/engine/gl/cache/LeafCacheKit.h"
#include "tests/engine/gl/renderer/RendererTestKit.h"
#include "tests/opengl_core/GLTestContext.h"

namespace {

constexpr int32_t kFlat = 0;
constexpr int32_t kSphere = 1;

gml::Vector4f Lookup(const gml::Matrix4f& m, float s, float t) {
    return m * gml::Point(s, t, 0.0f);
}

void ExpectUV(const gml::Vector4f& uv, float s, float t) {
    EXPECT_NEAR(uv.x(), s, 1e-6f);
    EXPECT_NEAR(uv.y(), t, 1e-6f);
}

KivVRect Rect(int32_t top, int32_t left, int32_t bottom, int32_t right) {
    return KivVRect{top, left, bottom, right};
}

// A tile as the camera reports it: top and bottom exchanged.
KivVRect CameraTile(const KivVRect& r) {
    return KivVRect{r.bottom, r.left, r.top, r.right};
}

boost::shared_ptr<TulGLCachedTexture> Image(int32_t width, int32_t height) {
    auto texture = boost::make_shared<TulGLCachedTexture>();
    texture->SetSourceSize(width, height);
    return texture;
}

}  // namespace

TEST(KivBackgroundTextureMatrix, WholeViewOverItselfAndSpheresAreTheIdentity) {
    const KivVRect all = Rect(0, 0, 40, 60);
    for (const int32_t type : {kFlat, kSphere}) {
        SCOPED_TRACE(type);
        const gml::Matrix4f m =
            KivCalculateBackgroundTextureMatrix(type, CameraTile(all), all, all, 1.0f);
        ExpectUV(Lookup(m, 0, 0), 0, 0);
        ExpectUV(Lookup(m, 0, 1), 0, 1);
        ExpectUV(Lookup(m, 1, 1), 1, 1);
        ExpectUV(Lookup(m, 1, 0), 1, 0);
    }
    // A view in the middle of the scene rectangle shows the middle of the image.
    const gml::Matrix4f middle = KivCalculateBackgroundTextureMatrix(
        kFlat, CameraTile(Rect(20, 30, 60, 90)), Rect(20, 30, 60, 90), Rect(0, 0, 80, 120), 1.0f);
    ExpectUV(Lookup(middle, 0, 0), 0.25f, 0.25f);
    ExpectUV(Lookup(middle, 1, 1), 0.75f, 0.75f);
    // Without an extent there is nothing to divide by: the identity.
    const KivVRect empty = Rect(10, 10, 10, 10);
    EXPECT_EQ(KivCalculateBackgroundTextureMatrix(kFlat, CameraTile(empty), empty, empty, 1.0f),
              gml::Matrix4f::Identity());
}

TEST(KivBackgroundTextureMatrix, FourTilesLookUpWhatTheUntiledViewShowsAtTheirPixels) {
    // A 60 × 40 view over a larger scene rectangle, and a half-width stereo eye.
    const KivVRect all = Rect(20, 30, 60, 90);
    struct Case {
        KivVRect scene;
        float widthScale;
    };
    for (const Case c : {Case{Rect(0, 0, 80, 120), 1.0f}, Case{Rect(0, 0, 0, 0), 1.0f},
                         Case{Rect(0, 0, 80, 240), 0.5f}}) {
        SCOPED_TRACE(c.widthScale);
        const gml::Matrix4f untiled =
            KivCalculateBackgroundTextureMatrix(kFlat, CameraTile(all), all, c.scene, c.widthScale);
        const int32_t midRow = 45, midColumn = 50;
        const KivVRect tiles[4] = {Rect(20, 30, midRow, midColumn), Rect(20, midColumn, midRow, 90),
                                   Rect(midRow, 30, 60, midColumn),
                                   Rect(midRow, midColumn, 60, 90)};
        for (const KivVRect& tile : tiles) {
            const gml::Matrix4f m = KivCalculateBackgroundTextureMatrix(kFlat, CameraTile(tile),
                                                                        all, c.scene, c.widthScale);
            for (const float s : {0.0f, 1.0f})
                for (const float t : {0.0f, 1.0f}) {
                    // The tile's corner as a point of the whole view, t = 0 at the bottom.
                    const float x = tile.left + s * (tile.right - tile.left) - all.left;
                    const float y = (all.bottom - tile.bottom) + t * (tile.bottom - tile.top);
                    const gml::Vector4f expected = Lookup(untiled, x / 60.0f, y / 40.0f);
                    const gml::Vector4f got = Lookup(m, s, t);
                    EXPECT_NEAR(got.x(), expected.x(), 1e-5f);
                    EXPECT_NEAR(got.y(), expected.y(), 1e-5f);
                }
        }
    }
}

class RendererBackground : public GLTestContext {
  protected:
    void SetUp() override {
        GLTestContext::SetUp();
        flags.fProgrammableShaders = true;
        renderer.BindEngineInfo(boost::make_shared<TulCamera>(), state.get(), &flags);
    }

    std::unique_ptr<RenderState> state = std::make_unique<RenderState>();
    KivHardwareSupportFlags flags;
    KivGLRenderer renderer;
};

TEST_F(RendererBackground, LevelOfDetailFollowsTheViewAndTheImage) {
    struct Case {
        KivVRect allTiles;
        int32_t width, height;
        KivRenderQuality quality;
        int level;
    };
    // r = (W / ex + H / ey) / 2 and level round(log2 r), kept where the image side stays
    // within 256 to 1024 pixels.
    const Case cases[] = {
        {Rect(0, 0, 500, 1000), 4000, 2000, KivRenderQuality::Interactive, 2},
        {Rect(0, 0, 500, 1000), 4000, 2000, KivRenderQuality::InteractiveLow, 3},
        {Rect(0, 0, 0, 0), 4000, 2000, KivRenderQuality::Interactive, 0},
        {Rect(0, 0, 500, 1000), 0, 0, KivRenderQuality::Interactive, 0},
        {Rect(0, 0, 512, 512), 512, 512, KivRenderQuality::Interactive, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width * 10 + c.level);
        renderer.fBackground.fAllTileRect = c.allTiles;
        state->renderQuality = c.quality;
        EXPECT_EQ(renderer.CalculateTargetLODLevelForImageInterpolation(Image(c.width, c.height)),
                  c.level);
    }
    EXPECT_EQ(renderer.CalculateTargetLODLevelForImageInterpolation({}), -1);
}

TEST_F(RendererBackground, DepthAndBlendFollowOpacityAndTheDocumentsTransparency) {
    GlobalRendererContextStateSingleton* gl = RCONTEXT();
    gl->EnableDepthWriteMask();
    gl->EnableDepthTest();
    EXPECT_EQ(renderer.SetBackgroundDepthAndBlendModes(false, 0.5f), 0.5f);
    GLboolean depthWrites = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    EXPECT_EQ(depthWrites, GL_FALSE);
    EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), GL_FALSE);
    EXPECT_EQ(glIsEnabled(GL_BLEND), GL_TRUE);
    GLint sourceAlpha = 0;
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &sourceAlpha);
    EXPECT_EQ(sourceAlpha, GL_SRC_ALPHA);

    renderer.SetBackgroundDepthAndBlendModes(true, 1.0f);
    EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), GL_TRUE);
    EXPECT_EQ(glIsEnabled(GL_BLEND), GL_FALSE);

    // A document that keeps its transparency stores it also behind an opaque background.
    renderer.fRenderAnalysisFlags = kKivAnalysisKeepsTransparency;
    renderer.SetBackgroundDepthAndBlendModes(false, 1.0f);
    EXPECT_EQ(glIsEnabled(GL_BLEND), GL_TRUE);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &sourceAlpha);
    EXPECT_EQ(sourceAlpha, GL_ZERO);
    gl->DisableBlending();
    gl->EnableDepthWriteMask();
    ExpectNoGLError();
}

TEST_F(RendererBackground, NothingIsDrawnOrChosenWithoutAnEnvironment) {
    // Without a cacher there is no background; a draw stops before it touches GL.
    EXPECT_FALSE(renderer.GetCurrentBackroundTexture());
    GLint program = -1;
    const auto camera = boost::make_shared<TulCamera>();
    camera->AdjustTileRect(Rect(0, 0, 32, 32));
    renderer.DrawEnvironmentBackground(camera, false, 1.0f);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(program, 0);
    ExpectNoGLError();

    // Suppressed or shader-less frames do not even take the view's rectangle.
    renderer.fBackground.fAllTileRect = Rect(1, 2, 3, 4);
    state->backgroundSuppression = 1;
    renderer.DrawEnvironmentBackground(camera, false, 1.0f);
    EXPECT_EQ(renderer.fBackground.fAllTileRect.right, 4);
    state->backgroundSuppression = 0;
    flags.fProgrammableShaders = false;
    renderer.DrawEnvironmentBackground(camera, false, 1.0f);
    EXPECT_EQ(renderer.fBackground.fAllTileRect.right, 4);
}

TEST_F(RendererBackground, WithoutAnInterpolatorAnInBetweenViewHasNoTexture) {
    const std::vector<boost::shared_ptr<TulGLCachedTexture>> views = {Image(40, 20), Image(40, 20),
                                                                      Image(40, 20)};
    views[0]->SetGLID(5);
    KivVPoint size{7, 7};
    EXPECT_EQ(renderer.InterpolateMultiViewSequence(views, 0.5f, 0, &size), 47789u);
    EXPECT_EQ(size.v, 7);
    const auto view = renderer.GetInterpolatedBackground(1, 3, views);
    ASSERT_TRUE(view);
    EXPECT_NE(view, views[0]);
    EXPECT_EQ(view->GetGLID(), 47789u);
    EXPECT_EQ(view->SourceWidth(), 0);
    EXPECT_EQ(views[0]->GetGLID(), 5u);
}

namespace {

constexpr int32_t kViewPixels = 64;
constexpr int32_t kImageWidth = 64, kImageHeight = 32;

// A flat background through the whole cache: the ground plane's environment map served by a
// host whose pixel (x, y) holds red x and green y (rows from the top), cached by the
// background cache, drawn by the renderer's environment shader over a 64 × 64 view.
class BackgroundDrawing : public CacherTest {
  protected:
    void SetUp() override {
        CacherTest::SetUp();
        if (HasFatalFailure()) return;
        ground.SetMap(KivTexturePurpose::SphereEnvironment, kivtest::kBackgroundLayer, "backdrop");
        engine.displayList = ground.List();
        engine.state->backgroundImageCount = 1;
        flags.fProgrammableShaders = true;
        cacher.fHardwareFlags = &flags;
        cacher.BindEngine(&engine);
        cacher.BindRenderState(engine.state.get());
        cacher.CachedBackground()->CacheBackgroundImages();
        cacher.fCaches.fLightCacher = std::make_unique<KivGLLightCacher>(
            boost::weak_ptr<TulILightDataSourceList>(), "background");
        cacher.fCaches.fShaderCacher = std::make_unique<KivGLShaderCacher>(
            boost::weak_ptr<const TulIMaterialDataSourceList>(), "background");
        renderer.BindShaderTextureCacher(&cacher);
        renderer.BindEngineInfo(nullptr, engine.state.get(), &flags);
    }
    void TearDown() override {
        cacher.ReleaseGPUResources();
        CacherTest::TearDown();
    }

    // An orthographic camera looking down -z, drawing the tile of the 64 × 64 view.
    static boost::shared_ptr<TulCamera> Camera(const KivVRect& tile) {
        auto camera = boost::make_shared<TulCamera>();
        RenderDrawBuffer buffer;
        buffer.imageWidth = buffer.imageHeight = kViewPixels;
        buffer.tileRect = tile;
        buffer.documentRect = KivVRect{0, 0, kViewPixels, kViewPixels};
        camera->SetViewParameters(&buffer, tile.right - tile.left < kViewPixels, 0, false, false,
                                  nullptr);
        const auto meshes = boost::make_shared<TulITransformedMeshDataSourceList>();
        const KivBoundingBox box{-1, 1, 0, -1, 1, 0, -1, 1, 0};
        float stereoOffset = 0.0f;
        camera->UpdateCamera(meshes, box, KivPosition{0, 0, 10, 0, 0, 0}, true, 4.0f, 40.0f,
                             stereoOffset, 1.0f, false);
        camera->SetNearFarPlanes(1.0f, 30.0f);
        return camera;
    }
    // Draws the tile into its place of the bound 64 × 64 target (GL rows from the bottom).
    void DrawTile(const KivVRect& tile) {
        glViewport(tile.left, kViewPixels - tile.bottom, tile.right - tile.left,
                   tile.bottom - tile.top);
        RCONTEXT()->SetViewport(tile.left, kViewPixels - tile.bottom, tile.right - tile.left,
                                tile.bottom - tile.top);
        renderer.DrawEnvironmentBackground(Camera(tile), false, 1.0f);
    }

    kivtest::GroundPlaneScene ground;
    kivtest::LeafCacheEngine engine;
    kivtest::LeafTextureHost host{kImageWidth, kImageHeight};
    KivHardwareSupportFlags flags;
    KivGLCacher cacher;
    KivGLRenderer renderer;
};

}  // namespace

TEST_F(BackgroundDrawing, FlatImageFillsTheViewTopRowFirstAndFourTilesDrawTheSame) {
    rendertest::OffscreenTarget target(kViewPixels);
    ASSERT_EQ(cacher.CachedBackground()->GetBackgroundTextureSequence().size(), 1u);
    const KivVRect all{0, 0, kViewPixels, kViewPixels};
    GLint programBefore = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &programBefore);
    DrawTile(all);
    ExpectNoGLError();
    GLint program = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(program, programBefore);
    const std::vector<uint8_t> untiled = target.Pixels();
    rendertest::KeepPNG("background_untiled.png", untiled, kViewPixels);
    // GL row y shows the image at column x and host row (1 − (y + ½) / 64) · 32 − ½.
    for (const int x : {2, 31, 61})
        for (const int y : {1, 32, 62}) {
            const uint8_t* p = &untiled[4 * (y * kViewPixels + x)];
            const float column = (x + 0.5f) / kViewPixels * kImageWidth - 0.5f;
            const float row = (1.0f - (y + 0.5f) / kViewPixels) * kImageHeight - 0.5f;
            EXPECT_NEAR(p[0], column, 1.0f) << x << ", " << y;
            EXPECT_NEAR(p[1], row, 1.0f) << x << ", " << y;
            EXPECT_EQ(p[3], 255);
        }

    target.Clear();
    const int32_t h = kViewPixels / 2;
    for (const KivVRect& tile :
         {KivVRect{0, 0, h, h}, KivVRect{0, h, h, kViewPixels}, KivVRect{h, 0, kViewPixels, h},
          KivVRect{h, h, kViewPixels, kViewPixels}})
        DrawTile(tile);
    const std::vector<uint8_t> tiled = target.Pixels();
    rendertest::KeepPNG("background_four_tiles.png", tiled, kViewPixels);
    int worst = 0;
    for (size_t i = 0; i < tiled.size(); ++i)
        worst = std::max(worst, std::abs(int(tiled[i]) - int(untiled[i])));
    EXPECT_LE(worst, 1);
    ExpectNoGLError();
}

TEST_F(BackgroundDrawing, WithoutAnEnvironmentShaderTheQuadIsNotDrawnWithAnotherProgram) {
    rendertest::OffscreenTarget target(kViewPixels);
    // A program of someone else's stays current; the quad must not be drawn with it.
    KivActivateDefaultShader();
    KivDisableTextureForDefaultShader();
    KivSetConstantColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    cacher.fCaches.fShaderCacher.reset();
    DrawTile(KivVRect{0, 0, kViewPixels, kViewPixels});
    for (const int xy : {2, 32, 61})
        EXPECT_EQ(target.At(xy, xy)[3], 0);
    ExpectNoGLError();
}

TEST_F(BackgroundDrawing, OneViewIsShownAsItIsAndASelectedViewOfManyIsInterpolated) {
    // One view: that very record, even with stereo on and a view selected.
    RenderState& state = *engine.state;
    state.settings.stereoOn = 1;
    state.settings.singleStereoView = 2;
    const auto one = cacher.CachedBackground()->GetBackgroundTextureSequence();
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(renderer.GetCurrentBackroundTexture(), one.front());

    // Two views, the second selected: a new record copying the first view, with the
    // in-between view's texture, none here without an interpolator.
    state.backgroundImageCount = 2;
    cacher.CachedBackground()->ReleaseCachedTextureSequences();
    cacher.CachedBackground()->CacheBackgroundImages();
    const auto views = cacher.CachedBackground()->GetBackgroundTextureSequence();
    ASSERT_EQ(views.size(), 2u);
    const auto chosen = renderer.GetCurrentBackroundTexture();
    ASSERT_TRUE(chosen);
    for (const auto& view : views)
        EXPECT_NE(chosen, view);
    EXPECT_TRUE(chosen->MatchesMarvaneKey(views.front()->TextureKey()));
    EXPECT_EQ(chosen->GetGLID(), 47789u);
    EXPECT_NE(views.front()->GetGLID(), 47789u);

    // No view selected and stereo off: the first view.
    state.settings.singleStereoView = 0;
    state.settings.stereoOn = 0;
    EXPECT_EQ(renderer.GetCurrentBackroundTexture(), views.front());
    // Stereo on without a multi-view record in progress: none.
    state.settings.stereoOn = 1;
    EXPECT_FALSE(renderer.GetCurrentBackroundTexture());
}
