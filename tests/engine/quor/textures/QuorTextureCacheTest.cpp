#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/quor/src/asset/QuorContext.h"
#include "engine/quor/src/textures/QuorTexture2D.h"
#include "engine/quor/src/textures/QuorTextureBlockCache.h"
#include "engine/quor/src/textures/QuorTextureCache.h"
#include "tests/engine/quor/asset/QuorCountingAllocator.h"
#include "tests/engine/quor/textures/QuorTextureTestKit.h"

namespace {

using Quor::float4;
using Quor::Ref;
using Quor::Texture2D;
using quor_test::kTextureFormats;
using quor_test::MakeCache;
using quor_test::MakeTexture;
using quor_test::ReferenceBilinear;
using quor_test::SamplePlain;
using quor_test::TestImage;

constexpr unsigned long kChunk4ub = sizeof(Quor::TextureTile2D4ub) * 16;
constexpr unsigned long kLargeBudget = 1ul << 31;

// One lookup at the centre of every level-0 tile.
void TouchEveryTile(const Texture2D& texture) {
    const Texture2D::LevelData* level = texture.getLevel(0);
    for (int ty = 0; ty * 254 < level->mnLevelHeight; ++ty)
        for (int tx = 0; tx * 254 < level->mnLevelWidth; ++tx)
            texture.sampleLevel(0, (tx * 254 + 127.3f) / level->mnLevelWidth,
                                (ty * 254 + 127.3f) / level->mnLevelHeight,
                                Texture2D::kRepeatRepeat);
}

void ExpectMatchesImage(const Texture2D& texture, const TestImage& image) {
    for (float u = 0.013f; u < 1.0f; u += 0.0731f) {
        for (float v = 0.007f; v < 1.0f; v += 0.0917f) {
            const float4 value = SamplePlain(texture, float4(u, v, 0, 0), 0);
            const float4 expected = ReferenceBilinear(image, u * image.width(), v * image.height());
            for (int c = 0; c < 4; ++c)
                ASSERT_NEAR(value[c], expected[c], 2e-5f) << u << ", " << v;
        }
    }
}

// Chunks are counted in full: with room for two chunks the pool stops at 32 tiles and from
// then on reuses the tile handed out longest ago, and every lookup still answers right.
TEST(QuorTextureCache, PoolsStopGrowingAtTheBudgetAndReuseTheOldestTile) {
    TestImage image(2000, 1500, kTextureFormats[2]);  // 8 x 6 tiles
    image.fillRandom(11);
    Ref<Quor::TextureCache> cache = MakeCache(2 * kChunk4ub + 1000);
    Ref<Texture2D> texture = MakeTexture(image, cache);
    TouchEveryTile(*texture);
    EXPECT_EQ(cache->getBlockCache(2)->getTileCount(), 32);
    EXPECT_EQ(cache->getUsage(), 2 * kChunk4ub);
    ExpectMatchesImage(*texture, image);
    EXPECT_LE(cache->getPeakUsage(), cache->getBudget());
}

TEST(QuorTextureCache, BudgetBelowTheUsageClearsEverythingFirst) {
    TestImage image(1000, 600, kTextureFormats[2]);
    image.fillRandom(12);
    Ref<Quor::TextureCache> cache = MakeCache(kLargeBudget);
    Ref<Texture2D> texture = MakeTexture(image, cache);
    TouchEveryTile(*texture);
    EXPECT_EQ(cache->getUsage(), kChunk4ub);
    cache->setTextureCacheSize(kLargeBudget - 1);
    EXPECT_EQ(cache->getUsage(), kChunk4ub) << "a budget above the usage changes nothing else";
    cache->setTextureCacheSize(kChunk4ub / 2);
    EXPECT_EQ(cache->getUsage(), 0u);
    EXPECT_EQ(cache->getBlockCache(2)->getTileCount(), 0);
    ExpectMatchesImage(*texture, image);
}

// Tiles a texture gives back are handed out before any new memory.
TEST(QuorTextureCache, ClearedTilesAreReusedBeforeANewChunk) {
    TestImage first(1200, 1000, kTextureFormats[2]);  // 5 x 4 tiles
    TestImage second(1000, 1000, kTextureFormats[2]);
    first.fillRandom(13);
    second.fillRandom(14);
    Ref<Quor::TextureCache> cache = MakeCache(kLargeBudget);
    Ref<Texture2D> a = MakeTexture(first, cache);
    Ref<Texture2D> b = MakeTexture(second, cache);
    TouchEveryTile(*a);
    const uint64_t usage = cache->getUsage();
    ASSERT_EQ(usage, 2 * kChunk4ub);
    a->clearCachedTiles(0, 0, 1200, 1000);
    TouchEveryTile(*b);
    EXPECT_EQ(cache->getUsage(), usage);
    ExpectMatchesImage(*b, second);
    ExpectMatchesImage(*a, first);
}

TEST(QuorTextureCache, AnswersSixDistinctPoolsByFormatCode) {
    Ref<Quor::TextureCache> cache = MakeCache(kLargeBudget);
    std::set<Quor::BaseTextureBlockCache*> pools;
    for (int format = 0; format < 6; ++format) {
        ASSERT_NE(cache->getBlockCache(format), nullptr);
        pools.insert(cache->getBlockCache(format));
    }
    EXPECT_EQ(pools.size(), 6u);
    EXPECT_EQ(cache->getBlockCache(6), nullptr);
    EXPECT_EQ(cache->getBlockCache(-1), nullptr);
    EXPECT_EQ(cache->getBudget(), kLargeBudget);
    Ref<Quor::TextureCache> fresh(static_cast<Quor::TextureCache*>(Quor::CreateTextureCache()));
    EXPECT_EQ(fresh->getBudget(), Quor::TextureCache::kDefaultBudget);
}

// A budget below one chunk still gives each pool one chunk of 16 tiles. Rebuilding a coarse
// tile needs finer tiles that the pool must keep reusing; the tile being rebuilt is pinned,
// and each finer tile is made once per rebuild, so every level still equals the one of a
// texture that never loses a tile.
TEST(QuorTextureCache, ATinyPoolStillRebuildsEveryLevel) {
    TestImage image(1100, 900, kTextureFormats[5]);
    image.fillRandom(15);
    Ref<Quor::TextureCache> tiny = MakeCache(0);
    Ref<Quor::TextureCache> roomy = MakeCache(kLargeBudget);
    Ref<Texture2D> starved = MakeTexture(image, tiny);
    Ref<Texture2D> reference = MakeTexture(image, roomy);
    for (int level = 0; level < reference->getNumberOfLevels(); ++level) {
        for (float u = 0.02f; u < 1.0f; u += 0.19f) {
            for (float v = 0.03f; v < 1.0f; v += 0.23f) {
                EXPECT_EQ(starved->sampleLevel(level, u, v, Texture2D::kRepeatRepeat),
                          reference->sampleLevel(level, u, v, Texture2D::kRepeatRepeat))
                    << "level " << level;
            }
        }
    }
    EXPECT_EQ(tiny->getBlockCache(5)->getTileCount(), 16);
    EXPECT_EQ(tiny->getBlockCache(5)->getPinnedCount(), 0);
}

// The context attaches every texture it creates to its cache, and a texture keeps its cache
// alive after the context is gone.
TEST(QuorTextureCache, TexturesMadeByNameOutliveTheirContext) {
    quor_test::CountingAllocator allocator;
    quor_test::ScopedGlobalAllocator scope(&allocator);
    TestImage image(400, 300, kTextureFormats[3]);
    image.fillRandom(16);
    Ref<Texture2D> kept;
    {
        Ref<Quor::IContext> context = Quor::CreateContext(&allocator);
        ASSERT_TRUE(context);
        const int codes[] = {0, 0, 2, 3, 4, 5};
        for (int i = 0; i < 6; ++i) {
            Ref<Quor::ITexture> made = context->createTexture(kTextureFormats[i].name);
            auto* texture = dynamic_cast<Texture2D*>(made.get());
            ASSERT_NE(texture, nullptr) << kTextureFormats[i].name;
            EXPECT_EQ(texture->getFormat(), codes[i]);
            EXPECT_NE(texture->getBlockCache(), nullptr);
        }
        EXPECT_FALSE(context->createTexture("Texture2D"));
        EXPECT_FALSE(context->createTexture("Texture"));
        Ref<Quor::ITexture> made = context->createTexture("Texture2D1f");
        kept = dynamic_cast<Texture2D*>(made.get());
    }
    kept->setSize(400, 300);
    kept->setCallback(Ref<quor_test::ImageCallback>(new quor_test::ImageCallback(image)));
    ExpectMatchesImage(*kept, image);
}

}  // namespace
