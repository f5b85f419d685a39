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

namespace {

// Texels the callback delivered since its count was taken.
long long DeliveredTexels(const quor_test::ImageCallback& callback, std::size_t from = 0) {
    long long texels = 0;
    for (std::size_t i = from; i < callback.mRequests.size(); ++i)
        texels +=
            static_cast<long long>(callback.mRequests[i].width) * callback.mRequests[i].height;
    return texels;
}

// One lookup at the centre of every tile of every level, as rays of every footprint make.
void TouchEveryTileOfEveryLevel(const Texture2D& texture) {
    for (int l = 0; l < texture.getNumberOfLevels(); ++l) {
        const Texture2D::LevelData* level = texture.getLevel(l);
        for (int ty = 0; ty * 254 < level->mnLevelHeight; ++ty)
            for (int tx = 0; tx * 254 < level->mnLevelWidth; ++tx)
                texture.sampleLevel(l, (tx * 254 + 127.3f) / level->mnLevelWidth,
                                    (ty * 254 + 127.3f) / level->mnLevelHeight,
                                    Texture2D::kRepeatRepeat);
    }
}

}  // namespace

// A 1024 x 1024 float texture has 10 levels; its tiles, level by level from the finest, are
// 5 x 5, 3 x 3, 2 x 2 and one on each of the 7 coarser levels: 45 tiles in all, 20 from level
// 1 on and 11 from level 2 on. In chunks of 16 tiles that is 3, 2 and 1 chunks.
TEST(QuorTextureCache, ATextureTooLargeForTheCacheIsReadAtTheFinestLevelThatFits) {
    constexpr unsigned long kChunk4f = sizeof(Quor::TextureTile2D4f) * 16;
    TestImage image(1024, 1024, kTextureFormats[5]);
    image.fillRandom(41);
    const struct {
        unsigned long budget;
        int finest;
    } cases[] = {{3 * kChunk4f, 0},     {3 * kChunk4f - 1, 1}, {2 * kChunk4f, 1},
                 {2 * kChunk4f - 1, 2}, {kChunk4f, 2},         {0, 9}};
    for (const auto& c : cases) {
        Ref<Quor::TextureCache> cache = MakeCache(c.budget);
        EXPECT_EQ(MakeTexture(image, cache)->finestLevelThatFits(c.budget), c.finest) << c.budget;
    }

    // With room for the pyramid from level 1 on, the uncapped texture evicts and reloads its
    // tiles on every sweep; capped at level 1 it asks for each level-0 texel that a level-1
    // tile shows once and never again. Level 1 is 512 texels across: its tiles show 256, 256
    // and 6 texels (the far edge's border wraps), each the mean of 2 level-0 texels.
    Ref<Quor::TextureCache> tight = MakeCache(2 * kChunk4f);
    Ref<quor_test::ImageCallback> uncappedCalls;
    Ref<Texture2D> uncapped = MakeTexture(image, tight, &uncappedCalls);
    TouchEveryTileOfEveryLevel(*uncapped);
    const std::size_t afterFirst = uncappedCalls->mRequests.size();
    TouchEveryTileOfEveryLevel(*uncapped);
    EXPECT_GT(DeliveredTexels(*uncappedCalls, afterFirst), 1024ll * 1024) << "the cliff";

    Ref<Quor::TextureCache> sameBudget = MakeCache(2 * kChunk4f);
    Ref<quor_test::ImageCallback> cappedCalls;
    Ref<Texture2D> capped = MakeTexture(image, sameBudget, &cappedCalls);
    capped->setFinestLevel(capped->finestLevelThatFits(2 * kChunk4f));
    ASSERT_EQ(capped->getFinestLevel(), 1);
    TouchEveryTileOfEveryLevel(*capped);
    constexpr long long kShownPerAxis = 2 * (256 + 256 + 6);
    EXPECT_EQ(DeliveredTexels(*cappedCalls), kShownPerAxis * kShownPerAxis);
    const std::size_t cappedFirst = cappedCalls->mRequests.size();
    TouchEveryTileOfEveryLevel(*capped);
    EXPECT_EQ(cappedCalls->mRequests.size(), cappedFirst) << "nothing is loaded twice";

    // Level 1's texels are the 2 x 2 means of level 0, finer lookups read level 1, and the
    // coarser levels equal those of a texture that holds every level.
    for (int j = 3; j < 512; j += 37) {
        for (int i = 5; i < 512; i += 41) {
            const float u = (i + 0.5f) / 512.0f;
            const float v = (j + 0.5f) / 512.0f;
            const float4 value = capped->sampleLevel(1, u, v, Texture2D::kRepeatRepeat);
            for (int c = 0; c < 4; ++c) {
                const float mean =
                    0.25f *
                    (image.texel(2 * i, 2 * j)[c] + image.texel(2 * i + 1, 2 * j)[c] +
                     image.texel(2 * i, 2 * j + 1)[c] + image.texel(2 * i + 1, 2 * j + 1)[c]);
                ASSERT_NEAR(value[c], mean, 1e-5f) << i << ", " << j;
            }
            EXPECT_EQ(capped->sampleLevel(0, u, v, Texture2D::kRepeatRepeat), value);
            EXPECT_EQ(capped->sampleFinestLevel(Quor::float2(u, v), Texture2D::kRepeatRepeat),
                      value);
        }
    }
    Ref<Quor::TextureCache> roomy = MakeCache(kLargeBudget);
    Ref<Texture2D> reference = MakeTexture(image, roomy);
    for (int level = 2; level < reference->getNumberOfLevels(); ++level) {
        for (float u = 0.02f; u < 1.0f; u += 0.19f) {
            for (float v = 0.03f; v < 1.0f; v += 0.23f) {
                const float4 got = capped->sampleLevel(level, u, v, Texture2D::kRepeatRepeat);
                const float4 want = reference->sampleLevel(level, u, v, Texture2D::kRepeatRepeat);
                for (int c = 0; c < 4; ++c)
                    ASSERT_NEAR(got[c], want[c], 1e-5f) << "level " << level;
            }
        }
    }
}

