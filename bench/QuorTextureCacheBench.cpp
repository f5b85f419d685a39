// The texture tile cache under load. BudgetOn8192Texture reads every level-0 tile of an
// 8192 x 8192 texture (272 MiB of tiles) and tiles of levels 1 and 2 under a 64 MiB budget and
// reports the peak bytes the pools held beside the budget. WarmLookups reads a resident
// texture from 1 and from 8 threads in one run and reports how often the cache lock was taken
// by those warm lookups (0) and how well the eight threads scale. CoarseLevelsOn8192Texture
// builds every coarse level under a small budget and counts what it asked of the application.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "engine/quor/src/textures/QuorTexture2D.h"
#include "engine/quor/src/textures/QuorTexture2DFormats.h"
#include "engine/quor/src/textures/QuorTextureCache.h"

namespace {

using Quor::float4;
using Quor::Ref;
using Quor::Texture2D;

// Texels made up on request, one buffer reused for every rectangle.
class PatternCallback : public Quor::ITexture2D::ICallback {
  public:
    int loadTile(Quor::ITexture2D::Rect* rect, Quor::ITexture2D::ICallbackHandler* handler,
                 int) override {
        mTexels.resize(static_cast<std::size_t>(rect->width) * rect->height);
        for (int r = 0; r < rect->height; ++r)
            for (int c = 0; c < rect->width; ++c) {
                const uint32_t x = static_cast<uint32_t>(rect->x + c);
                const uint32_t y = static_cast<uint32_t>(rect->y + r);
                mTexels[static_cast<std::size_t>(r) * rect->width + c] =
                    (x * 2654435761u) ^ (y * 40503u) ^ 0xff000000u;
            }
        handler->submitData(4, rect->width * 4, mTexels.data());
        ++mnRequests;
        return 0;
    }

    long mnRequests = 0;

  private:
    std::vector<uint32_t> mTexels;
};

Ref<Texture2D> PatternTexture(const Ref<Quor::TextureCache>& cache, int size,
                              Ref<PatternCallback>* callbackOut = nullptr) {
    Ref<Texture2D> texture(new Quor::Texture2D4ub);
    texture->setTextureCache(cache);
    texture->setSize(size, size);
    Ref<PatternCallback> callback(new PatternCallback);
    texture->setCallback(callback);
    if (callbackOut != nullptr) *callbackOut = callback;
    return texture;
}

Ref<Quor::TextureCache> Cache(unsigned long budget) {
    Ref<Quor::TextureCache> cache(static_cast<Quor::TextureCache*>(Quor::CreateTextureCache()));
    cache->setTextureCacheSize(budget);
    return cache;
}

void BudgetOn8192Texture(benchmark::State& state) {
    constexpr int kSize = 8192;
    constexpr unsigned long kBudget = 64ul << 20;
    for (auto _ : state) {
        Ref<Quor::TextureCache> cache = Cache(kBudget);
        Ref<Texture2D> texture = PatternTexture(cache, kSize);
        float sum = 0.0f;
        for (int ty = 0; ty * 254 < kSize; ++ty)
            for (int tx = 0; tx * 254 < kSize; ++tx)
                sum +=
                    texture->sampleLevel(0, (tx * 254 + 100.5f) / kSize,
                                         (ty * 254 + 100.5f) / kSize, Texture2D::kRepeatRepeat)[0];
        // Levels 1 and 2 rebuild from finer tiles that the sweep has long evicted.
        for (int level = 1; level <= 2; ++level)
            for (float u = 0.05f; u < 1.0f; u += 0.3f)
                for (float v = 0.05f; v < 1.0f; v += 0.3f)
                    sum += texture->sampleLevel(level, u, v, Texture2D::kRepeatRepeat)[0];
        benchmark::DoNotOptimize(sum);
        state.counters["peak_MiB"] = static_cast<double>(cache->getPeakUsage()) / (1 << 20);
        state.counters["budget_MiB"] = static_cast<double>(kBudget) / (1 << 20);
        state.counters["peak_over_budget"] =
            static_cast<double>(cache->getPeakUsage()) / static_cast<double>(kBudget);
        state.counters["tiles_made_locked"] = static_cast<double>(cache->getLockCount());
    }
}
BENCHMARK(BudgetOn8192Texture)->Iterations(1)->Unit(benchmark::kMillisecond);

// One lookup on every level from the coarsest down, under a budget that holds about a quarter
// of level 0: each coarse tile is built from finer ones made on demand. Reports how many
// rectangles the application delivered per level-0 tile (each tile's own rectangle plus its
// wrapped border pieces at the texture's edges; 1 would be every tile asked exactly once).
void CoarseLevelsOn8192Texture(benchmark::State& state) {
    constexpr int kSize = 8192;
    constexpr unsigned long kBudget = 64ul << 20;
    for (auto _ : state) {
        Ref<Quor::TextureCache> cache = Cache(kBudget);
        Ref<PatternCallback> callback;
        Ref<Texture2D> texture = PatternTexture(cache, kSize, &callback);
        float sum = 0.0f;
        for (int level = texture->getNumberOfLevels() - 1; level >= 1; --level)
            sum += texture->sampleLevel(level, 0.5f, 0.5f, Texture2D::kRepeatRepeat)[0];
        benchmark::DoNotOptimize(sum);
        const int tilesAcross = kSize / 254 + 1;
        state.counters["rects_per_level0_tile"] =
            static_cast<double>(callback->mnRequests) / (tilesAcross * tilesAcross);
        state.counters["peak_over_budget"] =
            static_cast<double>(cache->getPeakUsage()) / static_cast<double>(kBudget);
    }
}
BENCHMARK(CoarseLevelsOn8192Texture)->Iterations(1)->Unit(benchmark::kMillisecond);

// Seconds for `threads` workers to run their lookups at once.
double TimeLookups(const Texture2D& texture, const std::vector<std::vector<float4>>& work,
                   int threads) {
    std::vector<std::thread> workers;
    std::vector<float> sums(threads);
    const auto start = std::chrono::steady_clock::now();
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            float sum = 0.0f;
            for (const float4& uv : work[t])
                sum += texture.sample<true, Texture2D::kRepeatRepeat>(uv, 0.0f)[1];
            sums[t] = sum;
        });
    for (std::thread& worker : workers)
        worker.join();
    benchmark::DoNotOptimize(sums.data());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void WarmLookups(benchmark::State& state) {
    constexpr int kThreads = 8;
    constexpr int kLookups = 2000000;
    Ref<Quor::TextureCache> cache = Cache(1ul << 31);
    // Nine tiles, 2.3 MiB: the lookups measure the read path, not the memory behind it.
    Ref<Texture2D> texture = PatternTexture(cache, 512);
    std::vector<std::vector<float4>> work(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        std::mt19937 generator(7 + t);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int i = 0; i < kLookups; ++i)
            work[t].push_back(float4(unit(generator), unit(generator), 0.0f, 0.0f));
    }
    TimeLookups(*texture, work, kThreads);  // makes every tile resident
    for (auto _ : state) {
        const uint64_t locksBefore = cache->getLockCount();
        const double one = TimeLookups(*texture, work, 1);
        const double eight = TimeLookups(*texture, work, kThreads);
        state.counters["warm_locks_taken"] =
            static_cast<double>(cache->getLockCount() - locksBefore);
        state.counters["ns_per_lookup_1_thread"] = one * 1e9 / kLookups;
        // Eight times the work in `eight` seconds, against the work of one thread in `one`.
        state.counters["scaling_8_threads"] = (kThreads * one / eight) / kThreads;
    }
}
BENCHMARK(WarmLookups)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
