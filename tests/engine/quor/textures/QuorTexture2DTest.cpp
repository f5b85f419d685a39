#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/quor/src/textures/QuorTexture2D.h"
#include "engine/quor/src/textures/QuorTextureBlockCache.h"
#include "engine/quor/src/textures/QuorTextureCache.h"
#include "tests/engine/quor/asset/QuorCountingAllocator.h"
#include "tests/engine/quor/asset/QuorLogCapture.h"
#include "tests/engine/quor/textures/QuorTextureTestKit.h"

namespace {

using Quor::float2;
using Quor::float4;
using Quor::Ref;
using Quor::Texture2D;
using quor_test::ImageCallback;
using quor_test::kTextureFormats;
using quor_test::MakeCache;
using quor_test::MakeTexture;
using quor_test::ReferenceBilinear;
using quor_test::SamplePlain;
using quor_test::TestImage;

constexpr unsigned long kLargeBudget = 1ul << 31;

void ExpectNear4(const float4& actual, const float4& expected, float tolerance,
                 const std::string& where) {
    for (int c = 0; c < 4; ++c)
        ASSERT_NEAR(actual[c], expected[c], tolerance) << where << " channel " << c;
}

// Texel positions that cross tile seams (254, 508), the wrapped edges and coordinates outside
// the unit square on both sides.
std::vector<double> SeamPositions(int size) {
    std::vector<double> positions;
    for (double base : {0.0, 254.0, 508.0, static_cast<double>(size)})
        for (double offset : {-1.3, -0.5, -0.2, 0.0, 0.25, 0.5, 0.9, 1.5})
            if (base + offset < size + 1) positions.push_back(base + offset);
    for (double p : {37.37, 131.5, 300.8})
        positions.push_back(p);
    positions.push_back(-size * 2.0 + 13.4);  // two periods to the left
    positions.push_back(size * 3.0 + 0.1);
    return positions;
}

TEST(QuorTexture2D, LookupsInEveryFormatEqualPlainBilinearAcrossSeamsAndWrappedEdges) {
    for (const quor_test::TextureFormat& format : kTextureFormats) {
        TestImage image(600, 300, format);
        image.fillRandom(17);
        Ref<Quor::TextureCache> cache = MakeCache(kLargeBudget);
        Ref<Texture2D> texture = MakeTexture(image, cache);
        const float tolerance = 2e-5f;
        for (double px : SeamPositions(600)) {
            for (double py : SeamPositions(300)) {
                const float4 uv(static_cast<float>(px / 600), static_cast<float>(py / 300), 0, 0);
                // Both plain and scaled lookups read level 0 for small footprints.
                const float4 plain = SamplePlain(*texture, uv, 0.0f);
                const float4 scaled = texture->sample<false, Texture2D::kRepeatRepeat>(
                    float4(uv[0] * 0.5f, uv[1] * 0.25f, 0, 0), 0.001f, float2(2.0f, 4.0f),
                    float2(0.0f, 0.0f));
                // The reference sees the coordinate as the texture does, in float.
                const float fu = uv[0] - std::floor(uv[0]);
                const float fv = uv[1] - std::floor(uv[1]);
                const float4 expected = ReferenceBilinear(image, fu * 600.0f, fv * 300.0f);
                const std::string where = std::string(format.name) + " at (" + std::to_string(px) +
                                          ", " + std::to_string(py) + ")";
                ExpectNear4(plain, expected, tolerance, where);
                ExpectNear4(scaled, expected, 1e-4f, where + " scaled");
            }
        }
    }
}

// Clamped addressing stops one texel short of each edge: at u = 0 a 600-texel level is read
// at texel position 1, the mean of texels 0 and 1.
TEST(QuorTexture2D, ClampedAxesStopOneTexelShortOfTheEdge) {
    TestImage image(600, 300, kTextureFormats[5]);
    image.fillRandom(5);
    Ref<Quor::TextureCache> cache = MakeCache(kLargeBudget);
    Ref<Texture2D> texture = MakeTexture(image, cache);
    struct Case {
        float u, v;
        unsigned mode;
        double px, py;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0, 1.0, 1.0},         {1.0f, 1.0f, 0, 599.0, 299.0},
        {-0.25f, 0.5f, 1, 450.0, 150.0},   {1.25f, 1.5f, 2, 150.0, 299.0},
        {-0.25f, -0.25f, 3, 450.0, 225.0}, {0.3f, -4.0f, 7, 180.0, 1.0},
    };
    quor_test::LogCapture log;
    for (const Case& c : cases) {
        const float4 value = texture->sampleFinestLevel(float2(c.u, c.v), c.mode);
        ExpectNear4(value, ReferenceBilinear(image, c.px, c.py), 1e-4f,
                    "mode " + std::to_string(c.mode));
    }
    EXPECT_NE(log.text().find("[ 0 ]"), std::string::npos) << "mode 7 is reported";
}

