/*
 * Checks an incremental one-sample-per-pixel film at three levels: the sample positions and strata
 * its filter hands out, the values it accumulates in a tile, and whole frames written to a frame
 * buffer. The iteration number drives the sampling, so tests that study a sequence prepare the
 * same film again for each iteration. Positions and samples are taken only after beginTile has set
 * the tile; the strata are read directly. The whole-frame tests leave that order to RenderFrame
 * and compare the finished pixels with values worked out by hand.
 */
#include "engine/quor/src/framebuffer/QuorFilmBoxFilter1x1Inc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <vector>

#include "engine/quor/src/asset/QuorContext.h"
#include "engine/quor/src/cameras/QuorCamera.h"
#include "engine/quor/src/framebuffer/QuorFilmBoxFilter.h"
#include "tests/engine/quor/framebuffer/FilmTestDriver.h"

namespace {

using namespace Quor;
using film_test::Opaque;
using film_test::RenderFrame;

// A prepared incremental film with one filter, at iteration `iteration`.
struct IncFilm {
    // Starts at iteration 0, where blending is off and a new sample replaces the old one. The work
    // sits in prepare because ASSERT_TRUE returns from its function, which a constructor does not
    // allow.
    IncFilm(int width, int height, int views = 1, bool sideBySide = false) {
        film = new FilmBoxFilter1x1Inc;
        prepare(0, width, height, views, sideBySide);
    }
    // May be called again on the same film to move to another iteration. A failed assertion leaves
    // only this function, so the calling test goes on with the filter pointer it had before.
    void prepare(int iteration, int width, int height, int views = 1, bool sideBySide = false) {
        film->setBlendIteration(iteration);
        // Iteration 0 has no earlier result to average with, so it overwrites; later ones blend.
        film->setBlendRender(iteration > 0);
        ASSERT_TRUE(film->prepare(1, width, height, views, sideBySide));
        // Fetched anew after each successful prepare, so that tests do not rely on a pointer from
        // an earlier one.
        filter = film->typedFilter(0);
    }
    Ref<FilmBoxFilter1x1Inc> film;
    // Borrowed from the film, which the Ref above keeps alive; null until the first successful
    // prepare.
    BoxFilter1x1Inc* filter = nullptr;
};

// Positions of lane 0 of the quad at (x, y) for view v, in pixels of the frame.
float LaneZeroX(BoxFilter1x1Inc& filter, int x, int y, int view, int width) {
    float4 sx, sy;
    // Clearing the low four bits gives the origin of the 16-pixel tile that holds the quad: (10,
    // 20) lies in the tile at (0, 16).
    filter.beginTile(x & ~15, y & ~15);
    filter.nextSamplePositions(sx, sy, x, y, view);
    // Positions come back as fractions of the frame, hence the scaling to pixels.
    return sx[0] * width;
}

// Pixel 10 has its centre at 10.5005 and a sample strays at most 0.999 from it, which gives the
// bounds 9.5015 and 11.4995. The extra 1e-4 absorbs float rounding.
TEST(QuorFilmBoxFilter1x1Inc, OneViewSampleStaysWithinAPixelOfItsCentre) {
    IncFilm inc(640, 480);
    double sum = 0.0;
    for (int n = 0; n < 64; ++n) {
        inc.prepare(n, 640, 480);
        const float x = LaneZeroX(*inc.filter, 10, 20, 0, 640);
        EXPECT_GE(x, 9.5015f - 1e-4f);
        EXPECT_LT(x, 11.4995f + 1e-4f);
        sum += x;
    }
    // The 64 iterations visit each horizontal stratum once, so the offsets nearly cancel and the
    // mean may be held to a hundredth of a pixel.
    EXPECT_NEAR(sum / 64, 10.5005, 0.01);
}

TEST(QuorFilmBoxFilter1x1Inc, StrataRunThroughAll64ValuesPerBlockOfIterations) {
    IncFilm inc(64, 64);
    // Covers an inner pixel, the frame's corner, and one with odd coordinates in the last column.
    for (const auto& [x, y] : {std::pair{10, 20}, std::pair{0, 0}, std::pair{63, 41}}) {
        for (const bool vertical : {false, true}) {
            // The vertical blocks start 32 iterations later.
            const int start = vertical ? 32 : 0;
            std::vector<int> first, second;
            // The window has to line up with a block, or it would mix parts of two permutations.
            // Horizontal strata are read over 0 to 63 and then 64 to 127, vertical ones over 32 to
            // 95 and then 96 to 159.
            for (int n = start; n < start + 64; ++n)
                first.push_back(inc.filter->stratum(x, y, n, vertical));
            for (int n = start + 64; n < start + 128; ++n)
                second.push_back(inc.filter->stratum(x, y, n, vertical));
            const std::set<int> distinct(first.begin(), first.end());
            const std::set<int> again(second.begin(), second.end());
            // 64 different integers with minimum 0 and maximum 63 can only be a permutation of 0
            // to 63.
            EXPECT_EQ(distinct.size(), 64u);
            EXPECT_EQ(*distinct.begin(), 0);
            EXPECT_EQ(*distinct.rbegin(), 63);
            EXPECT_EQ(again.size(), 64u);
            // The next block holds the same values but must bring them in another order.
            EXPECT_NE(first, second);
        }
    }
    // Neighbouring pixels follow different permutations.
    std::vector<int> a, b;
    for (int n = 0; n < 64; ++n) {
        a.push_back(inc.filter->stratum(10, 20, n, false));
        b.push_back(inc.filter->stratum(11, 20, n, false));
    }
    EXPECT_NE(a, b);
}

// The horizontal offset d of a sample follows (π/4) cos(π d / 2): its distribution function is
// (1 + sin(π d / 2)) / 2.
TEST(QuorFilmBoxFilter1x1Inc, JitterFollowsTheRaisedCosine) {
    constexpr int kW = 64;
    IncFilm inc(kW, kW);
    std::vector<double> offsets;
    // 128 iterations over 32 × 32 quads of four lanes give 524288 offsets, enough for the tight
    // bound on the distribution below.
    for (int n = 0; n < 128; ++n) {
        inc.prepare(n, kW, kW);
        for (int y = 0; y < kW; y += 2)
            for (int x = 0; x < kW; x += 2) {
                float4 sx, sy;
                inc.filter->beginTile(x & ~15, y & ~15);
                inc.filter->nextSamplePositions(sx, sy, x, y, 0);
                for (int k = 0; k < 4; ++k) {
                    // Bit 0 of the lane number picks the column and bit 1 the row, so lanes 0 to 3
                    // are (0, 0), (1, 0), (0, 1) and (1, 1) within the quad.
                    const double centre = x + (k & 1) + 0.5005;
                    // Dividing by the reach of 0.999 pixels scales the offset to the range -1 to 1
                    // that the formula expects.
                    offsets.push_back((sx[k] * kW - centre) / 0.999);
                    const double centreY = y + (k >> 1) + 0.5005;
                    EXPECT_LE(std::fabs(sy[k] * kW - centreY), 0.999 + 1e-3);
                }
            }
    }
    // Once sorted, the offset at index i has about (i + 0.5) / n of the samples at or below it.
    // The loop finds the largest gap between that share and the formula, which gives 0 at d = -1,
    // 0.5 at d = 0 and about 0.854 at d = 0.5.
    std::sort(offsets.begin(), offsets.end());
    double worst = 0.0;
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        const double expected = (1.0 + std::sin(std::numbers::pi * offsets[i] / 2.0)) / 2.0;
        worst = std::max(worst, std::fabs((i + 0.5) / offsets.size() - expected));
    }
    EXPECT_LT(worst, 0.005) << offsets.size() << " samples";
    // The ends are checked separately because the sine turns back beyond ±1: an offset of 1.5
    // would give the same 0.854 as 0.5.
    EXPECT_GE(offsets.front(), -1.0 - 1e-3);
    EXPECT_LE(offsets.back(), 1.0 + 1e-3);
}

