/*
 * Renders small scenes with known geometry through the ray tracer and compares the resulting
 * pixels, tile counts and per-thread settings with values worked out independently. A test builds
 * a world, finishes it, gives the scene a camera, attaches a frame buffer to a renderer and then
 * calls render. The pixel buffers carry guards around the image, so a write outside it shows up
 * even when the image itself is right. The progressive tests also depend on state kept between
 * renders: the film's pass number, the accumulated pixels and the tile statistics in the frame
 * buffer.
 */
#include "engine/quor/src/renderers/defaultraytracer/QuorDefaultRayTracer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/quor/src/framebuffer/QuorFilmBoxFilter.h"
#include "engine/quor/src/framebuffer/QuorFilmBoxFilter1x1Inc.h"
#include "engine/quor/src/framebuffer/QuorFilmMitchellFilter.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRenderContext.h"
#include "tests/engine/quor/asset/QuorLogCapture.h"
#include "tests/engine/quor/renderers/defaultraytracer/QuorRenderKit.h"

namespace {

using namespace Quor;
using quor_test::GuardedPixels;
using quor_test::RenderScene;

constexpr double kPi = 3.14159265358979323846;

// One threshold with the two values derived from it. The noise threshold is the input capped at 1,
// and the sample limit is 8192 divided by the input squared, cut to a whole number and capped at
// 131072.
struct ThresholdCase {
    float threshold;
    float noise;
    int samples;
};

class Thresholds : public ::testing::TestWithParam<ThresholdCase> {};

TEST_P(Thresholds, DerivedValuesFollowTheAdaptiveThreshold) {
    const ThresholdCase c = GetParam();
    Ref<DefaultRayTracer> renderer = quor_test::MakeRenderer();
    ASSERT_TRUE(renderer->setParam("adaptive tiling threshold", c.threshold));
    EXPECT_EQ(renderer->getNoiseThreshold(), c.noise);
    EXPECT_EQ(renderer->getMaxSamples(), c.samples);
    // A threshold of 1 gives the base limit of 8192, so the next call has to recompute the limit
    // and cannot pass on a stale value.
    renderer->setNoiseThreshold(1.0f);
    EXPECT_EQ(renderer->getMaxSamples(), 8192);
    // The limit follows the value passed in, not the capped one: for 10 it must be 81 again,
    // whereas the capped noise threshold of 1 would give 8192.
    renderer->setNoiseThreshold(c.threshold);
    EXPECT_EQ(renderer->getMaxSamples(), c.samples);

    // Each context gets the threshold over 25.6 and the limit at every render.
    RenderScene world;
    world.addQuad(-1, -1, 1, 1, -3);
    world.finish();
    world.scene->setCamera(quor_test::Perspective(-0.5f, 0.5f, -0.5f, 0.5f, 1.0f));
    GuardedPixels pixels(8, 8);
    renderer->setFramebuffer(pixels.framebuffer());
    // Width and height both zero ask for the whole frame buffer; a zero in just one of them is
    // refused, as the refusal test shows.
    ASSERT_TRUE(renderer->render(world.scene, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr));
    for (int t = 0; t < renderer->getThreadCount(); ++t) {
        // With a noise threshold of 0.5 a context holds 0.5 / 25.6 = 0.01953125. The contexts are
        // read after the render because that is when they receive these values.
        EXPECT_FLOAT_EQ(renderer->getRenderContext(t)->getNoiseThreshold(), c.noise / 25.6f);
        EXPECT_EQ(renderer->getRenderContext(t)->getMaximumSamples(), c.samples);
    }
}

// The cases cover both caps. 0.1 would give 819200 samples and is held to 131072, 0.25 reaches
// 131072 exactly, and 10 gives 81.92, which is cut to 81. From 2 upwards the noise threshold stays
// at 1 while the limit keeps falling.
INSTANTIATE_TEST_SUITE_P(
    QuorDefaultRayTracer, Thresholds,
    ::testing::Values(ThresholdCase{0.1f, 0.1f, 131072}, ThresholdCase{0.25f, 0.25f, 131072},
                      ThresholdCase{0.5f, 0.5f, 32768}, ThresholdCase{1.0f, 1.0f, 8192},
                      ThresholdCase{2.0f, 1.0f, 2048}, ThresholdCase{4.0f, 1.0f, 512},
                      ThresholdCase{10.0f, 1.0f, 81}));

TEST(QuorDefaultRayTracer, StartsWithAllProcessorsAndClampsTheThreadCount) {
    Ref<DefaultRayTracer> renderer = quor_test::MakeRenderer();
    int threads = 0;
    ASSERT_TRUE(renderer->getParam("max number of threads", &threads));
    // By default the thread count equals the number of render contexts, which is also the upper
    // bound for the requests below.
    EXPECT_EQ(threads, renderer->getNumberOfRenderContexts());
    EXPECT_GE(threads, 1);
    // -3 and 0 come out as 1, and 1000 comes out as the number of contexts.
    for (int asked : {-3, 0, 1, 1000}) {
        renderer->setParam("max number of threads", asked);
        EXPECT_EQ(renderer->getThreadCount(),
                  std::clamp(asked, 1, renderer->getNumberOfRenderContexts()));
    }
    // The base's default film is there from the start.
    EXPECT_TRUE(dynamic_cast<FilmBoxFilter1x1*>(renderer->getFilm().get()) != nullptr);
}

TEST(QuorDefaultRayTracer, CutsTheRegionIntoSixteenPixelTiles) {
    RenderScene world;
    world.addQuad(-1, -1, 1, 1, -3);
    world.finish();
    world.scene->setCamera(quor_test::Perspective(-0.5f, 0.5f, -0.5f, 0.5f, 1.0f));
    Ref<DefaultRayTracer> renderer = quor_test::MakeRenderer();
    GuardedPixels pixels(100, 40);
    renderer->setFramebuffer(pixels.framebuffer());
    // Partial tiles count as whole ones: 100 x 40 needs 7 columns and 3 rows, hence 21, and 17 x 1
    // needs a second tile for its last column.
    for (auto [w, h, tiles] : {std::tuple{100, 40, 21}, {16, 16, 1}, {17, 1, 2}, {20, 3, 2}}) {
        quor_test::LogCapture log;
        ASSERT_TRUE(
            renderer->render(world.scene, 0, 0, w, h, 0, 0, 100, 40, nullptr, nullptr, nullptr));
        // The newline in the search text ends the number, so an expected 2 is not satisfied by a
        // logged 21.
        EXPECT_NE(log.text().find("Tiles to process " + std::to_string(tiles) + "\n"),
                  std::string::npos)
            << w << " x " << h;
    }
    EXPECT_TRUE(pixels.guardsIntact());
}

// A frame buffer with 30 × 20 pixels, the renderer writing into it only where asked.
struct RefusalFixture : ::testing::Test {
    RenderScene world;
    GuardedPixels pixels{30, 20};
    Ref<DefaultRayTracer> renderer = quor_test::MakeRenderer();
    RefusalFixture() {
        // At depth 3 the camera sees 1.5 units to each side of the axis, so this quad fills the
        // view and a rendered pixel is never background.
        world.addQuad(-10, -10, 10, 10, -3);
        world.finish();
        world.scene->setCamera(quor_test::Perspective(-0.5f, 0.5f, -0.5f, 0.5f, 1.0f));
        // The fill also sets alpha to 0.25, which the opaque quad's alpha of 1 cannot be mistaken
        // for. It is exactly representable, so the checks can compare without a tolerance.
        pixels.fill(float4(0.25f, 0.25f, 0.25f, 0.25f));
        renderer->setFramebuffer(pixels.framebuffer());
    }
    bool untouched() const {
        for (int y = 0; y < pixels.height; ++y)
            for (int x = 0; x < pixels.width; ++x)
                if (pixels.pixel(x, y) != float4(0.25f, 0.25f, 0.25f, 0.25f)) return false;
        return pixels.guardsIntact();
    }
};

TEST_F(RefusalFixture, RequestsThatCannotBeServedAnswerFalseAndTouchNothing) {
    // The region's corner is passed twice, as the place in the frame buffer and as the place in
    // the 30 x 20 image, so each pixel shows the same part of the view wherever the region starts.
    auto render = [&](int x, int y, int w, int h) {
        return renderer->render(world.scene, x, y, w, h, x, y, 30, 20, nullptr, nullptr, nullptr);
    };
    EXPECT_FALSE(renderer->render(nullptr, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr));
    EXPECT_FALSE(render(0, 0, 10, 0));
    EXPECT_FALSE(render(0, 0, -5, 10));
    EXPECT_FALSE(render(0, 0, 10, -1));
    EXPECT_FALSE(render(40, 0, 10, 10));   // beyond the frame buffer
    // This region covers columns -20 to -11, so nothing of it is left after cutting it to the
    // frame buffer.
    EXPECT_FALSE(render(-20, 0, 10, 10));  // before it
    EXPECT_TRUE(untouched());

    // No camera in the scene.
    RenderScene empty;
    empty.finish();
    EXPECT_FALSE(renderer->render(empty.scene, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr));
    // A film of a foreign class leaves the renderer without one.
    renderer->setFilm(nullptr);
    EXPECT_FALSE(renderer->getFilm());
    EXPECT_FALSE(render(0, 0, 30, 20));
    // A usable film goes back in so that the refusals below can only come from the frame buffer.
    renderer->setFilm(Ref<IFilm>(new FilmBoxFilter1x1));
    // A frame buffer without pixels.
    renderer->setFramebuffer(Ref<IFramebuffer>(new Framebuffer));
    EXPECT_FALSE(render(0, 0, 30, 20));
    renderer->setFramebuffer(nullptr);
    EXPECT_FALSE(render(0, 0, 30, 20));
    EXPECT_TRUE(untouched());
}

TEST_F(RefusalFixture, ARegionStickingOutOfTheFrameBufferIsCutToIt) {
    // From (20, 12) only 10 x 8 of the requested 25 x 30 pixels lie inside the 30 x 20 frame, and
    // the render still succeeds.
    ASSERT_TRUE(
        renderer->render(world.scene, 20, 12, 25, 30, 20, 12, 30, 20, nullptr, nullptr, nullptr));
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x) {
            // Lower bounds are enough here, because the loops already end at the frame's right and
            // top limits.
            const bool inside = x >= 20 && y >= 12;
            EXPECT_EQ(pixels.pixel(x, y)[3], inside ? 1.0f : 0.25f) << x << ", " << y;
        }
    EXPECT_TRUE(pixels.guardsIntact());
}

