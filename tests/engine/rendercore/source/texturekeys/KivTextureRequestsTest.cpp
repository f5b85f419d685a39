// Host texture requests against a host whose texels encode their coordinates: the sizes
// and byte counts, and the pixels of whole, tile, strip and UV requests, in every row
// order and depth, also into lent memory of exactly the announced size.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/rendercore/source/texturekeys/KivTextureRequests.h"
#include "tests/state/FakeTextureHost.h"

namespace {

using Texture = FakeTextureHost::Texture;

// A request with generous limits that changes nothing about the texture.
KivMVTextureRequest PlainRequest() {
    KivMVTextureRequest request;
    request.key = FakeTextureHost::Key();
    // A limit of 16 lets 8-bit and 16-bit textures through at their own depth; 8-bit ones are not
    // raised to it.
    request.maxBitsPerChannel = 16;
    request.maxWidth = 1 << 20;
    request.maxHeight = 1 << 20;
    // The divisors must be set: a request with a divisor of 0 has size 0 and loads nothing.
    request.xDivisor = 1;
    request.yDivisor = 1;
    return request;
}

// Expects every delivered pixel to be the texel that expected(column, memory row) names.
template <class Expected>
void ExpectTexels(const RenderDrawBuffer& buffer, int32_t channels, int32_t width, int32_t rows,
                  Expected expected, const char* what) {
    // A failed ASSERT leaves only this helper, not the test that called it. It keeps the loop from
    // reading through a null pointer.
    ASSERT_NE(buffer.pixels, nullptr) << what;
    int wrong = 0;
    for (int32_t m = 0; m < rows; ++m)
        for (int32_t c = 0; c < width; ++c)
            if (!(FakeTextureHost::Decode(buffer, channels, c, m) == expected(c, m))) {
                // Only the first wrong pixel is described. The total follows at the end, so a
                // wrong row order doesn't print a message for every pixel.
                if (wrong == 0)
                    ADD_FAILURE() << what << ": column " << c << ", row " << m << " holds "
                                  << FakeTextureHost::Decode(buffer, channels, c, m)
                                  << " instead of " << expected(c, m);
                ++wrong;
            }
    EXPECT_EQ(wrong, 0) << what;
}

}  // namespace

// Each row gives a texture, the limits put on it, and the size and bytes that must come out. 1000
// by 600 with divisors 4 and 3 gives 250 by 200, times 4 channels 200000 bytes. A side never goes
// below 4 here, even with maxima of 0, so those rows need 4 * 4 * 4 = 64 bytes. Two channels count
// as one unless the request keeps both.
TEST(KivTextureRequests, SizesFollowPowersLimitsDivisorsAndTheMinimum) {
    struct Case {
        const char* what;
        Texture texture;
        bool powersOfTwo;
        int32_t maxSide;
        int32_t xDivisor;
        int32_t yDivisor;
        int32_t width;
        int32_t height;
        int64_t bytes;
    };
    const Case cases[] = {
        {"powers of two, limited", {1000, 600, 8, 4}, true, 512, 1, 1, 512, 512, 1048576},
        {"divisors without powers", {1000, 600, 8, 4}, false, 2048, 4, 3, 250, 200, 200000},
        {"the minimum side", {3, 3, 8, 4}, false, 2048, 1, 1, 4, 4, 64},
        {"maxima left at 0", {1000, 600, 8, 4}, false, 0, 1, 1, 4, 4, 64},
        {"two channels count as one", {10, 10, 8, 2}, false, 2048, 1, 1, 10, 10, 100},
        {"three channels", {10, 10, 16, 3}, false, 2048, 1, 1, 10, 10, 600},
    };
    for (const Case& c : cases) {
        // The request functions take no host argument, so the fake has to exist before they are
        // called and stay alive until they return.
        const FakeTextureHost host(c.texture);
        KivMVTextureRequest request = PlainRequest();
        // With the limit at the texture's own depth no change of depth enters the byte count: 10
        // by 10 pixels of three 16-bit channels are 600 bytes.
        request.maxBitsPerChannel = static_cast<int16_t>(c.texture.bits);
        request.powersOfTwo = c.powersOfTwo;
        request.maxWidth = c.maxSide;
        request.maxHeight = c.maxSide;
        request.xDivisor = c.xDivisor;
        request.yDivisor = c.yDivisor;
        KivMVTextureResponse response;
        EXPECT_EQ(KivGetTextureSizeFromMarvane(request, response), c.bytes) << c.what;
        EXPECT_EQ(response.buffer.imageWidth, c.width) << c.what;
        EXPECT_EQ(response.buffer.imageHeight, c.height) << c.what;
        // The full size stays that of the texture, here 1000 by 600, even where the buffer shrinks
        // to 512 by 512.
        EXPECT_EQ(response.fullWidth, c.texture.width) << c.what;
        EXPECT_EQ(response.fullHeight, c.texture.height) << c.what;
    }
}

