#pragma once
// The three non-incremental box films, one filter template over the sample layout:
// - "FilmBoxFilter1x1": one sample at each pixel's centre, packets of 2 × 2 pixels. A pixel
//   becomes its sample's colour and alpha as shaded; the colour is not multiplied by the
//   opacity, so colours that carry identifiers (face ids as float bit patterns) pass through
//   untouched. The tile buffer is 17 × 17 cells so that a quad sticking out past an odd tile
//   edge has somewhere to go; the tile loop never reads the 17th row or column.
// - "FilmBoxFilter2x2": a packet is one pixel with its four samples on a 2 × 2 grid. The
//   pixel's alpha is the mean sample alpha and its colour the alpha-weighted mean colour (the
//   plain mean where every sample is transparent).
// - "FilmBoxFilter2Nx2N": each pixel is cut into N × N cells (N = 8) and each cell takes one
//   packet of four samples, 256 samples a pixel. A packet adds its opacity-weighted mean colour
//   and its mean alpha, each times the cell's area, so after all N² packets a pixel holds the
//   mean of the packets' weighted colours and the mean sample alpha.
//
// The filters throw std::bad_alloc when their buffer cannot be allocated.

#include "engine/quor/src/framebuffer/QuorFilm.h"
#include "engine/quor/src/framebuffer/QuorFilmBoxFilterTile.h"

namespace Quor {

enum class BoxLayout { OnePerPixel, FourPerPixel, Supersampled };

template <BoxLayout Layout>
class BoxFilter final : public BoxFilterTile {
  public:
    static constexpr int kBufferSide = Layout == BoxLayout::OnePerPixel    ? 17
                                       : Layout == BoxLayout::FourPerPixel ? 16
                                                                           : 18;
    static constexpr int kCellsPerPixel = 8;  // N of the supersampled layout
    static constexpr float kCellSize = 1.0f / kCellsPerPixel;

    BoxFilter();

    void initialize(int width, int height, int viewCount, bool sideBySide) override;
    void beginTile(int x0, int y0) override;
    bool nextSamplePositions(float4& sampleX, float4& sampleY, int x, int y, int view) override;
    void addSampleValues(int x, int y, const float4& sampleX, const float4& sampleY,
                         const ColorPCA* results, int view, int pass,
                         const float* wavelengths) override;
    float getSampleWeight() const override;
};

template <BoxLayout Layout, TypeName kName>
class FilmBoxFilter final : public FilterFilm<BoxFilter<Layout>> {
  public:
    struct type_t : ConcreteAssetType<FilmBoxFilter, Film, kName> {};
    static const type_t mType;
    const AssetType& getType() const override { return mType; }
};

using BoxFilter1x1 = BoxFilter<BoxLayout::OnePerPixel>;
using BoxFilter2x2 = BoxFilter<BoxLayout::FourPerPixel>;
using BoxFilter2Nx2N = BoxFilter<BoxLayout::Supersampled>;
using FilmBoxFilter1x1 = FilmBoxFilter<BoxLayout::OnePerPixel, "FilmBoxFilter1x1">;
using FilmBoxFilter2x2 = FilmBoxFilter<BoxLayout::FourPerPixel, "FilmBoxFilter2x2">;
using FilmBoxFilter2Nx2N = FilmBoxFilter<BoxLayout::Supersampled, "FilmBoxFilter2Nx2N">;

extern template class BoxFilter<BoxLayout::OnePerPixel>;
extern template class BoxFilter<BoxLayout::FourPerPixel>;
extern template class BoxFilter<BoxLayout::Supersampled>;
extern template class FilmBoxFilter<BoxLayout::OnePerPixel, "FilmBoxFilter1x1">;
extern template class FilmBoxFilter<BoxLayout::FourPerPixel, "FilmBoxFilter2x2">;
extern template class FilmBoxFilter<BoxLayout::Supersampled, "FilmBoxFilter2Nx2N">;

}  // namespace Quor
