/*
 * Checks the camera that SetupCamera leaves in the scene, by reading back its window, its named
 * parameters and its transformer. A probe owns the render state, draw buffer and placement matrix
 * that go in; a test changes them first and then calls Setup(), which can be repeated on the same
 * probe to see what is kept or replaced. Two later tests go further: one renders a pair of quads
 * to confirm that the window matches the pixels, the other fills a projection state and asks for
 * pixel and world radii.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "base/math/KivMatrixConstruction.h"
#include "engine/quor/src/cameras/QuorOrthographicCamera.h"
#include "engine/quor/src/cameras/QuorPerspectiveCamera.h"
#include "engine/quor/src/scene/QuorIScene.h"
#include "engine/quor/src/shaders/QuorIBackgroundShader.h"
#include "engine/quor/src/transformers/QuorIConstTransformer.h"
#include "state/source/RenderDrawBuffer.h"
#include "state/source/RenderState.h"
#include "tests/engine/shared/BridgeProbe.h"
#include "tests/engine/shared/RayTracedQuads.h"

namespace {

// Radians per degree. The tests use 15 degrees, half of the probe's 30 degree field of view, whose
// tangent is about 0.267949.
constexpr float kDegrees = 0.017453292f;

// The bridge is given the address of the state member, so an edit to state between two Setup()
// calls is seen by the second one.
class CameraProbe : public BridgeProbe {
  public:
    using KivRayTracer::fOverlayProjectionStateForTransformationMatrices;

    CameraProbe() {
        mpScene = mpContext->createScene();
        fRenderStatePtr = &state;
        state.fieldOfView = 30.0f;
        state.pixelAspectRatio = 1.0f;
        buffer.imageWidth = 400;
        buffer.imageHeight = 300;
        // The order is top, left, bottom, right, so this covers the whole 400 by 300 image.
        buffer.documentRect = {0, 0, 300, 400};
    }
    // The argument order differs from SetupCamera: there stereo comes before the eye offset and
    // the view count before the view index. The defaults describe a single centred view with no
    // view index (-1).
    void Setup(float eyeOffset = 0.0f, float focalDistance = 0.0f, bool stereo = false,
               int viewIndex = -1, float viewScale = 1.0f, int viewCount = 1) {
        SetupCamera(buffer, placement, stereo, eyeOffset, focalDistance, false, viewCount,
                    viewIndex, viewScale);
    }
    // Null when the scene's camera is of another kind, which is how the projection test tells the
    // two cameras apart. The scene itself must exist, as mpScene is dereferenced.
    Quor::PerspectiveCamera* Perspective() {
        return dynamic_cast<Quor::PerspectiveCamera*>(mpScene->getCamera().get());
    }
    template <class T>
    T Param(const char* name) {
        T value{};
        mpScene->getCamera()->getParam(name, &value);
        return value;
    }

    RenderState state{kKivBlankRecord};
    RenderDrawBuffer buffer;
    float placement[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

// The ray tracer is given the top row's y first: left(), right(), then bottom() holds the
// top edge and top() the bottom edge.
void ExpectWindow(Quor::PerspectiveCamera* camera, float left, float right, float topRow,
                  float bottomRow) {
    // A fatal assertion leaves this helper before the null pointer is used, but the calling test
    // carries on after it.
    ASSERT_NE(camera, nullptr);
    // The window lies on the near plane at 0.001, so its edges are a few times 1e-4 and need a
    // tolerance far below that.
    EXPECT_NEAR(camera->left(), left, 1e-9f);
    EXPECT_NEAR(camera->right(), right, 1e-9f);
    EXPECT_NEAR(camera->bottom(), topRow, 1e-9f);
    EXPECT_NEAR(camera->top(), bottomRow, 1e-9f);
}

}  // namespace

TEST(KivRayTracerCamera, PlainViewSeesTheFieldOfViewOnTheNearPlane) {
    CameraProbe bridge;
    bridge.Setup();
    // The window's height is 2 tan(fov / 2) times the near distance: 2 x 0.267949 x 0.001. The
    // width follows from the 400 by 300 image, giving 0.000714531 and edges at plus and minus
    // 0.000357266.
    const float h = 2.0f * std::tan(15.0f * kDegrees) * 0.001f;  // 0.000535898
    const float w = h * 4.0f / 3.0f;
    ExpectWindow(bridge.Perspective(), -0.5f * w, 0.5f * w, 0.5f * h, -0.5f * h);
    EXPECT_NEAR(bridge.Perspective()->left(), -0.000357266f, 1e-9f);
    EXPECT_FLOAT_EQ(bridge.Perspective()->nearPlane(), 0.001f);
    EXPECT_FLOAT_EQ(bridge.Perspective()->farPlane(), 1000.0f);
    EXPECT_EQ(bridge.Param<float>("Parallax"), 0.0f);
    EXPECT_EQ(bridge.Param<int>("Horizontal Views"), 1);
    EXPECT_EQ(bridge.Param<int>("Current Horizontal View"), -1);
}

TEST(KivRayTracerCamera, CanvasRectangleCutsTheWindow) {
    CameraProbe bridge;
    // The field of view still belongs to the full 400 by 300 image. Columns 200 to 400 are its
    // right half, so x runs from 0 to w / 2, and rows 0 to 150 are its upper half, so y runs from
    // h / 2 down to 0.
    bridge.buffer.documentRect = {0, 200, 150, 400};  // the top right quarter
    bridge.Setup();
    ExpectWindow(bridge.Perspective(), 0.0f, 0.000357266f, 0.000267949f, 0.0f);
}

TEST(KivRayTracerCamera, OffAxisWindowPlacesZeroParallaxAtTheFocalDistance) {
    CameraProbe plain, skewed;
    plain.Setup();
    skewed.Setup(0.5f, 10.0f);
    // The eye offset scaled by near over focal distance: -0.5 x 0.001 / 10 = -0.00005. Both edges
    // move by the same amount, so the window slides without changing width.
    const float shift = -0.5f * 0.001f / 10.0f;
    EXPECT_NEAR(skewed.Perspective()->left() - plain.Perspective()->left(), shift, 1e-9f);
    EXPECT_NEAR(skewed.Perspective()->right() - plain.Perspective()->right(), shift, 1e-9f);
    // The camera's own stereo leaves the window centred.
    CameraProbe stereo;
    // With stereo on, the same offset goes into the camera's parameters instead of the window:
    // Parallax reads 1.0, twice the offset of 0.5, and the focal distance becomes the focus.
    stereo.Setup(0.5f, 10.0f, true, -1, 1.0f, 2);
    EXPECT_NEAR(stereo.Perspective()->left(), plain.Perspective()->left(), 1e-9f);
    EXPECT_FLOAT_EQ(stereo.Param<float>("Parallax"), 1.0f);
    EXPECT_FLOAT_EQ(stereo.Param<float>("Focus Distance"), 10.0f);
    EXPECT_EQ(stereo.Param<int>("Horizontal Views"), 2);
}

TEST(KivRayTracerCamera, StereoWithoutParallaxKeepsTheDepthOfFieldFocus) {
    CameraProbe bridge;
    bridge.state.depthOfFieldAperture = 0.2f;
    bridge.state.focalPlaneDistance = 7.0f;
    // The eye offset is zero, so the focal distance of 10 passed here must not replace the 7 from
    // the render state. With an offset, as in the test above, it does.
    bridge.Setup(0.0f, 10.0f, true, -1, 1.0f, 2);
    EXPECT_FLOAT_EQ(bridge.Param<float>("Focal Blur"), 0.2f);
    EXPECT_FLOAT_EQ(bridge.Param<float>("Focus Distance"), 7.0f);
    EXPECT_EQ(bridge.Param<float>("Parallax"), 0.0f);
}

TEST(KivRayTracerCamera, SideBySideViewGetsANarrowerSkewedWindowAndItsOwnView) {
    CameraProbe bridge;
    bridge.fViewLayout.fSideBySideActive = true;
    bridge.fViewLayout.fSideBySideViews = 2;
    // The view count of 0 must still reach the camera as one horizontal view, while the view index
    // 1 is passed through.
    bridge.Setup(0.25f, 5.0f, false, 1, 0.9f, 0);
    const float h = 2.0f * std::tan(15.0f * kDegrees) * 0.001f;
    // Half the width for two views side by side, times the view scale: 0.000714531 x 0.5 x 0.9 =
    // 0.000321539. The shift is -0.00005, so the edges fall near -0.000210770 and 0.000110770. The
    // height is not scaled.
    const float w = h * (4.0f / 3.0f) * 0.5f * 0.9f;
    const float shift = -0.25f * 0.001f / 5.0f;
    ExpectWindow(bridge.Perspective(), -0.5f * w + shift, 0.5f * w + shift, 0.5f * h, -0.5f * h);
    EXPECT_EQ(bridge.Param<int>("Current Horizontal View"), 1);
    EXPECT_EQ(bridge.Param<int>("Horizontal Views"), 1);
}

TEST(KivRayTracerCamera, SwitchingProjectionReplacesTheCameraAndKeepsItOtherwise) {
    CameraProbe bridge;
    bridge.Setup();
    // Kept for comparing addresses; it must not be dereferenced once the projection has switched
    // and the camera has been replaced.
    Quor::ICamera* first = bridge.mpScene->getCamera().get();
    bridge.Setup();
    EXPECT_EQ(bridge.mpScene->getCamera().get(), first);

    bridge.state.orthographic = 1;
    bridge.state.orthographicScale = 6.0f;
    bridge.Setup(0.5f, 10.0f);
    auto* ortho = dynamic_cast<Quor::OrthographicCamera*>(bridge.mpScene->getCamera().get());
    ASSERT_NE(ortho, nullptr);
    // h is the orthographic scale; the off-axis skew still applies.
    const float shift = -0.5f * 0.001f / 10.0f;
    // Half the width is 0.5 x 6 x 4 / 3 = 4, so the left edge is expected at -4.00005. The
    // tolerance of 1e-5 is smaller than the 5e-5 skew, so a missing skew would fail.
    EXPECT_NEAR(ortho->left(), -0.5f * 6.0f * 4.0f / 3.0f + shift, 1e-5f);
    EXPECT_NEAR(ortho->bottom(), 3.0f, 1e-6f);
    EXPECT_NEAR(ortho->top(), -3.0f, 1e-6f);

    bridge.state.orthographic = 0;
    bridge.Setup();
    EXPECT_NE(bridge.Perspective(), nullptr);
}

TEST(KivRayTracerCamera, TransformerPlacesTheCameraAndSideBySideViewsAreInverted) {
    CameraProbe bridge;
    // Row 3 holds the translation, as points are row vectors here; it comes back in elements 12 to
    // 14 of the flat array.
    bridge.placement[3][0] = 2.0f;
    bridge.placement[3][1] = -1.0f;
    bridge.placement[3][2] = 5.0f;
    bridge.Setup();
    float stored[16];
    bridge.mpCameraTransformer->getMatrix(stored, true);  // column i at 4i
    EXPECT_EQ(stored[12], 2.0f);
    EXPECT_EQ(stored[13], -1.0f);
    EXPECT_EQ(stored[14], 5.0f);
    // Compares addresses: the camera must refer to the bridge's own transformer object, not to an
    // equal one.
    EXPECT_EQ(bridge.mpScene->getCamera()->getTransformer().get(),
              static_cast<Quor::ITransformer*>(bridge.mpCameraTransformer.get()));

    // A side-by-side view hands the model-view matrix: the camera sits at its inverse.
    bridge.fViewLayout.fSideBySideActive = true;
    bridge.fViewLayout.fSideBySideViews = 2;
    bridge.Setup(0.0f, 0.0f, false, 0, 1.0f, 0);
    bridge.mpCameraTransformer->getMatrix(stored, true);
    // The placement is a pure translation, so its inverse is the same vector negated: (2, -1, 5)
    // becomes (-2, 1, -5).
    EXPECT_FLOAT_EQ(stored[12], -2.0f);
    EXPECT_FLOAT_EQ(stored[13], 1.0f);
    EXPECT_FLOAT_EQ(stored[14], -5.0f);
}

TEST(KivRayTracerCamera, NoSceneNoCamera) {
    CameraProbe bridge;
    // Perspective() and Param() must not be used from here on, as both go through mpScene.
    bridge.mpScene = nullptr;
    bridge.Setup();  // nothing to place, nothing thrown
    SUCCEED();
}

// A quad of height 2 d tan(fov / 2) at distance d, as wide as the aspect asks, covers every
// pixel; shrunk by one pixel on every side it leaves the frame's border rows and columns empty.
TEST(KivRayTracerCamera, QuadOfTheFieldOfViewExactlyFillsTheFrame) {
    // 64 by 48 has the 4 to 3 shape of the default image. At distance 4 the half height is 4 x
    // 0.267949 = 1.0718 and the half width 1.4291.
    const int W = 64, H = 48;
    const float d = 4.0f;
    const float halfH = d * std::tan(15.0f * kDegrees);
    const float halfW = halfH * W / H;
    for (const float inset : {0.0f, 1.0f}) {
        CameraProbe bridge;
        bridge.buffer.imageWidth = W;
        bridge.buffer.imageHeight = H;
        bridge.buffer.documentRect = {0, 0, H, W};
        bridge.Setup();
        // Rays that miss see black.
        Quor::Ref<Quor::IBackgroundShader> black =
            bridge.mpContext->createBackgroundShader("ConstantColorBackground");
        const float none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        black->setParam("Background Color", none, 4);
        bridge.mpScene->setEyeBackgroundShader(black);
        RayTracedQuads quads(*bridge.mpContext.get());
        // One pixel is 2 / W of the half width, so an inset of 1 scales x by 1 - 2 / 64 = 0.96875
        // and y by 1 - 2 / 48 = 0.95833, which moves each edge in by one pixel.
        const float x = halfW * (1.0f - 2.0f * inset / W);
        const float y = halfH * (1.0f - 2.0f * inset / H);
        // Red above the horizon, green below: the first row must be red.
        quads.Add({-x, 0, -d}, {x, 0, -d}, {x, y, -d}, {-x, y, -d}, {0, 0, 1},
                  quads.Unlit(1, 0, 0));
        quads.Add({-x, -y, -d}, {x, -y, -d}, {x, 0, -d}, {-x, 0, -d}, {0, 0, 1},
                  quads.Unlit(0, 1, 0));
        const std::vector<float> pixels =
            quads.Render(*bridge.mpScene.get(), *bridge.mpRenderer.get(), bridge.mpLoResFilm,
                         bridge.mpAllocedFramebuffer, W, H);
        // Four floats per pixel, 12288 in all. Fatal, because the loops below index the vector
        // without further checks.
        ASSERT_EQ(pixels.size(), size_t(4 * W * H));
        int covered = 0, borderCovered = 0;
        for (int row = 0; row < H; ++row) {
            for (int column = 0; column < W; ++column) {
                const float* p = &pixels[4 * (row * W + column)];
                const bool lit = p[0] > 0.5f || p[1] > 0.5f;
                covered += lit;
                const bool border = row == 0 || column == 0 || row == H - 1 || column == W - 1;
                borderCovered += lit && border;
                // The quads meet at y = 0, on the boundary between rows 23 and 24. Those two rows
                // count towards coverage but are left out of the colour check.
                if (lit && row != H / 2 - 1 && row != H / 2) {
                    EXPECT_EQ(p[0] > 0.5f, row < H / 2) << row << " " << column;
                }
            }
        }
        if (inset == 0.0f) {
            EXPECT_EQ(covered, W * H);
        } else {
            EXPECT_EQ(borderCovered, 0);
            // 62 x 46 = 2852 pixels. Together with the empty border this means that the whole
            // interior is lit.
            EXPECT_EQ(covered, (W - 2) * (H - 2));
        }
    }
}

TEST(KivRayTracerCamera, PixelRadiusHalvesWithTwiceTheDistanceAndLeavesTheView) {
    CameraProbe bridge;
    // Setup() is not called in this test; the projection state is filled directly from the render
    // state and the draw buffer.
    bridge.state.canvasRect = {0, 0, 300, 400};
    bridge.state.groundPlaneBox = {-1, 1, 0, -1, 1, 0, -1, 1, 0};
    bridge.buffer.tileRect = {0, 0, 300, 400};
    KivRayTracerViewServices().FillProjection(
        bridge.fOverlayProjectionStateForTransformationMatrices, &bridge.state, nullptr,
        &bridge.buffer);

    // The camera sits at the origin looking down −z.
    const float near = bridge.GetPixelRadiusAtPoint(gml::Point(0, 0, -5), 0.0f);
    const float far = bridge.GetPixelRadiusAtPoint(gml::Point(0, 0, -10), 0.0f);
    EXPECT_GT(near, 0.0f);
    EXPECT_NEAR(far, 0.5f * near, 1e-3f * near);
    // One world unit at distance 5 spans W / 2 / (5 tan(15°) × 4/3) pixels.
    EXPECT_NEAR(near, 200.0f / (5.0f * std::tan(15.0f * kDegrees) * 4.0f / 3.0f), 1e-2f);
    // At depth 5 the view reaches about 1.79 to each side, so x = -100 lies outside it and gives
    // the marker value -1.
    EXPECT_EQ(bridge.GetPixelRadiusAtPoint(gml::Point(-100, 0, -5), 0.0f), -1.0f);

    // A world radius that shows as n pixels spans n / 2 pixels at the point.
    const float radius = bridge.GetPrimitiveWorldRadiusForScreenRadius(gml::Point(0, 0, -5), 8.0f);
    // 8 pixels across are 4 on each side of the point, so the world radius is about 4 / 111.96 =
    // 0.0357.
    EXPECT_NEAR(radius * near, 4.0f, 1e-3f);
    // This point is behind the camera, where no world radius exists, so -1 is returned here too.
    EXPECT_EQ(bridge.GetPrimitiveWorldRadiusForScreenRadius(gml::Point(0, 0, 5), 8.0f), -1.0f);
}
