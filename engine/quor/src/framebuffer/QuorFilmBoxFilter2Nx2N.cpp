/*
 * Supersamples a tile by adding many small packets into each pixel. beginTile clears the cells and
 * restarts the walk, then addSampleValues adds each packet's share to the cell under its first
 * sample. The sums are complete after the last packet, with no closing step.
 */
#include "engine/quor/src/framebuffer/QuorFilmBoxFilter2Nx2N.h"

#include <algorithm>

namespace Quor {

constinit const FilmBoxFilter2Nx2N::type_t FilmBoxFilter2Nx2N::mType;

// The samples of a tile's last cells reach one pixel past its edge.
BoxFilter2Nx2N::BoxFilter2Nx2N() : BoxFilterTile(kBufferSide, 1) {}

void BoxFilter2Nx2N::initialize(int width, int height, int viewCount, bool sideBySide) {
    // Must precede setLaneOffsets, which scales by the reciprocals recorded here.
    storeFrame(width, height, viewCount, sideBySide);
    setLaneOffsets(float4(0.25f, 0.75f, 0.25f, 0.75f) * kCellSize,
                   float4(0.25f, 0.25f, 0.75f, 0.75f) * kCellSize);
}

void BoxFilter2Nx2N::beginTile(int x0, int y0) {
    beginWalk(x0, y0, kCellsPerPixel, 1);
    std::fill_n(&mBuffer.at(0, 0), kBufferSide * kBufferSide, float4(0.0f, 0.0f, 0.0f, 0.0f));
}

bool BoxFilter2Nx2N::nextSamplePositions(float4& sampleX, float4& sampleY, int, int, int) {
    return nextPacket(sampleX, sampleY, kCellSize);
}

void BoxFilter2Nx2N::addSampleValues(int, int, const float4& sampleX, const float4& sampleY,
                                     const ColorPCA* results, int, int, const float*) {
    int px, py;
    if (!packetCell(sampleX, sampleY, px, py) || !insideBuffer(px, py)) return;
    float weighted[3];
    const float alphaSum = AlphaWeightedSum(results, weighted);
    constexpr float kArea = kCellSize * kCellSize;
    // Dividing by alphaSum leaves the packet's mean colour. Each packet counts 1/64, so 64 packets
    // of opaque samples bring the cell's alpha to 1.
    const float scale = alphaSum > 0.0f ? kArea / alphaSum : kArea;
    mBuffer.at(px, py) += float4(weighted[0] * scale, weighted[1] * scale, weighted[2] * scale,
                                 kArea * alphaSum * 0.25f);
}

}  // namespace Quor