// Anaglyph stereo renders every tile twice, each eye into its own channels, then merges the
// alpha: a flat surface comes out whole.
TEST(QuorDefaultRayTracer, AnaglyphEyesFillTheirChannelsAndMergeTheAlpha) {
    RenderScene world;
    // The three colour channels differ, so a channel written by the wrong eye or left out changes
    // the result.
    const float4 colour(0.2f, 0.4f, 0.6f, 1.0f);
    world.addQuad(-10, -10, 10, 10, -3, Ref<Shader>(new quor_test::FlatShader(colour)));
    world.finish();
    Ref<PerspectiveCamera> camera = quor_test::Perspective(-0.5f, 0.5f, -0.5f, 0.5f, 1.0f);
    camera->setParam("Render anaglyph stereo", true);
    world.scene->setCamera(camera);
    GuardedPixels pixels(37, 21);
    // Starting from zero makes a channel that neither eye writes visible as 0.
    pixels.fill(float4());
    Ref<DefaultRayTracer> renderer = quor_test::MakeRenderer();
    renderer->setFramebuffer(pixels.framebuffer());
    ASSERT_TRUE(renderer->render(world.scene, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr));
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 37; ++x)
            ASSERT_EQ(pixels.pixel(x, y), colour) << x << ", " << y;
    EXPECT_TRUE(pixels.guardsIntact());
}

