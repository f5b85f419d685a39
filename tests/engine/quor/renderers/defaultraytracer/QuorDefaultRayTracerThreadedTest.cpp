// Renders spread over the worker pool: results that must not depend on how tiles are shared
// out, cancels from the calling thread, and consecutive renders into one frame buffer.

#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "engine/quor/src/framebuffer/QuorFilmBoxFilter.h"
#include "engine/quor/src/framebuffer/QuorFilmBoxFilter1x1Inc.h"
#include "engine/quor/src/framebuffer/QuorIRect2D.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorDefaultRayTracer.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRenderContext.h"
#include "tests/engine/quor/renderers/defaultraytracer/QuorRenderKit.h"

namespace {

using namespace Quor;
using quor_test::GuardedPixels;
using quor_test::RenderScene;

// Flat-coloured triangles scattered in front of a perspective camera.
void ScatterFlatTriangles(RenderScene& world, int count, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int i = 0; i < count; ++i) {
        const float cx = 2.0f * u(rng), cy = 1.5f * u(rng), cz = -5.0f + 2.0f * u(rng);
        std::vector<float> p;
        for (int k = 0; k < 3; ++k)
            p.insert(p.end(), {cx + u(rng), cy + u(rng), cz + u(rng)});
        const float4 colour(0.5f + 0.5f * u(rng), 0.5f + 0.5f * u(rng), 0.5f + 0.5f * u(rng), 1.0f);
        world.addMesh(p, {0, 1, 2}, Ref<Shader>(new quor_test::FlatShader(colour)));
    }
    world.finish();
    world.scene->setCamera(quor_test::Perspective(-0.5f, 0.5f, -0.3f, 0.3f, 1.0f));
}

std::vector<uint32_t> RenderWhole(RenderScene& world, int threads, int w, int h) {
    GuardedPixels pixels(w, h);
    Ref<DefaultRayTracer> renderer = quor_test::MakeRenderer(threads);
    renderer->setFramebuffer(pixels.framebuffer());
    EXPECT_TRUE(renderer->render(world.scene, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr));
    EXPECT_TRUE(pixels.guardsIntact());
    return pixels.words();
}

TEST(QuorDefaultRayTracerThreaded, TilesAreTheSameForOneThreadAllThreadsAndAnyRegions) {
    constexpr int W = 37, H = 21;
    RenderScene world;
    ScatterFlatTriangles(world, 40, 5);
    const std::vector<uint32_t> single = RenderWhole(world, 1, W, H);
    EXPECT_EQ(RenderWhole(world, 0, W, H), single);

    // Four regions whose corners lie off the 16-pixel grid, each rendered into a frame buffer
    // of its own size as the bridge does, then put together.
    std::vector<uint32_t> assembled(single.size(), 0u);
    Ref<DefaultRayTracer> renderer = quor_test::MakeRenderer();
    for (auto [x, y, w, h] :
         {std::array{0, 0, 13, 9}, {13, 0, 24, 9}, {0, 9, 13, 12}, {13, 9, 24, 12}}) {
        GuardedPixels part(w, h);
        renderer->setFramebuffer(part.framebuffer());
        ASSERT_TRUE(
            renderer->render(world.scene, 0, 0, w, h, x, y, W, H, nullptr, nullptr, nullptr));
        EXPECT_TRUE(part.guardsIntact());
        const std::vector<uint32_t> words = part.words();
        for (int row = 0; row < h; ++row)
            std::copy_n(words.begin() + 4 * row * w, 4 * w,
                        assembled.begin() + 4 * ((y + row) * W + x));
    }
    EXPECT_EQ(assembled, single);

    // The same regions written in place into one full frame buffer.
    GuardedPixels full(W, H);
    renderer->setFramebuffer(full.framebuffer());
    for (auto [x, y, w, h] :
         {std::array{0, 0, 13, 9}, {13, 0, 24, 9}, {0, 9, 13, 12}, {13, 9, 24, 12}})
        ASSERT_TRUE(
            renderer->render(world.scene, x, y, w, h, x, y, W, H, nullptr, nullptr, nullptr));
    EXPECT_TRUE(full.guardsIntact());
    EXPECT_EQ(full.words(), single);
}

