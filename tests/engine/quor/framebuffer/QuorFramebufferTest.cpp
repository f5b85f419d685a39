/*
 * Checks a frame buffer by itself, with hand-made tiles in place of a renderer. It has two kinds
 * of state that are set up separately: pixel storage through setSizeAndFormat and tile records
 * through prepareTileGrid. writeTile copies or blends cells into the storage and leaves a change
 * measure in the tile's record, and needsTilePass reads that measure to decide whether the tile
 * gets another pass. A write given the record index -1 needs no grid. GuardedBuffer supplies
 * caller-owned memory whose surroundings can be checked after the writes.
 */
#include "engine/quor/src/framebuffer/QuorFramebuffer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/quor/src/asset/QuorContext.h"
#include "tests/engine/quor/asset/QuorCountingAllocator.h"
#include "tests/engine/quor/framebuffer/FilmTestDriver.h"

namespace {

using namespace Quor;

using film_test::GuardedBuffer;

TEST(QuorFramebuffer, SizeAndFormatAllocateOnceAndRefuseWhatTheyCannotHold) {
    Framebuffer fb;
    ASSERT_TRUE(fb.setSizeAndFormat(640, 480, PIXEL_FORMAT_RGBA, FLOAT, DEPTH_FORMAT_NONE, FLOAT,
                                    nullptr, 0));
    EXPECT_EQ(fb.getBytesPerPixel(), 16);
    EXPECT_EQ(fb.getRowBytes(), 640 * 16);
    void* first = fb.getRawData();
    ASSERT_NE(first, nullptr);
    // A marker in the first pixel. Asking for the same size and format again must keep both the
    // address and the contents, so the value has to survive the second call.
    static_cast<float*>(first)[0] = 0.25f;
    ASSERT_TRUE(fb.setSizeAndFormat(640, 480, PIXEL_FORMAT_RGBA, FLOAT, DEPTH_FORMAT_NONE, FLOAT,
                                    nullptr, 0));
    EXPECT_EQ(fb.getRawData(), first);
    EXPECT_EQ(static_cast<float*>(fb.getRawData())[0], 0.25f);

    ASSERT_TRUE(fb.setSizeAndFormat(640, 480, PIXEL_FORMAT_RGBA, UNSIGNED_BYTE, DEPTH_FORMAT_NONE,
                                    FLOAT, nullptr, 0));
    EXPECT_EQ(fb.getBytesPerPixel(), 4);
    EXPECT_EQ(fb.getRowBytes(), 2560);
    EXPECT_EQ(fb.getWidth(), 640);
    EXPECT_EQ(fb.getHeight(), 480);

    // Holds format, type and depth as plain integers, which are cast to the enum types at the
    // call.
    struct Refused {
        int width, height;
        int format, type, depth;
    };
    // The first three rows have a sound size and fail on the other values; the last two have a
    // negative width or height.
    const Refused refused[] = {
        {640, 480, 5, 12, 1}, {640, 480, 4, 12, 0}, {640, 480, 5, 7, 0},
        {-1, 480, 5, 12, 0},  {640, -5, 6, 2, 0},
    };
    for (const Refused& r : refused) {
        // Valid storage is set up before each refusal. Without it the checks below would pass on
        // an empty buffer and not show that a refused call drops the storage held before.
        ASSERT_TRUE(fb.setSizeAndFormat(8, 8, PIXEL_FORMAT_RGBA, FLOAT, DEPTH_FORMAT_NONE, FLOAT,
                                        nullptr, 0));
        EXPECT_FALSE(fb.setSizeAndFormat(r.width, r.height, static_cast<ePixelFormat>(r.format),
                                         static_cast<eDataType>(r.type),
                                         static_cast<eDepthFormat>(r.depth), FLOAT, nullptr, 0))
            << r.width << " x " << r.height << " format " << r.format << " type " << r.type;
        EXPECT_FALSE(fb.hasStorage());
        EXPECT_EQ(fb.getRawData(), nullptr);
    }
}

TEST(QuorFramebuffer, FailedAllocationAndMisalignedMemoryAnswerFalse) {
    // The frame buffer is declared last and so destroyed first, while the counting allocator is
    // still installed and alive.
    quor_test::CountingAllocator allocator;
    quor_test::ScopedGlobalAllocator scoped(&allocator);
    Framebuffer fb;
    allocator.failAll(true);
    EXPECT_FALSE(fb.setSizeAndFormat(64, 64, PIXEL_FORMAT_RGBA, FLOAT, DEPTH_FORMAT_NONE, FLOAT,
                                     nullptr, 0));
    EXPECT_FALSE(fb.hasStorage());
    // The grid has its own allocation, separate from the pixels. When that fails the tile count
    // must be 0, so that loops over the records do nothing.
    EXPECT_FALSE(fb.prepareTileGrid(64, 64, 0, 0));
    EXPECT_EQ(fb.getTileCount(), 0);
    allocator.failAll(false);

    // Sixteen float pixels need 256 bytes. The 16 spare bytes keep the range starting at memory +
    // 4 inside the array, while that address breaks the 16-byte alignment.
    alignas(16) static unsigned char memory[16 * 4 * 4 + 16];
    EXPECT_FALSE(fb.setSizeAndFormat(4, 4, PIXEL_FORMAT_RGBA, FLOAT, DEPTH_FORMAT_NONE, FLOAT,
                                     memory + 4, 64));
    EXPECT_FALSE(fb.hasStorage());
    EXPECT_TRUE(
        fb.setSizeAndFormat(4, 4, PIXEL_FORMAT_RGBA, FLOAT, DEPTH_FORMAT_NONE, FLOAT, memory, 64));
    // The caller's memory is used in place, so it must outlive its use by the frame buffer.
    EXPECT_EQ(fb.getRawData(), memory);
}

TEST(QuorFramebuffer, AlphaConversionsRoundTripBottomUpBytes) {
    GuardedBuffer memory(640, 3, 4);
    Framebuffer fb;
    ASSERT_TRUE(fb.setSizeAndFormat(640, 3, PIXEL_FORMAT_BGRA, UNSIGNED_BYTE, DEPTH_FORMAT_NONE,
                                    FLOAT, memory.firstRow(true), memory.rowBytes(true)));
    EXPECT_EQ(fb.getRowBytes(), memory.rowBytes(true));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 640; ++x) {
            // Multiplying by 128/255 turns 200, 100 and 50 into 100.4, 50.2 and 25.1, stored as
            // 100, 50 and 25.
            const uint8_t pixel[4] = {200, 100, 50, 128};
            std::memcpy(fb.bytePixel(x, y), pixel, 4);
        }
    fb.doPreMultiplyAlpha();
    for (int y = 0; y < 3; ++y) {
        // The last pixel of a row is read here, so a conversion that stopped short of the row's
        // end would show.
        const uint8_t* p = fb.bytePixel(639, y);
        EXPECT_EQ(p[0], 100);
        EXPECT_EQ(p[1], 50);
        EXPECT_EQ(p[2], 25);
        EXPECT_EQ(p[3], 128);
    }
    // The way back cuts off the fraction: 100 × 255 / 128 = 199.2 gives 199, 50 gives 99.6 and so
    // 99, and 25 gives 49.8 and so 49. A round trip can therefore lose one step per channel.
    fb.doPostDivideAlpha();
    const uint8_t* p = fb.bytePixel(0, 2);
    EXPECT_EQ(p[0], 199);
    EXPECT_EQ(p[1], 99);
    EXPECT_EQ(p[2], 49);
    EXPECT_EQ(p[3], 128);
    EXPECT_TRUE(memory.guardsIntact());