// Films of every kind with three interleaved views on a frame of odd size: no filter is run
// past its tile and no write leaves the frame buffer.
TEST(QuorDefaultRayTracer, SeveralViewsStayWithinEveryFilmsTiles) {
    RenderScene world;
    world.addQuad(-10, -10, 10, 10, -3,
                  Ref<Shader>(new quor_test::FlatShader(float4(0.5f, 0.5f, 0.5f, 1.0f))));
    world.finish();
    Ref<PerspectiveCamera> camera = quor_test::Perspective(-0.5f, 0.5f, -0.5f, 0.5f, 1.0f);
    // The views are interleaved across the pixels, and 37 x 21 leaves partial tiles 5 pixels wide
    // and 5 high at the far edges, where an overrun would reach the guards.
    camera->setParam("Horizontal Views", 3);
    world.scene->setCamera(camera);
    ASSERT_EQ(camera->getNumberOfViews(), 3);
    for (Ref<IFilm> film :
         {Ref<IFilm>(new FilmBoxFilter1x1), Ref<IFilm>(new FilmBoxFilter2x2),
          Ref<IFilm>(new FilmMitchellFilter8x), Ref<IFilm>(new FilmBoxFilter1x1Inc)}) {
        // Each film gets its own buffer and renderer, so a damaged guard points to the film just
        // used.
        GuardedPixels pixels(37, 21);
        Ref<DefaultRayTracer> renderer = quor_test::MakeRenderer();
        renderer->setFilm(film);
        renderer->setFramebuffer(pixels.framebuffer());
        ASSERT_TRUE(
            renderer->render(world.scene, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr));
        EXPECT_TRUE(pixels.guardsIntact());
    }
}

