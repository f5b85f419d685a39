// The planar reflection pass on the offscreen context: the mirror set-up against the
// reflection formula, a cached square drawn at its mirrored place in the reflection texture,
// and the state a pass leaves behind, whichever way it ends.

#include "engine/gl/renderer/KivGLPlanarReflectionRenderer.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/gl/renderer/KivRendererScopeGuards.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "tests/engine/gl/cache/CacherTestFixture.h"
#include "tests/engine/gl/renderer/ExtraBufferEngine.h"
#include "tests/engine/gl/renderer/RendererTestKit.h"

namespace {

using rendertest::OffscreenTarget;
using rendertest::RendererScene;

constexpr int32_t kBufferPixels = 64;

// x − 2((x − p)·n)n for a unit n.
gml::Vector4f Mirror(const gml::Vector4f& x, const gml::Vector4f& p, const gml::Vector4f& n) {
    const float d = (x.x() - p.x()) * n.x() + (x.y() - p.y()) * n.y() + (x.z() - p.z()) * n.z();
    return gml::Point(x.x() - 2 * d * n.x(), x.y() - 2 * d * n.y(), x.z() - 2 * d * n.z());
}

class PlanarReflection : public CacherTest {
  protected:
    // A square of half size 0.5 at z = 0 under an orthographic camera looking down -z from
    // z = 10 over a 4 × 4 view, and a ground tilted by 30° about y through (0.5, 0, -0.5).
    void SetUp() override {
        CacherTest::SetUp();
        if (HasFatalFailure()) return;
        BuildScene(false);
    }
    // With a material the square draws through the surface shader, which clips; without one
    // through the default shader, which does not.
    void BuildScene(bool material) {
        engine.Create();
        if (material) scene.host.AddMaterial();
        scene.AddSquare(0.5f, 0.0f, 0);
        scene.AddInfiniteLight(0.0f, 0.0f, 1.0f);
        scene.Prepare(true, 4.0f);
        scene.renderer.BindRenderMode(rendertest::SolidFacesMode());
        // The main pass has set up the camera before the catchers ask for the reflection.
        scene.renderer.SetGLMatrices();
        engine.point[0] = 0.5f;
        engine.point[2] = -0.5f;
        engine.normal[0] = -0.5f;
        engine.normal[2] = std::sqrt(3.0f) / 2.0f;
        reflection.SetCamera(scene.camera);
    }
    void TearDown() override {
        reflection.ReleaseGPUResources();
        CacherTest::TearDown();
    }

    gml::Vector4f GroundPoint() const {
        return gml::Point(engine.point[0], engine.point[1], engine.point[2]);
    }
    gml::Vector4f GroundNormal() const {
        return gml::Direction(engine.normal[0], engine.normal[1], engine.normal[2]);
    }

    RendererScene scene;
    rendertest::ExtraBufferEngine engine{kBufferPixels};
    KivGLPlanarReflectionRenderer reflection{&engine, &scene.renderer};
};

}  // namespace

TEST_F(PlanarReflection, SetUpMirrorsWorldPointsAndKeepsTheEyeOnTheNegativeSide) {
    const gml::Matrix4f& view = scene.camera->GetModelViewMatrixSSE();
    const gml::Matrix4f& projection = scene.camera->GetTileProjectionMatrixSSE();
    const gml::Vector4f eye = scene.camera->GetCameraPosition();
    for (const float flip : {1.0f, -1.0f}) {
        SCOPED_TRACE(flip);
        // The same plane with either normal: the set-up turns it to face away from the eye.
        KivPlanarReflectionView out;
        ASSERT_TRUE(KivComputePlanarReflectionView(out, eye, view, projection, GroundPoint(),
                                                   GroundNormal() * flip));
        EXPECT_LT(gml::Dot4(out.worldPlane, gml::Point(eye.x(), eye.y(), eye.z())), 0.0f);
        const gml::Vector4f samples[] = {gml::Point(0.3f, -0.2f, 0.1f), gml::Point(-1, 2, 3),
                                         gml::Point(4, 0.5f, -2)};
        for (const gml::Vector4f& p : samples) {
            const gml::Vector4f expected = view * Mirror(p, GroundPoint(), GroundNormal());
            const gml::Vector4f got = out.mirroredModelview * p;
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(got[k], expected[k], 1e-4f);
            EXPECT_NEAR(gml::Dot4(out.eyeSpaceMirrorPlane, view * p), gml::Dot4(out.worldPlane, p),
                        1e-4f);
        }
        const gml::Matrix4f pv = projection * view;
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(out.viewProjection.data()[i], pv.data()[i]);
    }
    // An eye in the plane, or a singular modelview, gives no set-up.
    KivPlanarReflectionView out;
    EXPECT_FALSE(KivComputePlanarReflectionView(out, GroundPoint(), view, projection, GroundPoint(),
                                                GroundNormal()));
    EXPECT_FALSE(KivComputePlanarReflectionView(out, eye, gml::Matrix4f{}, projection,
                                                GroundPoint(), GroundNormal()));
}

