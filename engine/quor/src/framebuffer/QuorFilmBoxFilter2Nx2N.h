#pragma once
// The supersampling box film, "FilmBoxFilter2Nx2N": each pixel is cut into N × N cells (N = 8)
// and each cell takes one packet of four samples, 256 samples a pixel. A packet adds its
// opacity-weighted mean colour and its mean alpha, each times the cell's area, so after all
// N² packets a pixel holds the mean of the packets' weighted colours and the mean sample alpha.

#include "engine/quor/src/framebuffer/QuorFilm.h"
#include "engine/quor/src/framebuffer/QuorFilmBoxFilterTile.h"

namespace Quor {

class BoxFilter2Nx2N : public BoxFilterTile {
  public:
    static constexpr int kBufferSide = 18;
    static constexpr int kCellsPerPixel = 8;  // N
    static constexpr float kCellSize = 1.0f / kCellsPerPixel;

    // Throws std::bad_alloc when its buffer cannot be allocated.
    BoxFilter2Nx2N();

    void initialize(int width, int height, int viewCount, bool sideBySide) override;
    void beginTile(int x0, int y0) override;
    bool nextSamplePositions(float4& sampleX, float4& sampleY, int x, int y, int view) override;
    void addSampleValues(int x, int y, const float4& sampleX, const float4& sampleY,
                         const ColorPCA* results, int view, int pass,
                         const float* wavelengths) override;
    float getSampleWeight() const override { return kCellSize; }
};

class FilmBoxFilter2Nx2N : public FilterFilm<BoxFilter2Nx2N> {
  public:
    struct type_t : ConcreteAssetType<FilmBoxFilter2Nx2N, Film, "FilmBoxFilter2Nx2N"> {};
    static const type_t mType;
    const AssetType& getType() const override { return mType; }
};

}  // namespace Quor