// The scene of one camera kind and what its projection must show.
struct ProjectionCase {
    bool perspective;
    const char* name;
};

class Projection : public ::testing::TestWithParam<ProjectionCase> {};

// A quad and a sphere seen through a 120 × 80 window of pixel size 0.01: every pixel away from
// an outline shows what brute force finds on its centre ray, and the covered areas match the
// closed-form projections.
TEST_P(Projection, RenderShowsMeshAndSphereAsBruteForceAndProjectionSay) {
    const bool perspective = GetParam().perspective;
    constexpr int W = 120, H = 80;
    constexpr float kL = -0.6f, kR = 0.6f, kB = -0.4f, kT = 0.4f, kNear = 1.0f;
    constexpr double kPixelArea = 0.01 * 0.01;
    RenderScene world;
    double quadArea, sphereArea;
    if (perspective) {
        // Scaling from depth 4 to the window at depth 1 divides by 4: x runs from -0.55 to -0.25
        // and y from -0.2 to 0.2.
        world.addQuad(-2.2f, -0.8f, -1.0f, 0.8f, -4.0f);  // projects to 0.3 × 0.4
        world.addSphere(0.0f, 0.0f, -5.0f, 1.0f);
        quadArea = 0.3 * 0.4;
        // The sphere's outline is where rays touch it, not its radius over its distance. With
        // radius 1 at distance 5 the sine is 1/5, so the tangent is 1 / sqrt(24), about 0.204, and
        // the disc covers about 1309 pixels.
        const double tanA = 1.0 / std::sqrt(24.0);
        sphereArea = kPi * tanA * tanA;
        world.scene->setCamera(quor_test::Perspective(kL, kR, kB, kT, kNear));
    } else {
        // Without perspective the size does not depend on depth, so the quad is given directly in
        // the window coordinates that the other case projects to.
        world.addQuad(-0.55f, -0.2f, -0.25f, 0.2f, -4.0f);
        world.addSphere(0.2f, 0.0f, -5.0f, 0.2f);
        quadArea = 0.3 * 0.4;
        sphereArea = kPi * 0.04;
        world.scene->setCamera(quor_test::Orthographic(kL, kR, kB, kT, kNear));
    }
    world.finish();
    GuardedPixels pixels(W, H);
    Ref<DefaultRayTracer> renderer = quor_test::MakeRenderer();
    renderer->setFramebuffer(pixels.framebuffer());
    ASSERT_TRUE(renderer->render(world.scene, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr));
    EXPECT_TRUE(pixels.guardsIntact());

    // The camera ray of window position (u, v): from the window along its direction.
    auto rayAt = [&](double u, double v) {
        // u and v run from 0 to 1 across the window. The perspective camera sits at the origin, so
        // the window point doubles as the ray's direction, left unnormalised.
        const double wx = kL + (kR - kL) * u, wy = kB + (kT - kB) * v;
        if (perspective)
            return std::pair{std::array<double, 3>{wx, wy, -kNear},
                             std::array<double, 3>{wx, wy, -kNear}};
        return std::pair{std::array<double, 3>{wx, wy, -kNear},
                         std::array<double, 3>{0.0, 0.0, -1.0}};
    };
    // Returns 0 for a miss, 1 for the mesh and 2 for the sphere, the same codes that the rendered
    // pixels carry in their third channel.
    auto kindAt = [&](double u, double v) {
        const auto [o, d] = rayAt(u, v);
        const auto hit = world.bruteForce(o, d);
        return !hit ? 0 : (hit->sphere ? 2 : 1);
    };
    int compared = 0;
    long quadPixels = 0, spherePixels = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const float4 p = pixels.pixel(x, y);
            // Alpha is tested first, because a third channel of 0 alone would not tell background
            // from a hit.
            const int shown = p[3] == 0.0f ? 0 : static_cast<int>(p[2]);
            quadPixels += shown == 1;
            spherePixels += shown == 2;
            const auto [u, v] = quor_test::PixelCentre(x, y, W, H);
            const int kind = kindAt(u, v);
            bool edge = false;
            // Four probes at 0.4 of a pixel from the centre look for an outline crossing the
            // pixel. If one of them hits another kind of object, the pixel is left out of the
            // exact comparison but still counts towards the areas.
            for (double du : {-0.4, 0.4})
                for (double dv : {-0.4, 0.4})
                    edge = edge || kindAt(u + du / W, v + dv / H) != kind;
            if (edge) continue;
            ++compared;
            ASSERT_EQ(shown, kind) << x << ", " << y;
            if (kind == 0) {
                EXPECT_EQ(p, float4());
                continue;
            }
            const auto [o, d] = rayAt(u, v);
            const auto hit = world.bruteForce(o, d);
            // The tolerance is relative: the orthographic quad lies 3 from the window, so its
            // distance may be off by 0.0003.
            EXPECT_NEAR(p[1], hit->t, 1e-4 * hit->t) << x << ", " << y;
            if (kind == 1) {
                EXPECT_EQ(p[0], static_cast<float>(hit->index)) << x << ", " << y;
            }
        }
    // At least 7680 of the 9600 pixels must have been compared, so skipping outlines cannot
    // quietly empty the test.
    EXPECT_GT(compared, W * H * 8 / 10);
    // Outline pixels go either way: the areas agree to within the perimeter.
    const double quadExpected = quadArea / kPixelArea, sphereExpected = sphereArea / kPixelArea;
    // The quad measures 30 x 40 pixels, so its perimeter is 140 and the allowance is half a pixel
    // along it: 1200 give or take 70.
    EXPECT_NEAR(static_cast<double>(quadPixels), quadExpected, 0.5 * 140.0);
    // The same half pixel along the circle's circumference, with the radius recovered from the
    // expected area: about 64 pixels for the perspective sphere.
    EXPECT_NEAR(static_cast<double>(spherePixels), sphereExpected,
                0.5 * 2.0 * kPi * std::sqrt(sphereExpected / kPi));
    EXPECT_GT(quadPixels, 1000);
    EXPECT_GT(spherePixels, 1000);
}