TEST_F(PlanarReflection, SquareAppearsAtItsMirroredPlaceInTheTexture) {
    OffscreenTarget target;
    GLint framebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    RenderState& state = scene.host.record->state;
    state.settings.edgesOn = 1;
    state.settings.verticesOn = 1;
    engine.FillBuffer(200);
    reflection.DoRender();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // The mirrored square's corners in the texture's pixels, by the formula.
    const gml::Matrix4f pv =
        scene.camera->GetTileProjectionMatrixSSE() * scene.camera->GetModelViewMatrixSSE();
    float xs[4], ys[4];
    const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    for (int i = 0; i < 4; ++i) {
        const gml::Vector4f clip = pv * Mirror(gml::Point(corners[i][0], corners[i][1], 0.0f),
                                               GroundPoint(), GroundNormal());
        xs[i] = (clip.x() / clip.w() * 0.5f + 0.5f) * kBufferPixels;
        ys[i] = (clip.y() / clip.w() * 0.5f + 0.5f) * kBufferPixels;
    }
    // The mirrored square is the rectangle of x between the extremes (it stays an
    // axis-aligned rectangle under this ground and camera); pixels more than a pixel inside
    // are covered, more than a pixel outside are the cleared transparent black.
    const float x0 = std::min({xs[0], xs[1], xs[2], xs[3]});
    const float x1 = std::max({xs[0], xs[1], xs[2], xs[3]});
    const float y0 = std::min({ys[0], ys[1], ys[2], ys[3]});
    const float y1 = std::max({ys[0], ys[1], ys[2], ys[3]});
    ASSERT_GT(x1 - x0, 4.0f);
    ASSERT_LT(x1, kBufferPixels - 2.0f);  // the mirror image moved right of the square
    EXPECT_GT(x0, 16.0f + 8.0f);
    const std::vector<uint8_t> pixels = engine.BufferPixels();
    rendertest::KeepPNG("reflection_texture.png", pixels, kBufferPixels);
    int covered = 0, inside = 0;
    for (int y = 0; y < kBufferPixels; ++y)
        for (int x = 0; x < kBufferPixels; ++x) {
            const float cx = x + 0.5f, cy = y + 0.5f;
            const uint8_t alpha = pixels[4 * (y * kBufferPixels + x) + 3];
            if (cx > x0 + 1 && cx < x1 - 1 && cy > y0 + 1 && cy < y1 - 1) {
                ++inside;
                covered += alpha == 255;
            } else if (cx < x0 - 1 || cx > x1 + 1 || cy < y0 - 1 || cy > y1 + 1) {
                EXPECT_EQ(alpha, 0) << x << ", " << y;
            }
        }
    EXPECT_GT(inside, 50);
    EXPECT_EQ(covered, inside);

    // What the pass changed is back.
    GLint after = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &after);
    EXPECT_EQ(after, framebuffer);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], rendertest::kTargetPixels);
    EXPECT_EQ(state.settings.edgesOn, 1);
    EXPECT_EQ(state.settings.verticesOn, 1);
    EXPECT_FALSE(StRenderingReflection::IsRenderingReflection());
    EXPECT_FALSE(StReverseCullingSide::CullingSideReversed());
    EXPECT_TRUE(KivIncludeShadowCatchers());
    EXPECT_EQ(scene.renderer.fReflection.fReflectionClipPlane, nullptr);
    EXPECT_EQ(scene.renderer.fReflection.fReflectionMatrix, nullptr);
    EXPECT_FALSE(engine.busy);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(reflection.fViewProjection.data()[i], pv.data()[i]);
    EXPECT_NE(reflection.fReflectionFBO, 47789);
    EXPECT_EQ(reflection.GetReflectionTextureWidth(), kBufferPixels);
}

