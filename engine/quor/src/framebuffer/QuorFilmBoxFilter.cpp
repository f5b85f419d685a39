/*
 * Implements three box reconstructions over one tile walk, with the layout chosen at compile time.
 * initialize fixes where the four lanes sit in a packet, beginTile starts the walk,
 * nextSamplePositions hands out packets, and addSampleValues finds the cell again from the sample
 * positions. The lane offsets and the cell arithmetic must therefore agree.
 */
#include "engine/quor/src/framebuffer/QuorFilmBoxFilter.h"

#include <algorithm>

namespace Quor {

// The supersampled layout's samples of a tile's last cells reach one pixel past its edge.
template <BoxLayout Layout>
BoxFilter<Layout>::BoxFilter()
    : BoxFilterTile(kBufferSide, Layout == BoxLayout::Supersampled ? 1 : 0) {}

template <BoxLayout Layout>
void BoxFilter<Layout>::initialize(int width, int height, int viewCount, bool sideBySide) {
    storeFrame(width, height, viewCount, sideBySide);
    if constexpr (Layout == BoxLayout::OnePerPixel) {
        // Lane k lies in column k & 1 and row k >> 1 of the quad, at pixel centres;
        // addSampleValues relies on this same order.
        setLaneOffsets(float4(0.5f, 1.5f, 0.5f, 1.5f), float4(0.5f, 0.5f, 1.5f, 1.5f));
    } else if constexpr (Layout == BoxLayout::FourPerPixel) {
        setLaneOffsets(float4(0.25f, 0.75f, 0.25f, 0.75f), float4(0.25f, 0.25f, 0.75f, 0.75f));
    } else {
        // The 2 × 2 grid shrinks to one cell, so the offsets become 0.25 / 8 = 0.03125 and 0.75 /
        // 8 = 0.09375 of a pixel.
        setLaneOffsets(float4(0.25f, 0.75f, 0.25f, 0.75f) * kCellSize,
                       float4(0.25f, 0.25f, 0.75f, 0.75f) * kCellSize);
    }
}

template <BoxLayout Layout>
void BoxFilter<Layout>::beginTile(int x0, int y0) {
    if constexpr (Layout == BoxLayout::OnePerPixel) {
        beginWalk(x0, y0, 1, 2);
    } else if constexpr (Layout == BoxLayout::FourPerPixel) {
        beginWalk(x0, y0, 1, 1);
    } else {
        beginWalk(x0, y0, kCellsPerPixel, 1);
        // This layout adds its packets into the buffer, so cells left from the previous tile must
        // be zeroed first, border included. The other two layouts overwrite their cells.
        std::fill_n(&mBuffer.at(0, 0), kBufferSide * kBufferSide, float4(0.0f, 0.0f, 0.0f, 0.0f));
    }
}

template <BoxLayout Layout>
bool BoxFilter<Layout>::nextSamplePositions(float4& sampleX, float4& sampleY, int, int, int) {
    return nextPacket(sampleX, sampleY, Layout == BoxLayout::Supersampled ? kCellSize : 1.0f);
}

template <BoxLayout Layout>
void BoxFilter<Layout>::addSampleValues(int, int, const float4& sampleX, const float4& sampleY,
                                        const ColorPCA* results, int, int, const float*) {
    int px, py;
    if constexpr (Layout == BoxLayout::OnePerPixel) {
        if (!packetCell(sampleX, sampleY, px, py)) return;
        for (int k = 0; k < 4; ++k) {
            const int cx = px + (k & 1), cy = py + (k >> 1);
            // Only the lane that falls outside is dropped; the rest of the quad still counts.
            if (!insideBuffer(cx, cy)) continue;
            const ColorPCA& r = results[k];
            mBuffer.at(cx, cy) = float4(r.color[0], r.color[1], r.color[2], SampleAlpha(r));
        }
    } else if constexpr (Layout == BoxLayout::FourPerPixel) {
        if (!packetCell(sampleX, sampleY, px, py) || !insideBuffer(px, py)) return;
        float weighted[3];
        const float alphaSum = AlphaWeightedSum(results, weighted);
        const float alpha = 0.25f * alphaSum;
        // 0.25 / alpha equals 1 / alphaSum. Sample alphas 1, 1, 0, 0 give alphaSum = 2, alpha =
        // 0.5 and scale = 0.5. The zero test avoids a division by zero for a fully transparent
        // pixel.
        const float scale = alpha > 0.0f ? 0.25f / alpha : 0.25f;
        mBuffer.at(px, py) =
            float4(weighted[0] * scale, weighted[1] * scale, weighted[2] * scale, alpha);
    } else {
        if (!packetCell(sampleX, sampleY, px, py) || !insideBuffer(px, py)) return;
        float weighted[3];
        const float alphaSum = AlphaWeightedSum(results, weighted);
        constexpr float kArea = kCellSize * kCellSize;
        // With four opaque samples the scale is (1 / 64) / 4 = 1 / 256 and the alpha added is 1 /
        // 64, so the 64 packets of a pixel bring its alpha to 1.
        const float scale = alphaSum > 0.0f ? kArea / alphaSum : kArea;
        mBuffer.at(px, py) += float4(weighted[0] * scale, weighted[1] * scale, weighted[2] * scale,
                                     kArea * alphaSum * 0.25f);
    }
}

template <BoxLayout Layout>
float BoxFilter<Layout>::getSampleWeight() const {
    if constexpr (Layout == BoxLayout::OnePerPixel) return 1.0f;
    if constexpr (Layout == BoxLayout::FourPerPixel) return 0.25f;
    return kCellSize;
}

template <BoxLayout Layout, TypeName kName>
constinit const typename FilmBoxFilter<Layout, kName>::type_t FilmBoxFilter<Layout, kName>::mType;

// The member bodies live in this source file and the header declares these instantiations extern,
// so a new layout or film name needs its own line here too.
template class BoxFilter<BoxLayout::OnePerPixel>;
template class BoxFilter<BoxLayout::FourPerPixel>;
template class BoxFilter<BoxLayout::Supersampled>;
template class FilmBoxFilter<BoxLayout::OnePerPixel, "FilmBoxFilter1x1">;
template class FilmBoxFilter<BoxLayout::FourPerPixel, "FilmBoxFilter2x2">;
template class FilmBoxFilter<BoxLayout::Supersampled, "FilmBoxFilter2Nx2N">;

}  // namespace Quor