INSTANTIATE_TEST_SUITE_P(QuorDefaultRayTracer, Projection,
                         ::testing::Values(ProjectionCase{true, "Perspective"},
                                           ProjectionCase{false, "Orthographic"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The colour of a sample is its pass number: the progressive film's running mean after N passes
// is (N − 1) / 2.
class PassShader : public Shader {
  public:
    uint32_t getRequiredVertexAttributes() const override { return 0; }
    ColorPCA shade(const RayQueryContext& ray, const SurfaceContext&,
                   RenderContext&) const override {
        ColorPCA result;
        // Only the red channel varies with the pass. The others are constant, so their mean has to
        // stay put and exposes wrong blending weights.
        result.color = float4(static_cast<float>(ray.mnPass), 1.0f, 0.5f, 1.0f);
        result.alpha = float4(1.0f, 1.0f, 1.0f, 0.0f);
        return result;
    }
};

// Two 16 × 16 tiles seen head-on: a flat one on the left, a noisy one on the right. Samples
// stray up to a pixel from their pixel, so the flat surface reaches a pixel into the right tile.
struct ProgressiveFixture : ::testing::Test {
    RenderScene world;
    GuardedPixels pixels{32, 16};
    Ref<DefaultRayTracer> renderer = quor_test::MakeRenderer();
    Ref<FilmBoxFilter1x1Inc> film{new FilmBoxFilter1x1Inc};
    // Initialised from pixels, so it must stay declared after it. The tests read the tile
    // statistics through this same object.
    Ref<Framebuffer> fb = pixels.framebuffer();

    ProgressiveFixture() {
        renderer->setFilm(film);
        renderer->setFramebuffer(fb);
        film->setBlendRender(true);
        pixels.fill(float4());
        // One world unit is one pixel, so the quads' x coordinates below read directly as pixel
        // columns.
        world.scene->setCamera(quor_test::Orthographic(0.0f, 32.0f, 0.0f, 16.0f, 0.0f));
    }
    // Runs one progressive pass. Passes must come in order from 0, because each is blended into
    // what the earlier ones left in the buffer; pass 0 also clears the tile statistics so that
    // every tile takes part again.
    void pass(int n) {
        film->setBlendIteration(n);
        if (n == 0) fb->resetTileStats();
        ASSERT_TRUE(
            renderer->render(world.scene, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr));
    }
    bool active(int tile) const { return fb->getTileStats(tile)->active; }
};

TEST_F(ProgressiveFixture, PassesHoldTheRunningMean) {
    world.addQuad(-1.0f, -1.0f, 40.0f, 20.0f, -1.0f, Ref<Shader>(new PassShader));
    world.finish();
    // Passes 0 to 19 sum to 190, so the mean is 9.5. Twenty passes also end well before the first
    // pass at which these tests see a tile stop.
    constexpr int kPasses = 20;
    for (int n = 0; n < kPasses; ++n)
        pass(n);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) {
            const float4 p = pixels.pixel(x, y);
            EXPECT_NEAR(p[0], (kPasses - 1) / 2.0f, 1e-3f);
            EXPECT_NEAR(p[1], 1.0f, 1e-5f);
            EXPECT_NEAR(p[3], 1.0f, 1e-5f);
        }
    EXPECT_TRUE(pixels.guardsIntact());
}

TEST_F(ProgressiveFixture, AFlatTileStopsAtPass128AndANoisyOneRunsOn) {
    // The flat quad ends at 17.5, beyond the 17 that a sample of the left tile can reach, so no
    // noise gets into that tile.
    world.addQuad(-2.0f, -2.0f, 17.5f, 20.0f, -1.0f,
                  Ref<Shader>(new quor_test::FlatShader(float4(0.3f, 0.6f, 0.9f, 1.0f))));
    world.addQuad(17.5f, -2.0f, 40.0f, 20.0f, -1.0f, Ref<Shader>(new quor_test::NoiseShader));
    world.finish();
    for (int n = 0; n < 128; ++n) {
        pass(n);
        ASSERT_TRUE(active(0) && active(1)) << n;
    }
    // Pass 128 is the first that may stop a tile; the loop above requires both to stay active
    // through pass 127.
    pass(128);
    EXPECT_FALSE(active(0));
    EXPECT_TRUE(active(1));
    EXPECT_EQ(fb->getTileStats(0)->lastPass, 128);
    // The stopped tile is skipped: its pixels stay as they were.
    const float4 flat = pixels.pixel(3, 3);
    // Wiping the buffer makes the skip visible: a tile that is still rendered writes new values,
    // and a stopped one stays at zero.
    pixels.fill(float4(0.0f, 0.0f, 0.0f, 0.0f));
    pass(129);
    EXPECT_EQ(pixels.pixel(3, 3), float4());
    EXPECT_NE(pixels.pixel(20, 3), float4());
    EXPECT_NEAR(flat[0], 0.3f, 1e-5f);
}

TEST_F(ProgressiveFixture, ThresholdTenStopsEveryTileAtPass81) {
    world.addQuad(-2.0f, -2.0f, 17.5f, 20.0f, -1.0f,
                  Ref<Shader>(new quor_test::FlatShader(float4(0.3f, 0.6f, 0.9f, 1.0f))));
    world.addQuad(17.5f, -2.0f, 40.0f, 20.0f, -1.0f, Ref<Shader>(new quor_test::NoiseShader));
    world.finish();
    // Gives a sample limit of 81. The noisy tile, which runs on past pass 128 at the default
    // threshold, has to stop here too.
    renderer->setParam("adaptive tiling threshold", 10.0f);
    for (int n = 0; n < 81; ++n) {
        pass(n);
        ASSERT_TRUE(active(0) && active(1)) << n;
    }
    pass(81);
    EXPECT_FALSE(active(0));
    EXPECT_FALSE(active(1));
}

TEST_F(ProgressiveFixture, ShownAdaptiveTilingMarksStoppedTiles) {
    world.addQuad(-1.0f, -1.0f, 40.0f, 20.0f, -1.0f,
                  Ref<Shader>(new quor_test::FlatShader(float4(0.3f, 0.6f, 0.9f, 1.0f))));
    world.finish();
    renderer->setParam("adaptive tiling threshold", 10.0f);
    renderer->setParam("show adaptive tiling", true);
    // The end is inclusive because pass 81 is the one that stops the tiles and so the first that
    // can show them marked.
    for (int n = 0; n <= 81; ++n)
        pass(n);
    // Inside a stopped tile the marking shows instead of the surface's 0.3, 0.6, 0.9.
    EXPECT_EQ(pixels.pixel(5, 7), float4(1.0f, 0.5f, 0.5f, 0.5f));
    // These points lie on the outermost pixels of the two tiles: columns 0 and 15 and rows 0 and
    // 15 of the left one, columns 16 and 31 of the right one. The border has its own colour, so
    // neighbouring tiles can be told apart.
    for (auto [x, y] : {std::pair{0, 7}, {15, 7}, {5, 0}, {5, 15}, {16, 3}, {31, 3}})
        EXPECT_EQ(pixels.pixel(x, y), float4(0.5f, 0.5f, 0.0f, 0.0f)) << x << ", " << y;
    EXPECT_TRUE(pixels.guardsIntact());
}

}  // namespace
