#pragma once
// A one-dimensional importance sampler: a row of n non-negative cell weights, its cumulative
// table (entry i is the sum of cells 0 … i − 1, entry n the total) and a bisection that maps a
// number in table units to a cell. The two-dimensional samplers are built from one of these per
// row and one over the row totals; their row samplers view arrays that the area sampler owns.
//
// An all-zero row gets the total 1e-8, so 1 / total stays finite. The search answers the upper
// end of the cell: a value strictly inside cell i gives i + 1, and callers take the cell as
// max(result − 1, 0).
//
// Built on one thread before rendering; afterwards read concurrently and never written.

#include <cstdint>

#include "engine/quor/src/Core/QuorArray1D.h"
#include "engine/quor/src/asset/QuorAlignedPlacement.h"

namespace Quor {

class ImportanceSampler1D : public GlobalAlignedObject<> {
  public:
    // No cells, no arrays, owning nothing.
    ImportanceSampler1D() = default;
    virtual ~ImportanceSampler1D() = default;
    ImportanceSampler1D(const ImportanceSampler1D&) = delete;
    ImportanceSampler1D& operator=(const ImportanceSampler1D&) = delete;

    // Owned arrays for size cells (weights undefined until written). The current size keeps the
    // arrays and their contents; size 0 is reported and changes nothing; a failed allocation
    // leaves the sampler empty.
    void createIntegralTable(int size);
    // The cumulative table and 1 / total from the current weights.
    void computeIntegralTable();
    // Releases owned arrays; the sampler then owns nothing and views nothing.
    void freeArrays();
    // Makes the sampler a view of size weights and size + 1 cumulative entries owned elsewhere.
    void viewArrays(float* values, float* integralValues, int size);

    // Bisection of value (in table units) in the cumulative table: an index in [0, n].
    virtual void mapValueToUnclippedIndex(float value, int* pOutIndex) const;
    // The same, lowered to n − 1 at most.
    virtual void mapValueToIndex(float value, int* pOutIndex) const;

    int64_t size() const { return mSize; }
    float invSize() const { return mInvSize; }
    float invTotal() const { return mInvTotal; }
    bool ownsArrays() const { return mOwnsArrays; }
    float* values() { return mpValues; }
    const float* values() const { return mpValues; }
    const float* integralValues() const { return mpIntegralValues; }
    // The last cumulative entry (never 0 after computeIntegralTable), or 0 without a table.
    float total() const;

  private:
    int64_t mSize = 0;
    float mInvSize = 0.0f;
    float* mpValues = nullptr;
    float* mpIntegralValues = nullptr;
    bool mOwnsArrays = false;
    float mInvTotal = 0.0f;
    Array1D<float> mOwnedValues;
    Array1D<float> mOwnedIntegralValues;
};

// Operations that treat count samplers of one size, each scaled by its weight, as one mixed
// distribution whose cumulative table is C[i] = Σ weights[k] · cumulative_k[i].

// C[index]; a sampler without a cumulative table contributes 0.
float getIntegralValueSet(const ImportanceSampler1D* const* pImportanceSamplers,
                          const float* weights, int count, int index);
// The bisection of value in C, unclamped.
void mapValueToUnclippedIndexSet(const ImportanceSampler1D* const* pImportanceSamplers,
                                 const float* weights, int count, int* pOutIndex, float value);
// A uniform number to a coordinate in [0, 1] of the mixed distribution; writes the cell, the
// fraction of the coordinate inside it (in cell units) and the cell's unnormalised weight.
float mapValueToCoordinateSet(const ImportanceSampler1D* const* pImportanceSamplers,
                              const float* weights, int count, int* uIndexOut,
                              float* uFractionalCoordOut, float* densityOut, float value);

// The position inside a cell [lo, hi] of value, in [0, 1]: 0 for a cell of no width.
inline float ResidualInCell(float value, float lo, float hi) {
    const float width = hi - lo;
    if (!(width > 0.0f)) return 0.0f;
    const float t = (value - lo) / width;
    return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
}

}  // namespace Quor