TEST(QuorFilmBoxFilter1x1Inc, InterleavedViewsShareAGroupOfColumns) {
    IncFilm inc(64, 16, 4, false);
    BoxFilter1x1Inc& f = *inc.filter;
    // With four interleaved views a column belongs to the view of its number modulo 4, so column 9
    // is view 1's. The quad at column 8 spans columns 8 and 9 and is therefore active for views 0
    // and 1 only.
    EXPECT_TRUE(f.isPixelActive(9, 0, 1));
    EXPECT_FALSE(f.isPixelActive(9, 0, 2));
    for (int v = 0; v < 4; ++v)
        EXPECT_EQ(f.isActive(8, 0, v), v <= 1) << v;
    double sum = 0.0;
    for (int n = 0; n < 64; ++n) {
        inc.prepare(n, 64, 16, 4, false);
        float4 sx, sy;
        inc.filter->beginTile(0, 0);
        inc.filter->nextSamplePositions(sx, sy, 8, 0, 0);
        for (int k = 0; k < 4; ++k) {
            // Columns 8 to 11 form one group and stand for the same place in each view's image.
            // All four lanes thus scatter about 10.5005, with a reach four times that of a single
            // view: 4 × 0.999 = 3.996 pixels.
            EXPECT_LE(std::fabs(sx[k] * 64 - 10.5005f), 4 * 0.999f + 1e-3f);
            sum += sx[k] * 64;
        }
    }
    // 64 iterations of four lanes make the 256 samples.
    EXPECT_NEAR(sum / 256, 10.5005, 0.05);
}