// Level k of a power-of-two float texture is the box average of 2^k x 2^k level-0 texels.
TEST(QuorTexture2D, PowerOfTwoFloatMipsEqualBoxAverages) {
    for (int f : {3, 5}) {
        TestImage image(512, 256, kTextureFormats[f]);
        image.fillRandom(3);
        Ref<Quor::TextureCache> cache = MakeCache(kLargeBudget);
        Ref<Texture2D> texture = MakeTexture(image, cache);
        ASSERT_EQ(texture->getNumberOfLevels(), 9);
        for (int level = 1; level < texture->getNumberOfLevels(); ++level) {
            const int w = 512 >> level;
            const int h = std::max(256 >> level, 1);
            const int block = 1 << level;
            for (int j = 0; j < h; j += std::max(1, h / 9)) {
                for (int i = 0; i < w; i += std::max(1, w / 11)) {
                    double sum[4] = {0, 0, 0, 0};
                    for (int y = j * block; y < (j + 1) * block; ++y)
                        for (int x = i * block; x < (i + 1) * block; ++x)
                            for (int c = 0; c < 4; ++c)
                                sum[c] += image.texel(x, y)[c];
                    const double n = static_cast<double>(block) * block;
                    const float4 expected(sum[0] / n, sum[1] / n, sum[2] / n, sum[3] / n);
                    const float4 value = texture->sampleLevel(level, (i + 0.5f) / w, (j + 0.5f) / h,
                                                              Texture2D::kRepeatRepeat);
                    ExpectNear4(
                        value, expected, 1e-5f,
                        std::string(kTextureFormats[f].name) + " level " + std::to_string(level));
                }
            }
        }
    }
}

TEST(QuorTexture2D, FootprintSelectsOneLevelFinerThanItsOwnSize) {
    const quor_test::TextureFormat& format = kTextureFormats[0];
    Ref<Texture2D> texture(format.make());
    texture->setSize(1024, 1024);
    ASSERT_EQ(texture->getNumberOfLevels(), 10);
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float footprint;
        int level;
    } cases[] = {{0.002f, 0}, {0.004f, 1},
                 {0.5f, 8},   {1.0f, 9},
                 {0.0f, 0},   {-1.0f, 0},
                 {1e30f, 9},  {inf, 0},
                 {-inf, 0},   {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const auto& c : cases)
        EXPECT_EQ(texture->selectLevel(c.footprint), c.level) << c.footprint;
}

// A coordinate that is not finite reads as 0 and a huge one as its (zero) fractional part;
// a non-finite footprint reads level 0.
TEST(QuorTexture2D, NonFiniteCoordinatesAndFootprintsReadAsZero) {
    TestImage image(300, 200, kTextureFormats[2]);
    image.fillRandom(9);
    Ref<Quor::TextureCache> cache = MakeCache(kLargeBudget);
    Ref<Texture2D> texture = MakeTexture(image, cache);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float4 origin = SamplePlain(*texture, float4(0, 0, 0, 0), 0);
    for (float bad : {nan, inf, -inf, 3e9f}) {
        for (float footprint : {0.0f, nan, inf}) {
            EXPECT_EQ(SamplePlain(*texture, float4(bad, bad, 0, 0), footprint), origin);
        }
    }
    for (float bad : {nan, inf, -inf})
        EXPECT_EQ(texture->sampleFinestLevel(float2(bad, bad), 0),
                  texture->sampleFinestLevel(float2(0.0f, 0.0f), 0));
    for (int level = 0; level < texture->getNumberOfLevels(); ++level)
        EXPECT_TRUE(
            std::isfinite(texture->sampleLevel(level, nan, inf, Texture2D::kClampClamp)[0]));
}