TEST(KivTextureRequests, NothingLoadsWithoutKeyDivisorsOrWidth) {
    const FakeTextureHost host({0, 10, 8, 4});
    KivMVTextureRequest request = PlainRequest();
    KivMVTextureResponse response;
    // A size of 0 is how the query reports that there is nothing to load; the load itself returns
    // false.
    EXPECT_EQ(KivGetTextureSizeFromMarvane(request, response), 0) << "host width 0";
    EXPECT_FALSE(KivLoadTextureFromMarvane(request, response));

    const FakeTextureHost wide({10, 10, 8, 4});
    // One zero divisor is enough, though the other is still 1.
    request.xDivisor = 0;
    EXPECT_EQ(KivGetTextureSizeFromMarvane(request, response), 0);
    EXPECT_FALSE(KivLoadTextureFromMarvane(request, response));
    request = PlainRequest();
    KivMarvaneTextureKey disabled;
    // The key has a name, so it is the null layer ID that disables it.
    disabled.MakeDefaultMarvaneTextureKey(kKivNullTextureLayerID, "x");
    request.key = TulAbstractTextureKey(disabled);
    EXPECT_EQ(KivGetTextureSizeFromMarvane(request, response), 0);
    // The size is 0, yet the response still carries a channel count. A caller must go by the
    // returned size, not by whether fields are filled.
    EXPECT_EQ(response.channelCount, 4);
    request.key = TulAbstractTextureKey();
    EXPECT_FALSE(KivLoadTextureFromMarvane(request, response));
    // The refused loads ended before any pixels were asked of this host.
    EXPECT_TRUE(wide.PixelRequests().empty());
}

TEST(KivTextureRequests, HostDepthBelowEightIsOneChannelOfEightBits) {
    const FakeTextureHost host({16, 8, 1, 1});
    KivMVTextureRequest request = PlainRequest();
    KivMVTextureResponse response;
    // Each 1-bit pixel takes a full byte, so 16 by 8 pixels need 128 bytes and not the 16 of a
    // packed bitmap.
    EXPECT_EQ(KivGetTextureSizeFromMarvane(request, response), 16 * 8);
    EXPECT_EQ(response.channelCount, 1);
    EXPECT_EQ(response.buffer.bitsPerChannel, 8);
}

TEST(KivTextureRequests, WholeImageIsScaledAndDeliveredBottomUp) {
    const FakeTextureHost host({200, 100, 8, 4});
    KivMVTextureRequest request = PlainRequest();
    request.xDivisor = 2;
    request.yDivisor = 2;
    request.wholeImage = true;
    KivMVTextureResponse response;
    ASSERT_TRUE(KivLoadTextureFromMarvane(request, response));
    const RenderDrawBuffer& b = response.buffer;
    EXPECT_EQ(b.imageWidth, 100);
    EXPECT_EQ(b.imageHeight, 50);
    // Negative row bytes mark rows stored bottom-up; the amount is 100 pixels of 4 bytes.
    EXPECT_EQ(b.rowBytes, -400);
    EXPECT_EQ(b.tileRect.right, 100);
    EXPECT_EQ(b.tileRect.bottom, 50);
    EXPECT_EQ(std::vector<int16_t>(b.channelPositions, b.channelPositions + 4),
              (std::vector<int16_t>{2, 1, 0, 3}));
    ExpectTexels(
        b, 4, 100, 50,
        [](int32_t c, int32_t m) {
            // Halving keeps every second texel, and memory starts with the bottom row: memory row
            // 0 is delivered row 49, which shows texture row 98.
            return Texel{2 * c, 2 * (49 - m)};
        },
        "whole");
}

