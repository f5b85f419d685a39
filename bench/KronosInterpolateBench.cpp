// What a further in-between view of the same pair costs beside the first, at 1920 x 1080.
// The first view of a pair builds the problem and solves the flow both ways; a further
// view is one warp. Both are timed in each iteration of one run, and the counters give
// their means and the ratio further / first, which should stay at or below 0.25. The
// midpoint's peak signal-to-noise ratio against the picture halfway between the views is
// given beside that of a cross-fade, away from the borders.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "kronos/stereokronoslibrary/KronosStereoInterpolateProblem.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kShift = 6;  // pixels between the two views

// A smooth random picture (value noise of 8-pixel cells): the left view shows it shifted
// by kShift, the right view as it is, and truth the picture halfway.
template <typename T>
void FillViews(std::vector<T>& left, std::vector<T>& right, std::vector<T>& truth, float scale) {
    std::mt19937 random(1080u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const int cells = (kWidth + kShift) / 8 + 2, rows = kHeight / 8 + 2;
    std::vector<float> lattice(static_cast<size_t>(cells) * rows * 3);
    for (float& v : lattice)
        v = unit(random);
    const auto at = [&](int x, int y, int c) {
        const float fx = x / 8.0f, fy = y / 8.0f;
        const int i = static_cast<int>(fx), j = static_cast<int>(fy);
        const float u = fx - i, v = fy - j;
        const auto l = [&](int a, int b) {
            return lattice[(static_cast<size_t>(b) * cells + a) * 3 + c];
        };
        return (1 - v) * ((1 - u) * l(i, j) + u * l(i + 1, j)) +
               v * ((1 - u) * l(i, j + 1) + u * l(i + 1, j + 1));
    };
    left.resize(static_cast<size_t>(kWidth) * kHeight * 4);
    right.resize(left.size());
    truth.resize(left.size());
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 4; ++c) {
                const size_t i = (static_cast<size_t>(y) * kWidth + x) * 4 + c;
                left[i] = static_cast<T>(c == 3 ? scale : scale * at(x + kShift, y, c));
                right[i] = static_cast<T>(c == 3 ? scale : scale * at(x, y, c));
                truth[i] = static_cast<T>(c == 3 ? scale : scale * at(x + kShift / 2, y, c));
            }
}

// Over the first three channels, columns and rows kShift + 8 inside the borders.
template <typename T>
double PsnrDb(const std::vector<T>& a, const std::vector<T>& b, float scale) {
    double sum = 0;
    long count = 0;
    for (int y = kShift + 8; y < kHeight - kShift - 8; ++y)
        for (int x = kShift + 8; x < kWidth - kShift - 8; ++x)
            for (int c = 0; c < 3; ++c) {
                const size_t i = (static_cast<size_t>(y) * kWidth + x) * 4 + c;
                const double d = (static_cast<double>(a[i]) - static_cast<double>(b[i])) / scale;
                sum += d * d;
                ++count;
            }
    return 10.0 * std::log10(count / std::max(sum, 1e-30));
}

template <typename T>
void FurtherViewAgainstFirst(benchmark::State& state, float scale) {
    std::vector<T> left, right, truth, out, mid;
    FillViews(left, right, truth, scale);
    out.resize(left.size());
    const int stride = kWidth * 4 * static_cast<int>(sizeof(T));
    using Clock = std::chrono::steady_clock;
    double first = 0, further = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        KronosStereoInterpolateProblemInterleaved<T> problem(
            kHeight, kWidth, left.data(), stride, right.data(), stride, nullptr, 0, nullptr, 0);
        benchmark::DoNotOptimize(problem.GetInterpolatedImage(0.5, out.data(), stride));
        const auto t1 = Clock::now();
        mid = out;
        benchmark::DoNotOptimize(problem.GetInterpolatedImage(0.25, out.data(), stride));
        benchmark::DoNotOptimize(problem.GetInterpolatedImage(0.75, out.data(), stride));
        const auto t2 = Clock::now();
        benchmark::ClobberMemory();
        first += std::chrono::duration<double>(t1 - t0).count();
        further += std::chrono::duration<double>(t2 - t1).count() / 2;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["first_s"] = first / n;
    state.counters["further_s"] = further / n;
    state.counters["further_over_first"] = further / first;
    std::vector<T> fade(left.size());
    for (size_t i = 0; i < fade.size(); ++i)
        fade[i] =
            static_cast<T>(0.5f * (static_cast<float>(left[i]) + static_cast<float>(right[i])));
    state.counters["mid_psnr_db"] = PsnrDb(mid, truth, scale);
    state.counters["crossfade_psnr_db"] = PsnrDb(fade, truth, scale);
}

void BM_FurtherViewRGBA8(benchmark::State& state) {
    FurtherViewAgainstFirst<uint8_t>(state, 255.0f);
}
void BM_FurtherViewRGBA32F(benchmark::State& state) {
    FurtherViewAgainstFirst<float>(state, 1.0f);
}

BENCHMARK(BM_FurtherViewRGBA8)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FurtherViewRGBA32F)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
