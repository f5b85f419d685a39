#include "engine/rendercore/source/camera/KivVisiblePortionOfGroundPlane.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <cmath>

#include "engine/rendercore/source/camera/TulCamera.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "tests/engine/rendercore/source/camera/CameraTestScenes.h"
#include "tests/opengl_core/GLDrawingFixture.h"

namespace {

constexpr int kPixels = 64;
const gml::Vector4f kGroundPoint = gml::Point(0.5f, 0.0f, -0.25f);
const gml::Vector4f kUp = gml::Direction(0.0f, 1.0f, 0.0f);

// A perspective camera over a box standing on y = 0, rotated by rotX degrees about x and
// moved back from target along its own +Z axis.
boost::shared_ptr<const TulCamera> Camera(const gml::Vector4f& target, float distance, float rotX) {
    camtest::Scene scene;
    scene.Add("box", gml::Point(-1, 0, -1), gml::Point(1, 2, 1), TulNodeVisibility::CastsShadows);
    return boost::make_shared<const TulCamera>(camtest::RebuiltCamera(
        scene, camtest::PositionLookingAt(target, distance, rotX, 0.0f), false, kPixels, kPixels));
}

// The area in normalised device coordinates (the window is 2 × 2) that the triangles cover,
// and the largest distance of a corner from the plane.
struct Coverage {
    double windowArea = 0.0;
    double offPlane = 0.0;
};

Coverage Cover(const KivVisiblePortionOfGroundPlane& ground, const TulCamera& camera) {
    Coverage c;
    for (int t = 0; t < ground.triangleCount; ++t) {
        gml::Vector4d ndc[3];
        for (int k = 0; k < 3; ++k) {
            const gml::Vector4f& p = ground.positions[3 * t + k];
            c.offPlane = std::max(c.offPlane, std::fabs(static_cast<double>(p.y())));
            ndc[k] = camtest::Ndc(camera.GetFullViewportProjectionMatrixSSE(),
                                  camera.GetModelViewMatrixSSE(), p);
        }
        c.windowArea += 0.5 * std::fabs((ndc[1].x() - ndc[0].x()) * (ndc[2].y() - ndc[0].y()) -
                                        (ndc[2].x() - ndc[0].x()) * (ndc[1].y() - ndc[0].y()));
    }
    return c;
}

// Brute force: the window area through which a ray between the near and far planes
// meets the ground y = 0, from a grid of samples over the window.
double GroundWindowAreaByRays(const TulCamera& camera) {
    const gml::Matrix4d unproject = gml::Inverse(gml::Convert<double>(
        camera.GetFullViewportProjectionMatrixSSE() * camera.GetModelViewMatrixSSE()));
    constexpr int kSamples = 200;
    int hits = 0;
    for (int i = 0; i < kSamples; ++i)
        for (int j = 0; j < kSamples; ++j) {
            const double x = -1.0 + (i + 0.5) * 2.0 / kSamples;
            const double y = -1.0 + (j + 0.5) * 2.0 / kSamples;
            const gml::Vector4d a = unproject * gml::Vector4d(x, y, -1.0, 1.0);
            const gml::Vector4d b = unproject * gml::Vector4d(x, y, 1.0, 1.0);
            hits += (a.y() / a.w() > 0.0) != (b.y() / b.w() > 0.0);
        }
    return 4.0 * hits / (kSamples * kSamples);
}

}  // namespace

TEST(KivVisiblePortionOfGroundPlane, CameraLookingDownSeesTheGroundFillTheWindow) {
    const auto camera = Camera(gml::Point(0, 0, 0), 10.0f, -90.0f);
    KivVisiblePortionOfGroundPlane ground;
    ASSERT_TRUE(ground.Calculate(camera, kGroundPoint, kUp, true));
    // The plane cuts the four side edges: a quadrilateral.
    EXPECT_EQ(ground.triangleCount, 2);
    const Coverage c = Cover(ground, *camera);
    EXPECT_LT(c.offPlane, 1e-4);
    EXPECT_NEAR(c.windowArea, 4.0, 1e-3);
    EXPECT_NEAR(GroundWindowAreaByRays(*camera), 4.0, 1e-9);

    // Normals along the plane normal, or against it; texture coordinates in world units
    // about the plane point: (x, z) for a Y-up ground.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(ground.normals[i], kUp);
        EXPECT_NEAR(ground.textureCoordinates[i].x(), ground.positions[i].x() - 0.5f, 1e-5f);
        EXPECT_NEAR(ground.textureCoordinates[i].y(), ground.positions[i].z() + 0.25f, 1e-5f);
        EXPECT_EQ(ground.textureCoordinates[i].w(), 1.0f);
    }
    ASSERT_TRUE(ground.Calculate(camera, kGroundPoint, kUp, false));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(ground.normals[i], -kUp);
}

TEST(KivVisiblePortionOfGroundPlane, HorizontalViewRunsOutToTheFarPlaneBelowTheHorizon) {
    // Eye at height 1 looking along -z: the ground shows below the horizon, between where
    // the near and the far plane cut it.
    const auto camera = Camera(gml::Point(0, 1, 0), 10.0f, 0.0f);
    KivVisiblePortionOfGroundPlane ground;
    ASSERT_TRUE(ground.Calculate(camera, kGroundPoint, kUp, true));
    ASSERT_GE(ground.triangleCount, 2);
    EXPECT_LE(ground.triangleCount, KivVisiblePortionOfGroundPlane::kMaxTriangles);
    const Coverage c = Cover(ground, *camera);
    EXPECT_LT(c.offPlane, 1e-4);
    EXPECT_NEAR(c.windowArea, GroundWindowAreaByRays(*camera), 0.03);
    EXPECT_GT(c.windowArea, 0.1);
    EXPECT_LT(c.windowArea, 2.0);

    // A ground below the whole view volume (the camera sees the sky) gives no triangle.
    const auto skyward = Camera(gml::Point(0, 1, 0), 10.0f, 60.0f);
    ASSERT_TRUE(ground.Calculate(skyward, gml::Point(0, -1000, 0), kUp, true));
    EXPECT_EQ(ground.triangleCount, 0);
    // Without a camera nothing is found.
    EXPECT_FALSE(ground.Calculate(nullptr, kGroundPoint, kUp, true));
    EXPECT_EQ(ground.triangleCount, 0);
}

class VisibleGroundDrawing : public GLDrawing {};

TEST_F(VisibleGroundDrawing, EmittedTrianglesCoverTheViewOnlyAfterACalculation) {
    const auto camera = Camera(gml::Point(0, 0, 0), 10.0f, -90.0f);
    KivLoadSSEMatrixAsGL(kKivProjectionMatrixMode, camera->GetFullViewportProjectionMatrixSSE());
    KivLoadSSEMatrixAsGL(kKivModelviewMatrixMode, camera->GetModelViewMatrixSSE());
    KivDisableVertexColorsInDefaultShader();
    KivSetConstantColor4f(0.0f, 0.0f, 1.0f, 1.0f);

    KivVisiblePortionOfGroundPlane ground;
    ground.EmitGLTriangles();
    ExpectNoGLError();
    ExpectCleared(kivtest::ReadPixelRGBA(32, 32));

    ASSERT_TRUE(ground.Calculate(camera, kGroundPoint, kUp, true));
    KivActivateDefaultShader();
    ground.EmitGLTriangles();
    ExpectNoGLError();
    for (const int x : {0, 31, 63})
        for (const int y : {0, 31, 63})
            ExpectColor(kivtest::ReadPixelRGBA(x, y), 0, 0, 1, 1);
}