TEST(KivTextureRequests, TileIsTheSubRectangleInTexturePixels) {
    const FakeTextureHost host({300, 80, 16, 4});
    // The rectangle's fields run top, left, bottom, right, so this one is 40 columns from 20 and
    // 20 rows from 10.
    const KivVRect tile{10, 20, 30, 60};
    KivMVTextureRequest request = PlainRequest();
    // The request keeps a pointer, so the rectangle has to live until the load is done.
    request.subRect = &tile;
    request.topDownRows = true;
    KivMVTextureResponse response;
    ASSERT_TRUE(KivLoadTextureFromMarvane(request, response));
    // Row bytes follow the width of the tile, not the 300 pixels of the texture, and are positive
    // because the rows are top-down: 40 * 4 * 2 = 320.
    EXPECT_EQ(response.buffer.rowBytes, 40 * 4 * 2);
    EXPECT_EQ(response.buffer.bitsPerChannel, 16);
    ExpectTexels(
        response.buffer, 4, 40, 20,
        [](int32_t c, int32_t m) {
            return Texel{20 + c, 10 + m};
        },
        "tile");
}

TEST(KivTextureRequests, StripIsItsShareOfColumnsAtTheOrigin) {
    // One strip count above 1 with the other left at 0: the 0 counts as 1.
    const FakeTextureHost host({200, 100, 8, 4});
    KivMVTextureRequest request = PlainRequest();
    request.stripCountX = 2;
    request.stripCountY = 0;
    request.stripIndex = 1;
    KivMVTextureResponse response;
    // The size query already counts the strip alone: 200 columns shared by two strips make 100,
    // and all 100 rows stay.
    EXPECT_EQ(KivGetTextureSizeFromMarvane(request, response), 100 * 100 * 4);
    EXPECT_EQ(response.reducedWidth, 100);
    EXPECT_EQ(response.reducedHeight, 100);
    ASSERT_TRUE(KivLoadTextureFromMarvane(request, response));
    // One load makes one host request. The ASSERT also guards the indexing below.
    ASSERT_EQ(host.PixelRequests().size(), 1u);
    const KivVRect asked = host.PixelRequests()[0].tileRect;
    // Strip 1 is the second half, so the host is asked for columns 100 to 200 in the coordinates
    // of the full image.
    EXPECT_EQ(asked.left, 100);
    EXPECT_EQ(asked.right, 200);
    EXPECT_EQ(asked.bottom, 100);
    EXPECT_EQ(host.PixelRequests()[0].rowBytes, -400);

    const RenderDrawBuffer& b = response.buffer;
    // After the load the rectangle is moved to the origin, so the strip reads as an image of its
    // own.
    EXPECT_EQ(b.tileRect.left, 0);
    EXPECT_EQ(b.tileRect.right, 100);
    // The host was given -400, the caller gets 400.
    EXPECT_EQ(b.rowBytes, 400);
    ExpectTexels(
        b, 4, 100, 100,
        [](int32_t c, int32_t m) {
            // Memory still begins with the bottom row, texture row 99, although the row bytes are
            // now positive. For a strip their sign doesn't tell the row order.
            return Texel{100 + c, 99 - m};
        },
        "strip");
}

TEST(KivTextureRequests, UVPartBecomesTheWholeDeliveredImage) {
    // u from 0.25 to 0.75 of a 1000-pixel-wide texture: columns 250 to 750.
    const FakeTextureHost host({1000, 60, 16, 4});
    KivMVTextureRequest request = PlainRequest();
    request.subRectInUV = true;
    // These fractions are exact in binary, so the expected edges involve no rounding.
    request.uStart = 0.25f;
    request.uEnd = 0.75f;
    request.vStart = 0.0f;
    request.vEnd = 0.5f;
    KivMVTextureResponse response;
    ASSERT_TRUE(KivLoadTextureFromMarvane(request, response));
    ASSERT_EQ(host.PixelRequests().size(), 1u);
    EXPECT_EQ(host.PixelRequests()[0].tileRect.left, 250);
    EXPECT_EQ(host.PixelRequests()[0].tileRect.right, 750);
    // The host is still told the full width of 1000. Only the response is rewritten to the size of
    // the part, 500 by 30.
    EXPECT_EQ(host.PixelRequests()[0].imageWidth, 1000);

    const RenderDrawBuffer& b = response.buffer;
    EXPECT_EQ(b.imageWidth, 500);
    EXPECT_EQ(b.imageHeight, 30);
    EXPECT_EQ(b.rowBytes, 500 * 4 * 2);
    ExpectTexels(
        b, 4, 500, 30,
        [](int32_t c, int32_t m) {
            // The part covers texture rows 0 to 29, and the first row in memory is row 29.
            return Texel{250 + c, 29 - m};
        },
        "uv");
}

