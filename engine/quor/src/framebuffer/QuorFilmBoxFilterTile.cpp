/*
 * Turns walk steps into frame-relative sample positions and maps those positions back to buffer
 * cells. A derived filter calls storeFrame before setLaneOffsets, and beginWalk for each tile.
 * packetCell must be asked about a packet before nextPacket moves on, because the repeat flag
 * describes the walk's latest step.
 */
#include "engine/quor/src/framebuffer/QuorFilmBoxFilterTile.h"

#include <algorithm>
#include <new>

namespace Quor {

BoxFilterTile::BoxFilterTile(int side, int reach)
    : mBuffer(side, side), mnSide(side), mnReach(reach) {
    if (mBuffer.getData() == nullptr) throw std::bad_alloc();
}

void BoxFilterTile::beginWalk(int x0, int y0, int scale, int step) {
    mnTileX = x0;
    mnTileY = y0;
    // Tiles at the right or bottom edge are cut to the frame: with width 100 and x0 = 96, w is 4,
    // so a scale of 8 walks 32 packets across.
    const int w = std::min(kTileSize, mnFrameWidth - x0);
    const int h = std::min(kTileSize, mnFrameHeight - y0);
    mWalk.reset(scale * w, scale * h, step);
}

void BoxFilterTile::setLaneOffsets(const float4& x, const float4& y) {
    mvOffsetX = x * mfInvWidth;
    mvOffsetY = y * mfInvHeight;
}

bool BoxFilterTile::nextPacket(float4& sampleX, float4& sampleY, float scale) {
    int i, j;
    const bool more = mWalk.next(i, j);
    const float x = static_cast<float>(mnTileX) + static_cast<float>(i) * scale;
    const float y = static_cast<float>(mnTileY) + static_cast<float>(j) * scale;
    sampleX = float4::Splat(x * mfInvWidth) + mvOffsetX;
    sampleY = float4::Splat(y * mfInvHeight) + mvOffsetY;
    return more;
}

bool BoxFilterTile::packetCell(const float4& sampleX, const float4& sampleY, int& cx,
                               int& cy) const {
    if (mWalk.isRepeat()) return false;
    // Truncation finds the pixel because the lane offset moves the first sample off the pixel's
    // edge: 5 becomes 5.25 and gives cell 5 in a tile at 0. The result is not bounded, so callers
    // test insideBuffer before indexing.
    cx = static_cast<int>(sampleX[0] * mfFrameWidth) - mnTileX;
    cy = static_cast<int>(sampleY[0] * mfFrameHeight) - mnTileY;
    return true;
}

float BoxFilterTile::AlphaWeightedSum(const ColorPCA* results, float (&weighted)[3]) {
    weighted[0] = weighted[1] = weighted[2] = 0.0f;
    float alphaSum = 0.0f;
    for (int k = 0; k < 4; ++k) {
        const float a = SampleAlpha(results[k]);
        alphaSum += a;
        for (int c = 0; c < 3; ++c)
            weighted[c] += a * results[k].color[c];
    }
    return alphaSum;
}

float4* BoxFilterTile::getTileData(int) {
    return &mBuffer.at(0, 0);
}

int BoxFilterTile::getTileStride() const {
    return mnSide * static_cast<int>(sizeof(float4));
}

void BoxFilterTile::getTileCorners(int x0, int y0, float* corners) const {
    const float left = static_cast<float>(x0) * mfInvWidth;
    const float right = static_cast<float>(x0 + kTileSize + mnReach) * mfInvWidth;
    const float top = static_cast<float>(y0) * mfInvHeight;
    const float bottom = static_cast<float>(y0 + kTileSize + mnReach) * mfInvHeight;
    const float values[8] = {left, right, right, left, top, top, bottom, bottom};
    std::copy_n(values, 8, corners);
}

}  // namespace Quor