TEST(QuorDefaultRayTracerThreaded, CancelStopsBeforeTheLastTileAndWritesOnlyFinishedWork) {
    constexpr int W = 512, H = 512;
    RenderScene world;
    ScatterFlatTriangles(world, 400, 9);
    const std::vector<uint32_t> reference = RenderWhole(world, 0, W, H);

    // The pool asks the callback only while tiles remain to be handed out: on a loaded
    // machine the workers can take every tile before it asks once, and then nothing is
    // cancelled. So the render is tried until a cancel lands; a cancel that never works fails
    // every try.
    std::unique_ptr<GuardedPixels> cancelled;
    for (int attempt = 0; attempt < 20 && cancelled == nullptr; ++attempt) {
        auto pixels = std::make_unique<GuardedPixels>(W, H);
        Ref<DefaultRayTracer> renderer = quor_test::MakeRenderer();
        renderer->setFramebuffer(pixels->framebuffer());
        Ref<quor_test::CancelAfter> cancel(new quor_test::CancelAfter(1));
        EXPECT_TRUE(
            renderer->render(world.scene, 0, 0, 0, 0, 0, 0, 0, 0, cancel, nullptr, nullptr));
        int aborted = 0;
        for (int t = 0; t < renderer->getThreadCount(); ++t)
            aborted += renderer->getRenderContext(t)->isAborted();
        if (aborted == 0) continue;
        EXPECT_EQ(aborted, renderer->getThreadCount()) << "a cancel stops every worker";
        cancelled = std::move(pixels);
    }
    ASSERT_NE(cancelled, nullptr) << "no render of twenty was cancelled";
    const GuardedPixels& pixels = *cancelled;
    EXPECT_TRUE(pixels.guardsIntact());

    // Every pixel is either untouched or what the full render shows; the last tiles were
    // never handed out. How much was written before the cancel arrived depends on the
    // machine's load, so only the stop itself is checked, not its timing.
    const std::vector<uint32_t> words = pixels.words();
    int untouched = 0;
    for (std::size_t i = 0; i < words.size(); i += 4) {
        if (words[i] == GuardedPixels::kPattern && words[i + 3] == GuardedPixels::kPattern) {
            ++untouched;
            continue;
        }
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ(words[i + static_cast<std::size_t>(k)],
                      reference[i + static_cast<std::size_t>(k)])
                << "pixel " << i / 4;
    }
    EXPECT_GT(untouched, 0);
    EXPECT_EQ(words[words.size() - 4], GuardedPixels::kPattern);
}

class Halves : public ::testing::TestWithParam<bool> {};

// Side-by-side views rendered one after the other, each through its own viewport and clipping
// rectangle, fill their own halves only.
TEST_P(Halves, TwoRendersWithDifferentRectanglesFillTheirOwnHalves) {
    constexpr int W = 64, H = 32;
    const float4 red(1, 0, 0, 1), green(0, 1, 0, 1);
    RenderScene left, right;
    left.addQuad(-10, -10, 10, 10, -3, Ref<Shader>(new quor_test::FlatShader(red)));
    right.addQuad(-10, -10, 10, 10, -3, Ref<Shader>(new quor_test::FlatShader(green)));
    for (RenderScene* world : {&left, &right}) {
        world->finish();
        world->scene->setCamera(quor_test::Perspective(-0.5f, 0.5f, -0.5f, 0.5f, 1.0f));
    }
    GuardedPixels pixels(W, H);
    pixels.fill(float4());
    Ref<DefaultRayTracer> renderer = quor_test::MakeRenderer();
    if (GetParam()) renderer->setFilm(Ref<IFilm>(new FilmBoxFilter1x1Inc));
    renderer->setFramebuffer(pixels.framebuffer());
    IRect2D leftHalf(0, 0, W / 2, H), rightHalf(W / 2, 0, W / 2, H);
    ASSERT_TRUE(
        renderer->render(left.scene, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, &leftHalf, &leftHalf));
    ASSERT_TRUE(
        renderer->render(right.scene, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, &rightHalf, &rightHalf));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const float4 p = pixels.pixel(x, y);
            const float4& expected = x < W / 2 ? red : green;
            for (int k = 0; k < 4; ++k)
                ASSERT_NEAR(p[static_cast<std::size_t>(k)], expected[static_cast<std::size_t>(k)],
                            1e-6f)
                    << x << ", " << y;
        }
    EXPECT_TRUE(pixels.guardsIntact());
}

INSTANTIATE_TEST_SUITE_P(QuorDefaultRayTracerThreaded, Halves, ::testing::Bool(),
                         [](const auto& info) {
                             return std::string(info.param ? "ProgressiveFilm" : "BoxFilm");
                         });

}  // namespace
