/*
 * Spreads every sample over the 4 × 4 pixels around it with a separable cubic weight, then
 * normalises the sums. The walk starts two pixels before the tile and ends two pixels past it, so
 * the tile's border pixels also receive samples from their neighbours' area. addSampleValues
 * gathers weighted colour and alpha in mBuffer and the weights in mWeights; finishTile divides one
 * by the other and must run once, after the last packet.
 */
#include "engine/quor/src/framebuffer/QuorFilmMitchellFilter.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace Quor {

constinit const FilmMitchellFilter8x::type_t FilmMitchellFilter8x::mType;
constinit const FilmMitchellFilterNxM::type_t FilmMitchellFilterNxM::mType;

namespace {

// Lane offsets of a cell before scaling, in pixels.
const float4 kBaseOffsetX(0.01f, 0.25f, 0.01f, 0.25f);
// With two cells across and one down, a pixel's eight samples lie at x 0.01, 0.25, 0.51 and 0.75,
// each at two of the four heights.
const float4 kBaseOffsetY(0.01f, 0.25f, 0.5f, 0.75f);

constexpr int kSpan = FilmFilter::kTileSize + 2 * MitchellFilter::kReach;  // 20

// w′: the pixels the packets cover along one axis for a tile at `origin` in a frame of `size`.
int SpanOf(int size, int origin) {
    // At the frame's edge the span shrinks but keeps both reaches: size 100 and origin 96 leave 4
    // pixels, so 8 are covered.
    const int remaining = size - origin;
    return remaining > FilmFilter::kTileSize ? kSpan : remaining + 2 * MitchellFilter::kReach;
}

}  // namespace

MitchellCoefficients MitchellCoefficients::FromSharpness(float b) {
    // Keeps b + 2c = 1 in the Mitchell-Netravali cubic. The outer (o) and inner (i) pieces must
    // meet at distance 1: for b = 1/3 both give 1/18 there. The inner piece has no linear term, so
    // it is flat at the centre.
    const float c = (1.0f - b) * 0.5f;
    MitchellCoefficients k;
    k.c3o = (-b - 6.0f * c) / 6.0f;
    k.c2o = (6.0f * b + 30.0f * c) / 6.0f;
    k.c1o = (-12.0f * b - 48.0f * c) / 6.0f;
    k.c0o = (8.0f * b + 24.0f * c) / 6.0f;
    k.c3i = (12.0f - 9.0f * b - 6.0f * c) / 6.0f;
    k.c2i = (-18.0f + 12.0f * b + 6.0f * c) / 6.0f;
    k.c0i = (6.0f - 2.0f * b) / 6.0f;
    return k;
}

int MitchellPacketCount(float value) {
    const float rounded = value + 0.5f;
    // The negated test also sends NaN to 1, and the cap below keeps the cast in range. Otherwise
    // halves round up: 2.5 gives 3.
    if (!(rounded >= 1.0f)) return 1;
    if (rounded >= 4096.0f) return 4096;
    return static_cast<int>(rounded);
}

MitchellFilter::MitchellFilter(int cellsX, int cellsY, float offsetScaleX, float offsetScaleY)
    : mBuffer(kBufferSide, kBufferSide),
      mWeights(kBufferSide, kBufferSide),
      mCoefficients(MitchellCoefficients::FromSharpness(0.333333f)) {
    if (mBuffer.getData() == nullptr || mWeights.getData() == nullptr) throw std::bad_alloc();
    setCells(cellsX, cellsY, offsetScaleX, offsetScaleY);
}

MitchellFilter::~MitchellFilter() = default;

void MitchellFilter::setCells(int cellsX, int cellsY, float offsetScaleX, float offsetScaleY) {
    mnCellsX = std::max(1, cellsX);
    mnCellsY = std::max(1, cellsY);
    mfOffsetScaleX = offsetScaleX;
    mfOffsetScaleY = offsetScaleY;
    // Offsets depend on both the cell scale and the frame size, so initialize recomputes them as
    // well. Change the counts only between tiles, since nextSamplePositions divides the running
    // walk's indices by them.
    updateOffsets();
}