TEST(KivTextureRequests, FullTextureOfAKeyWithUVFrameIn32BitsCountsRowsFromTheOtherEdge) {
    const FakeTextureHost host({100, 50, 8, 4});
    KivMarvaneTextureKey key;
    key.MakeDefaultMarvaneTextureKey(5, "coordinates");
    key.hasSubRect = 1;
    // The order is u start, u end, v start, v end.
    const float frame[4] = {0.2f, 0.6f, 0.2f, 0.6f};
    std::copy(frame, frame + 4, key.subRect);
    const TulAbstractTextureKey wrapped(key);

    KivMVTextureRequest request;
    PrepareTexRequestForFullTexture(request, wrapped, 32, 0);
    EXPECT_TRUE(request.subRectInUV);
    EXPECT_TRUE(request.flipUVRows);
    // Each v is taken from 1: 0.2 becomes 0.8 and 0.6 becomes 0.4, so the start lies above the
    // end. On 50 rows these are rows 40 and 20.
    EXPECT_FLOAT_EQ(request.vStart, 0.8f);
    EXPECT_FLOAT_EQ(request.vEnd, 0.4f);

    const int64_t bytes = CalculateMemoryNeededForFullTextureCache(wrapped, 32, 0);
    // The announced memory covers the whole texture, 80000 bytes, although the 40 by 20 part
    // delivered below fills only 40 * 20 * 16 = 12800 of them.
    EXPECT_EQ(bytes, 100 * 50 * 4 * 4);
    auto scratch = std::make_unique<uint8_t[]>(static_cast<size_t>(bytes));
    RenderDrawBuffer buffer;
    {
        // The memory is lent only while this guard lives, so the load has to happen inside the
        // block. The buffer goes on pointing into the scratch memory afterwards, which is why that
        // is allocated outside.
        const StOverrideTextureRequestScratchMemory lend(scratch.get());
        ASSERT_TRUE(LoadFullTextureFromMarvane(buffer, wrapped, 32, 0));
    }
    EXPECT_EQ(buffer.pixels, scratch.get());
    // This marks pixels that lie in memory lent by the caller and not in memory of the buffer's
    // own.
    EXPECT_EQ(buffer.pixelsLent, 1);
    EXPECT_EQ(buffer.bitsPerChannel, 32);
    EXPECT_EQ(buffer.imageWidth, 40);
    EXPECT_EQ(buffer.imageHeight, 20);
    EXPECT_EQ(std::vector<int16_t>(buffer.channelPositions, buffer.channelPositions + 4),
              (std::vector<int16_t>{0, 1, 2, 3}));
    // Rows 20 to 40 of the texture, top-down.
    ExpectTexels(
        buffer, 4, 40, 20,
        [](int32_t c, int32_t m) {
            // Columns start at 0.2 * 100 = 20.
            return Texel{20 + c, 20 + m};
        },
        "uv frame");
}

TEST(KivTextureRequests, LentMemoryOfTheAnnouncedSizeHoldsWhatIsDelivered) {
    struct Case {
        const char* what;
        Texture texture;
        int16_t forcedBits;
        int16_t maxBits;
        int32_t deliveredBits;
    };
    // Forced four channels on a one-channel texture, a forced depth above the host's, and
    // a 16-bit texture raised to 32 bits: the byte count covers the delivered pixels.
    const Case cases[] = {
        {"one channel forced to four", {30, 20, 8, 1}, 0, 8, 8},
        {"depth forced to 16", {30, 20, 8, 4}, 16, 16, 16},
        {"16 bits raised to 32", {30, 20, 16, 4}, 0, 32, 32},
    };
    for (const Case& c : cases) {
        const FakeTextureHost host(c.texture);
        KivMVTextureRequest request = PlainRequest();
        request.forceFourChannels = true;
        request.forcedBitsPerChannel = c.forcedBits;
        request.maxBitsPerChannel = c.maxBits;
        request.topDownRows = true;
        KivMVTextureResponse response;
        const int64_t bytes = KivGetTextureSizeFromMarvane(request, response);
        // The depth that counts is the delivered one: 2400 bytes at 8 bits, 4800 at 16 and 9600 at
        // 32. The one-channel texture would need only 600 without the forced four channels.
        EXPECT_EQ(bytes, int64_t{30} * 20 * 4 * (c.deliveredBits / 8)) << c.what;
        std::vector<uint8_t> scratch(static_cast<size_t>(bytes));
        // The guard is declared after the vector, so it ends first and the memory is never lent
        // once it has been freed.
        const StOverrideTextureRequestScratchMemory lend(scratch.data());
        ASSERT_TRUE(KivLoadTextureFromMarvane(request, response)) << c.what;
        EXPECT_EQ(response.channelCount, 4) << c.what;
        EXPECT_EQ(response.buffer.bitsPerChannel, c.deliveredBits) << c.what;
        EXPECT_EQ(response.buffer.rowBytes, 30 * 4 * (c.deliveredBits / 8)) << c.what;
        ExpectTexels(
            response.buffer, 4, 30, 20,
            [](int32_t x, int32_t m) {
                return Texel{x, m};
            },
            c.what);
    }
}

