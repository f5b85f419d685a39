#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "engine/quor/src/textures/QuorTexture2D.h"
#include "engine/quor/src/textures/QuorTextureCache.h"
#include "tests/engine/quor/textures/QuorTextureTestKit.h"

namespace {

using Quor::float4;
using Quor::Ref;
using Quor::Texture2D;
using quor_test::kTextureFormats;
using quor_test::MakeCache;
using quor_test::MakeTexture;
using quor_test::TestImage;

// Three chunks of four-byte tiles: 48 tiles, where the two textures' pyramids have 60.
constexpr unsigned long kTightBudget = 3 * 16 * sizeof(Quor::TextureTile2D4ub);

struct Lookup {
    int texture;
    int level;
    float u, v;
};

// Eight workers read two textures of one pool at random levels and positions while a budget
// of 48 tiles (for 60 in the two pyramids) keeps evicting tiles under them, so
// tiles are rewritten while others read them. Every answer equals the single-threaded answer
// of textures on a cache that never evicts.
TEST(QuorTextureCacheThreaded, EightThreadsUnderEvictionReadTheSameValues) {
    TestImage first(1100, 900, kTextureFormats[2]);
    TestImage second(700, 800, kTextureFormats[2]);
    first.fillRandom(31);
    second.fillRandom(32);
    Ref<Quor::TextureCache> roomy = MakeCache(1ul << 31);
    Ref<Quor::TextureCache> tight = MakeCache(kTightBudget);
    const Ref<Texture2D> expectedTextures[] = {MakeTexture(first, roomy),
                                               MakeTexture(second, roomy)};
    const Ref<Texture2D> sharedTextures[] = {MakeTexture(first, tight), MakeTexture(second, tight)};

    constexpr int kThreads = 8;
    constexpr int kLookupsPerThread = 400;
    std::vector<std::vector<Lookup>> work(kThreads);
    std::vector<std::vector<float4>> expected(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        std::mt19937 generator(100 + t);
        std::uniform_real_distribution<float> coordinate(-1.0f, 2.0f);
        for (int i = 0; i < kLookupsPerThread; ++i) {
            const int texture = static_cast<int>(generator() % 2);
            // Mostly the finest levels, where tiles are many and evictions frequent.
            const int levels = expectedTextures[texture]->getNumberOfLevels();
            const unsigned pick = generator() % 10;
            const int level = pick < 7 ? 0 : pick < 9 ? 1 : static_cast<int>(generator() % levels);
            const Lookup lookup{texture, level, coordinate(generator), coordinate(generator)};
            work[t].push_back(lookup);
            expected[t].push_back(expectedTextures[texture]->sampleLevel(level, lookup.u, lookup.v,
                                                                         Texture2D::kRepeatRepeat));
        }
    }

    std::vector<std::vector<float4>> results(kThreads);
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            for (const Lookup& lookup : work[t])
                results[t].push_back(sharedTextures[lookup.texture]->sampleLevel(
                    lookup.level, lookup.u, lookup.v, Texture2D::kRepeatRepeat));
        });
    }
    for (std::thread& worker : workers)
        worker.join();

    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kLookupsPerThread; ++i)
            ASSERT_EQ(results[t][i], expected[t][i]) << "thread " << t << " lookup " << i;
    EXPECT_EQ(tight->getBlockCache(2)->getTileCount(), 48);
    EXPECT_GT(tight->getLockCount(), static_cast<uint64_t>(kThreads)) << "tiles were remade";
}

}  // namespace