TEST(QuorFilmBoxFilter1x1Inc, SideBySideViewsOwnTheirBands) {
    IncFilm inc(1000, 16, 2, true);
    BoxFilter1x1Inc& f = *inc.filter;
    // The end of a band is exclusive: column 499 is the last of view 0 and column 500 the first of
    // view 1.
    EXPECT_EQ(f.bandStart(0), 0);
    EXPECT_EQ(f.bandEnd(0), 500);
    EXPECT_EQ(f.bandStart(1), 500);
    EXPECT_EQ(f.bandEnd(1), 1000);
    EXPECT_TRUE(f.isPixelActive(499, 0, 0));
    EXPECT_FALSE(f.isPixelActive(500, 0, 0));
    EXPECT_TRUE(f.isPixelActive(500, 0, 1));
    EXPECT_TRUE(f.isActive(498, 0, 0));
    EXPECT_FALSE(f.isActive(498, 0, 1));
    // Column 500 is the first of view 1's band: base 0, then the pixel's own offset.
    float4 sx, sy;
    // The tile at 496 holds both columns used below, 498 and 500.
    f.beginTile(496, 0);
    f.nextSamplePositions(sx, sy, 500, 0, 1);
    // Each view's image fills the whole 0 to 1 range across its own band. One band column then
    // covers two of the 1000 image columns, which doubles the reach to 1.998.
    EXPECT_LE(std::fabs(sx[0] * 1000 - 0.5005f), 2 * 0.999f + 1e-3f);
    f.nextSamplePositions(sx, sy, 498, 0, 0);
    // Column 498 of a 500-column band starts at 0.996. The offset adds at most 0.5005 + 1.998 =
    // 2.4985 thousandths, just inside the tolerance.
    EXPECT_NEAR(sx[0], 498.0f / 500.0f, 2.5f / 1000.0f);
}

