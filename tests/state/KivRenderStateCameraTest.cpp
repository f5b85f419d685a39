// The render state's camera: the default view of a box, its orthographic scale, the
// conversions to and from scene cameras, and the validity test.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <string>

#include "base/math/GmlMatrix.h"
#include "base/math/KivMatrixConstruction.h"
#include "base/math/KivProjections.h"
#include "base/source/KivAlloc.h"
#include "scene/source/KivCamera.h"
#include "scene/source/KivCameraRecord.h"
#include "state/source/KivRenderStateCamera.h"
#include "state/source/RenderState.h"
#include "tests/scene/CountingAllocatorHooks.h"

namespace {

// Takes two corners and lays them out as the record does, with minimum, maximum and centre for
// each axis in turn. The centres must agree with the corners, since the tests expect the camera to
// aim at them.
KivBoundingBox Box(float x0, float y0, float z0, float x1, float y1, float z1) {
    return {x0, x1, (x0 + x1) / 2, y0, y1, (y0 + y1) / 2, z0, z1, (z0 + z1) / 2};
}

std::unique_ptr<RenderState> NewState() {
    return std::make_unique<RenderState>();
}

// Maps camera coordinates to world coordinates, so multiplying it by +Y gives the camera's up
// vector in the world. The helpers below invert it to go the other way.
gml::Matrix4f CameraToWorld(const RenderState& state) {
    gml::Matrix4f m;
    KivPositionToSSEMatrix(m, state.camera);
    return m;
}

// A world point in the coordinates of the state's camera (looking down −Z).
gml::Vector4f ToCamera(const RenderState& state, const gml::Vector4f& world) {
    // The inverse is taken in double so that its rounding stays below the tests' tolerances, which
    // go down to 1e-5. A point in front of the camera comes out with a negative z.
    const gml::Matrix4d worldToCamera = gml::Inverse(gml::Convert<double>(CameraToWorld(state)));
    return gml::Convert<float>(worldToCamera * gml::Convert<double>(world));
}

// The pixel that a world point lands on through the state's perspective camera.
gml::Vector4f ProjectToPixels(const RenderState& state, const gml::Vector4f& world, int width,
                              int height) {
    gml::Matrix4f projection;
    // The cast keeps the aspect ratio at 640 / 480 = 1.333, where an integer division would give
    // 1. The depth range up to 1000 holds the random boxes, whose centres are at most 1.9 · 20 ·
    // √3 ≈ 66 away.
    EXPECT_TRUE(KivMakeSSEMatrixPerspective(projection, state.fieldOfView,
                                            static_cast<float>(width) / height, 0.01f, 1000.0f));
    const gml::Matrix4f worldToCamera =
        gml::Convert<float>(gml::Inverse(gml::Convert<double>(CameraToWorld(state))));
    const int viewport[4] = {0, 0, width, height};
    // The product acts on the point from right to left: world to camera first, then the
    // projection.
    return KivProjectIntoBufferSpace(projection * worldToCamera, viewport, world);
}

}  // namespace

