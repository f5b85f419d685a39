/*
 * Checks the perspective camera's window, parameters, rays, eye offsets and channel masks, and
 * that cameras can be created by name. Ray tests set parameters, call prepare(), fill a packet's
 * samples and read back the lanes that generateRays() wrote. Directions aren't normalised: without
 * blur they run from the eye to the window, with blur from a lens point to the focus plane. The
 * start is the point where the ray crosses the window's plane.
 */
#include "engine/quor/src/cameras/QuorPerspectiveCamera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "engine/quor/src/asset/QuorContext.h"
#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayPacketQueryContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRenderContext.h"
#include "engine/quor/src/transformers/QuorConstTransformer.h"
#include "tests/engine/quor/asset/QuorCountingAllocator.h"

namespace {

using namespace Quor;
using quor_test::CountingAllocator;
using quor_test::ScopedGlobalAllocator;

float4 Lane(const float4 (&rows)[RayPacketQueryContext::kRows], int k) {
    return RayPacketQueryContext::Lane(rows, k);
}

float Distance(const float4& a, const float4& b) {
    const float4 d = a - b;
    return std::sqrt(gml::Dot3(d, d));
}

// Needs a vector of non-zero length, as it divides by it.
float4 Unit(const float4& a) {
    return a * (1.0f / std::sqrt(gml::Dot3(a, a)));
}

// A camera placed by a rotation about a tilted axis and a translation.
Ref<ConstTransformer> Placement() {
    Ref<ConstTransformer> transformer(new ConstTransformer);
    transformer->translate(1.5f, -2.0f, 3.0f);
    transformer->rotate(37.0f, 0.3f, 1.0f, -0.2f);
    return transformer;
}

void SetSamples(RayPacketQueryContext& packet, const float (&x)[4], const float (&y)[4]) {
    packet.mvSampleX = float4(x[0], x[1], x[2], x[3]);
    packet.mvSampleY = float4(y[0], y[1], y[2], y[3]);
}

TEST(PerspectiveCamera, DefaultCameraLooksDownMinusZThroughItsUnitWindow) {
    Ref<PerspectiveCamera> camera(new PerspectiveCamera);
    EXPECT_EQ(camera->getNumberOfPasses(), 1);
    EXPECT_EQ(camera->getPassChannelMask(0), kChannelsAll);
    EXPECT_EQ(camera->getNumberOfViews(), 1);
    EXPECT_EQ(camera->getCurrentHorizontalView(), -1);
    EXPECT_EQ(camera->getFocusDistance(), 5.0f);
    EXPECT_EQ(camera->getFocalBlur(), 0.0f);
    EXPECT_FALSE(camera->getHorizontalSideBySide());
    camera->prepare(100, 50);
    EXPECT_EQ(camera->eye(), float4(0, 0, 0, 1));
    // Corner, du and dv are relative to the eye, so their fourth component is 0. Sample (0.25,
    // 0.75) therefore looks along (-0.5 + 0.25, -0.5 + 0.75, -1) = (-0.25, 0.25, -1).
    EXPECT_EQ(camera->corner(), float4(-0.5f, -0.5f, -1, 0));
    EXPECT_EQ(camera->du(), float4(1, 0, 0, 0));
    EXPECT_EQ(camera->dv(), float4(0, 1, 0, 0));
    EXPECT_FLOAT_EQ(camera->pixelWidth(), 0.01f);
    EXPECT_TRUE(camera->isPinhole());

    RenderContext context;
    RayPacketQueryContext packet;
    SetSamples(packet, {0.5f, 0, 1, 0.25f}, {0.5f, 0, 1, 0.75f});
    camera->generateRays(packet, context, 0.0f);
    EXPECT_EQ(Lane(packet.mvDirection, 0), float4(0, 0, -1, 0));
    EXPECT_EQ(Lane(packet.mvStart, 0)[2], -1.0f);
    EXPECT_EQ(Lane(packet.mvDirection, 1), float4(-0.5f, -0.5f, -1, 0));
    EXPECT_EQ(Lane(packet.mvDirection, 3), float4(-0.25f, 0.25f, -1, 0));
    EXPECT_EQ(packet.mvFootprintStart[2], 0.01f);
    // The footprint is one pixel wide at the window and widens by the same amount over each
    // further direction length, as the rays meet at the eye.
    EXPECT_EQ(packet.mvFootprintSlope[1], 0.01f);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(Lane(packet.mvLensPoint, k), float4(0, 0, 0, 1));
}

TEST(PerspectiveCamera, FieldOfViewSetsTheWindowAndParametersKeepItCurrent) {
    Ref<PerspectiveCamera> camera(new PerspectiveCamera);
    // Half the height is near * tan(90° / 2) = 1, and half the width is that times the aspect of
    // 2.
    camera->set(90.0f, 2.0f, 1.0f, 100.0f, 0.0f, 0.0f);
    EXPECT_NEAR(camera->left(), -2.0f, 1e-6f);
    EXPECT_NEAR(camera->right(), 2.0f, 1e-6f);
    EXPECT_NEAR(camera->bottom(), -1.0f, 1e-6f);
    EXPECT_NEAR(camera->top(), 1.0f, 1e-6f);
    camera->set(90.0f, -2.0f, 1.0f, 100.0f, 0.0f, 0.0f);
    EXPECT_NEAR(camera->bottom(), 1.0f, 1e-6f);
    EXPECT_NEAR(camera->top(), -1.0f, 1e-6f);
    EXPECT_EQ(camera->aspect(), -2.0f);

    camera->setTimeStamp(0);
    // Changing the angle rebuilds the window from the stored aspect of -2 and the near distance of
    // 1: half the height is tan(30°) = 0.577, and right becomes 1.155.
    EXPECT_TRUE(camera->setParam("Field Of View", 60.0f));
    const float half = std::tan(30.0f * std::numbers::pi_v<float> / 180.0f);
    EXPECT_NEAR(camera->bottom(), half, 1e-6f);  // the stored aspect flips again
    EXPECT_NEAR(camera->right(), 2.0f * half, 1e-6f);

    // A count of 0 is raised to 1. Starting views at -1 shows that getParam() wrote it.
    EXPECT_TRUE(camera->setParam("Horizontal Views", 0));
    int views = -1;
    EXPECT_TRUE(camera->getParam("Horizontal Views", &views));
    EXPECT_EQ(views, 1);

    EXPECT_TRUE(camera->setParam("Inter Eye Angle", 2.0f));
    EXPECT_TRUE(camera->setParam("Relative Eye Displacement", 1.0f));
    // At a displacement of 1 the separation is the focus distance times the tangent of half the
    // angle: 5 * tan(1°) = 0.0873. A new focus distance of 10 doubles it without the angle being
    // set again or prepare() being called.
    EXPECT_NEAR(camera->eyeSeparation(), 5.0f * std::tan(std::numbers::pi_v<float> / 180.0f),
                1e-6f);
    EXPECT_TRUE(camera->setParam("Focus Distance", 10.0f));
    EXPECT_NEAR(camera->eyeSeparation(), 10.0f * std::tan(std::numbers::pi_v<float> / 180.0f),
                1e-6f);
    EXPECT_EQ(camera->getFocalDepth(), 10.0f);
    EXPECT_EQ(camera->getNumberOfParameters(), 14);
}

// Rays go through the points that the analytic projection puts under their samples.
TEST(PerspectiveCamera, RaysFollowTheAnalyticProjection) {
    Ref<PerspectiveCamera> camera(new PerspectiveCamera);
    const Ref<ConstTransformer> placement = Placement();
    camera->setTransformer(placement);
    camera->set(40.0f, 1.5f, 0.5f, 1000.0f, 0.0f, 0.0f);
    camera->prepare(640, 480);
    const gml::Matrix4f toCamera = placement->getInverseMatrixAt(0.0f);
    const float4 eye = placement->getMatrixAt(0.0f) * float4(0, 0, 0, 1);

    std::mt19937 random(41);
    std::uniform_real_distribution<float> spread(-1.0f, 1.0f);
    RenderContext context;
    for (int i = 0; i < 200; ++i) {
        // A point in front of the camera, inside the window's pyramid.
        const float depth = 1.0f + 20.0f * (spread(random) + 1.0f);
        // The factors keep the point inside the view. At a 40 degree angle it reaches tan(20°) =
        // 0.364 times the depth upwards and 1.5 times that, 0.546, sideways, so 0.3 and 0.5 stay
        // within it.
        const float4 local(spread(random) * depth * 0.5f, spread(random) * depth * 0.3f, -depth,
                           1.0f);
        const float4 world = placement->getMatrixAt(0.0f) * local;
        const float4 c = toCamera * world;
        // Projects onto the window at the near distance of 0.5; u and v then turn the result into
        // a sample. A point at (2, 1, -10) in camera space gives xs = 0.1 and, with a window from
        // -0.273 to 0.273, u = 0.683.
        const float xs = 0.5f * c[0] / -c[2];
        const float ys = 0.5f * c[1] / -c[2];
        const float u = (xs - camera->left()) / (camera->right() - camera->left());
        const float v = (ys - camera->bottom()) / (camera->top() - camera->bottom());
        RayPacketQueryContext packet;
        SetSamples(packet, {u, u, u, u}, {v, v, v, v});
        camera->generateRays(packet, context, 0.0f);
        const float4 d = Lane(packet.mvDirection, 0);
        const float4 start = Lane(packet.mvStart, 0);
        // Lengths are taken out first, as the ray's direction ends at the window while the point
        // lies further out.
        EXPECT_LT(Distance(Unit(d), Unit(world - eye)), 2e-5f) << i;
        EXPECT_LT(Distance(start, eye + d), 1e-5f);
        // The start lies on the window, near along the view axis.
        const float4 axis = Unit(camera->getViewDirection(eye));
        EXPECT_NEAR(gml::Dot3(start - eye, axis), 0.5f, 1e-5f);
    }
}

// With blur, stereo shift and parallax the lens points spread over the iris, and every lane
// still passes through its pinhole ray's point on the focus plane at 1 − near / focus.
TEST(PerspectiveCamera, FocusPlaneStaysSharpUnderBlurAndEyeShift) {
    std::srand(43);
    Ref<PerspectiveCamera> camera(new PerspectiveCamera);
    camera->setTransformer(Placement());
    camera->set(-0.4f, 0.4f, -0.3f, 0.3f, 0.5f, 100.0f, 2.0f, 1.0f);
    ASSERT_TRUE(camera->setParam("Focal Blur", 0.2f));
    ASSERT_TRUE(camera->setParam("Parallax", 0.1f));
    camera->prepare(320, 240);
    const float focus = camera->getFocusDistance();
    const float nearPlane = camera->nearPlane();
    ASSERT_FLOAT_EQ(camera->aperture(), 0.5f);
    EXPECT_FALSE(camera->isPinhole());

    RenderContext context;
    std::mt19937 random(47);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    for (float offset : {-1.0f, 0.0f, 0.5f, 1.0f}) {
        const float shift = camera->lensShift(offset);
        // The shift for this offset moves the lens centre sideways from the eye, and blur spreads
        // the lens points around it.
        const float4 lensCentre = camera->eye() + camera->rightAxis() * shift;
        float widest = 0;
        for (int pass = 0; pass < 64; ++pass) {
            RayPacketQueryContext packet;
            packet.mnPass = pass;
            packet.mnPixelX = 3;
            packet.mnPixelY = -2;
            float x[4];
            float y[4];
            for (int k = 0; k < 4; ++k) {
                x[k] = uniform(random);
                y[k] = uniform(random);
            }
            SetSamples(packet, x, y);
            context.drawJitter();
            camera->generateRays(packet, context, offset);
            for (int k = 0; k < 4; ++k) {
                const float4 pinhole = camera->corner() + camera->du() * x[k] + camera->dv() * y[k];
                // The ray of an unshifted pinhole camera, stretched from the window to the focus
                // plane. With near 0.5 and a focus distance of 5 the factor is 10.
                const float4 onFocusPlane = camera->eye() + pinhole * (focus / nearPlane);
                const float4 start = Lane(packet.mvStart, k);
                const float4 direction = Lane(packet.mvDirection, k);
                const float4 lens = Lane(packet.mvLensPoint, k);
                // The direction spans the whole way from the lens point to the focus plane. The
                // start is already near / focus along it, so the rest is 1 - near / focus: 0.9 for
                // the same numbers.
                const float4 reached = start + direction * (1.0f - nearPlane / focus);
                EXPECT_LT(Distance(reached, onFocusPlane), 1e-4f) << offset << " " << k;
                EXPECT_LT(Distance(start, lens + direction * (nearPlane / focus)), 1e-5f);
                const float fromCentre = Distance(lens, lensCentre);
                EXPECT_LE(fromCentre, 0.49f * camera->aperture() + 1e-4f);
                widest = std::max(widest, fromCentre);
            }
        }
        // If the lens points bunched at the centre, the blur would be lost though the checks above
        // passed. With an aperture of 0.5 the widest has to exceed 0.15, and none may lie beyond
        // 0.245.
        EXPECT_GT(widest, 0.3f * camera->aperture()) << offset;
    }
}

TEST(PerspectiveCamera, ShiftWithoutBlurMovesTheWholeLensAndZeroFocusTakesThePinholePath) {
    Ref<PerspectiveCamera> camera(new PerspectiveCamera);
    ASSERT_TRUE(camera->setParam("Parallax", 0.1f));
    camera->prepare(100, 100);
    RenderContext context;
    RayPacketQueryContext packet;
    SetSamples(packet, {0.1f, 0.9f, 0.4f, 0.6f}, {0.2f, 0.3f, 0.8f, 0.5f});
    camera->generateRays(packet, context, -1.0f);  // the anaglyph left pass
    // Half the parallax times the offset gives 0.05 * -1. No blur is set, so the four lanes share
    // one lens point.
    for (int k = 0; k < 4; ++k)
        EXPECT_LT(Distance(Lane(packet.mvLensPoint, k), float4(-0.05f, 0, 0, 1)), 1e-6f);

    // Lens rays depend on near / focus, which has no usable value for a focus distance at or next
    // to zero of either sign. The pinhole path drops the eye shift as well: starts are expected
    // from the origin although the offset is -1 and the parallax 0.1.
    for (float focus : {0.0f, 1e-9f, -0.0f}) {
        ASSERT_TRUE(camera->setParam("Focus Distance", focus));
        ASSERT_TRUE(camera->setParam("Focal Blur", 0.3f));
        camera->prepare(100, 100);
        packet.mnPass = 5;
        camera->generateRays(packet, context, -1.0f);
        for (int k = 0; k < 4; ++k) {
            const float4 start = Lane(packet.mvStart, k);
            const float4 direction = Lane(packet.mvDirection, k);
            const float4 pinhole(-0.5f + packet.mvSampleX[k], -0.5f + packet.mvSampleY[k], -1, 0);
            EXPECT_EQ(direction, pinhole) << focus;
            EXPECT_LT(Distance(start, float4(0, 0, 0, 1) + pinhole), 1e-6f);
            EXPECT_TRUE(std::isfinite(start[0]) && std::isfinite(start[1]));
        }
    }
}

// Settings of a camera, followed by what it should report for them. Masks are listed for two
// passes, even where the camera has one.
struct EyeCase {
    bool anaglyph;
    int scheme;
    int views;
    bool interleaving;
    int passes;
    int viewsPerPixel;
    int masks[2];
};

TEST(PerspectiveCamera, AnaglyphPassesAndLenticularViewsGetTheirMasksAndEyeOffsets) {
    // Anaglyph mode wins over the view count: 5 views still report 1 per pixel and take 2 passes.
    // Without interleaving, 5 views also report 1. Scheme 2 yields the same masks as scheme 0.
    const EyeCase cases[] = {
        {false, 0, 1, true, 1, 1, {kChannelsAll, kChannelsAll}},
        {true, 0, 5, true, 2, 1, {kChannelsRed, kChannelsGreenBlue}},
        {true, 2, 1, true, 2, 1, {kChannelsRed, kChannelsGreenBlue}},
        {true, 1, 1, false, 2, 1, {kChannelsRedGreen, kChannelsBlue}},
        {false, 0, 5, true, 1, 5, {kChannelsAll, kChannelsAll}},
        {false, 0, 5, false, 1, 1, {kChannelsAll, kChannelsAll}},
    };
    for (const EyeCase& c : cases) {
        Ref<PerspectiveCamera> camera(new PerspectiveCamera);
        camera->setParam("Render anaglyph stereo", c.anaglyph);
        camera->setParam("Anaglyph stereo scheme", c.scheme);
        camera->setParam("Horizontal Views", c.views);
        camera->setParam("Horizontal Interleaving", c.interleaving);
        SCOPED_TRACE(testing::Message() << c.anaglyph << " " << c.scheme << " " << c.views);
        EXPECT_EQ(camera->getNumberOfPasses(), c.passes);
        EXPECT_EQ(camera->getNumberOfViews(), c.viewsPerPixel);
        EXPECT_EQ(camera->getPassChannelMask(0), c.masks[0]);
        EXPECT_EQ(camera->getPassChannelMask(1), c.masks[1]);
        for (int view = 0; view < c.views; ++view) {
            for (int pass = 0; pass < c.passes; ++pass) {
                // 99 lies outside the range from -1 to 1, so an offset that wasn't written is
                // noticed.
                float offset = 99;
                EXPECT_TRUE(camera->getEyeOffset(0, 0, pass, view, offset));
                // Anaglyph passes 0 and 1 give -1 and 1. Five interleaved views give 1, 0.5, 0,
                // -0.5 and -1. A single view takes the last branch, which also keeps a divisor of
                // 0 out of the formula.
                const float expected = c.anaglyph            ? 2.0f * pass - 1.0f
                                       : c.viewsPerPixel > 1 ? 1.0f - 2.0f * view / (c.views - 1)
                                                             : 0.0f;
                EXPECT_FLOAT_EQ(offset, expected) << view << " " << pass;
            }
        }
    }
}

TEST(PerspectiveCamera, TransformerIsKeptOnlyWhenItIsATransformer) {
    Ref<PerspectiveCamera> camera(new PerspectiveCamera);
    const Ref<ConstTransformer> placement = Placement();
    camera->setTransformer(placement);
    EXPECT_EQ(camera->getTransformer().get(), static_cast<ITransformer*>(placement.get()));
    camera->setTransformer(nullptr);
    EXPECT_FALSE(camera->getTransformer());
}

TEST(Cameras, AreCreatedByNameThroughTheContext) {
    // Declared before scope, so it is destroyed after it and outlives its use as the global
    // allocator.
    CountingAllocator allocator;
    ScopedGlobalAllocator scope(&allocator);
    {
        // The inner block releases the context and the cameras before the live blocks are counted;
        // a reference still held would keep its memory in the count.
        Ref<IContext> context = CreateContext(&allocator);
        ASSERT_TRUE(context);
        for (const char* name : {"PerspectiveCamera", "OrthographicCamera", "SphericalEnvCamera",
                                 "CylindricalEnvCamera"}) {
            Ref<ICamera> camera = context->createCamera(name);
            ASSERT_TRUE(camera) << name;
            EXPECT_STREQ(dynamic_cast<Camera*>(camera.get())->getType().name(), name);
        }
        // Neither name may give a camera: one is the class the loop casts to, the other a
        // transformer. Both have to return an empty reference.
        EXPECT_FALSE(context->createCamera("Camera"));
        EXPECT_FALSE(context->createCamera("ConstTransformer"));
        EXPECT_TRUE(DynamicRefCast<IPerspectiveCamera>(context->createCamera("PerspectiveCamera")));
    }
    EXPECT_EQ(allocator.liveBlocks(), 0u);
}

}  // namespace