// A dispersed sample is weighted by its wavelength, running from -1 to 1: red peaks at 4 for -1,
// green at 2 for 0 and blue at 4 for 1. Alpha stays 1, and lane 3, which is not dispersed, keeps
// its colour whatever its wavelength.
TEST(QuorFilmBoxFilter1x1Inc, DispersionKeepsOneWavelengthBand) {
    IncFilm inc(16, 16);
    BoxFilter1x1Inc& f = *inc.filter;
    f.beginTile(0, 0);
    ColorPCA results[4];
    for (auto& r : results) {
        r = Opaque(1.0f, 1.0f, 1.0f);
        r.dispersed = true;
    }
    results[3].dispersed = false;
    const float wavelengths[4] = {0.0f, 1.0f, -1.0f, 0.5f};
    const float4 none;
    f.addSampleValues(0, 0, none, none, results, 0, 0, wavelengths);
    const float4* cells = f.getTileData(0);
    const float want[4][4] = {{0, 2, 0, 1}, {0, 0, 4, 1}, {4, 0, 0, 1}, {1, 1, 1, 1}};
    // A tile row is 16 cells long, so the quad's second row starts at cell 16.
    const int at[4] = {0, 1, 16, 17};
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(cells[at[k]][c], want[k][c]) << k << " " << c;

    // Averaged over uniform wavelengths every weight is 1.
    double mean[3] = {0, 0, 0};
    // Takes the midpoints of 2000 equal steps, from -0.9995 to 0.9995. Blending is off, so cell 0
    // holds just the latest sample and can be summed directly.
    for (int i = 0; i < 2000; ++i) {
        const float w = -1.0f + (i + 0.5f) / 1000.0f;
        const float four[4] = {w, w, w, w};
        f.addSampleValues(0, 0, none, none, results, 0, 0, four);
        for (int c = 0; c < 3; ++c)
            mean[c] += cells[0][c] / 2000.0;
    }
    for (const double m : mean)
        EXPECT_NEAR(m, 1.0, 1e-3);
}

TEST(QuorFilmBoxFilter1x1Inc, BlendingAddsAndOtherwiseOverwrites) {
    for (const bool blending : {false, true}) {
        IncFilm inc(16, 16);
        BoxFilter1x1Inc& f = *inc.filter;
        f.blending = blending;
        f.beginTile(0, 0);
        // Only eye pass 1 is cleared and filled, which lets the test see that the passes keep
        // separate cells. The blending case needs the zero start for its sums.
        f.clearAccum(1);
        ColorPCA grey[4];
        for (auto& r : grey)
            r = Opaque(0.5f, 0.5f, 0.5f, 0.5f);
        const float wl[4] = {};
        const float4 none;
        f.addSampleValues(0, 0, none, none, grey, 0, 1, wl);
        f.addSampleValues(0, 0, none, none, grey, 0, 1, wl);
        const float4 cell = f.getTileData(1)[0];
        // Colour premultiplied by opacity: 0.25 per sample.
        EXPECT_FLOAT_EQ(cell[0], blending ? 0.5f : 0.25f);
        EXPECT_FLOAT_EQ(cell[3], blending ? 1.0f : 0.5f);
        EXPECT_EQ(f.getTileData(0)[0][3], 0.0f);  // eye pass 0 untouched
        // The stride is in bytes: 16 cells of four floats each.
        EXPECT_EQ(f.getTileStride(), 256);
    }
}