    // A colour byte above its alpha saturates rather than wrapping.
    uint8_t* q = fb.bytePixel(5, 1);
    // 200 × 255 / 100 = 510 does not fit in a byte. Wrapping would store 254, so the expected 255
    // tells the two apart.
    q[0] = 200;
    q[3] = 100;
    fb.doPostDivideAlpha();
    EXPECT_EQ(q[0], 255);
}

TEST(QuorFramebuffer, PostDivideLeavesTransparentFloatPixels) {
    Framebuffer fb;
    ASSERT_TRUE(
        fb.setSizeAndFormat(2, 1, PIXEL_FORMAT_RGBA, FLOAT, DEPTH_FORMAT_NONE, FLOAT, nullptr, 0));
    // With alpha 0 there is nothing to divide by, so the colour stays exactly as it was. The
    // second pixel shows the normal case, 0.2 / 0.5 = 0.4.
    const float transparent[4] = {0.3f, 0.2f, 0.1f, 0.0f};
    const float half[4] = {0.2f, 0.1f, 0.05f, 0.5f};
    std::memcpy(fb.floatPixel(0, 0), transparent, sizeof transparent);
    std::memcpy(fb.floatPixel(1, 0), half, sizeof half);
    fb.doPostDivideAlpha();
    EXPECT_EQ(fb.floatPixel(0, 0)[0], 0.3f);
    EXPECT_FLOAT_EQ(fb.floatPixel(1, 0)[0], 0.4f);
    EXPECT_FLOAT_EQ(fb.floatPixel(1, 0)[3], 0.5f);
}

