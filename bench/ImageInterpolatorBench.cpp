// The image interpolator at 1920 x 1080 in float pixels (as the ray tracer asks): the first
// in-between view of a pair (solver made, flow solved both ways), a further view of the same
// pair (one warp), and a repeated request of the first (a search of the results cache).
// Each is timed in one run; the counters give further / first, which should stay at or
// below 0.25, and repeated / first.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/imageinterpolator/KivImageInterpolator.h"
#include "engine/rendercore/source/texturekeys/KivMarvaneTextureKeyFunctions.h"
#include "scene/source/KivMarvaneTextureKey.h"

namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;
constexpr int kShift = 6;  // pixels between the two views

// Smooth random pictures (value noise of 8-pixel cells) kShift apart.
std::vector<float> View(int shift) {
    std::mt19937 random(1080u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const int cells = (kWidth + kShift) / 8 + 2, rows = kHeight / 8 + 2;
    std::vector<float> lattice(static_cast<size_t>(cells) * rows);
    for (float& v : lattice)
        v = unit(random);
    std::vector<float> pixels(static_cast<size_t>(kWidth) * kHeight * 4, 1.0f);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            const float fx = (x + shift) / 8.0f, fy = y / 8.0f;
            const int i = static_cast<int>(fx), j = static_cast<int>(fy);
            const float u = fx - i, v = fy - j;
            const auto l = [&](int a, int b) {
                return lattice[static_cast<size_t>(b) * cells + a];
            };
            const float value = (1 - v) * ((1 - u) * l(i, j) + u * l(i + 1, j)) +
                                v * ((1 - u) * l(i, j + 1) + u * l(i + 1, j + 1));
            for (int c = 0; c < 3; ++c)
                pixels[(static_cast<size_t>(y) * kWidth + x) * 4 + c] = value * (0.5f + 0.25f * c);
        }
    return pixels;
}

template <typename F>
double Seconds(F f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void FurtherViewOverFirst(benchmark::State& state) {
    RenderState* noState = nullptr;
    KivImageInterpolator interpolator(&noState);
    for (int v = 0; v < 2; ++v) {
        std::vector<float> pixels = View(v == 0 ? kShift : 0);
        RenderDrawBuffer buffer{};
        buffer.imageHeight = kHeight;
        buffer.imageWidth = kWidth;
        buffer.tileRect = KivVRect{0, 0, kHeight, kWidth};
        buffer.bitsPerChannel = 32;
        buffer.pixels = reinterpret_cast<uint8_t*>(pixels.data());
        KivIISourceImage view(&interpolator.Pool());
        if (!view.AllocateForCopyOf(buffer, true)) {
            state.SkipWithError("no memory for the views");
            return;
        }
        view.fOffset = static_cast<float>(v);
        KivMarvaneTextureKey key;
        key.MakeDefaultMarvaneTextureKey(v + 1, "views");
        view.fTextureKey = TulAbstractTextureKey(key);
        interpolator.AddImageToSourceSequence(view);
    }
    double first = 0.0, further = 0.0, repeated = 0.0;
    bool served = true;
    for (auto _ : state) {
        KivIISourceImage out(nullptr);
        first = Seconds([&] { served &= interpolator.InterpolateBetweenImages(out, 0.5f, 32, 0); });
        further =
            Seconds([&] { served &= interpolator.InterpolateBetweenImages(out, 0.25f, 32, 0); });
        repeated =
            Seconds([&] { served &= interpolator.InterpolateBetweenImages(out, 0.5f, 32, 0); });
    }
    if (!served) state.SkipWithError("a view was not served");
    state.counters["first_s"] = first;
    state.counters["further_ratio"] = further / first;
    state.counters["repeated_ratio"] = repeated / first;
}
BENCHMARK(FurtherViewOverFirst)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
