/*
 * Checks that the planes a camera reports for a screen tile enclose the rays it generates for
 * samples in that tile. A tile is a rectangle in window coordinates from 0 to 1, passed to the
 * frustum methods as rows of corner coordinates. ForRaysInside() then shoots rays through the same
 * rectangle, and points along them are measured against the planes, where a positive distance
 * means outside. Cameras are placed, configured and prepared before planes or rays are asked of
 * them. Where a camera leaves an output alone, the caller's old values are checked to survive.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/cameras/QuorFrustum.h"
#include "engine/quor/src/cameras/QuorOrthographicCamera.h"
#include "engine/quor/src/cameras/QuorPerspectiveCamera.h"
#include "engine/quor/src/cameras/QuorSphericalEnvCamera.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayPacketQueryContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRenderContext.h"
#include "engine/quor/src/transformers/QuorConstTransformer.h"

namespace {

using namespace Quor;

struct Rectangle {
    float x0, y0, x1, y1;
    // Corners 0 bottom-left, 1 bottom-right, 2 top-right, 3 top-left.
    void rows(float4* out) const {
        // One row per coordinate and one lane per corner: {0.1, 0.2, 0.15, 0.24} gives x (0.1,
        // 0.15, 0.15, 0.1) and y (0.2, 0.2, 0.24, 0.24). Lanes k and k + 1 span an edge, with lane
        // 3 joining back to lane 0.
        out[0] = float4(x0, x1, x1, x0);
        out[1] = float4(y0, y0, y1, y1);
    }
};

// Signed distance from plane k, positive outside and scaled by the normal's length. The positive
// and negative parts of a normal sit in separate rows, so their sum restores a component: 0 and -1
// give -1.
float PlaneSetDistance(const float4* planes, int k, const float4& p) {
    const float nx = planes[kNormalXPositive][k] + planes[kNormalXNegative][k];
    const float ny = planes[kNormalYPositive][k] + planes[kNormalYNegative][k];
    const float nz = planes[kNormalZPositive][k] + planes[kNormalZNegative][k];
    return nx * p[0] + ny * p[1] + nz * p[2] + planes[kPlaneOffset][k];
}

float PlaneDistance(const float4& plane, const float4& p) {
    return plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2] + plane[3];
}

// Runs f(start, direction) for the rays of many samples inside the rectangle, over several
// passes and lanes so that lens cameras cover their aperture.
template <class CameraType, class F>
void ForRaysInside(const CameraType& camera, const Rectangle& r, F f) {
    // The fixed seed repeats the same samples in each call. 128 passes of 4 lanes make 512 rays.
    std::mt19937 random(61);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    RenderContext context;
    for (int pass = 0; pass < 128; ++pass) {
        RayPacketQueryContext packet;
        packet.mnPass = pass;
        packet.mnPixelX = pass % 5;
        packet.mnPixelY = pass / 5;
        float x[4];
        float y[4];
        for (int k = 0; k < 4; ++k) {
            x[k] = r.x0 + (r.x1 - r.x0) * uniform(random);
            y[k] = r.y0 + (r.y1 - r.y0) * uniform(random);
        }
        packet.mvSampleX = float4(x[0], x[1], x[2], x[3]);
        packet.mvSampleY = float4(y[0], y[1], y[2], y[3]);
        context.drawJitter();
        camera.generateRays(packet, context, 0.0f);
        for (int k = 0; k < 4; ++k)
            f(RayPacketQueryContext::Lane(packet.mvStart, k),
              RayPacketQueryContext::Lane(packet.mvDirection, k));
    }
}

TEST(CameraTileFrusta, DefaultPerspectiveWindowGivesPlanesThroughTheEye) {
    Ref<PerspectiveCamera> camera(new PerspectiveCamera);
    camera->prepare(64, 64);
    float4 rect[kTileRectangleRows];
    Rectangle{0, 0, 1, 1}.rows(rect);
    float4 planes[kTileFrustumRows];
    camera->getTileFrustum(rect, planes);
    // Plane 0 lies on the bottom edge. Its corners seen from the eye are (-0.5, -0.5, -1) and
    // (0.5, -0.5, -1), whose cross product is (0, -1, 0.5). The window centre (0, 0, -1) then
    // measures -0.5, which is inside.
    EXPECT_EQ(planes[kNormalXPositive][0] + planes[kNormalXNegative][0], 0.0f);
    EXPECT_EQ(planes[kNormalYPositive][0] + planes[kNormalYNegative][0], -1.0f);
    EXPECT_EQ(planes[kNormalZPositive][0], 0.5f);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(planes[kPlaneOffset][k], 0.0f);

    Ref<PerspectiveCamera> flipped(new PerspectiveCamera);
    // With bottom above top the corners run the other way round, and the bare cross product would
    // be (0, -1, -0.5), pointing inwards. The expected (0, 1, 0.5) is its negative, so the centre
    // still measures -0.5.
    flipped->set(-0.5f, 0.5f, 0.5f, -0.5f, 1.0f, 2.0f, 0.0f, 0.0f);
    flipped->prepare(64, 64);
    flipped->getTileFrustum(rect, planes);
    EXPECT_EQ(planes[kNormalYPositive][0], 1.0f);
    EXPECT_EQ(planes[kNormalZPositive][0], 0.5f);

    Frustum frustum;
    camera->getBoundedTileFrustum(rect, frustum, nullptr);
    EXPECT_EQ(frustum.mnPlanes, 8);
    EXPECT_EQ(frustum.mnRaySignMask, Frustum::kMixedSigns);
    EXPECT_NEAR(frustum.mvCentralDirection[2], -1.0f, 1e-6f);
    // This tile lies right of and above the centre: at z = -1, x runs from 0.1 to 0.4 and y from
    // 0.1 to 0.45. Only z is negative, which gives the mask 4, while the whole window mixes the
    // signs of x and y.
    Rectangle{0.6f, 0.6f, 0.9f, 0.95f}.rows(rect);
    camera->getBoundedTileFrustum(rect, frustum, nullptr);
    EXPECT_EQ(frustum.mnRaySignMask, 4);
}

// One camera set-up. Swapping bottom and top and mirroring the placement both reverse the order of
// the corners, so normals have to be turned to keep pointing outwards; with both set the two
// reversals cancel.
struct FrustumCase {
    float blur;
    float interEyeAngle;
    bool flipWindow;
    bool mirror;
};

// Every ray of a tile stays inside its planes, from its start to far beyond the focus plane.
TEST(CameraTileFrusta, PerspectiveFrustaContainEveryRayOfTheTile) {
    const FrustumCase cases[] = {
        {0.0f, 0.0f, false, false},  {0.0f, 0.0f, true, false},   {0.0f, 0.0f, false, true},
        {0.15f, 0.0f, false, false}, {0.15f, 3.0f, false, false}, {0.15f, 0.0f, true, true},
    };
    // A small tile off the centre, one across the centre where directions change sign, and the
    // whole window.
    const Rectangle tiles[] = {
        {0.1f, 0.2f, 0.15f, 0.24f}, {0.45f, 0.4f, 0.62f, 0.55f}, {0.0f, 0.0f, 1.0f, 1.0f}};
    for (const FrustumCase& c : cases) {
        Ref<ConstTransformer> placement(new ConstTransformer);
        placement->translate(0.5f, 2.0f, -1.0f);
        placement->rotate(25.0f, 1.0f, -1.0f, 0.5f);
        if (c.mirror) placement->scale(-1.0f, 1.0f, 1.0f);
        Ref<PerspectiveCamera> camera(new PerspectiveCamera);
        camera->setTransformer(placement);
        if (c.flipWindow)
            camera->set(-0.6f, 0.6f, 0.4f, -0.4f, 0.8f, 100.0f, c.interEyeAngle, 1.0f);
        else
            camera->set(-0.6f, 0.6f, -0.4f, 0.4f, 0.8f, 100.0f, c.interEyeAngle, 1.0f);
        camera->setParam("Focal Blur", c.blur);
        camera->prepare(200, 150);
        SCOPED_TRACE(testing::Message()
                     << c.blur << " " << c.interEyeAngle << " " << c.flipWindow << " " << c.mirror);
        for (const Rectangle& tile : tiles) {
            float4 rect[kTileRectangleRows];
            tile.rows(rect);
            float4 planes[kTileFrustumRows];
            camera->getTileFrustum(rect, planes);
            Frustum bounded;
            const float4 box[2] = {float4(-50, -50, -50, 1), float4(50, 50, 50, 1)};
            camera->getBoundedTileFrustum(rect, bounded, box);
            ForRaysInside(*camera, tile, [&](const float4& start, const float4& direction) {
                // t counts in lengths of the unnormalised direction. The tolerance grows with it
                // because rounding errors grow with the coordinates: 1e-4 at the start, about 0.01
                // at t = 100.
                for (float t : {0.0f, 0.5f, 1.0f, 10.0f, 100.0f}) {
                    const float4 p = start + direction * t;
                    for (int k = 0; k < 4; ++k)
                        ASSERT_LE(PlaneSetDistance(planes, k, p), 1e-4f * (1.0f + t)) << t;
                    // The lens record's planes sit an aperture · |n|² outside the lens
                    // centre, with n the unnormalised cross product of two unit corners:
                    // they bound the rays from half a ray length on, not at their starts.
                    if (c.blur == 0.0f || t >= 0.5f) {
                        for (int k = 0; k < bounded.mnPlanes; ++k)
                            ASSERT_LE(PlaneDistance(bounded.mvPlanes[k], p), 1e-4f * (1.0f + t))
                                << "bounded " << k << " " << t;
                    }
                }
            });
        }
    }
}

TEST(CameraTileFrusta, OrthographicRecordBoundsItsParallelRays) {
    Ref<ConstTransformer> placement(new ConstTransformer);
    placement->rotate(-30.0f, 0.2f, 1.0f, 0.1f);
    placement->translate(1.0f, 1.0f, 1.0f);
    for (bool flipWindow : {false, true}) {
        Ref<OrthographicCamera> camera(new OrthographicCamera);
        camera->setTransformer(placement);
        camera->set(-2.0f, 2.0f, flipWindow ? 1.0f : -1.0f, flipWindow ? -1.0f : 1.0f, 0.001f,
                    1000.0f);
        camera->prepare(100, 50);
        const Rectangle tile{0.3f, 0.6f, 0.5f, 0.7f};
        float4 rect[kTileRectangleRows];
        tile.rows(rect);
        Frustum frustum;
        camera->getBoundedTileFrustum(rect, frustum, nullptr);
        // The four side planes run along the ray direction, so a ray's distance to them doesn't
        // change with t and one fixed tolerance serves up to t = 300.
        ASSERT_EQ(frustum.mnPlanes, 4);
        ForRaysInside(*camera, tile, [&](const float4& start, const float4& direction) {
            for (float t : {0.0f, 3.0f, 300.0f}) {
                for (int k = 0; k < 4; ++k)
                    ASSERT_LE(PlaneDistance(frustum.mvPlanes[k], start + direction * t), 1e-4f)
                        << flipWindow;
            }
        });
        // The base's plane set is untouched.
        float4 planes[kTileFrustumRows];
        // 7 is a marker: had getTileFrustum() written row 3, the comparison below would see
        // another value.
        for (float4& row : planes)
            row = float4::Splat(7.0f);
        camera->getTileFrustum(rect, planes);
        EXPECT_EQ(planes[3], float4::Splat(7.0f));
    }
    Ref<SphericalEnvCamera> sphere(new SphericalEnvCamera);
    Frustum untouched;
    // Differs from the 8 and 4 planes seen in the tests above, so a count written by this camera
    // would show.
    untouched.mnPlanes = 3;
    float4 rect[kTileRectangleRows];
    Rectangle{0, 0, 1, 1}.rows(rect);
    sphere->getBoundedTileFrustum(rect, untouched, nullptr);
    EXPECT_EQ(untouched.mnPlanes, 3);
}

}  // namespace
