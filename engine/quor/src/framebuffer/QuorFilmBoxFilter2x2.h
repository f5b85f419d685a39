#pragma once
// The four-sample box film, "FilmBoxFilter2x2": a packet is one pixel with its four samples on
// a 2 × 2 grid. The pixel's alpha is the mean sample alpha and its colour the alpha-weighted
// mean colour (the plain mean where every sample is transparent).

#include "engine/quor/src/framebuffer/QuorFilm.h"
#include "engine/quor/src/framebuffer/QuorFilmBoxFilterTile.h"

namespace Quor {

class BoxFilter2x2 : public BoxFilterTile {
  public:
    static constexpr int kBufferSide = 16;

    // Throws std::bad_alloc when its buffer cannot be allocated.
    BoxFilter2x2();

    void initialize(int width, int height, int viewCount, bool sideBySide) override;
    void beginTile(int x0, int y0) override;
    bool nextSamplePositions(float4& sampleX, float4& sampleY, int x, int y, int view) override;
    void addSampleValues(int x, int y, const float4& sampleX, const float4& sampleY,
                         const ColorPCA* results, int view, int pass,
                         const float* wavelengths) override;
    float getSampleWeight() const override { return 0.25f; }
};

class FilmBoxFilter2x2 : public FilterFilm<BoxFilter2x2> {
  public:
    struct type_t : ConcreteAssetType<FilmBoxFilter2x2, Film, "FilmBoxFilter2x2"> {};
    static const type_t mType;
    const AssetType& getType() const override { return mType; }
};

}  // namespace Quor
