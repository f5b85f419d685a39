/*
 * Takes one sample per pixel in 2 × 2 quads: the lane offsets set in initialize decide which pixel
 * each lane shades, and addSampleValues undoes that mapping when it stores the results.
 */
#include "engine/quor/src/framebuffer/QuorFilmBoxFilter1x1.h"

namespace Quor {

constinit const FilmBoxFilter1x1::type_t FilmBoxFilter1x1::mType;

BoxFilter1x1::BoxFilter1x1() : BoxFilterTile(kBufferSide, 0) {}

void BoxFilter1x1::initialize(int width, int height, int viewCount, bool sideBySide) {
    storeFrame(width, height, viewCount, sideBySide);
    // Lanes 0 to 3 are the pixels (0, 0), (1, 0), (0, 1) and (1, 1) of the quad, the order that k
    // & 1 and k >> 1 decode below.
    setLaneOffsets(float4(0.5f, 1.5f, 0.5f, 1.5f), float4(0.5f, 0.5f, 1.5f, 1.5f));
}

void BoxFilter1x1::beginTile(int x0, int y0) {
    beginWalk(x0, y0, 1, 2);
}

bool BoxFilter1x1::nextSamplePositions(float4& sampleX, float4& sampleY, int, int, int) {
    return nextPacket(sampleX, sampleY, 1.0f);
}

void BoxFilter1x1::addSampleValues(int, int, const float4& sampleX, const float4& sampleY,
                                   const ColorPCA* results, int, int, const float*) {
    int px, py;
    if (!packetCell(sampleX, sampleY, px, py)) return;
    for (int k = 0; k < 4; ++k) {
        const int cx = px + (k & 1), cy = py + (k >> 1);
        if (!insideBuffer(cx, cy)) continue;
        const ColorPCA& r = results[k];
        // Plain assignment replaces the old cell, so beginTile has nothing to clear.
        mBuffer.at(cx, cy) = float4(r.color[0], r.color[1], r.color[2], SampleAlpha(r));
    }
}

}  // namespace Quor