// A 9 × 5 tile has odd sides, so the last quad of each row and the whole last row of quads hang
// over its edge.
TEST(QuorFilmBoxFilter1x1Inc, QuadsMoveOnAfterTheLastViewAndStopAtTheTileEdge) {
    IncFilm inc(9, 5, 3, false);
    BoxFilter1x1Inc& f = *inc.filter;
    f.beginTile(0, 0);
    std::vector<std::pair<int, int>> quads;
    bool more = true;
    while (more) {
        int x, y;
        f.nextQuad(x, y);
        quads.emplace_back(x, y);
        float4 sx, sy;
        EXPECT_TRUE(f.nextSamplePositions(sx, sy, x, y, 0));
        EXPECT_TRUE(f.nextSamplePositions(sx, sy, x, y, 1));
        int sameX, sameY;
        // Asking again before the last view has been sampled must give the same quad. It is the
        // call for the last view, here view 2, that moves on, and its result turns false after the
        // final quad.
        f.nextQuad(sameX, sameY);
        EXPECT_EQ(sameX, x);
        more = f.nextSamplePositions(sx, sy, x, y, 2);
        // Ends the test if the filter never reports its last quad; 15 are expected.
        ASSERT_LT(quads.size(), 100u);
    }
    const std::vector<std::pair<int, int>> want = {{0, 0}, {2, 0}, {4, 0}, {6, 0}, {8, 0},
                                                   {0, 2}, {2, 2}, {4, 2}, {6, 2}, {8, 2},
                                                   {0, 4}, {2, 4}, {4, 4}, {6, 4}, {8, 4}};
    EXPECT_EQ(quads, want);

    // The quad at column 8 covers column 9, outside the 9-pixel tile: nothing lands there.
    f.beginTile(0, 0);
    f.clearAccum(0);
    ColorPCA white[4];
    for (auto& r : white)
        r = Opaque(1.0f, 1.0f, 1.0f);
    const float wl[4] = {};
    const float4 none;
    // All three views are needed here: column 8 belongs to view 2, while column 9 would belong to
    // view 0, so view 0 alone could wrongly write there.
    for (int v = 0; v < 3; ++v)
        f.addSampleValues(8, 0, none, none, white, v, 0, wl);
    const float4* cells = f.getTileData(0);
    EXPECT_EQ(cells[8][3], 1.0f);
    EXPECT_EQ(cells[9][3], 0.0f);
}

TEST(QuorFilmBoxFilter1x1Inc, FilmHandsItsBlendingToTheFilters) {
    Ref<FilmBoxFilter1x1Inc> film = new FilmBoxFilter1x1Inc;
    ASSERT_TRUE(film->setParam("Blending", true));
    ASSERT_TRUE(film->setParam("Blend Iteration", 3));
    film->setZoomFactor(2);
    ASSERT_TRUE(film->prepare(2, 32, 32, 1, false));
    for (int t = 0; t < 2; ++t) {
        const FilmFilter& f = *film->getFilter(t);
        EXPECT_TRUE(f.isBlending());
        EXPECT_EQ(f.getBlendIteration(), 3);
        // The weight is 1 / (iteration + 1), so iteration 3 gives a quarter.
        EXPECT_FLOAT_EQ(f.getBlendWeight(), 0.25f);
        EXPECT_EQ(f.getSplatRadius(), 2);
    }
    float corners[8];
    film->getFilter(0)->getTileCorners(16, 16, corners);
    // Corners are x, y pairs as fractions of the frame. For the tile from 16 to 32 they lie 4
    // pixels further out, at 12.5 and 36.5, and are not clamped to the 32-pixel frame.
    EXPECT_NEAR(corners[0] * 32, 16.5f - 4.0f, 1e-4);
    EXPECT_NEAR(corners[1] * 32, 32.5f + 4.0f, 1e-4);
    EXPECT_NEAR(corners[6] * 32, 32.5f + 4.0f, 1e-4);
    // The other films keep blending off.
    Ref<Film> box = new FilmBoxFilter1x1;
    // The setting is accepted through the base class, yet this film's filter must still report no
    // blending.
    box->setBlendRender(true);
    ASSERT_TRUE(box->prepare(1, 32, 32, 1, false));
    EXPECT_FALSE(box->getFilter(0)->isBlending());
}