TEST(QuorTexture2D, LevelsHalveWithRoundingUpAndTileGridsCoverThem) {
    Ref<Texture2D> texture(kTextureFormats[0].make());
    texture->setSize(1000, 600);
    const int sizes[][2] = {{1000, 600}, {500, 300}, {250, 150}, {125, 75}, {63, 38},
                            {32, 19},    {16, 10},   {8, 5},     {4, 3},    {2, 2}};
    ASSERT_EQ(texture->getNumberOfLevels(), 10);
    for (int l = 0; l < 10; ++l) {
        const Texture2D::LevelData* level = texture->getLevel(l);
        EXPECT_EQ(level->mnLevelWidth, sizes[l][0]);
        EXPECT_EQ(level->mnLevelHeight, sizes[l][1]);
        EXPECT_EQ(level->getWidth(), sizes[l][0] / 254 + 1);
        EXPECT_EQ(level->getHeight(), sizes[l][1] / 254 + 1);
    }
    texture->setSize(508, 254);
    EXPECT_EQ(texture->getLevel(0)->getWidth(), 3);
    EXPECT_EQ(texture->getLevel(0)->getHeight(), 2);
    texture->setSize(1, 1);
    EXPECT_EQ(texture->getNumberOfLevels(), 1);
}

// The tile callback sees each level-0 tile as up to four rectangles inside the image: the
// wrapped corner, border column, border row and the rest.
TEST(QuorTexture2D, CornerTileAsksForWrappedBorderRectanglesInsideTheImage) {
    TestImage image(600, 300, kTextureFormats[0]);
    image.fillRandom(1);
    Ref<Quor::TextureCache> cache = MakeCache(kLargeBudget);
    Ref<ImageCallback> callback;
    Ref<Texture2D> texture = MakeTexture(image, cache, &callback);
    SamplePlain(*texture, float4(0.001f, 0.001f, 0, 0), 0);
    const Quor::ITexture2D::Rect expected[] = {{599, 299, 1, 1, 0, 0},
                                               {599, 0, 1, 255, 0, 0},
                                               {0, 299, 255, 1, 0, 0},
                                               {0, 0, 255, 255, 0, 0}};
    ASSERT_EQ(callback->mRequests.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        const auto& r = callback->mRequests[i];
        EXPECT_EQ(r.x, expected[i].x);
        EXPECT_EQ(r.y, expected[i].y);
        EXPECT_EQ(r.width, expected[i].width);
        EXPECT_EQ(r.height, expected[i].height);
        EXPECT_EQ(r.level, 0);
    }

    TestImage single(1, 1, kTextureFormats[5]);
    single.setChannel(0, 0, 0, 0.25f);
    single.setChannel(0, 0, 1, 0.5f);
    single.setChannel(0, 0, 3, 1.0f);
    Ref<Texture2D> tiny = MakeTexture(single, cache, &callback);
    for (float u : {0.0f, 0.3f, 0.99f, -7.5f})
        EXPECT_EQ(SamplePlain(*tiny, float4(u, u, 0, 0), 0), float4(0.25f, 0.5f, 0.0f, 1.0f));
    EXPECT_EQ(callback->mRequests.size(), 9u);
}

// A coarse tile at the far edge of its level reads only the finer texels that lookups can
// reach through it: the last level-1 tile of a 1024-wide texture (level texels 507 to 512,
// the last one the wrapped border) needs level-0 tiles 3, 4 and, for the border, 0 - not the
// tiles its unreachable stored texels would wrap onto.
TEST(QuorTexture2D, FarEdgeCoarseTileAsksOnlyForTheFinerTilesItCanShow) {
    TestImage image(1024, 200, kTextureFormats[3]);
    image.fillRandom(2);
    Ref<Quor::TextureCache> cache = MakeCache(kLargeBudget);
    Ref<ImageCallback> callback;
    Ref<Texture2D> texture = MakeTexture(image, cache, &callback);
    ASSERT_EQ(texture->selectLevel(0.004f), 1);
    const float4 seen = SamplePlain(*texture, float4(0.995f, 0.5f, 0, 0), 0.004f);

    std::vector<int> columns;
    for (const auto& r : callback->mRequests)
        if (r.width > 1) columns.push_back((r.x + 1) / 254);
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    EXPECT_EQ(columns, (std::vector<int>{0, 3, 4}));

    // The same lookup on a texture whose level 1 was made tile by tile from the left.
    Ref<Texture2D> full = MakeTexture(image, cache);
    for (float u : {0.1f, 0.6f, 0.995f})
        SamplePlain(*full, float4(u, 0.5f, 0, 0), 0.004f);
    EXPECT_EQ(SamplePlain(*full, float4(0.995f, 0.5f, 0, 0), 0.004f), seen);
}