TEST(QuorFramebuffer, TileGridAddressesRecordsAndRejectsIndicesOutsideIt) {
    Framebuffer fb;
    // Sizes round up to whole tiles of 16: 1000 / 16 = 62.5 gives 63 columns and 600 / 16 = 37.5
    // gives 38 rows. The region's corner (512, 256) is tile (32, 16). No pixel storage is needed
    // for this.
    ASSERT_TRUE(fb.prepareTileGrid(1000, 600, 512, 256));
    EXPECT_EQ(fb.getTilesAcross(), 63);
    EXPECT_EQ(fb.getTilesDown(), 38);
    EXPECT_EQ(fb.getTileCount(), 63 * 38);
    EXPECT_EQ(fb.getTileOriginX(), 32);
    EXPECT_EQ(fb.getTileOriginY(), 16);
    // Tile positions here are relative to the region: (1, 2) is column 33 and row 18 of the
    // canvas, record 33 + 18 × 63 = 1167. The column is checked by itself, since 32 + 31 = 63
    // would otherwise land on the next row.
    EXPECT_EQ(fb.getTileRecordIndex(1, 2), 33 + 18 * 63);
    EXPECT_EQ(fb.getTileRecordIndex(31, 0), -1);  // column 63 is past the grid
    EXPECT_EQ(fb.getTileRecordIndex(0, 22), -1);
    EXPECT_EQ(fb.getTileRecordIndex(-33, 0), -1);

    // getTileActive counts from the canvas corner and not from the region, so (63, 0) gives 63 + 0
    // × 63, the record switched off here. Row 38 gives an index equal to the tile count, which is
    // outside and reads as inactive.
    fb.getTileStats(63)->active = false;
    EXPECT_FALSE(fb.getTileActive(63, 0));  // the first tile of the next row
    EXPECT_FALSE(fb.getTileActive(0, 38));
    EXPECT_FALSE(fb.getTileActive(-1, 0));
    EXPECT_TRUE(fb.getTileActive(62, 0));
    EXPECT_EQ(fb.getTileStats(-1), nullptr);
    EXPECT_EQ(fb.getTileStats(63 * 38), nullptr);
    EXPECT_FALSE(fb.needsTilePass(-1, 0, 8192, 1.0f));
    EXPECT_FALSE(fb.needsTilePass(63 * 38, 0, 8192, 1.0f));

    // A region with a negative origin has no records for the tiles left of the canvas.
    ASSERT_TRUE(fb.prepareTileGrid(1000, 600, -16, 0));
    // The origin −16 is tile column −1. Tile 0 falls left of the canvas and has no record, while
    // tile 1 is column 0, and in row 1 that is record 63.
    EXPECT_EQ(fb.getTileRecordIndex(0, 1), -1);
    EXPECT_EQ(fb.getTileRecordIndex(1, 1), 63);

    // The same canvas keeps its records; a reset reactivates them.
    TileStats* kept = fb.getTileStats(0);
    // The region's origin changes but the canvas does not, so even the tile switched off above
    // stays off until the reset. Passes of one render rely on this to keep their history.
    ASSERT_TRUE(fb.prepareTileGrid(1000, 600, 0, 0));
    EXPECT_EQ(fb.getTileStats(0), kept);
    EXPECT_FALSE(fb.getTileActive(63, 0));
    fb.resetTileStats();
    EXPECT_TRUE(fb.getTileActive(63, 0));
}