void MitchellFilter::updateOffsets() {
    mvOffsetX = kBaseOffsetX * (mfOffsetScaleX * mfInvWidth);
    mvOffsetY = kBaseOffsetY * (mfOffsetScaleY * mfInvHeight);
}

void MitchellFilter::initialize(int width, int height, int viewCount, bool sideBySide) {
    storeFrame(width, height, viewCount, sideBySide);
    updateOffsets();
}

void MitchellFilter::beginTile(int x0, int y0) {
    mnTileX = x0;
    mnTileY = y0;
    mnSpanX = SpanOf(mnFrameWidth, x0);
    mnSpanY = SpanOf(mnFrameHeight, y0);
    // A full tile with 2 × 1 cells walks 40 × 20 packets.
    mWalk.reset(mnCellsX * mnSpanX, mnCellsY * mnSpanY, 1);
    std::fill_n(&mBuffer.at(0, 0), kBufferSide * kBufferSide, float4(0.0f, 0.0f, 0.0f, 0.0f));
    std::fill_n(&mWeights.at(0, 0), kBufferSide * kBufferSide, 0.0f);
}

bool MitchellFilter::nextSamplePositions(float4& sampleX, float4& sampleY, int, int, int) {
    int i, j;
    const bool more = mWalk.next(i, j);
    const float x =
        static_cast<float>(mnTileX - kReach) + static_cast<float>(i) / static_cast<float>(mnCellsX);
    const float y =
        static_cast<float>(mnTileY - kReach) + static_cast<float>(j) / static_cast<float>(mnCellsY);
    sampleX = float4::Splat(x * mfInvWidth) + mvOffsetX;
    sampleY = float4::Splat(y * mfInvHeight) + mvOffsetY;
    return more;
}

void MitchellFilter::addSampleValues(int, int, const float4& sampleX, const float4& sampleY,
                                     const ColorPCA* results, int, int, const float*) {
    if (mWalk.isRepeat()) return;
    const int originX = mnTileX - kBufferMargin, originY = mnTileY - kBufferMargin;
    for (int k = 0; k < 4; ++k) {
        const ColorPCA& r = results[k];
        const float sx = sampleX[k] * mfFrameWidth;
        const float sy = sampleY[k] * mfFrameHeight;
        // Colour is premultiplied channel by channel, while the fourth lane holds the mean of the
        // three opacities.
        const float4 value(r.color[0] * r.alpha[0], r.color[1] * r.alpha[1],
                           r.color[2] * r.alpha[2], SampleAlpha(r));
        // The four pixels from nearest − 2 to nearest + 1 are those whose centres can lie within 2
        // of the sample. For sx = 10.3 they are 8 to 11, at distances 1.8, 0.8, 0.2 and 1.2.
        const int nearestX = static_cast<int>(std::nearbyint(sx));
        const int nearestY = static_cast<int>(std::nearbyint(sy));
        float weightX[4], weightY[4];
        for (int d = 0; d < 4; ++d) {
            const int px = nearestX - 2 + d, py = nearestY - 2 + d;
            weightX[d] = mCoefficients.weight(std::fabs(static_cast<float>(px) + 0.5f - sx));
            weightY[d] = mCoefficients.weight(std::fabs(static_cast<float>(py) + 0.5f - sy));
        }
        for (int dy = 0; dy < 4; ++dy) {
            const int cy = nearestY - 2 + dy - originY;
            // Samples in the outer reach also touch pixels beyond the buffer; those contributions
            // are dropped.
            if (cy < 0 || cy >= kBufferSide) continue;
            for (int dx = 0; dx < 4; ++dx) {
                const int cx = nearestX - 2 + dx - originX;
                if (cx < 0 || cx >= kBufferSide) continue;
                const float w = weightX[dx] * weightY[dy];
                mBuffer.at(cx, cy) += value * w;
                mWeights.at(cx, cy) += w;
            }
        }
    }
}