TEST(KivRenderStateCamera, DefaultCameraProjectsTheBoxCentreToTheImageCentre) {
    // The fixed seed repeats the same boxes on each run, so a failure printed with its index can
    // be reproduced.
    std::mt19937 random(20240611);
    std::uniform_real_distribution<float> coordinate(-50.0f, 50.0f);
    std::uniform_real_distribution<float> extent(0.1f, 20.0f);
    for (int i = 0; i < 50; ++i) {
        const float x = coordinate(random), y = coordinate(random), z = coordinate(random);
        const KivBoundingBox box =
            Box(x, y, z, x + extent(random), y + extent(random), z + extent(random));
        auto state = NewState();
        // A pose, projection and flag that the call must replace; a rotation left over from here
        // would move the centre off the middle of the image.
        state->camera = {3, 4, 5, 10, 20, 30};
        state->orthographic = 1;
        state->defaultCameraCleared = 7;
        KivCalculateDefaultCamera(box, *state, false);
        const gml::Vector4f centre = gml::Point(box.xCenter, box.yCenter, box.zCenter);
        const gml::Vector4f pixel = ProjectToPixels(*state, centre, 640, 480);
        EXPECT_NEAR(pixel.x(), 320.0f, 1e-2f) << i;
        EXPECT_NEAR(pixel.y(), 240.0f, 1e-2f) << i;
        EXPECT_EQ(state->orthographic, 0);
        EXPECT_EQ(state->defaultCameraCleared, 0);
        // The orthographic view shows the height of the perspective view at the centre.
        const double distance = 1.9 * std::sqrt(std::pow(box.xMax - box.xMin, 2.0) +
                                                std::pow(box.yMax - box.yMin, 2.0) +
                                                std::pow(box.zMax - box.zMin, 2.0));
        // The field of view is 30 degrees, so half of it is π/12 and the height seen at distance d
        // is 2 · d · tan(π/12). The tolerance grows with the distance, as float rounding does.
        EXPECT_NEAR(state->orthographicScale, 2 * distance * std::tan(std::numbers::pi / 12),
                    1e-4 * distance);
    }
}

TEST(KivRenderStateCamera, DefaultCameraOfTheHostExample) {
    const KivBoundingBox box = Box(0, 0, 0, 1, 2, 2);  // centre (0.5, 1, 1), diagonal 3
    auto state = NewState();
    // The distance is 1.9 times the diagonal, 1.9 · 3 = 5.7, so z becomes 1 + 5.7 = 6.7.
    KivCalculateDefaultCamera(box, *state, false);
    EXPECT_FLOAT_EQ(state->camera.x, 0.5f);
    EXPECT_FLOAT_EQ(state->camera.y, 1.0f);
    EXPECT_FLOAT_EQ(state->camera.z, 6.7f);
    EXPECT_EQ(state->camera.rotX, 0.0f);
    EXPECT_EQ(state->camera.rotY, 0.0f);
    EXPECT_EQ(state->camera.rotZ, 0.0f);
    EXPECT_EQ(state->fieldOfView, 30.0f);

    // With true the camera backs away along −Y, 1 − 5.7 = −4.7, and z returns to the centre. The
    // state is reused, so what the first view stored must be overwritten.
    KivCalculateDefaultCamera(box, *state, true);
    EXPECT_FLOAT_EQ(state->camera.x, 0.5f);
    EXPECT_FLOAT_EQ(state->camera.y, -4.7f);
    EXPECT_FLOAT_EQ(state->camera.z, 1.0f);
    EXPECT_EQ(state->camera.rotX, -90.0f);
    EXPECT_EQ(state->camera.rotY, 0.0f);
    // Turned by −90 degrees about X, the camera looks along +Y at the centre.
    const gml::Vector4f centre = ToCamera(*state, gml::Point(0.5f, 1.0f, 1.0f));
    EXPECT_NEAR(centre.x(), 0.0f, 1e-5f);
    EXPECT_NEAR(centre.y(), 0.0f, 1e-5f);
    EXPECT_NEAR(centre.z(), -5.7f, 1e-5f);
}

