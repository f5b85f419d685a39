/*
 * Resolves each pixel from a single packet of four samples. Because addSampleValues assigns its
 * cell instead of adding to it, beginTile only restarts the walk and clears nothing.
 */
#include "engine/quor/src/framebuffer/QuorFilmBoxFilter2x2.h"

namespace Quor {

constinit const FilmBoxFilter2x2::type_t FilmBoxFilter2x2::mType;

BoxFilter2x2::BoxFilter2x2() : BoxFilterTile(kBufferSide, 0) {}

void BoxFilter2x2::initialize(int width, int height, int viewCount, bool sideBySide) {
    storeFrame(width, height, viewCount, sideBySide);
    setLaneOffsets(float4(0.25f, 0.75f, 0.25f, 0.75f), float4(0.25f, 0.25f, 0.75f, 0.75f));
}

void BoxFilter2x2::beginTile(int x0, int y0) {
    beginWalk(x0, y0, 1, 1);
}

bool BoxFilter2x2::nextSamplePositions(float4& sampleX, float4& sampleY, int, int, int) {
    return nextPacket(sampleX, sampleY, 1.0f);
}

void BoxFilter2x2::addSampleValues(int, int, const float4& sampleX, const float4& sampleY,
                                   const ColorPCA* results, int, int, const float*) {
    int px, py;
    if (!packetCell(sampleX, sampleY, px, py) || !insideBuffer(px, py)) return;
    float weighted[3];
    const float alphaSum = AlphaWeightedSum(results, weighted);
    const float alpha = 0.25f * alphaSum;
    // This equals 1 / alphaSum: alphas 1, 1, 0, 0 give alpha 0.5 and scale 0.5, the mean of the
    // two opaque colours. With no opacity the weighted sums are zero too.
    const float scale = alpha > 0.0f ? 0.25f / alpha : 0.25f;
    mBuffer.at(px, py) =
        float4(weighted[0] * scale, weighted[1] * scale, weighted[2] * scale, alpha);
}

}  // namespace Quor