// Progressive passes hold the running mean: a constant colour stays exact, and a slanted edge
// converges to fractional coverage of the right total area.
TEST(QuorFilmBoxFilter1x1Inc, PassesAverageIntoTheRunningMean) {
    constexpr int kW = 40, kH = 30;
    Framebuffer fb;
    ASSERT_TRUE(fb.setSizeAndFormat(kW, kH, PIXEL_FORMAT_RGBA, FLOAT, DEPTH_FORMAT_NONE, FLOAT,
                                    nullptr, 0));
    ASSERT_TRUE(fb.prepareTileGrid(kW, kH, 0, 0));
    IncFilm inc(kW, kH);
    const auto edge = [](float x, float y, int) {
        return y > 0.37f * x + 6.3f ? Opaque(0.8f, 0.4f, 0.2f) : Opaque(0.0f, 0.0f, 0.0f, 0.0f);
    };
    constexpr int kPasses = 64;
    for (int n = 0; n < kPasses; ++n) {
        // Pass n enters with weight 1 / (n + 1). A pixel that is covered, missed and covered again
        // goes through alpha 1, 0.5 and 0.667. The passes must run in order from 0, since the
        // first one replaces whatever the buffer held.
        inc.prepare(n, kW, kH);
        RenderFrame(*inc.film, fb, kW, kH, 1, edge);
    }
    double total = 0.0;
    int fractional = 0;
    for (int j = 0; j < kH; ++j)
        for (int i = 0; i < kW; ++i) {
            const float* p = fb.floatPixel(i, j);
            total += p[3];
            if (p[3] > 0.05f && p[3] < 0.95f) ++fractional;
            // Premultiplied: colour = alpha × (0.8, 0.4, 0.2) everywhere.
            EXPECT_NEAR(p[0], 0.8f * p[3], 1e-5);
            EXPECT_NEAR(p[2], 0.2f * p[3], 1e-5);
        }
    // The frame has 1200 pixels and the part under the line is 0.37 × 40² / 2 + 6.3 × 40 = 296 +
    // 252 = 548, which leaves 652. The line reaches only 21.1 at the right edge, so it never
    // leaves through the top.
    EXPECT_NEAR(total, 652.0, 652.0 * 0.01);  // the area above the line in the 40 × 30 frame
    // The edge crosses all 40 columns, so at least half as many pixels should be partly covered; a
    // film without jitter would leave them at 0 or 1.
    EXPECT_GT(fractional, kW / 2);
    // Both corners are much further from the edge than a sample can stray, so their means must be
    // exact.
    EXPECT_EQ(fb.floatPixel(kW - 1, 0)[3], 0.0f);
    EXPECT_EQ(fb.floatPixel(0, kH - 1)[3], 1.0f);
}

// Every column of an interleaved multi-view render shows the view it belongs to, and each
// side-by-side band its own view, with the views' samples in their own columns.
TEST(QuorFilmBoxFilter1x1Inc, ViewsLandInTheirOwnColumns) {
    // 37 × 5 is no multiple of the tile, the quad or the three views, so partial ones of each kind
    // occur.
    constexpr int kW = 37, kH = 5;
    for (const bool sideBySide : {false, true}) {
        Framebuffer fb;
        ASSERT_TRUE(fb.setSizeAndFormat(kW, kH, PIXEL_FORMAT_BGRA, UNSIGNED_BYTE, DEPTH_FORMAT_NONE,
                                        FLOAT, nullptr, 0));
        ASSERT_TRUE(fb.prepareTileGrid(kW, kH, 0, 0));
        IncFilm inc(kW, kH, 3, sideBySide);
        RenderFrame(*inc.film, fb, kW, kH, 3,
                    [](float, float, int view) { return Opaque(0.25f * (view + 1), 0.0f, 0.0f); });
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                // Bands start at (W v) / 3 = 0, 12, 24.
                const int view = sideBySide ? (x >= 24 ? 2 : x >= 12 ? 1 : 0) : x % 3;
                // Index 2 is red in BGRA order. The conversion to bytes cuts off the fraction:
                // 63.75, 127.5 and 191.25 become 63, 127 and 191.
                EXPECT_EQ(fb.bytePixel(x, y)[2], static_cast<int>(0.25f * (view + 1) * 255))
                    << x << ", " << y << (sideBySide ? " side by side" : " interleaved");
                EXPECT_EQ(fb.bytePixel(x, y)[3], 255);
            }
    }
}

