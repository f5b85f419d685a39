/*
 * Drives six films, each created by name through a context, and compares their filters, parameters
 * and pixels with values worked out by hand or by a slower exact method. A film's prepare builds
 * one filter per thread, and getFilter answers null before that. A test then either gives the film
 * to RenderFrame with a shading function, or steps one filter itself: beginTile, then
 * nextSamplePositions and addSampleValues in turn until the former answers false, then finishTile.
 * Sample positions come back as fractions of the frame, so they are multiplied by the frame size
 * to get pixels. Tile cells are read straight from getTileData, with the stride in bytes.
 */
#include "engine/quor/src/framebuffer/QuorFilm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/quor/src/asset/QuorContext.h"
#include "engine/quor/src/framebuffer/QuorFilmBoxFilter.h"
#include "engine/quor/src/framebuffer/QuorFilmBoxFilter1x1Inc.h"
#include "engine/quor/src/framebuffer/QuorFilmMitchellFilter.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayPacketQueryContext.h"
#include "tests/engine/quor/asset/QuorCountingAllocator.h"
#include "tests/engine/quor/framebuffer/FilmTestDriver.h"

namespace {

using namespace Quor;
using film_test::GuardedBuffer;
using film_test::Opaque;
using film_test::ReadPixel;
using film_test::RenderFrame;

// Several tests choose their expectations by comparing or searching these names as text, so a
// changed spelling here also changes which expected values apply.
const char* const kFilmNames[] = {"FilmBoxFilter1x1",     "FilmBoxFilter1x1Inc",
                                  "FilmBoxFilter2x2",     "FilmBoxFilter2Nx2N",
                                  "FilmMitchellFilter8x", "FilmMitchellFilterNxM"};

// GoogleTest constructs the fixture anew for each test, so the context and the films made from it
// are not shared between tests.
class QuorFilm : public ::testing::Test {
  protected:
    // An EXPECT records a failed creation but lets the function go on, since GoogleTest's ASSERT
    // macros cannot be used where a value is returned. A caller that must stop on a null film has
    // to assert on the result itself.
    Ref<Film> create(const char* name) {
        Ref<IFilm> film = mContext->createFilm(name);
        EXPECT_TRUE(film) << name;
        return DynamicRefCast<Film>(film);
    }