void MitchellFilter::finishTile() {
    // Starts at the margin, where getTileData points; the cells before it are left unnormalised.
    const int lastX = std::min(kBufferSide, kBufferMargin + mnSpanX);
    const int lastY = std::min(kBufferSide, kBufferMargin + mnSpanY);
    for (int cy = kBufferMargin; cy < lastY; ++cy) {
        for (int cx = kBufferMargin; cx < lastX; ++cx) {
            float4& cell = mBuffer.at(cx, cy);
            const float w = mWeights.at(cx, cy);
            // A cell no sample reached stays empty instead of dividing by zero.
            if (w == 0.0f) continue;
            const float a = cell[3];
            if (a > 0.0f) {
                // The weights cancel in the colour, which ends up no longer premultiplied. Equal
                // weights of 0.5 on an opaque and a transparent sample give a = 0.5 and w = 1: the
                // opaque colour at alpha 0.5.
                cell = float4(cell[0] / a, cell[1] / a, cell[2] / a, a / w);
            } else {
                // The negative lobes can leave a net negative alpha beside an edge; it is a
                // filtered value like the positive ones, so it is normalised the same way.
                cell = float4(cell[0] / w, cell[1] / w, cell[2] / w, a / w);
            }
        }
    }
}

float4* MitchellFilter::getTileData(int) {
    return &mBuffer.at(kBufferMargin, kBufferMargin);
}

int MitchellFilter::getTileStride() const {
    // Rows are a whole buffer side apart, margins included, although the data pointer starts
    // inside them.
    return kBufferSide * static_cast<int>(sizeof(float4));
}

void MitchellFilter::getTileCorners(int x0, int y0, float* corners) const {
    const float left = static_cast<float>(x0 - kReach) * mfInvWidth;
    const float right = static_cast<float>(x0 + kTileSize + kReach) * mfInvWidth;
    const float top = static_cast<float>(y0 - kReach) * mfInvHeight;
    const float bottom = static_cast<float>(y0 + kTileSize + kReach) * mfInvHeight;
    const float values[8] = {left, right, right, left, top, top, bottom, bottom};
    std::copy_n(values, 8, corners);
}

MitchellFilter8x::MitchellFilter8x() : MitchellFilter(2, 1, 1.0f, 1.0f) {}

MitchellFilterNxM::MitchellFilterNxM() : MitchellFilter(8, 4, 1.0f / 8.0f, 1.0f / 4.0f) {}

void MitchellFilterNxM::setPacketCounts(int packetsX, int packetsY) {
    const int p = std::max(1, packetsX), q = std::max(1, packetsY);
    // Scaling the offsets by the cell size keeps a packet's four samples inside its own cell.
    setCells(p, q, 1.0f / static_cast<float>(p), 1.0f / static_cast<float>(q));
}

float MitchellFilterNxM::getSampleWeight() const {
    return 1.0f / static_cast<float>(getCellsAcross() * getCellsDown());
}

FilmMitchellFilterNxM::FilmMitchellFilterNxM() {
    registerParam("packetsX", &mfPacketsX, 1, INTERP_VALUES);
    registerParam("packetsY", &mfPacketsY, 1, INTERP_VALUES);
}

void FilmMitchellFilterNxM::updateFilterCoefficients() {
    MitchellFilm<MitchellFilterNxM>::updateFilterCoefficients();
    // Every thread's filter needs the same counts, or tiles would be sampled at different
    // densities.
    for (int t = 0; t < mnNumFilters; ++t)
        mpFilters[t].setPacketCounts(MitchellPacketCount(mfPacketsX),
                                     MitchellPacketCount(mfPacketsY));
}

void FilmMitchellFilterNxM::beforeInitialize(MitchellFilterNxM& filter, int) {
    // The offsets computed here still use the filter's current frame size; its initialize computes
    // them again for the new one.
    filter.setPacketCounts(MitchellPacketCount(mfPacketsX), MitchellPacketCount(mfPacketsY));
}

}  // namespace Quor