// The camera decides the passes, their channels and the views; the film and the frame buffer
// put each eye into its own channels and each view into its own columns.
TEST(QuorFilmBoxFilter1x1Inc, CameraPassesAndViewsLandInTheirChannelsAndColumns) {
    Ref<IContext> context = CreateContext(&GlobalAllocator::mAllocator);
    ASSERT_TRUE(context);
    constexpr int kW = 21, kH = 18;
    // The eyes differ in every channel, so a channel taken from the wrong eye shows up.
    const float eyes[2][3] = {{0.8f, 0.1f, 0.3f}, {0.2f, 0.6f, 0.4f}};
    struct Case {
        int scheme;
        int winner[3];  // the eye whose value each colour channel keeps
    };
    // Scheme 0 takes red from eye 0 and the rest from eye 1, giving (0.8, 0.6, 0.4). Scheme 1 also
    // takes green from eye 0, giving (0.8, 0.1, 0.4).
    for (const Case& c : {Case{0, {0, 1, 1}}, Case{1, {0, 0, 1}}}) {
        Ref<Camera> camera = DynamicRefCast<Camera>(context->createCamera("PerspectiveCamera"));
        ASSERT_TRUE(camera);
        ASSERT_TRUE(camera->setParam("Render anaglyph stereo", true));
        ASSERT_TRUE(camera->setParam("Anaglyph stereo scheme", c.scheme));
        ASSERT_EQ(camera->getNumberOfPasses(), 2);
        Framebuffer fb;
        ASSERT_TRUE(fb.setSizeAndFormat(kW, kH, PIXEL_FORMAT_BGRA, UNSIGNED_BYTE, DEPTH_FORMAT_NONE,
                                        FLOAT, nullptr, 0));
        ASSERT_TRUE(fb.prepareTileGrid(kW, kH, 0, 0));
        IncFilm inc(kW, kH, camera->getNumberOfViews(), camera->getHorizontalSideBySide());
        // Both passes write to the same frame buffer. The channel mask is what keeps the second
        // eye from replacing the channels the first one has written.
        for (int pass = 0; pass < camera->getNumberOfPasses(); ++pass) {
            const float* colour = eyes[pass];
            RenderFrame(
                *inc.film, fb, kW, kH, camera->getNumberOfViews(),
                [&](float, float, int) { return Opaque(colour[0], colour[1], colour[2]); },
                camera->getPassChannelMask(pass), pass);
        }
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                float got[4];
                film_test::ReadPixel(fb, x, y, got);
                for (int ch = 0; ch < 3; ++ch)
                    EXPECT_NEAR(got[ch], eyes[c.winner[ch]][ch], 1.0f / 255.0f + 1e-6f)
                        << "scheme " << c.scheme << " channel " << ch << " at " << x << ", " << y;
            }
    }

    Ref<Camera> lenticular = DynamicRefCast<Camera>(context->createCamera("PerspectiveCamera"));
    ASSERT_TRUE(lenticular->setParam("Horizontal Views", 4));
    ASSERT_TRUE(lenticular->setParam("Horizontal Interleaving", true));
    const int views = lenticular->getNumberOfViews();
    ASSERT_EQ(views, 4);
    Framebuffer fb;
    // A float buffer stores the view numbers 0 to 3 exactly, where bytes could not hold values
    // above 1.
    ASSERT_TRUE(fb.setSizeAndFormat(kW, kH, PIXEL_FORMAT_RGBA, FLOAT, DEPTH_FORMAT_NONE, FLOAT,
                                    nullptr, 0));
    ASSERT_TRUE(fb.prepareTileGrid(kW, kH, 0, 0));
    IncFilm inc(kW, kH, views, lenticular->getHorizontalSideBySide());
    RenderFrame(*inc.film, fb, kW, kH, views,
                [](float, float, int view) { return Opaque(float(view), 0.0f, 0.0f); });
    // The width of 21 leaves the last group of four with column 20 alone, which must still show
    // view 0.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            EXPECT_EQ(fb.floatPixel(x, y)[0], float(x % 4)) << x;
}

}  // namespace