TEST_F(PlanarReflection, PassesThatCannotDrawLeaveTheirMarks) {
    OffscreenTarget target;
    // Without the persistent depth texture nothing happens at all.
    engine.hasDepth = false;
    reflection.DoRender();
    EXPECT_EQ(engine.acquisitions, 0);
    EXPECT_EQ(reflection.fReflectionFBO, 47789);
    EXPECT_EQ(reflection.GetReflectionDepthTextureID(), 47789u);

    // A busy buffer: no pass, the texture keeps what it held.
    engine.hasDepth = true;
    engine.busy = true;
    engine.FillBuffer(200);
    reflection.DoRender();
    EXPECT_EQ(engine.BufferPixels()[3], 200);
    engine.busy = false;

    // An eye in the ground plane: the cleared texture and no new view-projection.
    engine.point[0] = 0.0f;
    engine.point[2] = 10.0f;
    engine.normal[0] = 0.0f;
    engine.normal[1] = 1.0f;
    engine.normal[2] = 0.0f;
    reflection.DoRender();
    EXPECT_EQ(engine.acquisitions, 1);
    EXPECT_FALSE(engine.busy);
    for (const uint8_t channel : engine.BufferPixels())
        ASSERT_EQ(channel, 0);
    EXPECT_EQ(reflection.fViewProjection, gml::Matrix4f::Identity());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(PlanarReflection, ClipPlaneFollowsTheSideWhoseFacesAreDrawn) {
    OffscreenTarget target;
    RenderState& state = scene.host.record->state;
    KivClipPlane& clip = scene.renderer.GetClipPlane();
    clip.fEnabled = true;
    const float model[4] = {0.0f, 0.0f, -1.0f, 0.25f};
    const gml::Vector4f sentinel(7.0f, 7.0f, 7.0f, 7.0f);
    struct Case {
        bool first, second;
        float sign;  // of the eye-space equation against the unflipped one; 0: untouched
    };
    // Both sides: untouched; the first alone: the plane; the second alone: the flipped plane.
    const Case cases[] = {{true, true, 0.0f}, {true, false, 1.0f}, {false, true, -1.0f}};
    gml::Vector4f unflipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first * 2 + c.second);
        for (int k = 0; k < 4; ++k)
            clip.fEquation[k] = model[k];
        clip.SetSSEEyeSpaceClipPlaneEquation(sentinel);
        state.settings.facesOn = c.first;
        state.crossSection.on = 1;
        state.crossSection.secondSide.facesOn = c.second;
        reflection.DoRender();
        gml::Vector4f eye;
        clip.GetSSEEyeSpaceClipPlaneEquation(eye);
        EXPECT_FALSE(clip.fFlipped);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(clip.fEquation[k], model[k]);
        if (c.sign == 0.0f) {
            EXPECT_EQ(eye, sentinel);
            continue;
        }
        if (c.sign > 0.0f) unflipped = eye;
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(eye[k], c.sign * unflipped[k]);
    }
    EXPECT_NE(unflipped, sentinel);
}

namespace {

// The square with a material, cut by the plane x = 0 of an X cross section over the box ±1:
// the first side keeps x <= 0, the second (drawn with the flipped plane) x >= 0.
class CutReflection : public PlanarReflection {
  protected:
    void SetUp() override {
        CacherTest::SetUp();
        if (HasFatalFailure()) return;
        KivCrossSection& record = scene.host.record->state.crossSection;
        record.axis = KivCrossSectionAxis::X;
        record.on = 1;
        scene.renderer.BindCrossSectionInputs(&record, &box, &box);
        BuildScene(true);
        int error = -1;
        scene.renderer.UpdateClipPlane(error);
        ASSERT_EQ(error, 0);
    }

    // Whether the reflection texture is covered where the model point (x, 0, 0) mirrors to.
    bool CoveredAtMirrorOf(float x) {
        const gml::Matrix4f pv =
            scene.camera->GetTileProjectionMatrixSSE() * scene.camera->GetModelViewMatrixSSE();
        const gml::Vector4f clip =
            pv * Mirror(gml::Point(x, 0.0f, 0.0f), GroundPoint(), GroundNormal());
        const int px = static_cast<int>((clip.x() / clip.w() * 0.5f + 0.5f) * kBufferPixels);
        const int py = static_cast<int>((clip.y() / clip.w() * 0.5f + 0.5f) * kBufferPixels);
        return engine.BufferPixels()[4 * (py * kBufferPixels + px) + 3] == 255;
    }

    KivBoundingBox box{-1, 1, 0, -1, 1, 0, -1, 1, 0};
};

}  // namespace

// The reflection mirrors what the main pass shows: with the second side's faces alone, the
// half that the flipped plane keeps, not the first side's half, whose faces are not drawn.
TEST_F(CutReflection, ReflectionShowsTheHalfOfTheSideWhoseFacesAreDrawn) {
    OffscreenTarget target;
    RenderState& state = scene.host.record->state;
    ASSERT_NEAR(scene.renderer.GetClipPlane().fEquation[0], -1.0f, 1e-6f);
    struct Case {
        bool first, second;
        bool negativeHalf, positiveHalf;
    };
    const Case cases[] = {{true, false, true, false}, {false, true, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        state.settings.facesOn = c.first;
        state.crossSection.secondSide.facesOn = c.second;
        reflection.DoRender();
        rendertest::KeepPNG(c.second ? "reflection_second_side.png" : "reflection_first_side.png",
                            engine.BufferPixels(), kBufferPixels);
        EXPECT_EQ(CoveredAtMirrorOf(-0.3f), c.negativeHalf);
        EXPECT_EQ(CoveredAtMirrorOf(0.3f), c.positiveHalf);
        EXPECT_FALSE(scene.renderer.GetClipPlane().fFlipped);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