TEST(KivRenderStateCamera, AdjustingChangesOnlyDistanceFieldOfViewAndScale) {
    const KivBoundingBox box = Box(0, 0, 0, 1, 2, 2);
    auto state = NewState();
    // Distinct values in every field show which ones the adjustment leaves alone.
    state->camera = {9, 8, 7, 1, 2, 3};
    state->orthographic = 1;
    KivAdjustDefaultCameraDistanceAndFOV(box, *state, false, 2.0f, 50.0f);
    EXPECT_EQ(state->camera.x, 9.0f);
    EXPECT_EQ(state->camera.y, 8.0f);
    EXPECT_FLOAT_EQ(state->camera.z, 7.0f);  // 1 + 2 × 3
    EXPECT_EQ(state->camera.rotX, 1.0f);
    EXPECT_EQ(state->camera.rotY, 2.0f);
    EXPECT_EQ(state->camera.rotZ, 3.0f);
    EXPECT_EQ(state->fieldOfView, 50.0f);
    EXPECT_EQ(state->orthographic, 1);
    // The stored scale must match the adjusted camera, so it has to be worked out after the new
    // distance and field of view are in the state.
    EXPECT_FLOAT_EQ(state->orthographicScale,
                    KivCalculateDefaultOrthoScaleFromPerspectiveProjection(box, *state));

    // With true the distance goes into y, and rotX is set to −90 so that the camera faces the box
    // from there. rotY keeps its 2 and z its 7 from the call before.
    KivAdjustDefaultCameraDistanceAndFOV(box, *state, true, 1.0f, 20.0f);
    EXPECT_FLOAT_EQ(state->camera.y, -2.0f);  // 1 − 1 × 3
    EXPECT_FLOAT_EQ(state->camera.z, 7.0f);
    EXPECT_EQ(state->camera.rotX, -90.0f);
    EXPECT_EQ(state->camera.rotY, 2.0f);
    EXPECT_EQ(state->fieldOfView, 20.0f);
}

TEST(KivRenderStateCamera, OrthoScaleFallsBackBehindTheCamera) {
    auto state = NewState();
    state->camera = {0, 0, -10, 0, 0, 0};  // looking down −Z, away from the box
    state->fieldOfView = 40.0f;
    // The box centre at z = 1 lies 11 units behind this camera, where no view height exists; the
    // box's diagonal of 3 is used in its place.
    EXPECT_FLOAT_EQ(
        KivCalculateDefaultOrthoScaleFromPerspectiveProjection(Box(0, 0, 0, 1, 2, 2), *state),
        3.0f);
    // A box of one point has a diagonal of 0, which is no scale either, so the last fallback is 1.
    EXPECT_EQ(KivCalculateDefaultOrthoScaleFromPerspectiveProjection(Box(1, 1, 1, 1, 1, 1), *state),
              1.0f);
    // In front of the camera at distance 10: the view height there.
    state->camera = {0, 0, 10, 0, 0, 0};
    // Half of the 40 degrees lies on each side of the centre: 2 · 10 · tan 20° ≈ 7.28.
    EXPECT_NEAR(
        KivCalculateDefaultOrthoScaleFromPerspectiveProjection(Box(-1, -1, -1, 1, 1, 1), *state),
        20.0 * std::tan(20.0 * std::numbers::pi / 180.0), 1e-4);
    // A view width of 0 in front of the camera is no scale either.
    state->fieldOfView = 0.0f;
    // 2 · 10 · tan 0 = 0 falls back to 1, and not to the box's diagonal of about 3.46.
    EXPECT_EQ(
        KivCalculateDefaultOrthoScaleFromPerspectiveProjection(Box(-1, -1, -1, 1, 1, 1), *state),
        1.0f);
}

TEST(KivRenderStateCamera, CameraValidityTestsTheSixPositionFloats) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The float nearest to 10^12. It is accepted with either sign, while the next float above it,
    // 65536 more, is refused: the limit is inclusive.
    const float largest = 999999995904.0f;
    // Each refused row has one bad value, in the position or the rotation. An infinite field of
    // view passes, because the lens is left to IsCameraLensUsable. Comparisons with NaN are false,
    // so a check written as "refuse if larger" would let NaN through.
    const struct {
        KivPosition camera;
        float fieldOfView;
        bool valid;
    } cases[] = {
        {{0, 0, 0, 0, 0, 0}, 42.0f, true},
        {{1e13f, 0, 0, 0, 0, 0}, 42.0f, false},
        {{0, 0, 0, 0, nan, 0}, 42.0f, false},
        {{0, inf, 0, 0, 0, 0}, 42.0f, false},
        {{0, 0, 0, 0, 0, -inf}, 42.0f, false},
        {{0, 0, 0, 0, 0, 0}, inf, true},
        {{0, 0, -largest, largest, 0, 0}, 42.0f, true},
        {{0, 0, std::nextafter(largest, inf), 0, 0, 0}, 42.0f, false},
    };
    for (const auto& c : cases) {
        auto state = NewState();
        state->camera = c.camera;
        state->fieldOfView = c.fieldOfView;
        EXPECT_EQ(IsCameraPositionValidFloat(*state), c.valid)
            << c.camera.x << " " << c.camera.y << " " << c.camera.z << " " << c.camera.rotX << " "
            << c.camera.rotY << " " << c.camera.rotZ << " fov " << c.fieldOfView;
    }
}

