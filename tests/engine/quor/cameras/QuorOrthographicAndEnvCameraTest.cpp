/*
 * Checks the rays of the orthographic, cylindrical and spherical cameras against values worked out
 * by hand or by a separate formula. The tests set a camera up, call prepare() with the image size,
 * fill a packet's four samples and let generateRays() write the rays, which Lane() takes out one
 * at a time. A change of placement or parameters is followed by a new prepare() before more rays
 * are generated.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/cameras/QuorCylindricalEnvCamera.h"
#include "engine/quor/src/cameras/QuorOrthographicCamera.h"
#include "engine/quor/src/cameras/QuorSphericalEnvCamera.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayPacketQueryContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRenderContext.h"
#include "engine/quor/src/transformers/QuorConstTransformer.h"

namespace {

using namespace Quor;

float4 Lane(const float4 (&rows)[RayPacketQueryContext::kRows], int k) {
    return RayPacketQueryContext::Lane(rows, k);
}

float Distance(const float4& a, const float4& b) {
    const float4 d = a - b;
    return std::sqrt(gml::Dot3(d, d));
}

TEST(OrthographicCamera, DefaultCameraShootsParallelRaysFromItsWindow) {
    Ref<OrthographicCamera> camera(new OrthographicCamera);
    EXPECT_TRUE(camera->isPinhole());
    EXPECT_EQ(camera->getNumberOfParameters(), 0);
    EXPECT_FALSE(camera->setParam("Horizontal Views", 3));
    camera->prepare(100, 10);
    EXPECT_EQ(camera->corner(), float4(-1, -1, 0, 1));
    EXPECT_EQ(camera->du(), float4(2, 0, 0, 0));
    EXPECT_EQ(camera->dv(), float4(0, 2, 0, 0));
    EXPECT_EQ(camera->viewDirection(), float4(0, 0, -1, 0));
    // One pixel is the window's width over the image width, 2 / 100; the height of 10 doesn't
    // enter.
    EXPECT_FLOAT_EQ(camera->pixelSize(), 0.02f);

    RenderContext context;
    RayPacketQueryContext packet;
    packet.mvSampleX = float4(0.5f, 0.0f, 1.0f, 0.25f);
    packet.mvSampleY = float4(0.5f, 1.0f, 0.0f, 0.5f);
    // Parallel rays have no eye to move, so an offset of -1 has to give the same rays as 0. Sample
    // (0, 1) starts at x = -1 + 2 * 0 = -1 and y = -1 + 2 * 1 = 1.
    for (float offset : {0.0f, -1.0f}) {
        camera->generateRays(packet, context, offset);
        EXPECT_EQ(Lane(packet.mvStart, 0), float4(0, 0, 0, 1));
        EXPECT_EQ(Lane(packet.mvStart, 1), float4(-1, 1, 0, 1));
        EXPECT_EQ(Lane(packet.mvStart, 2), float4(1, -1, 0, 1));
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(Lane(packet.mvDirection, k), float4(0, 0, -1, 0));
        EXPECT_EQ(packet.mvFootprintStart[3], 0.02f);
        // Parallel rays don't spread, so the footprint keeps its starting width of one pixel.
        EXPECT_EQ(packet.mvFootprintSlope[3], 0.0f);
    }
}

// Starts lie where the window's coordinates place them in the world; directions are the
// camera's −z axis carried as a normal: halved by a scale of 2.
TEST(OrthographicCamera, RaysFollowTheAnalyticParallelProjection) {
    Ref<ConstTransformer> placement(new ConstTransformer);
    placement->translate(4.0f, 1.0f, -2.0f);
    placement->rotate(-65.0f, 1.0f, 0.5f, 0.25f);
    placement->scale(2.0f, 2.0f, 2.0f);
    Ref<OrthographicCamera> camera(new OrthographicCamera);
    camera->setTransformer(placement);
    camera->set(-3.0f, 2.0f, -1.0f, 1.5f, 0.001f, 1000.0f);
    camera->prepare(500, 250);
    const gml::Matrix4f m = placement->getMatrixAt(0.0f);
    // The window is 5 wide and the placement's scale doubles it, whereas the view direction below
    // shrinks to half its length.
    EXPECT_NEAR(std::sqrt(gml::Dot3(camera->du(), camera->du())), 10.0f, 1e-4f);
    EXPECT_NEAR(std::sqrt(gml::Dot3(camera->viewDirection(), camera->viewDirection())), 0.5f,
                1e-5f);
    // Carried as a plain vector the axis has length 2, so it matches the view direction of length
    // 0.5 once that is multiplied by 4.
    const float4 axis = m * float4(0, 0, -1, 0);
    EXPECT_LT(Distance(camera->viewDirection() * 4.0f, axis), 1e-5f);

    std::mt19937 random(53);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    RenderContext context;
    for (int i = 0; i < 50; ++i) {
        RayPacketQueryContext packet;
        float x[4];
        float y[4];
        for (int k = 0; k < 4; ++k) {
            x[k] = uniform(random);
            y[k] = uniform(random);
        }
        packet.mvSampleX = float4(x[0], x[1], x[2], x[3]);
        packet.mvSampleY = float4(y[0], y[1], y[2], y[3]);
        camera->generateRays(packet, context, 0.0f);
        for (int k = 0; k < 4; ++k) {
            // The window point under the sample, on the near plane: sample (0.5, 0.5) gives (-0.5,
            // 0.25, -0.001) before the placement is applied.
            const float4 local(-3.0f + 5.0f * x[k], -1.0f + 2.5f * y[k], -0.001f, 1.0f);
            EXPECT_LT(Distance(Lane(packet.mvStart, k), m * local), 1e-4f);
        }
    }
}

TEST(CylindricalEnvCamera, TurnsAroundZFromPlusXTowardsMinusY) {
    Ref<CylindricalEnvCamera> camera(new CylindricalEnvCamera);
    EXPECT_FLOAT_EQ(camera->heightFactor(), 2.0f);
    EXPECT_EQ(camera->getNumberOfPasses(), 1);
    EXPECT_EQ(camera->getNumberOfViews(), 1);
    EXPECT_EQ(camera->getPassChannelMask(0), 0);
    EXPECT_FALSE(camera->setParam("Horizontal Views", 2));
    camera->prepare(360, 90);
    RenderContext context;
    RayPacketQueryContext packet;
    // A full turn spans x from 0 to 1, so these samples look along +x, -y, -x and +y. The height
    // is 0.001 * 2 * (y - 0.5): 0.001 for y = 1 and -0.001 for y = 0.
    packet.mvSampleX = float4(0.0f, 0.25f, 0.5f, 0.75f);
    packet.mvSampleY = float4(0.5f, 1.0f, 0.0f, 0.5f);
    camera->generateRays(packet, context, 1.0f);
    EXPECT_LT(Distance(Lane(packet.mvDirection, 0), float4(0.001f, 0, 0, 0)), 1e-9f);
    EXPECT_LT(Distance(Lane(packet.mvStart, 0), float4(0.001f, 0, 0, 1)), 1e-9f);
    EXPECT_LT(Distance(Lane(packet.mvDirection, 1), float4(0, -0.001f, 0.001f, 0)), 1e-9f);
    EXPECT_LT(Distance(Lane(packet.mvDirection, 2), float4(-0.001f, 0, -0.001f, 0)), 1e-9f);

    EXPECT_TRUE(camera->setParam("Field Of View Degrees", 60.0f));
    // The factor is twice the tangent of half the angle, so 60 degrees gives 2 * tan(30°) = 1.155,
    // and the default of 2 matches 90 degrees.
    EXPECT_NEAR(camera->heightFactor(), 2.0f * std::tan(std::numbers::pi_v<float> / 6.0f), 1e-6f);

    // Only the placement's position counts.
    Ref<ConstTransformer> turned(new ConstTransformer);
    turned->rotate(70.0f, 0.0f, 0.3f, 1.0f);
    camera->setTransformer(turned);
    camera->prepare(360, 90);
    // Copies the samples, so both cameras answer the same input. A rotation mustn't change the
    // directions at all, hence the exact comparison.
    RayPacketQueryContext again = packet;
    camera->generateRays(again, context, 0.0f);
    Ref<CylindricalEnvCamera> plain(new CylindricalEnvCamera);
    plain->setParam("Field Of View Degrees", 60.0f);
    plain->prepare(360, 90);
    plain->generateRays(packet, context, 0.0f);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(Lane(again.mvDirection, k), Lane(packet.mvDirection, k));
}

TEST(SphericalEnvCamera, SweepsParallelRaysThroughTheYZPlane) {
    // Fixes what std::rand() returns, so any jitter drawn from it is the same in each run.
    std::srand(59);
    Ref<SphericalEnvCamera> camera(new SphericalEnvCamera);
    EXPECT_FALSE(camera->isPinhole());
    EXPECT_EQ(camera->getNumberOfViews(), 1);
    EXPECT_FALSE(camera->setParam("Horizontal Views", 2));
    camera->prepare(100, 100);
    RenderContext context;
    for (int pass = 0; pass < 8; ++pass) {
        RayPacketQueryContext packet;
        packet.mnPass = pass;
        packet.mvSampleX = float4(0.5f, 0.0f, 1.0f, 0.5f);
        packet.mvSampleY = float4(0.0f, 0.5f, 1.0f, 1.0f);
        context.drawJitter();
        camera->generateRays(packet, context, 0.0f);
        // Jitter moves a ray sideways but doesn't turn it, so directions are compared exactly
        // while the targets below only have bounds.
        EXPECT_EQ(Lane(packet.mvDirection, 0), float4(0, 0, 1, 0));
        EXPECT_FLOAT_EQ(Lane(packet.mvStart, 0)[2], -1000.0f);
        EXPECT_EQ(Lane(packet.mvDirection, 1), float4(0, -1, 0, 0));
        for (int k = 0; k < 4; ++k) {
            // Targets on z = 0: x jittered by ±2, y within ±10 of the sweep.
            const float4 target = Lane(packet.mvStart, k) + Lane(packet.mvDirection, k) * 1000.0f;
            EXPECT_NEAR(target[2], 0.0f, 1e-3f);
            EXPECT_LE(std::fabs(target[0]), 2.0f);
            // The sweep's centre runs from 79.75 * 0.125 = 9.97 at y = 0 to 79.75 * 0.875 = 69.78
            // at y = 1. For y = 0.5 it is 39.875, so the target lies between 29.875 and 49.875.
            const float sweep = 79.75f * (0.75f * packet.mvSampleY[k] + 0.125f);
            EXPECT_LE(std::fabs(target[1] - sweep), 10.0f + 1e-3f);
        }
    }
}

}  // namespace
