// Shadow boxes and the planar-reflection camera: the caster box holds the casters, the
// visible receiver box holds every receiver point the camera sees and nothing behind it;
// the ground's texture coordinates span the mirrored view, the orthographic shear keeps the
// ground in place and turns the viewing ray vertical, and a ground polygon without extent
// is an invalid camera.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "base/math/KivFrustum.h"
#include "base/math/KivPlanes.h"
#include "base/source/KivErrorCodes.h"
#include "engine/rendercore/source/camera/KivVisiblePortionOfGroundPlane.h"
#include "engine/rendercore/source/camera/TulCamera.h"
#include "tests/engine/rendercore/source/camera/CameraTestScenes.h"

namespace {

using camtest::Ndc;

constexpr unsigned kCasts = TulNodeVisibility::CastsShadows;
constexpr unsigned kReceives = TulNodeVisibility::ReceivesShadows;
constexpr unsigned kHiddenCatcher = TulNodeVisibility::HiddenShadowCatcher;

bool Inside(const KivSSEBoundingBox& box, const gml::Vector4f& p, float slack) {
    for (int k = 0; k < 3; ++k)
        if (p[k] < box.minimum[k] - slack || p[k] > box.maximum[k] + slack) return false;
    return true;
}

TEST(TulCameraShadows, ShadowBoxesHoldCastersAndTheVisibleReceivers) {
    camtest::Scene scene;
    auto caster = scene.Add("caster", gml::Point(-1, 0, -1), gml::Point(1, 2, 1), kCasts);
    auto both = scene.Add("both", gml::Point(3, 0, 0), gml::Point(4, 1, 1), kCasts | kReceives);
    auto catcher = scene.Add("catcher", gml::Point(-3, 0, 0), gml::Point(-2, 1, 1), kHiddenCatcher);
    auto floor = scene.Add("ground", gml::Point(-30, -0.1f, -30), gml::Point(30, 0, 30),
                           kReceives | kCasts, true);
    scene.Add("plain", gml::Point(10, 0, 0), gml::Point(11, 1, 1), 0);

    const KivPosition position = camtest::PositionLookingAt(gml::Point(0, 0.5f, 0), 12, 25, 0);
    ASSERT_GT(position.y, 2.0f);  // above the scene, looking down at it
    // A receiver behind the camera.
    scene.Add("behind", gml::Point(-1, 0, position.z + 5), gml::Point(1, 1, position.z + 6),
              kReceives);

    TulCamera camera;
    camera.AdjustBase3DLayerSize(KivVPoint{60, 80});
    float stereo = 0.0f;
    ASSERT_TRUE(camera.UpdateShadowFrustums(scene.List(), scene.Box(), position, false, 10.0f,
                                            50.0f, stereo, 1.0f));
    KivSSEBoundingBox casters, receivers;
    camera.GetFrustumCulledBBoxes(casters, receivers);
    EXPECT_FALSE(camera.CameraPositionRotationChanged(KivPosition{}));  // last position kept

    for (const auto* g : {caster.get(), both.get()})
        for (const gml::Vector4f& p : camtest::Corners(*g))
            EXPECT_TRUE(Inside(casters, p, 1e-4f));
    EXPECT_LT(casters.maximum.x(), 4.001f);   // not the plain mesh
    EXPECT_GT(casters.minimum.y(), -0.001f);  // not the ground plane

    // Every receiver point in view lies in the visible receiver box.
    const gml::Matrix4f& projection = camera.GetFullViewportProjectionMatrixSSE();
    const gml::Matrix4f& modelview = camera.GetModelViewMatrixSSE();
    std::mt19937 random(99);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int seen = 0;
    for (const auto* g : {both.get(), catcher.get(), floor.get()}) {
        const std::vector<gml::Vector4f> corners = camtest::Corners(*g);
        const gml::Vector4f low = corners.front(), high = corners.back();
        for (int n = 0; n < 400; ++n) {
            const gml::Vector4f p = gml::Point(low.x() + unit(random) * (high.x() - low.x()),
                                               low.y() + unit(random) * (high.y() - low.y()),
                                               low.z() + unit(random) * (high.z() - low.z()));
            const gml::Vector4d ndc = Ndc(projection, modelview, p);
            const bool inView = ndc.w() > 0 && std::fabs(ndc.x()) < 1 && std::fabs(ndc.y()) < 1 &&
                                std::fabs(ndc.z()) < 1;
            if (!inView) continue;
            ++seen;
            EXPECT_TRUE(Inside(receivers, p, 1e-2f)) << p.x() << ", " << p.y() << ", " << p.z();
        }
    }
    EXPECT_GT(seen, 200);
    // Nothing behind the camera, and nothing the receivers do not cover.
    EXPECT_LT(receivers.maximum.z(), position.z);
    EXPECT_GE(receivers.minimum.x(), -30.001f);
    EXPECT_LE(receivers.maximum.x(), 30.001f);
    EXPECT_GE(receivers.minimum.y(), -0.101f);
    EXPECT_LE(receivers.maximum.y(), 1.001f);
    // The corners were recomputed from the extremes.
    EXPECT_EQ(receivers.corners[7],
              gml::Point(receivers.maximum.x(), receivers.maximum.y(), receivers.maximum.z()));

    KivSSEFrustum frustum;
    EXPECT_TRUE(camera.GetCameraFrustum(frustum));
}

// A ground square on y = 0 seen from above, as two triangles.
KivVisiblePortionOfGroundPlane GroundSquare(float half) {
    KivVisiblePortionOfGroundPlane ground;
    const gml::Vector4f corners[4] = {gml::Point(-half, 0, -half), gml::Point(half, 0, -half),
                                      gml::Point(half, 0, half), gml::Point(-half, 0, half)};
    const int order[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i)
        ground.positions[i] = corners[order[i]];
    ground.triangleCount = 2;
    return ground;
}

const gml::Vector4f kGroundPlane{0.0f, 1.0f, 0.0f, 0.0f};

TEST(TulCameraReflection, MirroredCameraLooksThroughTheGroundPlane) {
    camtest::Scene scene;
    scene.Add("box", gml::Point(-1, 0, -1), gml::Point(1, 2, 1), kCasts);
    for (const bool orthographic : {false, true}) {
        const TulCamera camera = camtest::RebuiltCamera(
            scene, camtest::PositionLookingAt(gml::Point(0, 0, 0), 10, 35, 20), orthographic, 64,
            48, 40.0f, 6.0f);
        KivVisiblePortionOfGroundPlane ground = GroundSquare(4.0f);
        gml::Matrix4f reflected, projection;
        camera.CalculatePlanarReflectionCamera(reflected, projection, kGroundPlane, ground);
        for (int i = 0; i < 16; ++i) {
            EXPECT_TRUE(std::isfinite(reflected.data()[i]));
            EXPECT_TRUE(std::isfinite(projection.data()[i]));
        }
        // Ground texture coordinates span the mirrored view's window from 0 to 1.
        float lowU = 1, highU = 0, lowV = 1, highV = 0;
        for (int i = 0; i < 6; ++i) {
            const gml::Vector4f& t = ground.textureCoordinates[i];
            EXPECT_GE(t.x(), -1e-6f);
            EXPECT_LE(t.x(), 1 + 1e-6f);
            EXPECT_EQ(t.z(), 0.0f);
            EXPECT_EQ(t.w(), 1.0f);
            lowU = std::min(lowU, t.x());
            highU = std::max(highU, t.x());
            lowV = std::min(lowV, t.y());
            highV = std::max(highV, t.y());
        }
        EXPECT_NEAR(lowU, 0.0f, 1e-6f);
        EXPECT_NEAR(highU, 1.0f, 1e-6f);
        EXPECT_NEAR(lowV, 0.0f, 1e-6f);
        EXPECT_NEAR(highV, 1.0f, 1e-6f);

        // The mirrored camera of the foundation; the orthographic shear is applied before
        // it, in the mirror's world, leaves the ground in place and turns the viewing ray
        // vertical.
        const gml::Matrix4f& mv = camera.GetModelViewMatrixSSE();
        gml::Matrix4f mirrored;
        KivComputeReflectedCameraModelviewMatrixThrow(mirrored, mv, kGroundPlane);
        if (!orthographic) {
            EXPECT_EQ(reflected, mirrored);
            continue;
        }
        for (int i = 0; i < 6; ++i) {
            const gml::Vector4f a = reflected * ground.positions[i];
            const gml::Vector4f b = mirrored * ground.positions[i];
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(a[k], b[k], 1e-4f);
        }
        const gml::Vector4f view = gml::Inverse(mv) * gml::Direction(0, 0, -1);
        const gml::Vector4f sheared = gml::Inverse(mirrored) * (reflected * view);
        EXPECT_NEAR(sheared.x(), 0.0f, 1e-4f);
        EXPECT_NEAR(sheared.z(), 0.0f, 1e-4f);
        EXPECT_GT(std::fabs(sheared.y()), 0.1f);
    }
}

TEST(TulCameraReflection, OrthographicViewMissingTheMirrorIsNotSheared) {
    camtest::Scene scene;
    scene.Add("box", gml::Point(-1, 0, -1), gml::Point(1, 2, 1), kCasts);
    // Looking up and away from the plane below.
    const TulCamera camera = camtest::RebuiltCamera(
        scene, camtest::PositionLookingAt(gml::Point(0, 20, 0), 10, -30, 0), true, 64, 48);
    KivVisiblePortionOfGroundPlane ground = GroundSquare(4.0f);
    gml::Matrix4f reflected, projection;
    camera.CalculatePlanarReflectionCamera(reflected, projection, kGroundPlane, ground);
    gml::Matrix4f mirrored;
    KivComputeReflectedCameraModelviewMatrixThrow(mirrored, camera.GetModelViewMatrixSSE(),
                                                  kGroundPlane);
    EXPECT_EQ(reflected, mirrored);
}

TEST(TulCameraReflection, GroundWithoutExtentIsAnInvalidCamera) {
    camtest::Scene scene;
    scene.Add("box", gml::Point(-1, 0, -1), gml::Point(1, 2, 1), kCasts);
    const TulCamera camera = camtest::RebuiltCamera(
        scene, camtest::PositionLookingAt(gml::Point(0, 0, 0), 10, 90, 0), false, 64, 48);

    auto expectInvalid = [&](KivVisiblePortionOfGroundPlane ground, const gml::Vector4f& plane) {
        gml::Matrix4f reflected = gml::Matrix4f::Identity(), projection = reflected;
        try {
            camera.CalculatePlanarReflectionCamera(reflected, projection, plane, ground);
            ADD_FAILURE() << "no exception";
        } catch (KivErrorCode code) {
            EXPECT_EQ(code, kKivErrInvalidCamera);
        }
    };
    // Seen from straight above, a strip at one x has no width in the mirrored view.
    KivVisiblePortionOfGroundPlane line = GroundSquare(4.0f);
    for (auto& p : line.positions)
        p.x() = 1.0f;
    expectInvalid(line, kGroundPlane);
    KivVisiblePortionOfGroundPlane none = GroundSquare(4.0f);
    none.triangleCount = 0;
    expectInvalid(none, kGroundPlane);
    KivVisiblePortionOfGroundPlane overfull = GroundSquare(4.0f);
    overfull.triangleCount = 1000;  // more than the record holds: nothing is read
    expectInvalid(overfull, kGroundPlane);
    expectInvalid(GroundSquare(4.0f), gml::Vector4f{});
}

}  // namespace
