#pragma once
// What the three non-incremental box filters share: one tile buffer of float RGBA cells, the
// walk over the tile's packets, the tile's top-left pixel, each packet's four lane offsets
// from its first sample, and the corners of the area the tile's samples reach. The filters
// differ in how many packets a pixel takes and how a packet's results enter its cell.

#include <cstdint>

#include "engine/quor/src/Core/QuorArray2D.h"
#include "engine/quor/src/framebuffer/QuorFilmFilter.h"

namespace Quor {

class BoxFilterTile : public FilmFilter {
  public:
    float4* getTileData(int pass) override;
    int getTileStride() const override;
    void getTileCorners(int x0, int y0, float* corners) const override;
    void finishTile() override {}

  protected:
    // A buffer of side x side cells; reach is how many pixels past the tile's 16 the samples
    // reach at its right and bottom edges. Throws std::bad_alloc when the buffer cannot be
    // allocated.
    BoxFilterTile(int side, int reach);

    // Starts a tile at (x0, y0) whose walk covers `scale` packets a pixel along each axis,
    // `step` packets apart.
    void beginWalk(int x0, int y0, int scale, int step);
    // The lane offsets of one packet, in pixels; stored as frame fractions.
    void setLaneOffsets(const float4& x, const float4& y);
    // The next packet at pixel (x0 + i / scale, y0 + j / scale) of the walk, its four samples
    // at the lane offsets.
    bool nextPacket(float4& sampleX, float4& sampleY, float scale);
    // The cell of the packet's first sample, relative to the tile; false when the packet is a
    // repeat after the tile's end or its first sample lies outside the buffer.
    bool packetCell(const float4& sampleX, const float4& sampleY, int& cx, int& cy) const;
    // The packet's colours summed, each weighed by its sample's alpha, into weighted; returns
    // the sum of the alphas.
    static float AlphaWeightedSum(const ColorPCA* results, float (&weighted)[3]);
    bool insideBuffer(int cx, int cy) const {
        return cx >= 0 && cy >= 0 && cx < mnSide && cy < mnSide;
    }

    Array2D<float4> mBuffer;
    PacketWalk mWalk;
    int32_t mnTileX = 0;
    int32_t mnTileY = 0;

  private:
    int32_t mnSide;
    int32_t mnReach;
    float4 mvOffsetX;  // lane offsets in frame fractions
    float4 mvOffsetY;
};

}  // namespace Quor