TEST(QuorFramebuffer, ProgressAfterResetAndFromTileTimes) {
    Framebuffer fb;
    EXPECT_FALSE(fb.getRenderingActive());
    ASSERT_TRUE(fb.prepareTileGrid(64, 48, 0, 0));
    // 64 / 16 = 4 columns by 48 / 16 = 3 rows.
    ASSERT_EQ(fb.getTileCount(), 12);
    fb.resetTileStats();
    EXPECT_TRUE(fb.getRenderingActive());
    EXPECT_EQ(fb.getPercentDone(), 0.0f);
    EXPECT_EQ(fb.getSecondsRemaining(), 0.0f);

    // Every tile half way: 2 s spent of passes 32 of 64, expected 4 s each.
    for (int i = 0; i < 12; ++i) {
        TileStats& s = *fb.getTileStats(i);
        s.startTime = 100.0;
        s.endTime = 102.0;
        s.lastPass = 32;
        s.target = 64;
    }
    // Totals are sums over the tiles: 12 × 2 s = 24 s spent, 12 × 2 × 64 / 32 = 48 s expected, and
    // 24 of 48 is 50 percent.
    EXPECT_FLOAT_EQ(fb.getTotalTileTime(), 24.0f);
    EXPECT_FLOAT_EQ(fb.getEstimatedTotalTime(), 48.0f);
    EXPECT_FLOAT_EQ(fb.getPercentDone(), 50.0f);
    EXPECT_FLOAT_EQ(fb.getTotalTargetPasses(), 12 * 64.0f);
    EXPECT_FLOAT_EQ(fb.getTotalLastPasses(), 12 * 32.0f);
    EXPECT_FALSE(fb.allActiveTilesPastMax());
    // With no active tile left there is none that still has passes to do, so the answer turns true
    // although the recorded passes are still at 32 of 64.
    for (int i = 0; i < 12; ++i)
        fb.getTileStats(i)->active = false;
    EXPECT_TRUE(fb.allActiveTilesPastMax());
    EXPECT_FALSE(fb.getRenderingActive());
}

// Feeds the decision a constant change measure each pass, as the tile writes would, and
// answers the first pass at which the tile is no longer rendered (or -1).
int StopPass(Framebuffer& fb, float change, float threshold, int limit, int lastPass = 400) {
    // Starts from fresh records, so the stop of one call does not carry over into the next.
    fb.resetTileStats();
    for (int pass = 0; pass <= lastPass; ++pass) {
        // Written again before each decision, as the decision may clear it: after pass 0 the
        // measure reads 0, as the end of the next test shows.
        fb.getTileStats(0)->change = float4(change, 0.0f, 0.0f, 0.0f);
        if (!fb.needsTilePass(0, pass, limit, threshold)) return pass;
    }
    return -1;
}