    Ref<IContext> mContext = CreateContext(&GlobalAllocator::mAllocator);
};

// Looks at a film before prepare, when it has no filters and its parameters still hold their
// defaults. The name "Film" is refused although it is the parent type of the six.
TEST_F(QuorFilm, EverySixFilmIsCreatedByNameWithItsParameters) {
    EXPECT_FALSE(mContext->createFilm("Film"));
    for (const char* name : kFilmNames) {
        Ref<Film> film = create(name);
        ASSERT_TRUE(film);
        EXPECT_STREQ(film->getType().name(), name);
        EXPECT_EQ(&film->getType().parent(), &Film::mType);
        EXPECT_EQ(film->getNumberOfFilters(), 0);
        EXPECT_EQ(film->getFilter(0), nullptr);

        const std::string text(name);
        const bool mitchell = text.find("Mitchell") != std::string::npos;
        const bool nxm = text == "FilmMitchellFilterNxM";
        // Three parameters are shared, the Mitchell films add the sharpness for 4, and the NxM
        // film adds two packet counts for 6.
        EXPECT_EQ(film->getNumberOfParameters(), nxm ? 6 : mitchell ? 4 : 3) << name;
        // The order is the expected parameter index. The loop stops at the film's own count, so a
        // box film is compared with the first three names alone.
        const char* const names[] = {"Zoom Factor", "Blending", "Blend Iteration",
                                     "Sharpness",   "packetsX", "packetsY"};
        for (int i = 0; i < film->getNumberOfParameters(); ++i)
            EXPECT_EQ(film->getParamIndex(names[i]), i) << name << " " << names[i];
        // These starting values differ from the expected defaults 1, false and 0, so a getParam
        // that answered true without writing would be noticed.
        int zoom = 0, iteration = -1;
        bool blending = true;
        ASSERT_TRUE(film->getParam("Zoom Factor", &zoom));
        ASSERT_TRUE(film->getParam("Blending", &blending));
        ASSERT_TRUE(film->getParam("Blend Iteration", &iteration));
        EXPECT_EQ(zoom, 1);
        EXPECT_FALSE(blending);
        EXPECT_EQ(iteration, 0);
        if (mitchell) {
            float sharpness = 0.0f;
            ASSERT_TRUE(film->getParam("Sharpness", &sharpness));
            // The comparison is exact: the default is the six-digit literal, which is a different
            // float from 1.0f / 3.0f.
            EXPECT_EQ(sharpness, 0.333333f);
        }
    }
}

TEST_F(QuorFilm, ZoomFactorTakesOnlyOneToSix) {
    Ref<Film> film = create("FilmBoxFilter1x1");
    for (const int refused : {0, 7, -1}) {
        // A refused value answers 6 and leaves the factor at 1. The accepted 6 below answers 6 as
        // well, so getZoomFactor has to be read to tell the two apart.
        EXPECT_EQ(film->setZoomFactor(refused), 6);
        EXPECT_EQ(film->getZoomFactor(), 1);
    }
    EXPECT_EQ(film->setZoomFactor(6), 6);
    EXPECT_EQ(film->getZoomFactor(), 6);
    // By name the value is stored unchecked.
    ASSERT_TRUE(film->setParam("Zoom Factor", 9));
    EXPECT_EQ(film->getZoomFactor(), 9);
}

TEST_F(QuorFilm, PrepareKeepsFiltersWhileTheThreadCountStays) {
    for (const char* name : kFilmNames) {
        Ref<Film> film = create(name);
        // Rectangles set before prepare do not survive it: the checks below expect both to be the
        // whole 64 × 48 frame.
        film->setViewportRect(5, 5, 20, 20);
        film->setClippingRect(1, 2, 3, 4);
        ASSERT_TRUE(film->prepare(4, 64, 48, 1, false));
        ASSERT_EQ(film->getNumberOfFilters(), 4);
        FilmFilter* first[4];
        for (int t = 0; t < 4; ++t) {
            // The addresses are kept so that the second prepare can be shown to reuse the same
            // filter objects, which matters to whoever holds a pointer across frames with an
            // unchanged thread count.
            first[t] = film->getFilter(t);
            ASSERT_NE(first[t], nullptr);
            EXPECT_EQ(first[t]->getClip(), IRect2D(0, 0, 64, 48)) << name;
            EXPECT_EQ(first[t]->getViewport(), IRect2D(0, 0, 64, 48)) << name;
        }
        // An index just past the end or below zero answers null, so a loop over threads can test
        // the pointer.
        EXPECT_EQ(film->getFilter(4), nullptr);
        EXPECT_EQ(film->getFilter(-1), nullptr);
        EXPECT_EQ(film->getViewportRect(), IRect2D(0, 0, 64, 48));
        ASSERT_TRUE(film->prepare(4, 64, 48, 1, false));
        for (int t = 0; t < 4; ++t)
            EXPECT_EQ(film->getFilter(t), first[t]) << name;
        // A different thread count changes the number of filters, and pointers taken earlier
        // should not be used after this.
        ASSERT_TRUE(film->prepare(2, 64, 48, 1, false));
        EXPECT_EQ(film->getNumberOfFilters(), 2);
    }
}

TEST_F(QuorFilm, RectanglesSetAfterPrepareReachEveryFilter) {
    for (const char* name : kFilmNames) {
        Ref<Film> film = create(name);
        ASSERT_TRUE(film->prepare(3, 200, 100, 1, false));
        // The setters take left, top, right and bottom edges, while IRect2D holds a corner and a
        // size. The clip edges 100, 10, 150, 60 therefore read back as corner (100, 10) and size
        // 50 × 50.
        film->setViewportRect(100, 0, 200, 100);
        film->setClippingRect(100, 10, 150, 60);
        for (int t = 0; t < 3; ++t) {
            FilmFilter* filter = film->getFilter(t);
            EXPECT_EQ(filter->getViewport(), IRect2D(100, 0, 100, 100)) << name;
            EXPECT_EQ(filter->getClip(), IRect2D(100, 10, 50, 50)) << name;
            // The tile spans x 96 to 112 and y 0 to 16. Cut by the clip, x 100 to 112 and y 10 to
            // 16 remain, which is 12 × 6. The tile at (0, 0) ends at x 16, left of the clip, and
            // gives an invalid rectangle.
            const IRect2D clipped = filter->clipRect(IRect2D(96, 0, 16, 16));
            EXPECT_EQ(clipped, IRect2D(100, 10, 12, 6)) << name;
            EXPECT_FALSE(filter->clipRect(IRect2D(0, 0, 16, 16)).isValid());
        }
    }
    // The incremental filter measures its positions in the new viewport.
    Ref<Film> inc = create("FilmBoxFilter1x1Inc");
    ASSERT_TRUE(inc->prepare(2, 200, 100, 1, false));
    // The viewport becomes 50 wide and 100 high, so the scales must be 1/50 and 1/100 instead of
    // the 1/200 that the frame width would give. The second filter is read to show that the change
    // goes beyond the first.
    inc->setViewportRect(100, 0, 150, 100);
    auto* filter = static_cast<BoxFilter1x1Inc*>(inc->getFilter(1));
    EXPECT_FLOAT_EQ(filter->getHorizontalScale(), 1.0f / 50.0f);
    EXPECT_FLOAT_EQ(filter->getVerticalScale(), 1.0f / 100.0f);
}

// The order of the locals matters: the scoped replacement is undone before the allocator it points
// to is destroyed, and each film dies inside the loop while that allocator is still installed.
TEST_F(QuorFilm, FilterMemoryRunningOutLeavesNoFilters) {
    quor_test::CountingAllocator allocator;
    quor_test::ScopedGlobalAllocator scoped(&allocator);
    for (const char* name : kFilmNames) {
        Ref<Film> film = create(name);
        // Armed after create, so that allocations made while creating the film are not counted.
        // The failure happens once: the second prepare below succeeds without disarming it, which
        // also shows that a failed prepare can be repeated on the same film.
        allocator.failAllocation(2);  // the first filter's buffer
        EXPECT_FALSE(film->prepare(2, 32, 32, 1, false)) << name;
        EXPECT_EQ(film->getNumberOfFilters(), 0);
        EXPECT_EQ(film->getFilter(0), nullptr);
        EXPECT_TRUE(film->prepare(2, 32, 32, 1, false));
    }
}

// One frame-buffer layout to render into. bottomUp is handed to GuardedBuffer, which supplies the
// matching first-row address and row step.
struct FrameFormat {
    ePixelFormat format;
    eDataType type;
    bool bottomUp;
};

// Every film turns a constant colour into that colour at every pixel, in every frame-buffer
// format and row order, and writes nothing outside the frame buffer.
TEST_F(QuorFilm, EveryFilmReproducesAConstantColour) {
    // Neither size is a multiple of the 16-pixel tile: 37 = 2 × 16 + 5 and 21 = 16 + 5. The right
    // and bottom tiles are partial, which is where a write could leave the buffer.
    constexpr int kW = 37, kH = 21;
    const FrameFormat formats[] = {
        {PIXEL_FORMAT_RGBA, FLOAT, false},        {PIXEL_FORMAT_BGRA, FLOAT, true},
        {PIXEL_FORMAT_RGBA, UNSIGNED_BYTE, true}, {PIXEL_FORMAT_BGRA, UNSIGNED_BYTE, false},
        {PIXEL_FORMAT_RGBA, FLOAT, true},         {PIXEL_FORMAT_BGRA, UNSIGNED_BYTE, true},
    };
    for (const char* name : kFilmNames) {
        // The incremental film's result is expected with the colour already multiplied by alpha:
        // red 0.2 at opacity 0.5 reads 0.1. The other films keep 0.2.
        const bool premultiplies = std::string(name) == "FilmBoxFilter1x1Inc";
        for (const float opacity : {1.0f, 0.5f}) {
            for (const FrameFormat& f : formats) {
                // A pixel takes 16 bytes as four floats and 4 as four bytes.
                GuardedBuffer memory(kW, kH, f.type == FLOAT ? 16 : 4);
                Framebuffer fb;
                ASSERT_TRUE(fb.setSizeAndFormat(kW, kH, f.format, f.type, DEPTH_FORMAT_NONE, FLOAT,
                                                memory.firstRow(f.bottomUp),
                                                memory.rowBytes(f.bottomUp)));
                ASSERT_TRUE(fb.prepareTileGrid(kW, kH, 0, 0));
                Ref<Film> film = create(name);
                ASSERT_TRUE(film->prepare(1, kW, kH, 1, false));
                RenderFrame(*film, fb, kW, kH, 1,
                            [&](float, float, int) { return Opaque(0.2f, 0.4f, 0.6f, opacity); });
                const float scale = premultiplies ? opacity : 1.0f;
                const float want[4] = {0.2f * scale, 0.4f * scale, 0.6f * scale, opacity};
                // Bytes may be off by one step of 1/255, with a little added for float error in
                // the comparison itself.
                const float tolerance = f.type == FLOAT ? 1e-5f : 1.0f / 255.0f + 1e-6f;
                // Mismatches are counted over 37 × 21 × 4 = 3108 channel values, so a bad format
                // gives one message. The test inside is written as "not within tolerance", so a
                // NaN counts as wrong.
                int wrong = 0;
                for (int y = 0; y < kH; ++y)
                    for (int x = 0; x < kW; ++x) {
                        float got[4];
                        ReadPixel(fb, x, y, got);
                        for (int c = 0; c < 4; ++c)
                            if (!(std::fabs(got[c] - want[c]) <= tolerance)) ++wrong;
                    }
                EXPECT_EQ(wrong, 0) << name << " opacity " << opacity << " format " << f.format
                                    << " type " << f.type << (f.bottomUp ? " bottom-up" : "");
                EXPECT_TRUE(memory.guardsIntact()) << name;
            }
        }
    }
}

// The part of pixel (i, j) above the line y = slope x + offset, by fine columns.
double Coverage(int i, int j, double slope, double offset) {
    constexpr int kSteps = 512;
    double covered = 0.0;
    for (int s = 0; s < kSteps; ++s) {
        // Sampling at column centres makes the sum exact wherever the edge stays within the pixel.
        // For pixel (0, 6) with slope 0.37 and offset 6.3 the edge runs from 6.3 to 6.67, its mean
        // is 6.485 and the coverage is 0.515.
        const double x = i + (s + 0.5) / kSteps;
        const double edge = slope * x + offset;
        // The outer clamp handles an edge beyond the far side of the pixel, which would otherwise
        // give a negative cover. The inner maximum limits an edge before the near side to full
        // cover.
        covered += std::clamp(j + 1.0 - std::max(edge, double(j)), 0.0, 1.0);
    }
    return covered / kSteps;
}

// A white half-plane over a transparent one: the alpha of every pixel is its covered area,
// for the point-sampled box exactly in total only; the others also give fractional coverage.
TEST_F(QuorFilm, SlantedEdgeGivesFractionalCoverageOfTheRightArea) {
    constexpr int kW = 40, kH = 30;
    // Over 40 columns the edge climbs from 6.3 to 21.1, so it leaves through the frame's sides and
    // not its bottom. The covered area is 1200 − 252 − 296 = 652 pixels, and a tolerance of 0.01
    // allows 6.52 of them.
    constexpr double kSlope = 0.37, kOffset = 6.3;
    double area = 0.0;
    std::vector<double> exact(kW * kH);
    for (int j = 0; j < kH; ++j)
        for (int i = 0; i < kW; ++i)
            area += exact[j * kW + i] = Coverage(i, j, kSlope, kOffset);
    const auto shade = [&](float x, float y, int) {
        return y > kSlope * x + kOffset ? Opaque(1.0f, 1.0f, 1.0f) : Opaque(0.0f, 0.0f, 0.0f, 0.0f);
    };
    // The limits for one film. A pixelTolerance of 1.0 asks nothing, since alpha and coverage both
    // lie between 0 and 1; a point-sampled film is then judged by its total alone.
    struct Expectation {
        const char* name;
        double totalTolerance;  // of the total area
        double pixelTolerance;  // of one pixel's coverage, away from the frame's edges
        bool fractional;
    };
    // One iteration of the incremental film is point sampled too; its passes average out in
    // the incremental film's own test.
    const Expectation expectations[] = {
        {"FilmBoxFilter1x1", 0.01, 1.0, false},      {"FilmBoxFilter1x1Inc", 0.01, 1.0, false},
        {"FilmBoxFilter2x2", 0.002, 0.2, true},      {"FilmBoxFilter2Nx2N", 0.0005, 0.02, true},
        {"FilmMitchellFilter8x", 0.002, 0.15, true}, {"FilmMitchellFilterNxM", 0.002, 0.12, true},
    };
    for (const Expectation& e : expectations) {
        Framebuffer fb;
        ASSERT_TRUE(fb.setSizeAndFormat(kW, kH, PIXEL_FORMAT_RGBA, FLOAT, DEPTH_FORMAT_NONE, FLOAT,
                                        nullptr, 0));
        ASSERT_TRUE(fb.prepareTileGrid(kW, kH, 0, 0));
        Ref<Film> film = create(e.name);
        ASSERT_TRUE(film->prepare(1, kW, kH, 1, false));
        RenderFrame(*film, fb, kW, kH, 1, shade);
        double total = 0.0, worst = 0.0;
        int fractional = 0;
        for (int j = 0; j < kH; ++j)
            for (int i = 0; i < kW; ++i) {
                const float alpha = fb.floatPixel(i, j)[3];
                total += alpha;
                if (alpha > 0.05f && alpha < 0.95f) ++fractional;
                // The cubic filters reach two pixels from a pixel's centre, so near the frame's
                // edge they take in samples from outside it. The worst error leaves out that
                // border, while the total keeps it.
                if (i >= 2 && j >= 2 && i < kW - 2 && j < kH - 2)
                    worst = std::max(worst, std::fabs(alpha - exact[j * kW + i]));
            }
        EXPECT_NEAR(total, area, e.totalTolerance * area) << e.name;
        EXPECT_LE(worst, e.pixelTolerance) << e.name;
        // The edge crosses 40 columns, so a film that really averages must show more than 20
        // pixels with alpha between 0.05 and 0.95.
        if (e.fractional) {
            EXPECT_GT(fractional, kW / 2) << e.name;
        }
    }
}

// Counts the packets a filter hands out for one tile. A packet holds four positions, and its share
// of a pixel depends on the film.
TEST_F(QuorFilm, PacketWalksCoverTheirTiles) {
    struct Case {
        const char* name;
        int width, height;  // frame, one tile at (0, 0)
        int packets;
    };
    // The 1×1 box puts a packet on 2 × 2 pixels, so a 5 × 3 frame needs 3 × 2 = 6. The 2×2 box
    // spends one packet on a pixel, the 2Nx2N box 64. The Mitchell films also sample two pixels
    // beyond the tile on each side: 20 × 20 × 2 = 800, and for a 10-pixel width 14 × 20 × 2 = 560.
    const Case cases[] = {
        {"FilmBoxFilter1x1", 5, 3, 6},
        {"FilmBoxFilter1x1", 16, 16, 64},
        {"FilmBoxFilter2x2", 16, 16, 256},
        {"FilmBoxFilter2Nx2N", 3, 2, 6 * 64},
        {"FilmMitchellFilter8x", 64, 64, 800},
        {"FilmMitchellFilter8x", 10, 16, 2 * 14 * 20},
        {"FilmMitchellFilterNxM", 64, 64, 8 * 4 * 400},
    };
    for (const Case& c : cases) {
        Ref<Film> film = create(c.name);
        ASSERT_TRUE(film->prepare(1, c.width, c.height, 1, false));
        FilmFilter& filter = *film->getFilter(0);
        filter.beginTile(0, 0);
        int packets = 0;
        float4 sx, sy;
        std::vector<std::pair<float, float>> quads;
        bool more = true;
        while (more) {
            // The answer false comes with the last packet and not after it, so the packet is
            // counted before the loop tests it. The filter moves on by itself, although the same x
            // and y are passed in.
            more = filter.nextSamplePositions(sx, sy, 0, 0, 0);
            quads.emplace_back(sx[0] * c.width, sy[0] * c.height);
            ++packets;
        }
        EXPECT_EQ(packets, c.packets) << c.name;
        if (std::string(c.name) == "FilmBoxFilter1x1" && c.width == 5) {
            // Lane 0 sits on the centre of its quad's first pixel, and quads advance by two pixels
            // along a row before the next row starts. The quad at 4.5 also reaches past the
            // 5-pixel frame.
            const float want[6][2] = {{0.5f, 0.5f}, {2.5f, 0.5f}, {4.5f, 0.5f},
                                      {0.5f, 2.5f}, {2.5f, 2.5f}, {4.5f, 2.5f}};
            for (int q = 0; q < 6; ++q) {
                EXPECT_NEAR(quads[q].first, want[q][0], 1e-4);
                EXPECT_NEAR(quads[q].second, want[q][1], 1e-4);
            }
        }
    }
}

// With several views the tile loop asks once per view and quad; a filter that keeps its own
// counters hands out the tile's last packet once and adds nothing after it.
TEST_F(QuorFilm, SeveralViewsNeverRunAFilterPastItsTile) {
    for (const char* name :
         {"FilmBoxFilter1x1", "FilmBoxFilter2x2", "FilmBoxFilter2Nx2N", "FilmMitchellFilter8x"}) {
        // The 64 packets of the 1×1 box would leave 1 over if shared among 3 views and 4 among 5,
        // so a walk can end in the middle of a round of views.
        for (const int views : {2, 3, 5}) {
            Ref<Film> film = create(name);
            ASSERT_TRUE(film->prepare(1, 16, 16, views, false));
            FilmFilter& filter = *film->getFilter(0);
            filter.beginTile(0, 0);
            // Cells in one row of the tile buffer. The 16 tile pixels have one extra in the 1×1
            // box, two in the 2Nx2N box, none in the 2×2 box and four on both sides in the
            // Mitchell filter.
            const int side = std::string(name) == "FilmBoxFilter1x1"     ? 17
                             : std::string(name) == "FilmBoxFilter2Nx2N" ? 18
                             : std::string(name) == "FilmBoxFilter2x2"   ? 16
                                                                         : 24;
            float4* cells = filter.getTileData(0);
            // The Mitchell tile data points at cell (4, 4), past the margin, so 4 × 24 + 4 = 100
            // cells are taken off to reach the start of the buffer.
            const int origin = std::string(name) == "FilmMitchellFilter8x" ? 4 * 24 + 4 : 0;
            float4* first = cells - origin;
            const int stride = filter.getTileStride() / 16;
            // The indexing below relies on this width, so a mismatch has to end the test before a
            // cell is read.
            ASSERT_EQ(stride, side);
            int x = 0, y = 0, calls = 0;
            bool more = true;
            int added = 0;
            while (more) {
                for (int v = 0; v < views; ++v) {
                    float4 sx, sy;
                    // The call stands before && so that it happens for the remaining views even
                    // after one has answered false. With the operands swapped, those views would
                    // be skipped and the late calls under test would not take place.
                    more = filter.nextSamplePositions(sx, sy, x, y, v) && more;
                    ++calls;
                    ColorPCA results[4];
                    for (auto& r : results)
                        r = Opaque(1.0f, 1.0f, 1.0f);
                    const float wl[4] = {};
                    filter.addSampleValues(x, y, sx, sy, results, v, 0, wl);
                    ++added;
                }
                filter.nextQuad(x, y);
                // Stops a filter that does not end. The longest walk has 16 × 16 × 64 = 16384
                // packets, and even repeated for 5 views that is 81920 calls.
                ASSERT_LT(calls, 100000);
            }
            filter.finishTile();
            // Box 1×1: the 17th row and column stay as they were; every tile pixel is white.
            if (side == 17) {
                for (int j = 0; j < 17; ++j)
                    for (int i = 0; i < 17; ++i) {
                        const float4& cell = first[j * 17 + i];
                        const float want = i < 16 && j < 16 ? 1.0f : 0.0f;
                        EXPECT_EQ(cell[3], want) << name << " views " << views;
                    }
            }
            // Reads from cells and not from first, so the Mitchell margin is stepped over and (0,
            // 0) is the tile's own first pixel.
            for (int j = 0; j < 16; ++j)
                for (int i = 0; i < 16; ++i)
                    EXPECT_NEAR(cells[j * stride + i][3], 1.0f, 1e-4) << name << " views " << views;
            EXPECT_GE(added, 1);
        }
    }
}

TEST_F(QuorFilm, BoxTwoByTwoWeightsColoursByAlpha) {
    Ref<Film> film = create("FilmBoxFilter2x2");
    ASSERT_TRUE(film->prepare(1, 16, 16, 1, false));
    FilmFilter& filter = *film->getFilter(0);
    filter.beginTile(0, 0);
    float4 sx, sy;
    filter.nextSamplePositions(sx, sy, 0, 0, 0);
    // Each colour channel is 1 in two of the four opaque samples, so the mean is 2 / 4 = 0.5. A
    // 2×2 cell is complete after its packet, so no finishTile is needed before reading it.
    const ColorPCA rgbw[4] = {Opaque(1, 0, 0), Opaque(0, 1, 0), Opaque(0, 0, 1), Opaque(1, 1, 1)};
    filter.addSampleValues(0, 0, sx, sy, rgbw, 0, 0, nullptr);
    const float4 mixed = filter.getTileData(0)[0];
    EXPECT_FLOAT_EQ(mixed[0], 0.5f);
    EXPECT_FLOAT_EQ(mixed[1], 0.5f);
    EXPECT_FLOAT_EQ(mixed[2], 0.5f);
    EXPECT_FLOAT_EQ(mixed[3], 1.0f);
    // The filter has stepped on by itself, so this packet belongs to pixel 1 even though x and y
    // are again 0.
    filter.nextSamplePositions(sx, sy, 0, 0, 0);
    // With four alphas of 0 the weights sum to 0. The cell must then hold 0 and not the result of
    // a division by that sum, nor the hidden colours.
    const ColorPCA clear[4] = {Opaque(1, 0, 0, 0), Opaque(0, 1, 0, 0), Opaque(0, 0, 1, 0),
                               Opaque(1, 1, 1, 0)};
    filter.addSampleValues(0, 0, sx, sy, clear, 0, 0, nullptr);
    const float4 transparent = filter.getTileData(0)[1];
    EXPECT_EQ(transparent[3], 0.0f);
    EXPECT_EQ(transparent[0], 0.0f);
}

TEST_F(QuorFilm, MitchellCoefficientsAreTheCubicOfTheSharpness) {
    // The sharpness acts as B in the cubic, with weight(0) = 1 − B/3 and weight(1) = B/6. For B =
    // 1/3 that gives 8/9 and 1/18; for B = 0 it gives 1 and 0, so the filter passes through its
    // samples.
    const MitchellCoefficients third = MitchellCoefficients::FromSharpness(1.0f / 3.0f);
    EXPECT_NEAR(third.weight(0.0f), 8.0f / 9.0f, 1e-6);
    EXPECT_NEAR(third.weight(1.0f), 1.0f / 18.0f, 1e-6);
    EXPECT_NEAR(third.weight(2.0f), 0.0f, 1e-6);
    const MitchellCoefficients catmullRom = MitchellCoefficients::FromSharpness(0.0f);
    EXPECT_NEAR(catmullRom.weight(0.0f), 1.0f, 1e-6);
    EXPECT_NEAR(catmullRom.weight(1.0f), 0.0f, 1e-6);
    // The integer translates of the cubic sum to 1 (it reproduces constants).
    for (const float b : {0.0f, 1.0f / 3.0f, 0.75f}) {
        const MitchellCoefficients k = MitchellCoefficients::FromSharpness(b);
        // The four distances are those from a point to the pixel centres within reach. For B = 1/3
        // and t = 0 the sum is 1/18 + 8/9 + 1/18 + 0 = 1.
        for (const float t : {0.0f, 0.25f, 0.5f, 0.8f})
            EXPECT_NEAR(k.weight(t + 1) + k.weight(t) + k.weight(1 - t) + k.weight(2 - t), 1.0f,
                        1e-5)
                << b << " " << t;
    }

    // "Sharpness" reaches the filters whenever it changes.
    Ref<Film> film = create("FilmMitchellFilter8x");
    ASSERT_TRUE(film->prepare(2, 32, 32, 1, false));
    // Set after prepare, so the new value has to reach filters that already exist. A centre weight
    // of 1 tells it from the default sharpness, which gives about 8/9.
    ASSERT_TRUE(film->setParam("Sharpness", 0.0f));
    for (int t = 0; t < 2; ++t) {
        const auto* filter = static_cast<MitchellFilter*>(film->getFilter(t));
        EXPECT_NEAR(filter->getCoefficients().weight(0.0f), 1.0f, 1e-6);
    }
}

TEST_F(QuorFilm, MitchellPacketCountsRoundAndSetTheSampleWeight) {
    // Counts are rounded to the nearest integer with a half going up, then raised to at least 1:
    // 0.4 and −3 become 1, and 2.5 becomes 3. A count of 0 would leave no packets and no finite
    // sample weight.
    EXPECT_EQ(MitchellPacketCount(0.4f), 1);
    EXPECT_EQ(MitchellPacketCount(-3.0f), 1);
    EXPECT_EQ(MitchellPacketCount(2.5f), 3);
    EXPECT_EQ(MitchellPacketCount(8.0f), 8);
    Ref<Film> film = create("FilmMitchellFilterNxM");
    ASSERT_TRUE(film->prepare(1, 64, 64, 1, false));
    EXPECT_FLOAT_EQ(film->getFilter(0)->getSampleWeight(), 1.0f / 32.0f);
    // The weight is one over the product of the two counts. The defaults give 1/32; 2.5 and 0.4
    // round to 3 × 1 and give 1/3, without another prepare.
    ASSERT_TRUE(film->setParam("packetsX", 2.5f));
    ASSERT_TRUE(film->setParam("packetsY", 0.4f));
    const auto* filter = static_cast<MitchellFilter*>(film->getFilter(0));
    EXPECT_EQ(filter->getCellsAcross(), 3);
    EXPECT_EQ(filter->getCellsDown(), 1);
    EXPECT_FLOAT_EQ(filter->getSampleWeight(), 1.0f / 3.0f);
    Ref<Film> eight = create("FilmMitchellFilter8x");
    ASSERT_TRUE(eight->prepare(1, 64, 64, 1, false));
    EXPECT_FLOAT_EQ(eight->getFilter(0)->getSampleWeight(), 0.125f);
}

TEST_F(QuorFilm, MitchellFinishTileNormalisesTheWeightedSums) {
    Ref<Film> film = create("FilmMitchellFilter8x");
    ASSERT_TRUE(film->prepare(1, 64, 64, 1, false));
    FilmFilter& filter = *film->getFilter(0);
    // An inner tile is used, so the samples two pixels beyond its edges still lie within the 64 ×
    // 64 frame.
    filter.beginTile(16, 16);
    bool more = true;
    while (more) {
        float4 sx, sy;
        more = filter.nextSamplePositions(sx, sy, 0, 0, 0);
        ColorPCA results[4];
        // Samples left of x = 24 are transparent but still carry a colour, which must not show in
        // the result. Column 5 has its centre at 21.5 and reaches 23.5, still left of the border.
        // Column 10 starts from 26.5 − 2 = 24.5, right of it. Columns 6 to 9 mix both kinds and
        // are not checked.
        for (int k = 0; k < 4; ++k)
            results[k] =
                sx[k] * 64 < 24.0f ? Opaque(0.3f, 0.6f, 0.9f, 0.0f) : Opaque(0.3f, 0.6f, 0.9f);
        filter.addSampleValues(0, 0, sx, sy, results, 0, 0, nullptr);
    }
    // The same pointer is read before and after finishTile, which turns the sums into colours in
    // place.
    const float4* cells = filter.getTileData(0);
    const int stride = filter.getTileStride() / 16;
    // Before finishTile the opaque pixels hold sums of about 8 weighted samples.
    EXPECT_GT(cells[15][3], 2.0f);
    filter.finishTile();
    for (int j = 0; j < 16; ++j) {
        // Columns 0 to 5 (x 16 to 21) see only transparent samples: alpha 0, colour 0.
        for (int i = 0; i < 6; ++i) {
            EXPECT_NEAR(cells[j * stride + i][3], 0.0f, 1e-6) << i << ", " << j;
            EXPECT_NEAR(cells[j * stride + i][0], 0.0f, 1e-6);
        }
        for (int i = 10; i < 16; ++i) {
            EXPECT_NEAR(cells[j * stride + i][0], 0.3f, 1e-5) << i << ", " << j;
            EXPECT_NEAR(cells[j * stride + i][2], 0.9f, 1e-5);
            EXPECT_NEAR(cells[j * stride + i][3], 1.0f, 1e-5);
        }
    }
}

TEST_F(QuorFilm, TileCornersBoundWhereTheSamplesReach) {
    struct Case {
        const char* name;
        float left, right;
    };
    // The tile spans x 32 to 48. The 2Nx2N box reaches one pixel further right, and the Mitchell
    // filter two pixels to both sides, matching the extra samples each one takes.
    const Case cases[] = {{"FilmBoxFilter1x1", 32, 48},
                          {"FilmBoxFilter2x2", 32, 48},
                          {"FilmBoxFilter2Nx2N", 32, 49},
                          {"FilmMitchellFilter8x", 30, 50}};
    for (const Case& c : cases) {
        Ref<Film> film = create(c.name);
        ASSERT_TRUE(film->prepare(1, 100, 50, 1, false));
        // Four x values come first, in the order left, right, right, left, and then four y values.
        // The frame is 100 × 50, so a mix-up of width and height would show. For the Mitchell
        // filter y runs from 14 to 34.
        float corners[8];
        film->getFilter(0)->getTileCorners(32, 16, corners);
        EXPECT_NEAR(corners[0] * 100, c.left, 1e-4) << c.name;
        EXPECT_NEAR(corners[1] * 100, c.right, 1e-4);
        EXPECT_NEAR(corners[2] * 100, c.right, 1e-4);
        EXPECT_NEAR(corners[3] * 100, c.left, 1e-4);
        EXPECT_NEAR(corners[4] * 50, 16 + (c.left - 32), 1e-4);
        EXPECT_NEAR(corners[6] * 50, 16 + (c.right - 32), 1e-4);
    }
}

// The tile loop's packet record carries the positions in and the results out.
TEST_F(QuorFilm, PacketFormsMoveThroughTheRayPacket) {
    Ref<Film> film = create("FilmBoxFilter1x1");
    ASSERT_TRUE(film->prepare(1, 32, 32, 1, false));
    FilmFilter& filter = *film->getFilter(0);
    filter.beginTile(16, 0);
    RayPacketQueryContext packet{};
    EXPECT_TRUE(filter.nextSamples(packet, 0, 0, 0));
    // Lane 1 is the pixel to the right of lane 0 and lane 2 the one in the next row. For the tile
    // at (16, 0) their centres are at x 17.5 and y 1.5.
    EXPECT_NEAR(packet.mvSampleX[1] * 32, 17.5f, 1e-5);
    EXPECT_NEAR(packet.mvSampleY[2] * 32, 1.5f, 1e-5);
    for (int k = 0; k < 4; ++k)
        packet.mResults[k] = Opaque(0.1f * k, 0.0f, 0.0f);
    filter.addSamples(0, 0, packet, packet.mResults, 0, 0, packet.mvWavelength, 1);
    EXPECT_FLOAT_EQ(filter.getTileData(0)[17 + 1][0], 0.3f);  // lane 3: pixel (1, 1)
}

}  // namespace