TEST(KivRenderStateCamera, SceneCameraLooksAtItsTargetFromTheState) {
    std::mt19937 random(77);
    std::uniform_real_distribution<float> coordinate(-20.0f, 20.0f);
    KivCamera camera{};
    for (int i = 0; i < 40; ++i) {
        for (int k = 0; k < 3; ++k) {
            camera.eye[k] = coordinate(random);
            camera.target[k] = coordinate(random);
        }
        // Rolls run from −180 to 180 degrees. The target lies on the view axis, so no roll may
        // move it off x = y = 0.
        camera.roll = coordinate(random) * 9.0f;
        camera.fieldOfView = 60.0f;
        auto state = NewState();
        state->orthographic = 1;
        // The scale of 2 divides the scene camera's 60 degrees to 30. The state starts
        // orthographic so that the switch to perspective can be seen.
        KivCameraToRenderState(*state, &camera, 2.0f, gml::Direction(0, 1, 0));
        EXPECT_EQ(state->fieldOfView, 30.0f);
        EXPECT_EQ(state->orthographic, 0);
        EXPECT_NEAR(state->camera.x, camera.eye[0], 1e-4f);
        EXPECT_NEAR(state->camera.y, camera.eye[1], 1e-4f);
        EXPECT_NEAR(state->camera.z, camera.eye[2], 1e-4f);
        // Looking at the target means that it lies on the camera's −Z axis, as far away as it is
        // from the eye.
        const gml::Vector4f target =
            ToCamera(*state, gml::Point(camera.target[0], camera.target[1], camera.target[2]));
        const float distance =
            std::hypot(camera.target[0] - camera.eye[0], camera.target[1] - camera.eye[1],
                       camera.target[2] - camera.eye[2]);
        EXPECT_NEAR(target.x(), 0.0f, 2e-3f) << i;
        EXPECT_NEAR(target.y(), 0.0f, 2e-3f) << i;
        EXPECT_NEAR(target.z(), -distance, 2e-3f) << i;
    }
}

TEST(KivRenderStateCamera, RollTurnsTheUpVectorAboutTheView) {
    KivCamera camera{};
    // The target stays at the origin, so the view direction is −Z. At a roll of 90, (−Z) × Y = X
    // gives the expected up vector.
    camera.eye[2] = 10.0f;
    camera.fieldOfView = 42.0f;
    const struct {
        float roll;
        gml::Vector4f up;  // the camera's +Y in the world
    } cases[] = {
        {0.0f, gml::Direction(0, 1, 0)},
        {90.0f, gml::Direction(1, 0, 0)},  // right-handed about the view direction −Z
        {-90.0f, gml::Direction(-1, 0, 0)},
        {180.0f, gml::Direction(0, -1, 0)},
    };
    for (const auto& c : cases) {
        camera.roll = c.roll;
        auto state = NewState();
        KivCameraToRenderState(*state, &camera, 1.0f, gml::Direction(0, 1, 0));
        const gml::Vector4f up = CameraToWorld(*state) * gml::Direction(0, 1, 0);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(up[k], c.up[k], 1e-4f) << "roll " << c.roll << " lane " << k;
    }
    auto state = NewState();
    const auto before = std::make_unique<RenderState>(*state);
    // A null camera must change nothing: the whole state is compared with the copy, byte for byte.
    KivCameraToRenderState(*state, nullptr, 1.0f, gml::Direction(0, 1, 0));
    EXPECT_EQ(std::memcmp(state.get(), before.get(), sizeof(RenderState)), 0);
}

