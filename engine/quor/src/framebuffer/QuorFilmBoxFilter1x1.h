#pragma once
// The one-sample box film, "FilmBoxFilter1x1": one sample at each pixel's centre, packets of
// 2 × 2 pixels. A pixel becomes its sample's colour and alpha as shaded; the colour is not
// multiplied by the opacity, so colours that carry identifiers (face ids as float bit
// patterns) pass through untouched. The tile buffer is 17 × 17 cells so that a quad sticking
// out past an odd tile edge has somewhere to go; the tile loop never reads the 17th row or
// column.

#include "engine/quor/src/framebuffer/QuorFilm.h"
#include "engine/quor/src/framebuffer/QuorFilmBoxFilterTile.h"

namespace Quor {

class BoxFilter1x1 : public BoxFilterTile {
  public:
    static constexpr int kBufferSide = 17;

    // Throws std::bad_alloc when its buffer cannot be allocated.
    BoxFilter1x1();

    void initialize(int width, int height, int viewCount, bool sideBySide) override;
    void beginTile(int x0, int y0) override;
    bool nextSamplePositions(float4& sampleX, float4& sampleY, int x, int y, int view) override;
    void addSampleValues(int x, int y, const float4& sampleX, const float4& sampleY,
                         const ColorPCA* results, int view, int pass,
                         const float* wavelengths) override;
    float getSampleWeight() const override { return 1.0f; }
};

class FilmBoxFilter1x1 : public FilterFilm<BoxFilter1x1> {
  public:
    struct type_t : ConcreteAssetType<FilmBoxFilter1x1, Film, "FilmBoxFilter1x1"> {};
    static const type_t mType;
    const AssetType& getType() const override { return mType; }
};

}  // namespace Quor