// Setting "width" alone leaves a level of height 0: clearing divides by nothing and lookups
// read zeros. Tiles held under the old size never outlive its grids.
TEST(QuorTexture2D, ZeroSizedLevelsAreSafeAndResizingDetachesEveryTile) {
    TestImage image(600, 300, kTextureFormats[2]);
    image.fillRandom(4);
    Ref<Quor::TextureCache> cache = MakeCache(kLargeBudget);
    Ref<ImageCallback> callback;
    Ref<Texture2D> texture = MakeTexture(image, cache, &callback);
    for (float u = 0.0f; u < 1.0f; u += 0.1f)
        SamplePlain(*texture, float4(u, u, 0, 0), 0.0f);
    // The parameter is written before the resize runs.
    ASSERT_TRUE(texture->setParam("height", 0));
    EXPECT_EQ(texture->getHeight(), 0);
    texture->clearCachedTiles(0, 0, 600, 300);
    EXPECT_EQ(SamplePlain(*texture, float4(0.5f, 0.5f, 0, 0), 0), float4());
    // Every tile was given back: a second texture reuses them without touching the old grids.
    TestImage other(2000, 1000, kTextureFormats[2]);
    other.fillRandom(8);
    Ref<Texture2D> second = MakeTexture(other, cache);
    for (float u = 0.0f; u < 1.0f; u += 0.05f)
        SamplePlain(*second, float4(u, u, 0, 0), 0.0f);
    ASSERT_TRUE(texture->setParam("height", 300));
    const float4 uv(0.37f, 0.61f, 0, 0);
    ExpectNear4(SamplePlain(*texture, uv, 0.0f),
                ReferenceBilinear(image, uv[0] * 600.0f, uv[1] * 300.0f), 2e-5f, "regrown");
}

// Reads a level 0.3 texels past every texel, so that each lookup blends a texel with its left
// and upper neighbours and every stored texel a lookup can reach, the wrapped borders
// included, takes part.
std::vector<float4> ReadLevel(const Texture2D& texture, int level) {
    const Texture2D::LevelData* data = texture.getLevel(level);
    const int w = data->mnLevelWidth;
    const int h = data->mnLevelHeight;
    std::vector<float4> values;
    for (int j = 0; j <= h; ++j)
        for (int i = 0; i <= w; ++i)
            values.push_back(texture.sampleLevel(level, (i + 0.3f) / w, (j + 0.3f) / h,
                                                 Texture2D::kRepeatRepeat));
    return values;
}

TEST(QuorTexture2D, AfterAnEditAndClearCachedTilesEveryLevelEqualsAFreshTexture) {
    struct Edit {
        unsigned x, y, w, h;
    };
    const Edit edits[] = {{599, 0, 1, 1},     {0, 0, 1, 1},     {250, 100, 10, 10},
                          {590, 290, 10, 10}, {0, 150, 600, 1}, {0, 0, 600, 300},
                          {598, 296, 40, 40}};
    for (const Edit& edit : edits) {
        const std::string where =
            "edit at (" + std::to_string(edit.x) + ", " + std::to_string(edit.y) + ")";
        TestImage image(600, 300, kTextureFormats[5]);
        image.fillRandom(21);
        Ref<Quor::TextureCache> cache = MakeCache(kLargeBudget);
        Ref<Texture2D> texture = MakeTexture(image, cache);
        const int levels = texture->getNumberOfLevels();
        for (int l = 0; l < levels; ++l)
            ReadLevel(*texture, l);

        for (unsigned y = edit.y; y < std::min(edit.y + edit.h, 300u); ++y)
            for (unsigned x = edit.x; x < std::min(edit.x + edit.w, 600u); ++x)
                for (int c = 0; c < 4; ++c)
                    image.setChannel(x, y, c, 5.0f + c);

        Ref<Texture2D> fresh = MakeTexture(image, cache);
        bool staleBeforeClear = false;
        for (int l = 0; l < levels && !staleBeforeClear; ++l)
            staleBeforeClear = ReadLevel(*texture, l) != ReadLevel(*fresh, l);
        EXPECT_TRUE(staleBeforeClear) << where << ": the cached tiles show the old texels";

        texture->clearCachedTiles(edit.x, edit.y, edit.w, edit.h);
        for (int l = 0; l < levels; ++l)
            EXPECT_EQ(ReadLevel(*texture, l), ReadLevel(*fresh, l)) << where << ", level " << l;
    }
}

