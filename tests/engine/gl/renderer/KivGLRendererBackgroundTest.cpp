// The environment background: where each tile's quad looks up the image, the level of detail
// of interpolated views, the blend and depth state of the draw, and the cases that draw
// nothing.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "engine/gl/renderer/KivBackgroundTextureMatrix.h"
#include "engine/gl/renderer/KivGLRenderer.h"
#include "engine/rendercore/source/camera/TulCamera.h"
#include "engine/rendercore/source/textures/TulGLCachedTexture.h"
#include "opengl_core/KivGLGlobalState.h"
#include "state/source/RenderState.h"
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

// The camera reports a tile with rows running down (top above bottom).
KivVRect Rect(int32_t top, int32_t left, int32_t bottom, int32_t right) {
    return KivVRect{top, left, bottom, right};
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
        const gml::Matrix4f m = KivCalculateBackgroundTextureMatrix(type, all, all, all, 1.0f);
        ExpectUV(Lookup(m, 0, 0), 0, 0);
        ExpectUV(Lookup(m, 0, 1), 0, 1);
        ExpectUV(Lookup(m, 1, 1), 1, 1);
        ExpectUV(Lookup(m, 1, 0), 1, 0);
    }
    // A view in the middle of the scene rectangle shows the middle of the image.
    const gml::Matrix4f middle = KivCalculateBackgroundTextureMatrix(
        kFlat, Rect(20, 30, 60, 90), Rect(20, 30, 60, 90), Rect(0, 0, 80, 120), 1.0f);
    ExpectUV(Lookup(middle, 0, 0), 0.25f, 0.25f);
    ExpectUV(Lookup(middle, 1, 1), 0.75f, 0.75f);
    // Without an extent there is nothing to divide by: the identity.
    const KivVRect empty = Rect(10, 10, 10, 10);
    EXPECT_EQ(KivCalculateBackgroundTextureMatrix(kFlat, empty, empty, empty, 1.0f),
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
            KivCalculateBackgroundTextureMatrix(kFlat, all, all, c.scene, c.widthScale);
        const int32_t midRow = 45, midColumn = 50;
        const KivVRect tiles[4] = {Rect(20, 30, midRow, midColumn), Rect(20, midColumn, midRow, 90),
                                   Rect(midRow, 30, 60, midColumn),
                                   Rect(midRow, midColumn, 60, 90)};
        for (const KivVRect& tile : tiles) {
            const gml::Matrix4f m =
                KivCalculateBackgroundTextureMatrix(kFlat, tile, all, c.scene, c.widthScale);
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
        renderer.fAllTileRect = c.allTiles;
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
    renderer.fAllTileRect = Rect(1, 2, 3, 4);
    state->backgroundSuppression = 1;
    renderer.DrawEnvironmentBackground(camera, false, 1.0f);
    EXPECT_EQ(renderer.fAllTileRect.right, 4);
    state->backgroundSuppression = 0;
    flags.fProgrammableShaders = false;
    renderer.DrawEnvironmentBackground(camera, false, 1.0f);
    EXPECT_EQ(renderer.fAllTileRect.right, 4);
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