TEST(QuorFramebuffer, AdaptiveDecisionStopsWhereTheChangeSays) {
    Framebuffer fb;
    ASSERT_TRUE(fb.prepareTileGrid(16, 16, 0, 0));
    // The square of change / tau is the wanted pass count m, here 2.56² = 6.55. The later cases
    // use the root of 500.5 or 300.5, half a pass above the integer, so rounding in the division
    // cannot drop m to 499 or 299.
    const float tau = 1.0f / 25.6f;
    // m = trunc((0.1 / tau)²) = 6: the first 128 passes run, then the tile stops.
    EXPECT_EQ(StopPass(fb, 0.1f, tau, 8192), 128);
    EXPECT_EQ(fb.getTileStats(0)->target, 128);
    // m = 500 with a sample limit of 81 stops at 81.
    EXPECT_EQ(StopPass(fb, std::sqrt(500.5f) * tau, tau, 81), 81);
    // m = 300 keeps going past 128 until the pass count reaches it.
    EXPECT_EQ(StopPass(fb, std::sqrt(300.5f) * tau, tau, 8192), 300);
    // A change too large for an int, or a threshold of 0, counts as the noisiest tile.
    EXPECT_EQ(StopPass(fb, 1e30f, tau, 8192), -1);
    // The answer −1 means that the tile was still being rendered at pass 400, where StopPass gives
    // up, and not that it would go on for ever. The next case shows that the sample limit still
    // ends such a tile.
    EXPECT_EQ(StopPass(fb, 0.01f, 0.0f, 8192), -1);
    EXPECT_EQ(StopPass(fb, 1e30f, tau, 200), 200);
    // A flat tile stops at 128.
    EXPECT_EQ(StopPass(fb, 0.0f, tau, 8192), 128);

    // Pass 0 reactivates a tile an earlier render stopped.
    fb.getTileStats(0)->active = false;
    EXPECT_TRUE(fb.needsTilePass(0, 0, 8192, tau));
    EXPECT_EQ(fb.getTileStats(0)->change[0], 0.0f);
}

// A 4 × 4 float tile whose pixel (i, j) is (i, j, i + j, 1) / 10.
std::vector<float4> RampTile(int side) {
    // Cells lie row by row without padding, so the stride to pass to writeTile is side × 16 bytes.
    std::vector<float4> tile(static_cast<std::size_t>(side) * side);
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i)
            tile[j * side + i] = float4(i * 0.1f, j * 0.1f, (i + j) * 0.1f, 1.0f);
    return tile;
}

TEST(QuorFramebuffer, TileWritesStayInsideTheBufferAndTheClip) {
    constexpr int kW = 37, kH = 21;
    for (const bool bytes : {false, true}) {
        for (const bool bottomUp : {false, true}) {
            GuardedBuffer memory(kW, kH, bytes ? 4 : 16);
            Framebuffer fb;
            ASSERT_TRUE(fb.setSizeAndFormat(kW, kH, PIXEL_FORMAT_RGBA,
                                            bytes ? UNSIGNED_BYTE : FLOAT, DEPTH_FORMAT_NONE, FLOAT,
                                            memory.firstRow(bottomUp), memory.rowBytes(bottomUp)));
            ASSERT_TRUE(fb.prepareTileGrid(kW, kH, 0, 0));
            const std::vector<float4> tile = RampTile(16);
            // The clip is far larger than the frame, so the buffer's own bounds are what must hold
            // the writes back.
            const IRect2D everything(-100, -100, 1000, 1000);
            // The 16 × 16 tile is cut at the top left, the top right, the bottom left and the
            // bottom right, then has just its first pixel inside at (36, 20), and at (40, 0) lies
            // wholly outside.
            const int positions[][2] = {{-8, -8}, {30, -3}, {-5, 15}, {28, 12}, {36, 20}, {40, 0}};
            for (const auto& at : positions) {
                fb.writeTile(at[0], at[1], 16, 16, 0, tile.data(), 16 * 16, everything, false, 0,
                             false, 1.0f);
                // The second write uses the blending path for floats. For bytes blending is turned
                // off, since a blended write leaves an 8-bit buffer untouched and would test
                // nothing here.
                fb.writeTile(at[0], at[1], 16, 16, 0, tile.data(), 16 * 16, everything, !bytes, 0,
                             true, 0.5f);
            }
            const float colour[4] = {1.0f, 0.5f, 0.5f, 0.5f};
            fb.fillRect(-3, -3, 50, 50, everything, colour);
            // A negative width describes an empty area and must not be taken as a large or
            // backward run.
            fb.fillRect(30, 10, -4, 4, everything, colour);
            EXPECT_TRUE(memory.guardsIntact())
                << (bytes ? "8-bit" : "float") << (bottomUp ? ", bottom-up" : "");
        }
    }

    // Only the part inside the clip rectangle is written.
    Framebuffer fb;
    ASSERT_TRUE(
        fb.setSizeAndFormat(8, 8, PIXEL_FORMAT_RGBA, FLOAT, DEPTH_FORMAT_NONE, FLOAT, nullptr, 0));
    const std::vector<float4> tile = RampTile(4);
    // The tile covers columns 2 to 5 and the clip columns 3 and 4, so the first cell written is
    // the tile's second. Source cells keep their place: column x reads cell x − 2.
    fb.writeTile(2, 2, 4, 4, -1, tile.data(), 4 * 16, IRect2D(3, 0, 2, 8), false, 0, false, 1.0f);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool written = x >= 3 && x < 5 && y >= 2 && y < 6;
            const float* p = fb.floatPixel(x, y);
            if (written) {
                EXPECT_FLOAT_EQ(p[0], (x - 2) * 0.1f);
                EXPECT_FLOAT_EQ(p[1], (y - 2) * 0.1f);
            } else {
                // The tile's alpha is 1 throughout, so an alpha still at 0 proves that the pixel
                // was not written.
                EXPECT_EQ(p[3], 0.0f) << x << ", " << y;
            }
        }
}

