// Stereo eye cameras and multi-view viewports: both eyes see the plane at the convergence
// distance alike (also for a turned camera), parallax changes sign across it, the eye
// shift in closed form for orthographic cameras, and the columns of one view of a row.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/rendercore/source/camera/TulCamera.h"
#include "state/source/RenderDrawBuffer.h"
#include "tests/engine/rendercore/source/camera/CameraTestScenes.h"

namespace {

using camtest::Ndc;

constexpr double kPi = 3.14159265358979323846;

camtest::Scene OffCentreScene() {
    camtest::Scene scene;
    scene.Add("a", gml::Point(-1, -1, -1), gml::Point(1, 1, 1), TulNodeVisibility::CastsShadows);
    scene.Add("b", gml::Point(2, 0, -2), gml::Point(3, 1, -1), TulNodeVisibility::CastsShadows);
    return scene;
}

struct Eyes {
    boost::shared_ptr<TulCamera> left = boost::make_shared<TulCamera>();
    boost::shared_ptr<TulCamera> right = boost::make_shared<TulCamera>();
};

Eyes MakeEyes(const TulCamera& centre, float convergence, float separation, bool half = false) {
    Eyes eyes;
    centre.CreateEyeCameraForStereo(eyes.left, -1.0f, convergence, separation, half, 1.0f);
    centre.CreateEyeCameraForStereo(eyes.right, 1.0f, convergence, separation, half, 1.0f);
    eyes.left->CalculateSoftwareMatrices(false);
    eyes.right->CalculateSoftwareMatrices(false);
    return eyes;
}

// Horizontal normalised device coordinate of p in the eye's view.
double ScreenX(const TulCamera& eye, const gml::Vector4f& p) {
    return Ndc(eye.GetFullViewportProjectionMatrixSSE(), eye.GetModelViewMatrixSSE(), p).x();
}

// A world point at eye-space (x, y, −depth) of the centre camera.
gml::Vector4f AtDepth(const TulCamera& centre, float x, float y, float depth) {
    const gml::Matrix4f toWorld = gml::Inverse(centre.GetModelViewMatrixSSE());
    gml::Vector4f p = toWorld * gml::Point(x, y, -depth);
    p.w() = 1.0f;
    return p;
}

// The distance at which the eyes of a perspective camera converge, from its fitted values:
// R = max(distance, radius) and the near plane (the focal distance at 0).
double ExpectedConvergence(const TulCamera& centre, float convergencePercent) {
    const double reach = std::max(centre.GetSceneDistance(), centre.GetSceneRadius());
    const double q = 0.25 * reach;
    const double n = centre.GetCameraFocalPlaneDistance(0.0f);
    const double aspect = double(centre.GetScreenWidth()) / centre.GetScreenHeight();
    const double a = 2.0 * std::tan(centre.GetFOV() * 0.5 * kPi / 180.0) * n * aspect * 0.4 * reach;
    const double b = n * q;
    const double c = convergencePercent / 100.0;
    if (c > 0) return c * (std::min(7 * reach, reach * b / std::fabs(b - a)) - reach) + reach;
    return reach - c * (reach * b / (b + a) - reach);
}

TEST(TulCameraStereo, BothEyesAgreeAtTheConvergenceDistance) {
    const camtest::Scene scene = OffCentreScene();
    for (const float turn : {0.0f, 35.0f, 120.0f}) {
        const KivPosition position =
            camtest::PositionLookingAt(gml::Point(0.5f, 0.2f, -0.5f), 12.0f, -15.0f, turn);
        const TulCamera centre = camtest::RebuiltCamera(scene, position, false, 160, 90, 45.0f);
        ASSERT_GT(centre.GetSceneDistance(), centre.GetSceneRadius());
        for (const float convergence : {0.0f, 40.0f, 100.0f}) {
            const Eyes eyes = MakeEyes(centre, convergence, 60.0f);
            const double distance = ExpectedConvergence(centre, convergence);
            if (convergence == 0.0f) {
                EXPECT_NEAR(distance, centre.GetSceneDistance(), 1e-3);
            }
            for (const float x : {-2.0f, 0.0f, 1.5f}) {
                for (const float y : {-1.0f, 0.5f}) {
                    const gml::Vector4f onPlane = AtDepth(centre, x, y, float(distance));
                    EXPECT_NEAR(ScreenX(*eyes.left, onPlane), ScreenX(*eyes.right, onPlane), 1e-4)
                        << "turn " << turn << ", convergence " << convergence;
                    const gml::Vector4f nearer = AtDepth(centre, x, y, float(0.6 * distance));
                    const gml::Vector4f farther = AtDepth(centre, x, y, float(1.5 * distance));
                    const double nearParallax =
                        ScreenX(*eyes.right, nearer) - ScreenX(*eyes.left, nearer);
                    const double farParallax =
                        ScreenX(*eyes.right, farther) - ScreenX(*eyes.left, farther);
                    EXPECT_LT(nearParallax, -1e-3);
                    EXPECT_GT(farParallax, 1e-3);
                }
            }
            // The eyes sit on either side of the centre camera, along its own x axis.
            const gml::Matrix4f toWorld = gml::Inverse(centre.GetModelViewMatrixSSE());
            const gml::Vector4f sideways = toWorld.col[0];
            const gml::Vector4f leftEye = gml::Inverse(eyes.left->GetModelViewMatrixSSE()).col[3];
            const gml::Vector4f rightEye = gml::Inverse(eyes.right->GetModelViewMatrixSSE()).col[3];
            const gml::Vector4f between = rightEye - leftEye;
            const float shift = 2.0f * 0.6f * 0.5f * 0.25f *
                                std::max(centre.GetSceneDistance(), centre.GetSceneRadius());
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(between[k], shift * sideways[k], 1e-3f);
        }
    }
}

// Orthographic eyes: no skew, the modelview moved by −e along the camera's x axis, with
// e = separation / 100 × 0.5 × R / 4 × eye factor, halved for half separation; a
// separation outside 0 to 100 moves nothing.
TEST(TulCameraStereo, EyeShiftInClosedForm) {
    const KivPosition position = camtest::PositionLookingAt(gml::Point(0, 0, 0), 10.0f, 20, 50);
    const TulCamera centre =
        camtest::RebuiltCamera(OffCentreScene(), position, true, 100, 100, 40.0f, 6.0f);
    const double reach = std::max(centre.GetSceneDistance(), centre.GetSceneRadius());
    struct Case {
        float separation;
        bool half;
        double expectedShift;
    };
    for (const Case c :
         {Case{50.0f, false, 0.25 * 0.25 * reach}, Case{50.0f, true, 0.125 * 0.25 * reach},
          Case{0.0f, false, 0.0}, Case{120.0f, false, 0.0}, Case{-5.0f, false, 0.0}}) {
        auto eye = boost::make_shared<TulCamera>();
        centre.CreateEyeCameraForStereo(eye, 1.0f, 50.0f, c.separation, c.half, 2.0f);
        EXPECT_FLOAT_EQ(eye->GetStereoCameraWidthScaleCoefficient(), 2.0f);
        eye->SetStereoCameraWidthScaleCoefficient(1.0f);
        eye->CalculateSoftwareMatrices(false);
        EXPECT_EQ(eye->GetFullViewportProjectionMatrixSSE(),
                  centre.GetFullViewportProjectionMatrixSSE());
        const gml::Matrix4f& a = centre.GetModelViewMatrixSSE();
        const gml::Matrix4f& b = eye->GetModelViewMatrixSSE();
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(b.col[column], a.col[column]);
        EXPECT_NEAR(b(0, 3), a(0, 3) - c.expectedShift, 1e-5);
        EXPECT_EQ(b(1, 3), a(1, 3));
        EXPECT_EQ(b(2, 3), a(2, 3));
        if (c.expectedShift == 0.0) {
            EXPECT_EQ(b, a);
        }
    }
}

TEST(TulCameraStereo, StereoOffsetAngleAndFocalPlane) {
    const TulCamera rebuilt = camtest::RebuiltCamera(
        OffCentreScene(), camtest::PositionLookingAt(gml::Point(0, 0, 0), 10, 0, 0), false, 8, 8);
    TulCamera camera = rebuilt;
    float offset = 3.0f;
    camera.ComputeStereoOffset(offset);
    float angle = 0.0f, stored = 0.0f;
    camera.GetStereoParameters(&angle, &stored);
    EXPECT_EQ(stored, 3.0f);
    EXPECT_NEAR(angle, std::atan2(1.5, double(camera.GetConvergenceDistance())), 1e-7);
    const float nearPlane = camera.GetCameraFocalPlaneDistance(0.0f);
    const float farPlane = camera.GetCameraFocalPlaneDistance(1.0f);
    EXPECT_LT(nearPlane, farPlane);
    EXPECT_FLOAT_EQ(camera.GetCameraFocalPlaneDistance(0.25f),
                    nearPlane + 0.25f * (farPlane - nearPlane));
}

TEST(TulCameraStereo, MultiviewViewNarrowsTheCameraToItsColumns) {
    struct Case {
        int viewIndex;
        bool mirrored;
        int viewWidth, gap;
        KivVRect viewport, tile;
        bool meets;
        int lo, hi;
        int span[4];
    };
    const Case cases[] = {
        // A tile from column 150 to 250 and a view from 100 to 200.
        {0, false, 100, 0, {0, 100, 0, 0}, {0, 150, 10, 250}, true, 50, 100, {0, 50, 0, 50}},
        {0, true, 100, 0, {0, 100, 0, 0}, {0, 150, 10, 250}, true, 0, 50, {0, 50, 0, 50}},
        // Views 100 wide with a gap of 10: view 2 starts at viewport.left + 220.
        {2, false, 100, 10, {0, 30, 0, 0}, {0, 0, 10, 400}, true, 0, 100, {250, 350, 0, 100}},
        {2, true, 100, 10, {0, 30, 0, 0}, {0, 260, 10, 400}, true, 0, 90, {0, 90, 0, 90}},
        // A view wholly left of the tile, and one wholly right of it.
        {0, false, 100, 0, {0, 0, 0, 0}, {0, 150, 10, 250}, false, 0, 0, {}},
        {3, false, 100, 0, {0, 0, 0, 0}, {0, 150, 10, 250}, false, 0, 0, {}},
    };
    for (const Case& c : cases) {
        TulCamera camera;
        camera.AdjustBase3DLayerSize(KivVPoint{10, 401});
        camera.AdjustTileRect(c.tile);
        int span[4] = {-7, -7, -7, -7};
        EXPECT_EQ(camera.AdjustCameraViewportForMultiview(c.viewIndex, c.mirrored, 0.5f,
                                                          c.viewWidth, c.gap, 0, c.viewport, span),
                  c.meets);
        KivVRect r;
        camera.GetCameraTileRect(r);
        if (!c.meets) {
            EXPECT_EQ(r.left, c.tile.left);
            EXPECT_EQ(r.right, c.tile.right);
            EXPECT_EQ(camera.GetScreenWidth(), 401);
            EXPECT_EQ(span[0], -7);
            continue;
        }
        EXPECT_EQ(r.left, c.lo);
        EXPECT_EQ(r.right, c.hi);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(span[k], c.span[k]) << "view " << c.viewIndex << ", span " << k;
        EXPECT_EQ(camera.GetScreenWidth(), 201);  // 200.5 rounded away from zero
    }

    // The view's pixel offset moves the tile window: a tile over the left half of a
    // 100-pixel image with an offset of 10 spans u 0.1 to 0.6.
    TulCamera camera;
    camera.SetStereoCameraWidthScaleCoefficient(1.0f);
    RenderDrawBuffer buffer;
    buffer.imageWidth = 100;
    buffer.imageHeight = 50;
    buffer.tileRect = KivVRect{0, 0, 50, 50};
    camera.SetViewParameters(&buffer, true, 0, false, false, nullptr);
    int span[4];
    ASSERT_TRUE(camera.AdjustCameraViewportForMultiview(0, false, 1.0f, 100, 0, 0,
                                                        KivVRect{0, 10, 0, 0}, span));
    camera.AdjustTileRect(buffer.tileRect);
    camera.CalculateSoftwareMatrices(false);
    EXPECT_FLOAT_EQ(camera.GetNormalizedTileWindow().x(), 0.1f);
    EXPECT_FLOAT_EQ(camera.GetNormalizedTileWindow().z(), 0.6f);
    camera.SetOpenGLCamera(false, false);
    EXPECT_FLOAT_EQ(camera.GetNormalizedTileWindow().x(), 0.0f);
    EXPECT_FLOAT_EQ(camera.GetNormalizedTileWindow().z(), 0.5f);
}

}  // namespace