TEST(KivTextureRequests, RowBytesOfTilesWiderThan32767PixelsDoNotWrap) {
    // 40000 doesn't fit a signed 16-bit number and would wrap to -25536. With one byte per pixel
    // the row bytes equal the width, negative for bottom-up rows.
    const FakeTextureHost host({40000, 2, 8, 1});
    const KivVRect tile{0, 0, 2, 40000};
    KivMVTextureRequest request = PlainRequest();
    request.subRect = &tile;
    KivMVTextureResponse response;
    ASSERT_TRUE(KivLoadTextureFromMarvane(request, response));
    EXPECT_EQ(response.buffer.rowBytes, -40000);
}

TEST(KivTextureRequests, ChannelPositionsFollowCountOrderAndPermission) {
    struct Case {
        const char* what;
        Texture texture;
        bool keepTwo;
        bool alternative;
        bool allow32;
        int16_t maxBits;
        std::vector<int16_t> positions;
    };
    const Case cases[] = {
        {"four", {8, 8, 8, 4}, false, false, false, 8, {2, 1, 0, 3}},
        {"four, alternative", {8, 8, 8, 4}, false, true, false, 8, {3, 0, 1, 2}},
        {"two kept", {8, 8, 8, 2}, true, false, false, 8, {0, 1, 0, 0}},
        {"two kept, alternative", {8, 8, 8, 2}, true, true, false, 8, {1, 0, 0, 0}},
        {"one", {8, 8, 8, 1}, false, false, false, 8, {0, 0, 0, 0}},
        {"16 bits raised to 32", {8, 8, 16, 4}, false, false, false, 32, {2, 1, 0, 3}},
        {"32 bits while allowed", {8, 8, 16, 4}, false, false, true, 32, {0, 1, 2, 3}},
        {"16 bits while allowed", {8, 8, 16, 4}, false, false, true, 16, {2, 1, 0, 3}},
    };
    // The order {0, 1, 2, 3} needs both the permission and a delivery in 32 bits. Either one alone
    // leaves a four-channel texture at {2, 1, 0, 3}, as the last three rows show.
    for (const Case& c : cases) {
        const FakeTextureHost host(c.texture);
        KivMVTextureRequest request = PlainRequest();
        request.keepTwoChannels = c.keepTwo;
        request.alternativeChannelOrder = c.alternative;
        request.maxBitsPerChannel = c.maxBits;
        KivMVTextureResponse response;
        std::unique_ptr<StAllowGLLoadOf32BitTextures> allow;
        // The permission lasts as long as this object. Held by a pointer inside the loop body, it
        // exists only for the rows that ask for it and ends with each of them.
        if (c.allow32) allow = std::make_unique<StAllowGLLoadOf32BitTextures>();
        ASSERT_TRUE(KivLoadTextureFromMarvane(request, response)) << c.what;
        EXPECT_EQ(std::vector<int16_t>(response.buffer.channelPositions,
                                       response.buffer.channelPositions + 4),
                  c.positions)
            << c.what;
    }
    // No permission is left over once the objects are gone.
    EXPECT_FALSE(StAllowGLLoadOf32BitTextures::IsLoadingOf32BitGLTexturesAllowed());

    const FakeTextureHost host({8, 8, 8, 4});
    KivMVTextureRequest request = PlainRequest();
    request.keepHostChannelPositions = true;
    KivMVTextureResponse response;
    const int16_t host4[4] = {1, 3, 0, 2};
    // The positions are written into the response before the load. They match no order in the
    // table above, so finding them afterwards shows that the load left them alone.
    std::copy(host4, host4 + 4, response.buffer.channelPositions);
    ASSERT_TRUE(KivLoadTextureFromMarvane(request, response));
    EXPECT_EQ(std::vector<int16_t>(response.buffer.channelPositions,
                                   response.buffer.channelPositions + 4),
              (std::vector<int16_t>{1, 3, 0, 2}));
}