TEST(QuorFramebuffer, FillRectIgnoresTheClipButNotTheBuffer) {
    const float colour[4] = {1.0f, 0.5f, 0.25f, 0.75f};
    for (const eDataType type : {FLOAT, UNSIGNED_BYTE}) {
        Framebuffer fb;
        ASSERT_TRUE(fb.setSizeAndFormat(4, 3, PIXEL_FORMAT_BGRA, type, DEPTH_FORMAT_NONE, FLOAT,
                                        nullptr, 0));
        // The clip covers pixel (0, 0) alone, which the fill does not touch, yet the fill takes
        // effect. Its 5 × 5 area is cut by the 4 × 3 buffer to columns 2 and 3 and rows 1 and 2.
        fb.fillRect(2, 1, 5, 5, IRect2D(0, 0, 1, 1), colour);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) {
                float got[4];
                // ReadPixel answers red, green, blue, alpha whatever the storage order, so one
                // expected colour serves the BGRA buffer too.
                film_test::ReadPixel(fb, x, y, got);
                const bool filled = x >= 2 && y >= 1;
                for (int c = 0; c < 4; ++c)
                    EXPECT_NEAR(got[c], filled ? colour[c] : 0.0f, 1.0f / 255.0f)
                        << x << ", " << y << " channel " << c << " type " << type;
            }
    }
}

