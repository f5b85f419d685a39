#pragma once
// The two Mitchell films, "FilmMitchellFilter8x" and "FilmMitchellFilterNxM". Each pixel is cut
// into cells, P across and Q down, and each cell takes one packet of four samples. Every
// sample is splatted over the 4 × 4 pixels around it with the separable Mitchell–Netravali
// cubic of sharpness B (C = (1 − B) / 2), so the samples of a tile reach two pixels beyond it:
// a tile's packets cover the tile widened by 2 pixels on each side, and the buffer is 24 × 24
// cells with the tile's first pixel at cell (4, 4). finishTile divides the sums by the weights:
// the colour is the opacity-weighted filtered colour, the alpha the filtered alpha.
//
// The 8x filter has 2 × 1 cells a pixel (8 samples); the N×M filter has P × Q cells from its
// film's "packetsX" and "packetsY" (4·P·Q samples). The films' "Sharpness" and packet counts
// reach the filters at prepare and at every parameter change.

#include "engine/quor/src/Core/QuorArray2D.h"
#include "engine/quor/src/framebuffer/QuorFilm.h"
#include "engine/quor/src/framebuffer/QuorFilmFilter.h"

namespace Quor {

// The Mitchell–Netravali cubic with C = (1 − B) / 2, as outer (1 < t ≤ 2) and inner (t ≤ 1)
// polynomials; k(0) = (6 − 2B) / 6, k(2) = 0.
struct MitchellCoefficients {
    float c3o = 0.0f;
    float c2o = 0.0f;
    float c1o = 0.0f;
    float c0o = 0.0f;
    float c3i = 0.0f;
    float c2i = 0.0f;
    float c0i = 0.0f;

    static MitchellCoefficients FromSharpness(float b);

    // The 1-D weight of a distance t ≥ 0 in pixels; 0 from t = 2 on.
    float weight(float t) const {
        if (t <= 1.0f) return (c3i * t + c2i) * t * t + c0i;
        if (t >= 2.0f) return 0.0f;
        return ((c3o * t + c2o) * t + c1o) * t + c0o;
    }
};

class MitchellFilter : public FilmFilter {
  public:
    static constexpr int kBufferSide = 24;
    static constexpr int kBufferMargin = 4;  // the tile's first pixel is cell (4, 4)
    static constexpr int kReach = 2;         // pixels the samples reach beyond the tile

    ~MitchellFilter() override;

    void setCoefficients(const MitchellCoefficients& coefficients) { mCoefficients = coefficients; }
    const MitchellCoefficients& getCoefficients() const { return mCoefficients; }
    int getCellsAcross() const { return mnCellsX; }
    int getCellsDown() const { return mnCellsY; }

    void initialize(int width, int height, int viewCount, bool sideBySide) override;
    void beginTile(int x0, int y0) override;
    bool nextSamplePositions(float4& sampleX, float4& sampleY, int x, int y, int view) override;
    void addSampleValues(int x, int y, const float4& sampleX, const float4& sampleY,
                         const ColorPCA* results, int view, int pass,
                         const float* wavelengths) override;
    void finishTile() override;
    float4* getTileData(int pass) override;
    int getTileStride() const override;
    void getTileCorners(int x0, int y0, float* corners) const override;

  protected:
    // cellsX × cellsY cells a pixel; the lane offsets of a cell are the base offsets times
    // (offsetScaleX, offsetScaleY) pixels. Throws std::bad_alloc without buffer memory.
    MitchellFilter(int cellsX, int cellsY, float offsetScaleX, float offsetScaleY);
    void setCells(int cellsX, int cellsY, float offsetScaleX, float offsetScaleY);

  private:
    void updateOffsets();

    Array2D<float4> mBuffer;
    Array2D<float> mWeights;
    MitchellCoefficients mCoefficients;
    PacketWalk mWalk;
    int32_t mnCellsX = 1;
    int32_t mnCellsY = 1;
    float mfOffsetScaleX = 1.0f;
    float mfOffsetScaleY = 1.0f;
    int32_t mnTileX = 0;  // tile origin
    int32_t mnTileY = 0;
    int32_t mnSpanX = 0;  // w′, h′: pixels the packets cover across and down
    int32_t mnSpanY = 0;
    float4 mvOffsetX;  // lane offsets in frame fractions
    float4 mvOffsetY;
};

class MitchellFilter8x : public MitchellFilter {
  public:
    MitchellFilter8x();
    float getSampleWeight() const override { return 0.125f; }
};

class MitchellFilterNxM : public MitchellFilter {
  public:
    MitchellFilterNxM();
    // P × Q cells a pixel, each at least 1.
    void setPacketCounts(int packetsX, int packetsY);
    float getSampleWeight() const override;
};

// The rounded packet count of a "packetsX" or "packetsY" value: trunc(value + 0.5), at least 1.
int MitchellPacketCount(float value);

template <class Filter>
class MitchellFilm : public FilterFilm<Filter> {
  public:
    // Hands the coefficients of the current "Sharpness" to every filter.
    virtual void updateFilterCoefficients() {
        const MitchellCoefficients coefficients = MitchellCoefficients::FromSharpness(mfSharpness);
        for (int t = 0; t < this->mnNumFilters; ++t)
            this->mpFilters[t].setCoefficients(coefficients);
    }
    void onParamChange(int) override { updateFilterCoefficients(); }

    float getSharpness() const { return mfSharpness; }

  protected:
    MitchellFilm() { this->registerParam("Sharpness", &mfSharpness, 1, INTERP_VALUES); }

    void afterInitialize(Filter& filter, int) override {
        filter.setCoefficients(MitchellCoefficients::FromSharpness(mfSharpness));
    }

    float mfSharpness = 0.333333f;
};

class FilmMitchellFilter8x : public MitchellFilm<MitchellFilter8x> {
  public:
    struct type_t : ConcreteAssetType<FilmMitchellFilter8x, Film, "FilmMitchellFilter8x"> {};
    static const type_t mType;
    const AssetType& getType() const override { return mType; }
};

class FilmMitchellFilterNxM : public MitchellFilm<MitchellFilterNxM> {
  public:
    struct type_t : ConcreteAssetType<FilmMitchellFilterNxM, Film, "FilmMitchellFilterNxM"> {};
    static const type_t mType;
    const AssetType& getType() const override { return mType; }

    FilmMitchellFilterNxM();

    // The coefficients and the packet counts.
    void updateFilterCoefficients() override;

  protected:
    void beforeInitialize(MitchellFilterNxM& filter, int thread) override;

  private:
    float mfPacketsX = 8.0f;
    float mfPacketsY = 4.0f;
};

}  // namespace Quor
