#pragma once
// The progressive film, "FilmBoxFilter1x1Inc", and its incremental filter. The application
// renders one view again and again; each render (iteration N = "Blend Iteration") gives every
// pixel one new sample, and the frame buffer keeps the running mean (blend weight 1 / (N + 1)
// from iteration 1 on). Per iteration the filter:
// - jitters each pixel's sample by stratum: over iterations 64t … 64t + 63 a pixel's
//   horizontal strata run through all 64 values once (the vertical ones likewise, 32
//   iterations later), scrambled per pixel and per 8 × 8 block, and inside its stratum the
//   offset follows the raised-cosine shape (density (π/4) cos(π d / 2), d in [−1, 1] pixels);
// - gives each pixel column to one view of a multi-view camera: column x to view x mod n
//   (interleaved), or view v the band (W v) / n ≤ x < (W (v + 1)) / n (side by side);
// - keeps only the wavelength band of a dispersion sample;
// - keeps one 16 × 16 tile buffer per eye pass of a stereo camera.
// Cells hold the colour premultiplied by its opacity and the sample's alpha.
//
// Sample positions are relative to the viewport: (x − viewport x) / viewport width, so a
// region rendered through a viewport sees the camera's whole window. The viewport's scales are
// refreshed whenever the viewport is set.
//
// The jitter comes from the filter's own generator, seeded with a fixed value per thread at the
// filter's first initialize, so nothing is shared or locked between threads.

#include <cstdint>
#include <memory>

#include "engine/quor/src/Core/QuorArray2D.h"
#include "engine/quor/src/Core/QuorMersenneTwister.h"
#include "engine/quor/src/framebuffer/QuorFilm.h"
#include "engine/quor/src/framebuffer/QuorFilmFilter.h"

namespace Quor {

class Scrambler;

class BoxFilter1x1Inc : public FilmFilter {
  public:
    static constexpr int kStrata = 64;
    static constexpr int kSampleIndexMask = 1023;
    static constexpr unsigned int kDefaultJitterSeed = 0x1dea5eedu;

    // Builds the scrambler's tables; throws std::bad_alloc without buffer memory.
    BoxFilter1x1Inc();
    ~BoxFilter1x1Inc() override;

    void initialize(int width, int height, int viewCount, bool sideBySide) override;
    void clearAccum(int pass) override;
    void beginTile(int x0, int y0) override;
    bool isActive(int x, int y, int view) override;
    bool nextSamplePositions(float4& sampleX, float4& sampleY, int x, int y, int view) override;
    void addSampleValues(int x, int y, const float4& sampleX, const float4& sampleY,
                         const ColorPCA* results, int view, int pass,
                         const float* wavelengths) override;
    void finishTile() override {}
    float4* getTileData(int pass) override;
    int getTileStride() const override;
    void getTileCorners(int x0, int y0, float* corners) const override;
    float getSampleWeight() const override { return 1.0f; }
    void nextQuad(int& x, int& y) override;

    using FilmFilter::setViewport;
    void setViewport(int left, int top, int right, int bottom) override;
    void setViewport(const IRect2D& r) override;

    // setViewport(r.x, r.y, r.x + r.width, r.y + r.height).
    virtual void updateViewport(const IRect2D& r);
    // Whether pixel column x belongs to view `view`; y is ignored.
    virtual bool isPixelActive(int x, int y, int view) const;

    // The seed of the filter's jitter generator, taken at its first initialize.
    void setJitterSeed(unsigned int seed) { mnJitterSeed = seed; }
    // Band [lo, hi) of view `view` when side by side.
    int bandStart(int view) const;
    int bandEnd(int view) const;
    // Horizontal (pass 0) and vertical (pass 1) stratum of pixel (x, y) in iteration N.
    int stratum(int x, int y, int iteration, bool vertical) const;
    int getViewCount() const { return mnViews; }
    float getHorizontalScale() const { return mfScaleX; }
    float getVerticalScale() const { return mfScaleY; }

  private:
    float jitter(int stratum);
    Array2D<float4>& buffer(int pass) { return pass == 1 ? mBuffer1 : mBuffer0; }

    int32_t mnViews = 1;  // n, at least 1
    float mfScaleX = 1.0f;
    float mfScaleY = 1.0f;
    int32_t mnTileX = 0;
    int32_t mnTileY = 0;
    int32_t mnTileW = 0;
    int32_t mnTileH = 0;
    int32_t mnQuadI = 0;
    int32_t mnQuadJ = 0;
    int32_t mnSampleIndexMask = kSampleIndexMask;
    Array2D<float4> mBuffer0;
    Array2D<float4> mBuffer1;
    std::unique_ptr<Scrambler> mpScrambler;
    MersenneTwister mRandom;
    unsigned int mnJitterSeed = kDefaultJitterSeed;
    bool mbSeeded = false;
};

class FilmBoxFilter1x1Inc : public FilterFilm<BoxFilter1x1Inc> {
  public:
    struct type_t : ConcreteAssetType<FilmBoxFilter1x1Inc, Film, "FilmBoxFilter1x1Inc"> {};
    static const type_t mType;
    const AssetType& getType() const override { return mType; }

    FilmBoxFilter1x1Inc();

  protected:
    void beforeInitialize(BoxFilter1x1Inc& filter, int thread) override;
    void afterInitialize(BoxFilter1x1Inc& filter, int thread) override;
};

}  // namespace Quor