TEST(QuorFramebuffer, ChannelMasksWriteTheirColoursInEveryPixelOrder) {
    // What one mask value must do: r, g, b and a tell which channels take the tile's value, and
    // opaque tells that alpha becomes 1 instead. Where both a and opaque are set, as for masks 3
    // and 8, opaque wins.
    struct Case {
        int mask;
        bool r, g, b, a;
        bool opaque;
    };
    const Case cases[] = {
        {0, 1, 1, 1, 1, 0}, {1, 1, 0, 0, 0, 0}, {2, 0, 1, 1, 0, 0},  {3, 0, 1, 1, 1, 1},
        {4, 0, 1, 1, 1, 0}, {5, 1, 1, 0, 0, 0}, {6, 0, 0, 0, 0, 0},  {7, 0, 0, 1, 0, 0},
        {8, 0, 0, 1, 1, 1}, {9, 0, 0, 1, 1, 0}, {10, 0, 0, 0, 1, 0}, {11, 0, 0, 0, 0, 0},
    };
    // These values are whole bytes when multiplied by 255 (51, 102, 153 and 204), so the byte
    // comparison can be exact.
    const float4 tile[1] = {float4(0.2f, 0.4f, 0.6f, 0.8f)};
    const float expectedFloat[4] = {0.2f, 0.4f, 0.6f, 0.8f};
    const int expectedByte[4] = {51, 102, 153, 204};
    for (const Case& c : cases) {
        const bool writes[4] = {c.r, c.g, c.b, c.a};
        for (const ePixelFormat format : {PIXEL_FORMAT_RGBA, PIXEL_FORMAT_BGRA}) {
            for (const eDataType type : {FLOAT, UNSIGNED_BYTE}) {
                Framebuffer fb;
                ASSERT_TRUE(
                    fb.setSizeAndFormat(1, 1, format, type, DEPTH_FORMAT_NONE, FLOAT, nullptr, 0));
                fb.writeTile(0, 0, 1, 1, -1, tile, 16, IRect2D(0, 0, 1, 1), false, c.mask, false,
                             1.0f);
                for (int channel = 0; channel < 4; ++channel) {
                    // BGRA swaps red and blue: channel 0 is found at 2, channel 2 at 0, and green
                    // and alpha keep their places.
                    const int at =
                        format == PIXEL_FORMAT_BGRA && channel < 3 ? 2 - channel : channel;
                    const bool forced = channel == 3 && c.opaque;
                    if (type == FLOAT) {
                        // A channel that the mask leaves out keeps the 0 of the new storage, which
                        // differs from each of the tile's values.
                        const float want =
                            forced ? 1.0f : (writes[channel] ? expectedFloat[channel] : 0.0f);
                        EXPECT_FLOAT_EQ(fb.floatPixel(0, 0)[at], want)
                            << "mask " << c.mask << " channel " << channel;
                    } else {
                        const int want =
                            forced ? 255 : (writes[channel] ? expectedByte[channel] : 0);
                        EXPECT_EQ(fb.bytePixel(0, 0)[at], want)
                            << "mask " << c.mask << " channel " << channel << " format " << format;
                    }
                }
            }
        }
    }
}

TEST(QuorFramebuffer, BlendingKeepsTheRunningMeanAndMeasuresTheChange) {
    Framebuffer fb;
    ASSERT_TRUE(
        fb.setSizeAndFormat(2, 1, PIXEL_FORMAT_RGBA, FLOAT, DEPTH_FORMAT_NONE, FLOAT, nullptr, 0));
    ASSERT_TRUE(fb.prepareTileGrid(2, 1, 0, 0));
    const float values[] = {0.9f, 0.1f, 0.5f, 0.3f, 0.7f};
    const IRect2D clip(0, 0, 2, 1);
    double sum = 0.0;
    // Pass n is mixed in with weight 1 / (n + 1), which keeps the mean of the passes so far. From
    // 0.9, the value 0.1 at weight 1/2 gives 0.5. The change for that pass is |0.1 − 0.9| / (0.9 +
    // 0.1) = 0.8.
    for (int n = 0; n < 5; ++n) {
        const float4 tile[2] = {float4(values[n], 0.0f, 0.0f, 1.0f),
                                float4(values[n], 0.0f, 0.0f, 1.0f)};
        const float old = fb.floatPixel(0, 0)[0];
        // Cleared so that the value read below comes from this pass alone.
        fb.getTileStats(0)->change = float4(0.0f, 0.0f, 0.0f, 0.0f);
        // The first pass replaces the pixel instead of blending, so old contents cannot enter the
        // mean; no change is checked for it.
        fb.writeTile(0, 0, 2, 1, 0, tile, 32, clip, n > 0, 0, false, 1.0f / (n + 1.0f));
        sum += values[n];
        EXPECT_NEAR(fb.floatPixel(0, 0)[0], sum / (n + 1), 1e-6) << "pass " << n;
        if (n > 0) {
            EXPECT_NEAR(fb.getTileStats(0)->change[0], std::fabs(values[n] - old) / (old + 0.1f),
                        1e-6);
        }
    }

    // A blended pass writes nothing into an 8-bit or BGRA buffer.
    for (const auto& [format, type] :
         {std::pair{PIXEL_FORMAT_RGBA, UNSIGNED_BYTE}, std::pair{PIXEL_FORMAT_BGRA, FLOAT}}) {
        Framebuffer other;
        ASSERT_TRUE(
            other.setSizeAndFormat(2, 1, format, type, DEPTH_FORMAT_NONE, FLOAT, nullptr, 0));
        const float4 tile[2] = {float4(1.0f, 1.0f, 1.0f, 1.0f), float4(1.0f, 1.0f, 1.0f, 1.0f)};
        // The buffer starts at 0 and the tile is white, so a pixel still at 0 shows that the call
        // had no effect.
        other.writeTile(0, 0, 2, 1, -1, tile, 32, clip, true, 0, false, 0.5f);
        if (type == FLOAT) {
            EXPECT_EQ(other.floatPixel(1, 0)[0], 0.0f);
        } else {
            EXPECT_EQ(other.bytePixel(1, 0)[0], 0);
        }
    }
}