// A scene camera looking straight down (or up) its up vector still looks at its target, with
// the up vector turned a quarter towards the view; a NaN or infinite eye or target leaves a
// position that the validity test refuses.
TEST(KivRenderStateCamera, SceneCameraAlongItsUpVectorKeepsItsViewAndABadOneIsRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // View and up vector are parallel here, so their cross product is zero and cannot give the
    // camera's side direction; another up vector has to be chosen. Eye and target are 6 apart,
    // hence the −6 checked below.
    const struct {
        float eye[3];
        float target[3];
        gml::Vector4f up;  // the camera's +Y in the world
    } views[] = {
        {{1, 6, 2}, {1, 0, 2}, gml::Direction(0, 0, -1)},
        {{1, -6, 2}, {1, 0, 2}, gml::Direction(0, 0, 1)},
    };
    for (const auto& v : views) {
        KivCamera camera{};
        std::copy(std::begin(v.eye), std::end(v.eye), camera.eye);
        std::copy(std::begin(v.target), std::end(v.target), camera.target);
        auto state = NewState();
        KivCameraToRenderState(*state, &camera, 1.0f, gml::Direction(0, 1, 0));
        EXPECT_TRUE(IsCameraPositionValidFloat(*state));
        const gml::Vector4f target =
            ToCamera(*state, gml::Point(v.target[0], v.target[1], v.target[2]));
        EXPECT_NEAR(target.x(), 0.0f, 1e-4f);
        EXPECT_NEAR(target.y(), 0.0f, 1e-4f);
        EXPECT_NEAR(target.z(), -6.0f, 1e-4f);
        const gml::Vector4f up = CameraToWorld(*state) * gml::Direction(0, 1, 0);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(up[k], v.up[k], 1e-4f) << "eye y " << v.eye[1] << " lane " << k;
    }
    for (const float bad : {nan, inf}) {
        // k from 0 to 2 spoils an eye component and 3 to 5 a target component: k = 4 is target[1].
        for (int k = 0; k < 6; ++k) {
            KivCamera camera{};
            // Apart from the bad value this is a valid view from z = 10 to the origin, so a
            // refusal comes from that value.
            camera.eye[2] = 10.0f;
            (k < 3 ? camera.eye : camera.target)[k % 3] = bad;
            auto state = NewState();
            KivCameraToRenderState(*state, &camera, 1.0f, gml::Direction(0, 1, 0));
            EXPECT_FALSE(IsCameraPositionValidFloat(*state)) << k;
        }
    }
}

// The lens of a view: a field of view strictly between 0 and 180 degrees, or a positive finite
// orthographic scale, and finite aspect, aperture and focus.
TEST(KivRenderStateCamera, OnlyALensThatMakesAViewIsUsable) {
    const struct {
        const char* name;
        void (*alter)(RenderState&);
        bool usable;
    } cases[] = {
        {"defaults", [](RenderState&) {}, true},
        {"field of view 179", [](RenderState& s) { s.fieldOfView = 179.0f; }, true},
        {"field of view 180", [](RenderState& s) { s.fieldOfView = 180.0f; }, false},
        {"field of view 0", [](RenderState& s) { s.fieldOfView = 0.0f; }, false},
        {"field of view NaN", [](RenderState& s) { s.fieldOfView = std::nanf(""); }, false},
        {"orthographic, field of view NaN",
         [](RenderState& s) {
             // An orthographic view takes its size from the scale, so the NaN field of view must
             // not matter.
             s.orthographic = 1;
             s.orthographicScale = 3.0f;
             s.fieldOfView = std::nanf("");
         },
         true},
        {"orthographic scale 0",
         [](RenderState& s) {
             s.orthographic = 1;
             s.orthographicScale = 0.0f;
         },
         false},
        {"orthographic scale infinite",
         [](RenderState& s) {
             s.orthographic = 1;
             s.orthographicScale = std::numeric_limits<float>::infinity();
         },
         false},
        {"pixel aspect infinite",
         [](RenderState& s) { s.pixelAspectRatio = std::numeric_limits<float>::infinity(); },
         false},
        {"aperture NaN", [](RenderState& s) { s.depthOfFieldAperture = std::nanf(""); }, false},
        {"focus infinite",
         [](RenderState& s) { s.depthOfFieldFocus = -std::numeric_limits<float>::infinity(); },
         false},
    };
    for (const auto& c : cases) {
        auto state = NewState();
        // Usable values that a row then spoils, so a refusal comes from the row's own change; the
        // first row tests them as they are.
        state->fieldOfView = 42.0f;
        state->pixelAspectRatio = 1.0f;
        c.alter(*state);
        EXPECT_EQ(IsCameraLensUsable(*state), c.usable) << c.name;
    }
}

