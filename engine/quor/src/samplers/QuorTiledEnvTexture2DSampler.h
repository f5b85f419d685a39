#pragma once
// Importance sampling of a spherical polar environment image for diffuse and glossy lobes.
//
// The image is read at a level whose longer side is at most 256 texels (unless the shorter side
// would drop below 3) and split into up to 32 × 16 tiles, each a colour sampler of its texels'
// luminance. For 1,344 direction bins (32 latitude rows of 6 to 64 bins) one tile-level area
// sampler holds each tile's total weighted by a clamped cosine lobe about the bin's direction,
// and sixteen more hold it weighted by Phong lobes whose half-widths run from 11.25 to 60
// degrees. A sample picks a tile through a lobe's sampler, then a texel through the tile's
// sampler, reusing the two random numbers rescaled into the chosen cell; its probability is the
// density of the point over the unit square of the image. getDirection and geometricWeight turn
// the point into a direction and the solid-angle factor: for a direction d of point p,
// pdf over solid angle = probability / (2π² · geometricWeight(p)).
//
// The tables are large (about 98 MB for a full-size map), so the owner builds them only when a
// light will actually sample the environment. initialize(texture) builds everything; the same
// texture again recomputes only the lobe weights. Colours for look-ups come from the snapshot
// (sampleBilinearWrapU), so rendering never touches the texture. Built on one thread, then read
// by every render worker at once.

#include <cstdint>
#include <memory>

#include "engine/quor/src/Core/QuorArray1D.h"
#include "engine/quor/src/Math/QuorFloat4.h"
#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/samplers/QuorAreaSampler.h"
#include "engine/quor/src/samplers/QuorColorTexture2DSampler.h"
#include "engine/quor/src/samplers/QuorEnvTexture2DSampler.h"

namespace Quor {

class TiledEnvTexture2DSampler : public EnvTexture2DSampler {
  public:
    static constexpr int kMaxUTiles = 32;
    static constexpr int kMaxVTiles = 16;
    static constexpr int kNumDirectionRows = 32;
    static constexpr int kNumPhongLevels = 16;
    // Levels are dropped until the longer side is below this (or the shorter one below 3).
    static constexpr int kSourceSideLimit = 257;
    static constexpr int kMinimumSamplingWidth = 32;
    static constexpr int kMinimumSamplingHeight = 16;

    // Everything empty and 0.
    TiledEnvTexture2DSampler();
    ~TiledEnvTexture2DSampler() override;

    using EnvTexture2DSampler::initialize;
    // Builds snapshot, tiles, bins and lobe weights. A null texture reports "Bad Texture
    // Pointer" and changes nothing; a failure while building reports "Sampler Initialization
    // Threw!" and leaves the sampler empty.
    virtual void initialize(Texture2D* texture);
    // The two halves of initialize: the snapshot and the tiles (enough for look-ups and
    // canImportanceSample), then the lobe tables over them. initializeLobes does nothing before
    // initializeImage; failures are reported and handled as in initialize.
    void initializeImage(Texture2D* texture);
    void initializeLobes();
    // The sampling-level image is at least 32 × 16 texels.
    virtual bool canImportanceSample() const;

    // A point of the image drawn through the diffuse lobe of normal's bin.
    virtual float4 MapPoint(float u, float v, const float4& normal) const;
    virtual float4 MapPointGetProbability(float u, float v, const float4& normal,
                                          float* pProbability, bool unused = false) const;
    // Through the two Phong levels of direction's bin that bracket the lobe of exponent.
    virtual float4 MapPointGetProbabilityForPhongLobe(float u, float v, const float4& direction,
                                                      float exponent, float* pProbability) const;
    // Through the mixture diffuseWeight · diffuse lobe of normal + phongWeight · nearest Phong
    // level of direction.
    virtual float4 MapPointGetProbabilityForDiffusePlusPhongLobe(
        float u, float v, const float4& normal, const float4& direction, float exponent,
        float diffuseWeight, float phongWeight, float* pProbability) const;

