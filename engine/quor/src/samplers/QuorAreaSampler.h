#pragma once
// The two-dimensional importance sampler: a width × height table of non-negative cell values
// over the unit square (row y covers v in [y / H, (y + 1) / H), column x covers u likewise),
// one one-dimensional sampler per row for u within the row and one over the row totals for v.
// mapPoint sends two uniform numbers to a point distributed in proportion to the cell values;
// mapPointGetProbability also answers the chosen cell's share of the total, value / total
// (times W · H it is a density over the unit square, which is what mDensityScale gives).
//
// The row samplers view two big arrays that this class owns (values row-major, then H
// cumulative tables of W + 1 entries), so writing values and calling computeIntegralTable
// rebuilds everything. An all-zero row counts 1e-8 in the marginal table, as its own total.
// Subclasses supply the values: a procedural density, a texture's or an environment's luminance.
//
// Counted (held by Ref), placed through the global allocator. Built on one thread before
// rendering, then only read, concurrently; computeSampleTable and computeTestImage use rand().
// computeSampleTable draws on the calling thread and maps the points on the process's worker
// pool, so it obeys the pool's rule: never from within a run of the pool.

#include <memory>

#include "engine/quor/src/Core/QuorArray1D.h"
#include "engine/quor/src/Math/QuorFloat4.h"
#include "engine/quor/src/asset/QuorAlignedPlacement.h"
#include "engine/quor/src/asset/QuorRefCountedObject.h"
#include "engine/quor/src/samplers/QuorImportanceSampler1D.h"

namespace Quor {

class AreaSampler : public virtual RefCountedObject, public GlobalAlignedObject<> {
  public:
    // No samplers, no arrays, all sizes 0.
    AreaSampler();
    ~AreaSampler() override;
    AreaSampler(const AreaSampler&) = delete;
    AreaSampler& operator=(const AreaSampler&) = delete;

    // The source's density at (u, v); the base reads its own cell (nearest, unscaled).
    virtual float density(float u, float v) const;
    // The cell value at (u, v) times mDensityScale.
    virtual float nearestDensity(float u, float v) const;
    // Bilinear between cell values, times mDensityScale.
    virtual float weightedDensity(float u, float v) const;
    // The least of the cell and its right, upper and diagonal neighbours, times mDensityScale.
    virtual float minWeightedDensity(float u, float v) const;
    // The largest value over the cell's 5 × 5 neighbourhood (index 0 only as the centre),
    // optionally wrapping in u, times mDensityScale.
    virtual float maxWeightedDensity(float u, float v, bool wrapU) const;

    // Releases the sample table, then the integral tables.
    virtual void freeArrays();
    // Releases the test image, the values, the cumulative tables and every sampler.
    virtual void freeImportanceSamplers();
    // A table of x1 − x0 by y1 − y0 cells whose first cell sits at (x0, y0) of the source.
    // The current size keeps arrays and values; other sizes are rebuilt with undefined values.
    virtual void createIntegralTable(int x0, int x1, int y0, int y1);
    virtual void createIntegralTable(int width, int height);
    // A table of 4 · 2^log2Size precomputed points, one block per quadrant of (u, v).
    virtual void createSampleTable(int log2Size);
    // Every cell = max(0, density(cell's lower-left corner)).
    virtual void initializeValuesFromDensity();
    // Row tables, the marginal table and mDensityScale from the current values.
    virtual void computeIntegralTable();
    // Fills the precomputed points from mapPoint of rand()-jittered quadrant corners.
    virtual void computeSampleTable();
    // Cell (x, y) = value; unchecked.
    virtual void setValue(int x, int y, float value);

    virtual float getIntegralValueForRow(int uIndex, int row) const;
    virtual float getIntegralValueForVIndex(int vIndex) const;
    // The raw searches (one above the cell for interior values).
    virtual int mapValueToUnclippedUIndex(float value, int row) const;
    virtual int mapValueToUnclippedVIndex(float value) const;
    virtual int mapValueToUIndex(float value, int row) const;
    virtual int mapValueToVIndex(float value) const;
    // (u', v', 0, 0) for uniform u and v (each clamped to [0, 1]); with pProbability, the
    // chosen cell's value / total.
    virtual float4 mapPointGetProbability(float u, float v, float* pProbability) const;
    virtual float4 mapPoint(float u, float v) const;

    // Diagnostic: a histogram of (W + 1) × (H + 1) cells from mapPoint of a jittered lattice.
    void computeTestImage();

    int width() const { return mWidth; }
    int height() const { return mHeight; }
    int xOffset() const { return mXOffset; }
    int yOffset() const { return mYOffset; }
    float densityScale() const { return mDensityScale; }
    float value(int x, int y) const { return mpValues[y * mWidth + x]; }
    float* values() { return mpValues.data(); }
    const float* values() const { return mpValues.data(); }
    const ImportanceSampler1D* marginalSampler() const { return mImportanceSamplersV.get(); }
    const ImportanceSampler1D* rowSampler(int row) const;
    const float4* sampleTable() const { return mpSampleTable.data(); }
    int sampleTableSize() const { return mSampleTableSize; }
    const float* testImage() const { return mpTestImage.data(); }

  protected:
    // For subclasses that derive values without the cumulative tables.
    void setDensityScale(float scale) { mDensityScale = scale; }
    // initializeValuesFromDensity for rows [firstRow, endRow) only: what it writes is the
    // rows' own, so a subclass whose density is safe to read concurrently may fill bands of
    // rows at once.
    void initializeValueRowsFromDensity(int firstRow, int endRow);

  private:
    // One coordinate of mapPoint: the cell through sampler's search and the position in it.
    static float MapThroughSampler(const ImportanceSampler1D& sampler, float uniform, int* cell);

    std::unique_ptr<ImportanceSampler1D> mImportanceSamplersV;
    std::unique_ptr<ImportanceSampler1D[]> mImportanceSamplersU;
    int mXOffset = 0;
    int mYOffset = 0;
    int mWidth = 0;
    int mHeight = 0;
    Array1D<float> mpValues;
    Array1D<float> mpRowIntegralValues;
    float mDensityScale = 0.0f;
    Array1D<float> mpTestImage;
    Array1D<float4> mpSampleTable;
    int mSampleTableSize = 0;
    int mSampleTableMask = 0;
    int mSampleTableLastIndex = 0;
};

// Sums over count area samplers of one size, each scaled by its weight.
float getValueSet(const AreaSampler* const* samplers, const float* weights, int count, int x,
                  int y);
float getIntegralValueForRowSet(const AreaSampler* const* samplers, const float* weights, int count,
                                int uIndex, int row);
float getIntegralValueForVIndexSet(const AreaSampler* const* samplers, const float* weights,
                                   int count, int vIndex);

}  // namespace Quor