TEST(KivRenderStateCamera, StateCameraBecomesASceneCameraInTheOlderConvention) {
    auto state = NewState();
    state->camera = {1, 2, 3, 0, 0, 0};
    state->fieldOfView = 40.0f;
    state->orthographic = 1;
    // Longer than the name field, which keeps 255 characters; the 42-character id passed below is
    // cut to 36.
    const std::string longName(300, 'n');
    KivCamera* camera = nullptr;
    // The call allocates the camera and the caller owns it, to be released with KivMemoryFree.
    KivCameraFromRenderState(camera, *state, 0.5f, longName.c_str(),
                             "0123456789abcdef0123456789abcdef0123456789");
    ASSERT_NE(camera, nullptr);
    // The eye has x and z negated, (1, 2, 3) to (−1, 2, −3), and the target lies one unit from it
    // along −Z, at −3 − 1 = −4.
    EXPECT_FLOAT_EQ(camera->eye[0], -1.0f);
    EXPECT_FLOAT_EQ(camera->eye[1], 2.0f);
    EXPECT_FLOAT_EQ(camera->eye[2], -3.0f);
    EXPECT_NEAR(camera->target[0], -1.0f, 1e-5f);
    EXPECT_NEAR(camera->target[1], 2.0f, 1e-5f);
    EXPECT_NEAR(camera->target[2], -4.0f, 1e-5f);
    EXPECT_EQ(camera->projection, 1);
    EXPECT_EQ(camera->fovScale, 0.5f);
    // The scale multiplies here, 40 · 0.5 = 20, and divides in KivCameraToRenderState, 20 / 0.5 =
    // 40, so the same scale both ways keeps the angle.
    EXPECT_EQ(camera->fieldOfView, 20.0f);
    EXPECT_EQ(std::string(camera->list.name), longName.substr(0, 255));
    EXPECT_EQ(std::string(camera->uniqueID), "0123456789abcdef0123456789abcdef0123");
    KivMemoryFree(camera);

    // A null name and id give empty strings. The pointer still holds the freed address, so the
    // call may overwrite it but not read through it.
    KivCameraFromRenderState(camera, *state, 1.0f, nullptr, nullptr);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->list.name[0], 0);
    EXPECT_EQ(camera->uniqueID[0], 0);
    KivMemoryFree(camera);
}

TEST(KivRenderStateCamera, SceneCameraCreationReportsExhaustedMemory) {
    const auto state = NewState();
    ExpectCleanUnderEachAllocationFailure([&state](CountingAllocatorHooks& hooks) {
        // A non-null starting address that is not read through: if the pointer is null afterwards,
        // the call itself has stored that.
        KivCamera* camera = reinterpret_cast<KivCamera*>(&hooks);
        KivCameraFromRenderState(camera, *state, 1.0f, "camera", nullptr);
        // Null exactly when an allocation failed, so the pointer alone tells the caller about the
        // failure and no half-built camera is handed out.
        EXPECT_EQ(camera == nullptr, hooks.FailureHappened());
        KivMemoryFree(camera);
    });
}
