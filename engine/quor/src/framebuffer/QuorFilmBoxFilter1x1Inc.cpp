/*
 * Renders one jittered sample per pixel and iteration, and can sum iterations in its tile buffers.
 * For each tile, beginTile resets a walk over 2 × 2 quads, nextQuad reports the current quad,
 * nextSamplePositions jitters it for one view and addSampleValues stores the pixels that belong to
 * that view. The views share the frame's columns, either interleaved or as side-by-side bands. The
 * film seeds each filter before its initialize and copies the blend state in afterwards.
 */
#include "engine/quor/src/framebuffer/QuorFilmBoxFilter1x1Inc.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

#include "engine/quor/src/samplers/QuorScrambler.h"

namespace Quor {

constinit const FilmBoxFilter1x1Inc::type_t FilmBoxFilter1x1Inc::mType;

namespace {

constexpr float kCentre = 0.5f + 0.0005f;  // the pixel centre, nudged off the exact half
constexpr float kSpread = 0.999f;          // keeps a sample strictly inside the next pixels
constexpr int kScramblerTables = 64;
constexpr int kQuadSide = 2;

// The vertical strata lag the horizontal ones by half a block of iterations.
constexpr int kVerticalIterationShift = 32;

float ViewportScale(int extent) {
    // An empty or reversed viewport gets scale 1 instead of a division by zero.
    return extent > 0 ? 1.0f / static_cast<float>(extent) : 1.0f;
}

}  // namespace

BoxFilter1x1Inc::BoxFilter1x1Inc()
    : mBuffer0(kTileSize, kTileSize),
      mBuffer1(kTileSize, kTileSize),
      mpScrambler(new Scrambler),
      mRandom(kDefaultJitterSeed) {
    // FilterFilm::makeFilters catches this exception and destroys the filters already built.
    if (mBuffer0.getData() == nullptr || mBuffer1.getData() == nullptr) throw std::bad_alloc();
    mpScrambler->createTables(kScramblerTables, kScramblerTables);
}

BoxFilter1x1Inc::~BoxFilter1x1Inc() = default;

void BoxFilter1x1Inc::initialize(int width, int height, int viewCount, bool sideBySide) {
    storeFrame(width, height, viewCount, sideBySide);
    // A camera reports at least one view; anything less maps every column to view 0.
    mnViews = std::max(1, viewCount);
    setClip(0, 0, width, height);
    setViewport(0, 0, width, height);
    mnSampleIndexMask = kSampleIndexMask;
    // While mbSeeded is set, a new initialize lets the generator run on, so successive iterations
    // do not replay the same jitter.
    if (!mbSeeded) {
        mRandom = MersenneTwister(mnJitterSeed);
        mbSeeded = true;
    }
}

void BoxFilter1x1Inc::setViewport(int left, int top, int right, int bottom) {
    FilmFilter::setViewport(left, top, right, bottom);
    // The scales map pixels to the viewport's unit range: edges 100 and 300 give 1 / 200 = 0.005.
    // They must follow each viewport change, which is why the rectangle overload also ends up
    // here.
    mfScaleX = ViewportScale(right - left);
    mfScaleY = ViewportScale(bottom - top);
}

void BoxFilter1x1Inc::setViewport(const IRect2D& r) {
    updateViewport(r);
}

void BoxFilter1x1Inc::updateViewport(const IRect2D& r) {
    setViewport(r.getX(), r.getY(), r.getX() + r.getWidth(), r.getY() + r.getHeight());
}

void BoxFilter1x1Inc::clearAccum(int pass) {
    std::fill_n(&buffer(pass).at(0, 0), kTileSize * kTileSize, float4(0.0f, 0.0f, 0.0f, 0.0f));
}

void BoxFilter1x1Inc::beginTile(int x0, int y0) {
    mnTileX = x0;
    mnTileY = y0;
    // The clip may cut the tile short. With mnTileW = 5 the walk still visits quads at 0, 2 and 4,
    // and the last one sticks out by a column that addSampleValues drops.
    mnTileW = std::min(kTileSize, clippingRect.getRight() - x0);
    mnTileH = std::min(kTileSize, clippingRect.getBottom() - y0);
    mnQuadI = mnQuadJ = 0;
}

void BoxFilter1x1Inc::nextQuad(int& x, int& y) {
    x = mnTileX + mnQuadI;
    y = mnTileY + mnQuadJ;
}

int BoxFilter1x1Inc::bandStart(int view) const {
    // The product is formed in 64 bits so that it cannot overflow an int. A frame 10 wide with 3
    // views gives bands 0–3, 3–6 and 6–10; each band ends where the next starts, so no column is
    // lost or shared.
    return static_cast<int>(static_cast<long long>(mnFrameWidth) * view / mnViews);
}

int BoxFilter1x1Inc::bandEnd(int view) const {
    return static_cast<int>(static_cast<long long>(mnFrameWidth) * (view + 1) / mnViews);
}

bool BoxFilter1x1Inc::isPixelActive(int x, int, int view) const {
    if (mbSideBySide) return x >= bandStart(view) && x < bandEnd(view);
    // Interleaved views take every mnViews-th column; the positive modulo keeps this true for
    // negative x.
    return PositiveModulo(x, mnViews) == view;
}

bool BoxFilter1x1Inc::isActive(int x, int y, int view) {
    // A quad is two columns wide and activity does not depend on the row, so two tests cover all
    // four pixels.
    return isPixelActive(x, y, view) || isPixelActive(x + 1, y, view);
}

int BoxFilter1x1Inc::stratum(int x, int y, int iteration, bool vertical) const {
    // place is the pixel's position in its 8 × 8 block, and block is that block's position in a 64
    // × 64 pattern. Pixel (13, 2) has place 5 + 16 = 21 and block 1. Adding q >> 6 changes the
    // last argument every 64 iterations, so q = 70 passes 2 for this pixel.
    const int place = (x & 7) + 8 * (y & 7);
    const int block = ((x >> 3) & 7) + 8 * ((y >> 3) & 7);
    const int q = (vertical ? iteration + kVerticalIterationShift : iteration) & mnSampleIndexMask;
    return mpScrambler->scramble(place, q, block + (q >> 6));
}

// d = 2 asin(2s − 1) / π for s uniform in the stratum: density (π/4) cos(π d / 2) on [−1, 1].
float BoxFilter1x1Inc::jitter(int stratum) {
    // The top 24 bits fit a float exactly, so u stays below 1.
    const float u = static_cast<float>(mRandom.nextUInt() >> 8) * (1.0f / 16777216.0f);
    const float s = (static_cast<float>(stratum) + u) / static_cast<float>(kStrata);
    // The arcsine gathers samples near the centre: s = 0.5 gives d = 0, and s = 0.75 gives 2 · (π
    // / 6) / π = 1 / 3.
    return 2.0f * std::asin(2.0f * s - 1.0f) / std::numbers::pi_v<float>;
}

bool BoxFilter1x1Inc::nextSamplePositions(float4& sampleX, float4& sampleY, int x, int y,
                                          int view) {
    splatRadius = 1;
    const int n = mnViews;
    const int vx = viewportRect.getX(), vy = viewportRect.getY();
    const int iteration = blendIteration;
    float baseX[4], baseY[4], dx[4], dy[4];
    for (int k = 0; k < 4; ++k) {
        const int xk = x + (k & 1), yk = y + (k >> 1);
        if (mbSideBySide) {
            const int lo = bandStart(view), hi = bandEnd(view);
            // Each band covers the whole image for its view, so x is a fraction of the band. A
            // frame with fewer columns than views has empty bands, which the test keeps from
            // dividing by zero.
            baseX[k] = hi == lo ? 0.0f : static_cast<float>(xk - lo) / static_cast<float>(hi - lo);
            baseY[k] = static_cast<float>(yk) * mfScaleY;
        } else {
            // All columns of a group of n share the position of the group's middle column, so the
            // views see the same image point. With n = 3, columns 6, 7 and 8 all use column 7.
            const int group = n * FloorDivide(xk, n);
            baseX[k] = static_cast<float>(group + n / 2 - vx) * mfScaleX;
            baseY[k] = static_cast<float>(yk - vy) * mfScaleY;
        }
    }
    // The four horizontal draws come before the four vertical ones. Merging the loops would hand
    // the generator's numbers to other lanes and change the image.
    for (int k = 0; k < 4; ++k)
        dx[k] = jitter(stratum(x + (k & 1), y + (k >> 1), iteration, false));
    for (int k = 0; k < 4; ++k)
        dy[k] = jitter(stratum(x + (k & 1), y + (k >> 1), iteration, true));
    for (int k = 0; k < 4; ++k) {
        sampleX[k] = baseX[k] + (kCentre + kSpread * static_cast<float>(n) * dx[k]) * mfScaleX;
        sampleY[k] = baseY[k] + (kCentre + kSpread * dy[k]) * mfScaleY;
    }
    // The walk moves on only after the last view, so that every view samples the same quad. The
    // result tells whether another quad remains; the positions already written are valid even when
    // it is false.
    if (view != n - 1) return true;
    mnQuadI += kQuadSide;
    if (mnQuadI >= mnTileW) {
        mnQuadI = 0;
        mnQuadJ += kQuadSide;
    }
    return mnQuadJ < mnTileH;
}

void BoxFilter1x1Inc::addSampleValues(int x, int y, const float4&, const float4&,
                                      const ColorPCA* results, int view, int pass,
                                      const float* wavelengths) {
    Array2D<float4>& cells = buffer(pass);
    // The clip is expressed in tile cells and cut to the buffer, which also guards the writes for
    // quads that stick out.
    const int loX = std::max(0, clippingRect.getX() - mnTileX);
    const int hiX = std::min(kTileSize, clippingRect.getRight() - mnTileX);
    const int loY = std::max(0, clippingRect.getY() - mnTileY);
    const int hiY = std::min(kTileSize, clippingRect.getBottom() - mnTileY);
    for (int k = 0; k < 4; ++k) {
        const int xk = x + (k & 1), yk = y + (k >> 1);
        const int cx = xk - mnTileX, cy = yk - mnTileY;
        // A quad can straddle views: with two interleaved views its left and right columns belong
        // to different ones, and each call must leave the other's cells alone.
        if (!isPixelActive(xk, cy, view)) continue;
        if (cx < loX || cx >= hiX || cy < loY || cy >= hiY) continue;
        const ColorPCA& r = results[k];
        float4 colour = r.color * r.alpha;
        if (r.dispersed) {
            const float f = wavelengths[k];
            // Turns f in [−1, 1] into a colour weight: −0.5 gives (2, 1, 0), 0 gives (0, 2, 0) and
            // 0.5 gives (0, 1, 2). Over evenly spread f each channel averages 1, so dispersion
            // keeps the overall brightness.
            const float4 band = f >= 0.0f ? float4(0.0f, 2.0f * (1.0f - f), 4.0f * f, 1.0f)
                                          : float4(-4.0f * f, 2.0f * (1.0f + f), 0.0f, 1.0f);
            colour = colour * band;
        }
        const float4 value(colour[0], colour[1], colour[2], SampleAlpha(r));
        if (blending) {
            // The cell holds a plain sum, not a mean. beginTile does not clear it, so a new sum
            // has to start with clearAccum.
            cells.at(cx, cy) += value;
        } else {
            cells.at(cx, cy) = value;
        }
    }
}

float4* BoxFilter1x1Inc::getTileData(int pass) {
    return &buffer(pass).at(0, 0);
}

int BoxFilter1x1Inc::getTileStride() const {
    // The stride is in bytes, not in cells.
    return kTileSize * static_cast<int>(sizeof(float4));
}

void BoxFilter1x1Inc::getTileCorners(int x0, int y0, float* corners) const {
    // The horizontal margin grows with the number of views because the jitter spans that many
    // columns. With x0 = 32, one view, radius 1 and the viewport at 0, the edges are 30.5 and 50.5
    // pixels before scaling.
    const float e = 2.0f * static_cast<float>(splatRadius) * static_cast<float>(mnViews);
    const float r2 = 2.0f * static_cast<float>(splatRadius);
    const float vx = static_cast<float>(viewportRect.getX());
    const float vy = static_cast<float>(viewportRect.getY());
    const float left = (static_cast<float>(x0) + 0.5f - e - vx) * mfScaleX;
    const float right = (static_cast<float>(x0) + 16.5f + e - vx) * mfScaleX;
    const float top = (static_cast<float>(y0) + 0.5f - r2 - vy) * mfScaleY;
    const float bottom = (static_cast<float>(y0) + 16.5f + r2 - vy) * mfScaleY;
    // Four x values come first, then four y values, going round from the top left by the top right
    // and bottom right to the bottom left.
    const float values[8] = {left, right, right, left, top, top, bottom, bottom};
    std::copy_n(values, 8, corners);
}

FilmBoxFilter1x1Inc::FilmBoxFilter1x1Inc() {
    mnZoomFactor = 1;
}

void FilmBoxFilter1x1Inc::beforeInitialize(BoxFilter1x1Inc& filter, int thread) {
    // Each thread gets its own seed, so tiles on different threads do not share one jitter
    // sequence. It has to be set before initialize, which builds the generator from it.
    filter.setJitterSeed(BoxFilter1x1Inc::kDefaultJitterSeed + static_cast<unsigned int>(thread));
}

void FilmBoxFilter1x1Inc::afterInitialize(BoxFilter1x1Inc& filter, int) {
    filter.blending = mbBlending;
    filter.blendIteration = mnBlendIteration;
    // Iteration 3 gives 1 / 4, the factor that turns a sum of four iterations into their mean.
    filter.blendWeight = static_cast<float>(1.0 / (mnBlendIteration + 1.0));
    filter.splatRadius = mnZoomFactor;
}

}  // namespace Quor