TEST(QuorTexture2D, ClearingOneCornerTexelDropsTheFourCornerTilesOfEveryLevel) {
    TestImage image(1000, 600, kTextureFormats[0]);
    image.fillRandom(2);
    Ref<Quor::TextureCache> cache = MakeCache(kLargeBudget);
    Ref<Texture2D> texture = MakeTexture(image, cache);
    const int levels = texture->getNumberOfLevels();
    for (int l = 0; l < levels; ++l)
        ReadLevel(*texture, l);
    texture->clearCachedTiles(0, 0, 1, 1);
    for (int l = 0; l < levels; ++l) {
        const Texture2D::LevelData* data = texture->getLevel(l);
        const int lastX = (data->mnLevelWidth - 1) / 254;
        const int lastY = (data->mnLevelHeight - 1) / 254;
        for (int ty = 0; ty < data->getHeight(); ++ty) {
            for (int tx = 0; tx < data->getWidth(); ++tx) {
                const Quor::TexTileID& id = const_cast<Texture2D::LevelData*>(data)->at(tx, ty);
                const bool corner = (tx == 0 || tx >= lastX) && (ty == 0 || ty >= lastY);
                const bool resident = id.stamp.load() != 0;
                if (corner) {
                    EXPECT_FALSE(resident) << "level " << l << " tile " << tx << "," << ty;
                }
            }
        }
    }
    // The interior tile (1, 1) of level 0 depends on none of the corner texels.
    EXPECT_NE(const_cast<Texture2D::LevelData*>(texture->getLevel(0))->at(1, 1).stamp.load(), 0u);
}

// A texture without a callback, without a cache or of size zero answers zeros.
TEST(QuorTexture2D, TexturesWithoutTexelsReadZeros) {
    Ref<Quor::TextureCache> cache = MakeCache(kLargeBudget);
    Ref<Texture2D> noCallback(kTextureFormats[5].make());
    noCallback->setTextureCache(cache);
    noCallback->setSize(300, 300);
    Ref<Texture2D> noCache(kTextureFormats[5].make());
    noCache->setSize(300, 300);
    Ref<Texture2D> empty(kTextureFormats[5].make());
    empty->setTextureCache(cache);
    for (float footprint : {0.0f, 0.1f, 1.0f}) {
        const float4 uv(0.4f, 0.6f, 0, 0);
        EXPECT_EQ(SamplePlain(*noCallback, uv, footprint), float4());
        EXPECT_EQ(SamplePlain(*noCache, uv, footprint), float4());
        EXPECT_EQ(SamplePlain(*empty, uv, footprint), float4());
    }
    EXPECT_EQ(cache->getUsage(), 0u);
}

// Failing each allocation of setSize in turn (all of them are the tile grids): the texture is
// left without levels and reads zeros at every footprint, where a whole one reads texels,
// instead of reading through a null grid.
TEST(QuorTexture2D, TextureWithoutItsTileGridsReadsAsAbsent) {
    TestImage image(600, 300, kTextureFormats[5]);
    image.fillRandom(23);
    Ref<Quor::TextureCache> cache = MakeCache(kLargeBudget);
    Ref<Texture2D> whole = MakeTexture(image, cache);
    int allocations = 0;
    {
        quor_test::CountingAllocator allocator;
        quor_test::ScopedGlobalAllocator scope(&allocator);
        Ref<Texture2D> texture(kTextureFormats[5].make());
        const int before = allocator.allocations();
        texture->setSize(600, 300);
        allocations = allocator.allocations() - before;
    }
    ASSERT_GT(allocations, 1);
    const float4 uvs[] = {float4(0.1f, 0.2f, 0, 0), float4(0.9f, 0.7f, 0, 0)};
    const float footprints[] = {0.0f, 0.01f, 0.3f, 1.0f};
    for (const float4& uv : uvs)
        for (float footprint : footprints)
            ASSERT_NE(SamplePlain(*whole, uv, footprint), float4());
    for (int fail = 1; fail <= allocations; ++fail) {
        // The allocator outlives the texture, which gives its blocks back to it.
        quor_test::CountingAllocator allocator;
        quor_test::ScopedGlobalAllocator scope(&allocator);
        Ref<Texture2D> texture(kTextureFormats[5].make());
        texture->setTextureCache(cache);
        allocator.failAllocation(fail);
        texture->setSize(600, 300);
        allocator.failAllocation(0);
        texture->setCallback(Ref<ImageCallback>(new ImageCallback(image)));
        EXPECT_EQ(texture->getNumberOfLevels(), 0) << "allocation " << fail;
        for (const float4& uv : uvs) {
            for (float footprint : footprints)
                EXPECT_EQ(SamplePlain(*texture, uv, footprint), float4()) << "allocation " << fail;
        }
    }
}

}  // namespace