    virtual const AreaSampler* getDiffuseAreaSampler(const float4& normal) const;
    virtual const AreaSampler* getPhongAreaSampler(const float4& direction, float exponent) const;
    virtual void getPhongAreaSamplers(const AreaSampler** first, const AreaSampler** second,
                                      float* firstWeight, float* secondWeight,
                                      const float4& direction, float exponent) const;
    // The direction argument of the three below is not used.
    virtual float4 MapPointForAreaSampler(const AreaSampler* lobe, float u, float v,
                                          const float4& direction) const;
    virtual float4 MapPointGetProbabilityForAreaSampler(const AreaSampler* lobe, float u, float v,
                                                        const float4& direction,
                                                        float* pProbability) const;
    virtual float4 MapPointGetProbabilityForAreaSamplers(const AreaSampler* first,
                                                         const AreaSampler* second,
                                                         float firstWeight, float secondWeight,
                                                         float u, float v, const float4& direction,
                                                         float* pProbability) const;

    // The snapshot colour of the texel containing (uv.x, uv.y), clamped to the image.
    float4 sampleBilinearWrapU(const float4& uv, float unused) const override;
    // The snapshot is taken explicitly by initialize; this slot does nothing.
    void copyColorValues() override {}
    // Releases tiles, lobe samplers, bins, colours and tables, and zeroes every size.
    void freeArrays() override;
    // Releases the tile samplers alone.
    void freeTiles();

    // The bin of a direction (spherical polar), and the Phong levels of an exponent.
    int directionBin(const float4& direction) const;
    static int NearestPhongLevel(float exponent);
    // x = 16 · acos(0.5^(1/e)) / acos(0.5), e below 1 counting as 1.
    static float PhongLevelCoordinate(float exponent);
    // The exponent whose lobe falls to half at level p's half-width.
    static double PhongLevelExponent(int level);
    // The direction bin (row, column) stands for.
    float4 binDirection(int bin) const;
    // The centre direction of tile (tx, ty).
    float4 tileDirection(int tx, int ty) const;

    int sourceWidth() const { return mSourceWidth; }
    int sourceHeight() const { return mSourceHeight; }
    int uTiles() const { return mUTiles; }
    int vTiles() const { return mVTiles; }
    int numTiles() const { return mNumTiles; }
    int numDirections() const { return mNumDirections; }
    int directionsInRow(int row) const { return mpDirectionsPerRow[row]; }
    int rowOffset(int row) const { return mpRowOffsets[row]; }
    const ColorTexture2DSampler* tile(int index) const { return mppTiles[index].get(); }
    const AreaSampler* diffuseSampler(int bin) const { return mppDiffuseSamplers[bin].get(); }
    const AreaSampler* phongSampler(int level, int bin) const {
        return mpppPhongSamplers[level][bin].get();
    }
    bool hasImage() const { return mNumTiles > 0; }
    bool hasTables() const { return mNumTiles > 0 && mNumDirections > 0; }

  private:
    void build(Texture2D* texture);
    void chooseSourceLevel(Texture2D* texture);
    void snapshotWholeImage();
    void allocateTiles();
    void initializeTiles(Texture2D* texture);
    void allocateAreaSamplers();
    void initializeAreaSamplers();
    // The tile's first texel and size in sampling-level texels.
    void tileRect(int tx, int ty, int* x0, int* x1, int* y0, int* y1) const;
    // Steps shared by the single and mixed lobe draws: from the tile (col, row), its sampling
    // bounds in the lobe tables and the tile's probability, to the point and its density.
    float4 pointInTile(int col, int row, float u, float v, float loU, float hiU, float loV,
                       float hiV, float tileProbability, float* pProbability) const;

    int mSourceWidth = 0;
    int mSourceHeight = 0;
    float mInvSourceWidth = 0.0f;
    float mInvSourceHeight = 0.0f;
    int mUTiles = 0;
    int mVTiles = 0;
    int mNumTiles = 0;
    std::unique_ptr<Ref<ColorTexture2DSampler>[]> mppTiles;
    int16_t mpDirectionsPerRow[kNumDirectionRows] = {};
    int16_t mpRowOffsets[kNumDirectionRows] = {};
    int mNumDirectionRows = 0;
    int mNumDirections = 0;
    int mNumPhongLevels = 0;
    int mNumPhongSamplers = 0;
    std::unique_ptr<Ref<AreaSampler>[]> mppDiffuseSamplers;
    std::unique_ptr<Ref<AreaSampler>[]> mpppPhongSamplers[kNumPhongLevels];
};

}  // namespace Quor