// Where a level is not an exact halving, its texels share the level-0 texels out in blocks:
// level 3 of a 300 x 200 texture is 38 x 25, texel i covering columns floor(300 i / 38) up to
// floor(300 (i + 1) / 38), 7 or 8 of them, and rows 8 j to 8 j + 8.
TEST(QuorTextureCache, ACappedLevelOfAnUnevenSizeAveragesTheBlocksItCovers) {
    TestImage image(300, 200, kTextureFormats[5]);
    image.fillRandom(43);
    Ref<Quor::TextureCache> cache = MakeCache(kLargeBudget);
    Ref<Texture2D> texture = MakeTexture(image, cache);
    texture->setFinestLevel(3);
    const Texture2D::LevelData* level = texture->getLevel(3);
    ASSERT_EQ(level->mnLevelWidth, 38);
    ASSERT_EQ(level->mnLevelHeight, 25);
    for (int j : {0, 7, 24}) {
        for (int i : {0, 1, 18, 37}) {
            const int x0 = 300 * i / 38, x1 = 300 * (i + 1) / 38;
            float4 mean(0.0f, 0.0f, 0.0f, 0.0f);
            for (int y = 8 * j; y < 8 * j + 8; ++y)
                for (int x = x0; x < x1; ++x)
                    mean += image.texel(x, y);
            mean *= 1.0f / static_cast<float>((x1 - x0) * 8);
            const float4 value = texture->sampleLevel(3, (i + 0.5f) / 38.0f, (j + 0.5f) / 25.0f,
                                                      Texture2D::kRepeatRepeat);
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(value[c], mean[c], 1e-5f) << i << ", " << j;
        }
    }
}