TEST(KivTextureRequests, SpecialDeliveryMarksBumpOpacityAndNormalMaps) {
    const FakeTextureHost host({8, 8, 8, 4});
    // The loop runs over the whole fixed range, so a purpose added there is expected to be
    // delivered normally unless it is named below.
    for (int32_t purpose = KivTexturePurpose::None; purpose < KivTexturePurpose::FixedCount;
         ++purpose) {
        KivMVTextureRequest request = PlainRequest();
        request.purpose = purpose;
        KivMVTextureResponse response;
        ASSERT_TRUE(KivLoadTextureFromMarvane(request, response));
        const bool special = purpose == KivTexturePurpose::Bump ||
                             purpose == KivTexturePurpose::Opacity ||
                             purpose == KivTexturePurpose::Normal;
        EXPECT_EQ(response.buffer.specialDelivery, special ? 1 : 0) << "purpose " << purpose;
    }
    KivMVTextureRequest request = PlainRequest();
    // The flag in the request is enough by itself, without one of the three purposes.
    request.specialDelivery = true;
    KivMVTextureResponse response;
    ASSERT_TRUE(KivLoadTextureFromMarvane(request, response));
    EXPECT_EQ(response.buffer.specialDelivery, 1);
}

TEST(KivTextureRequests, MipLevelHalvesTheDeliveredSize) {
    const FakeTextureHost host({64, 32, 8, 4});
    KivMVTextureRequest request = PlainRequest();
    // Level 2 halves each side twice: 64 by 32 becomes 16 by 8.
    request.mipLevel = 2;
    request.wholeImage = true;
    KivMVTextureResponse response;
    ASSERT_TRUE(KivLoadTextureFromMarvane(request, response));
    EXPECT_EQ(response.buffer.imageWidth, 16);
    EXPECT_EQ(response.buffer.imageHeight, 8);
    ExpectTexels(
        response.buffer, 4, 16, 8,
        [](int32_t c, int32_t m) {
            // Every fourth texel is kept, and the first row in memory is texture row 4 * 7 = 28.
            return Texel{4 * c, 4 * (7 - m)};
        },
        "mip 2");
}

TEST(KivTextureRequests, ExactTileComesAtTheTexturesOwnSizeBottomUp) {
    const FakeTextureHost host({50, 40, 8, 4});
    RenderDrawBuffer buffer;
    const KivVRect tile{5, 10, 15, 30};
    ASSERT_TRUE(KivSharedLoadExactTileFromMarvane(FakeTextureHost::Key(), buffer, tile));
    // The row bytes span the full 50 pixels of the texture though the tile is 20 wide, so stepping
    // by the tile's width would land in the wrong row.
    EXPECT_EQ(buffer.rowBytes, -50 * 4);
    EXPECT_EQ(buffer.pixelsLent, 0);
    EXPECT_EQ(std::vector<int16_t>(buffer.channelPositions, buffer.channelPositions + 4),
              (std::vector<int16_t>{0, 1, 2, 3}));
    // The host keeps the texture's row bytes: rows of the whole width, the tile at their start.
    ExpectTexels(
        buffer, 4, 20, 10,
        [](int32_t c, int32_t m) {
            // The tile covers texture rows 5 to 14, and memory begins with row 14.
            return Texel{10 + c, 5 + 9 - m};
        },
        "exact tile");
    // An empty key makes the load return false.
    EXPECT_FALSE(KivSharedLoadExactTileFromMarvane(TulAbstractTextureKey(), buffer, tile));
}

TEST(KivTextureRequests, InnerScratchGuardKeepsTheOuterMemoryUntilItEnds) {
    uint8_t outer[16];
    uint8_t inner[16];
    {
        const StOverrideTextureRequestScratchMemory first(outer);
        {
            const StOverrideTextureRequestScratchMemory second(inner);
            // Lending while memory is already lent changes nothing: requests go on using the outer
            // array.
            EXPECT_EQ(StOverrideTextureRequestScratchMemory::LentMemory(), outer);
        }
        // Code that still runs under the outer guard has no lent memory from here on, so a load
        // that relies on it must come before any inner guard ends.
        EXPECT_EQ(StOverrideTextureRequestScratchMemory::LentMemory(), nullptr)
            << "the inner guard's end withdraws the memory for both";
    }
    EXPECT_EQ(StOverrideTextureRequestScratchMemory::LentMemory(), nullptr);
}