TEST(QuorFramebuffer, SingleViewChangeComparesNeighboursInsideTheTileOnly) {
    Framebuffer fb;
    ASSERT_TRUE(
        fb.setSizeAndFormat(3, 1, PIXEL_FORMAT_RGBA, FLOAT, DEPTH_FORMAT_NONE, FLOAT, nullptr, 0));
    ASSERT_TRUE(fb.prepareTileGrid(3, 1, 0, 0));
    // Old values 0, 1, 0; a bright pixel right of the tile must not count.
    fb.floatPixel(1, 0)[0] = 1.0f;
    // This pixel lies in the frame but outside the two-pixel tile. Taken as a neighbour of pixel 1
    // it would enlarge the gradient term and give a very different measure.
    fb.floatPixel(2, 0)[0] = 100.0f;
    const float4 tile[2] = {float4(0.0f, 0.0f, 0.0f, 0.0f), float4(2.0f, 0.0f, 0.0f, 0.0f)};
    // The flag before the weight selects the measure that includes neighbours. The plain one of
    // the previous test would give |2 − 1| / (1 + 0.1), about 0.91, against 1.5 / 1.6 = 0.9375
    // here.
    fb.writeTile(0, 0, 2, 1, 0, tile, 32, IRect2D(0, 0, 3, 1), true, 0, true, 0.5f);
    // Pixel 1: p = 1, neighbours 0 and (at the tile's edge) itself: g = 1,
    // e = 1.5 × |2 − 1| / (0.5 + 1 + 0.1). Pixel 0 is unchanged.
    EXPECT_NEAR(fb.getTileStats(0)->change[0], 1.5f / 1.6f, 1e-6);
    EXPECT_EQ(fb.floatPixel(2, 0)[0], 100.0f);
}

// A new frame buffer has no size and no storage until setSizeAndFormat is called, but its tile
// size and adaptive pass limits are already set. The upper limit of 128 is the pass at which the
// flat tile stopped in the adaptive test.
TEST(QuorFramebuffer, ContextCreatesAnEmptyFramebuffer) {
    Ref<IContext> context = CreateContext(&GlobalAllocator::mAllocator);
    ASSERT_TRUE(context);
    Ref<IFramebuffer> fb = context->createFramebuffer();
    ASSERT_TRUE(fb);
    EXPECT_EQ(fb->getWidth(), 0);
    EXPECT_EQ(fb->getRawData(), nullptr);
    EXPECT_EQ(fb->getTileSize(), 16);
    EXPECT_EQ(fb->getMinAdaptivePasses(), 64);
    EXPECT_EQ(fb->getMaxAdaptivePasses(), 128);
}

}  // namespace
