/*
 * Builds cumulative tables over rows of cell weights and inverts them by bisection, for one
 * sampler or for a weighted mix of several. The order of use is createIntegralTable or viewArrays,
 * then writing the weights, then computeIntegralTable; the searches are meaningful only after
 * that, and changed weights need the table computed again. The mixed functions store no table of
 * their own: each probe of the bisection sums the samplers' entries afresh. Weights must not be
 * negative, since the bisection relies on entries that never decrease.
 */
#include "engine/quor/src/samplers/QuorImportanceSampler1D.h"

#include <algorithm>

#include "engine/quor/src/asset/QuorAssert.h"

namespace Quor {

namespace {

// An all-zero row would make 1 / total infinite.
constexpr float kEmptyTotal = 1e-8f;
// The mixed distribution's stand-ins for a zero total.
constexpr double kTinyTotal = 1e-12;
// Equals 1 / kTinyTotal, so the reciprocal is continuous where the substitution begins.
constexpr float kTinyTotalReciprocal = 1e12f;
// Keeps a uniform number of 1 inside the last cell.
constexpr float kLastUniform = 0.999999f;

// The bisection shared by one sampler and by a mixed set: entry(i) is the cumulative table.
template <class Entry>
int Bisect(int n, float value, Entry entry) {
    // Only entries 0 to n − 1 are probed; n is the answer when value exceeds them all. Weights 1,
    // 2, 1 give the table 0, 1, 3, 4: value 2 skips past entry 1, stops below entry 2 and returns
    // 2, the upper end of cell 1.
    int first = 0;
    int last = n;
    while (first < last) {
        const int mid = (first + last) >> 1;
        const float at = entry(mid);
        if (at > value) {
            last = mid;
        } else if (value > at) {
            first = mid + 1;
        } else {
            // An exact hit ends the search at once. Cells of zero weight repeat an entry, and then
            // the first one probed is returned, which need not be the lowest.
            last = mid;
            break;
        }
    }
    return last;
}

}  // namespace

void ImportanceSampler1D::createIntegralTable(int size) {
    if (size == 0) {
        QUOR_KIV_REPORT("[ size!=0 ]", "Zero size passed to createIntegralTable!");
        return;
    }
    // The early return applies to a view too: asking for the size it already has leaves it on the
    // outside arrays.
    if (size == mSize) return;
    // The old arrays go before the sign is checked, so a negative size leaves the sampler empty,
    // unlike size 0.
    freeArrays();
    if (size < 0) {
        QUOR_KIV_REPORT("[ size>0 ]", "Negative size passed to createIntegralTable!");
        return;
    }
    // The cumulative table has one entry more than there are cells, for the total. If either
    // allocation fails both are dropped, so the sampler never holds one without the other.
    if (!mOwnedValues.resize(size, false) || !mOwnedIntegralValues.resize(size + 1, false)) {
        mOwnedValues.resize(0, false);
        mOwnedIntegralValues.resize(0, false);
        return;
    }
    mSize = size;
    mInvSize = 1.0f / static_cast<float>(size);
    mpValues = mOwnedValues.data();
    mpIntegralValues = mOwnedIntegralValues.data();
    mOwnsArrays = true;
}

void ImportanceSampler1D::viewArrays(float* values, float* integralValues, int size) {
    // Releasing comes first, so the pointers passed in must not belong to this sampler's own
    // storage. It also resets mInvTotal, which stays 0 until computeIntegralTable runs, even if
    // the viewed table is already filled.
    freeArrays();
    mSize = size;
    mInvSize = size > 0 ? 1.0f / static_cast<float>(size) : 0.0f;
    mpValues = values;
    mpIntegralValues = integralValues;
}

void ImportanceSampler1D::freeArrays() {
    mOwnedValues.resize(0, false);
    mOwnedIntegralValues.resize(0, false);
    mpValues = nullptr;
    mpIntegralValues = nullptr;
    mOwnsArrays = false;
    mSize = 0;
    mInvSize = 0.0f;
    mInvTotal = 0.0f;
}

void ImportanceSampler1D::computeIntegralTable() {
    if (mpIntegralValues == nullptr) {
        QUOR_KIV_REPORT("[ mpIntegralValues!=0 ]", "mpIntegralValues is NULL");
        return;
    }
    if (mpValues == nullptr) {
        QUOR_KIV_REPORT("[ mpValues!=0 ]", "mpValues is NULL");
        return;
    }
    float running = 0.0f;
    for (int64_t i = 0; i < mSize; ++i) {
        // The entry is stored before its cell is added, which makes it the sum of the cells before
        // i.
        mpIntegralValues[i] = running;
        running += mpValues[i];
    }
    // Only the last entry takes the substitute; the others stay 0, so any value strictly between 0
    // and 1e-8 falls in the last cell.
    if (running == 0.0f) running = kEmptyTotal;
    mpIntegralValues[mSize] = running;
    mInvTotal = 1.0f / running;
}

float ImportanceSampler1D::total() const {
    return mpIntegralValues != nullptr ? mpIntegralValues[mSize] : 0.0f;
}

void ImportanceSampler1D::mapValueToUnclippedIndex(float value, int* pOutIndex) const {
    QUOR_KIV_ASSERT(mpIntegralValues != 0);
    QUOR_KIV_ASSERT(mpValues != 0);
    QUOR_KIV_ASSERT(pOutIndex != 0);
    if (mpIntegralValues == nullptr || pOutIndex == nullptr) {
        if (pOutIndex != nullptr) *pOutIndex = 0;
        return;
    }
    const int n = static_cast<int>(mSize);
    int last = Bisect(n, value, [this](int i) { return mpIntegralValues[i]; });
    if (last < 0 || last > n) {
        QUOR_KIV_REPORT("[ last>=0 && last<=mSize ]", "'last' index out of range");
        last = std::clamp(last, 0, n);
    }
    *pOutIndex = last;
}

void ImportanceSampler1D::mapValueToIndex(float value, int* pOutIndex) const {
    QUOR_KIV_ASSERT(pOutIndex != 0);
    if (pOutIndex == nullptr) return;
    // The result is still the upper end of a cell: in the table 0, 1, 3, 4 value 2 gives 2, though
    // it lies in cell 1. Value 3.5 gives 3, which is lowered to 2.
    mapValueToUnclippedIndex(value, pOutIndex);
    if (*pOutIndex > mSize - 1) *pOutIndex = static_cast<int>(mSize - 1);
}

float getIntegralValueSet(const ImportanceSampler1D* const* pImportanceSamplers,
                          const float* weights, int count, int index) {
    QUOR_KIV_ASSERT(index >= 0);
    QUOR_KIV_ASSERT(pImportanceSamplers != 0);
    QUOR_KIV_ASSERT(weights != 0);
    if (pImportanceSamplers == nullptr || weights == nullptr || index < 0) return 0.0f;
    float sum = 0.0f;
    for (int k = 0; k < count; ++k) {
        const ImportanceSampler1D* sampler = pImportanceSamplers[k];
        QUOR_KIV_ASSERT(pImportanceSamplers[k] != 0);
        if (sampler == nullptr) continue;
        // An index equal to size is valid, as it reads the total.
        if (sampler->integralValues() == nullptr || index > sampler->size()) {
            QUOR_KIV_REPORT("[ mpIntegralValues!=0 ]", "NULL mpIntegralValues!");
            continue;
        }
        sum += weights[k] * sampler->integralValues()[index];
    }
    return sum;
}

void mapValueToUnclippedIndexSet(const ImportanceSampler1D* const* pImportanceSamplers,
                                 const float* weights, int count, int* pOutIndex, float value) {
    QUOR_KIV_ASSERT(pOutIndex != 0);
    QUOR_KIV_ASSERT(weights != 0);
    QUOR_KIV_ASSERT(pImportanceSamplers != 0);
    if (pOutIndex == nullptr || weights == nullptr || pImportanceSamplers == nullptr) return;
    QUOR_KIV_ASSERT(pImportanceSamplers[0] != 0);
    if (pImportanceSamplers[0] == nullptr) {
        *pOutIndex = 0;
        return;
    }
    // The first sampler sets n for the whole mix, so the others must have the same size; a shorter
    // one would drop out of the sum beyond its end and the mixed entries could decrease.
    const int n = static_cast<int>(pImportanceSamplers[0]->size());
    int last = Bisect(n, value, [&](int i) {
        return getIntegralValueSet(pImportanceSamplers, weights, count, i);
    });
    if (last < 0 || last > n) {
        QUOR_KIV_REPORT("[ last >=0 && last <= size ]");
        last = std::clamp(last, 0, n);
    }
    *pOutIndex = last;
}

float mapValueToCoordinateSet(const ImportanceSampler1D* const* pImportanceSamplers,
                              const float* weights, int count, int* uIndexOut,
                              float* uFractionalCoordOut, float* densityOut, float value) {
    QUOR_KIV_ASSERT(pImportanceSamplers != 0);
    QUOR_KIV_ASSERT(weights != 0);
    QUOR_KIV_ASSERT(uIndexOut != 0);
    QUOR_KIV_ASSERT(uFractionalCoordOut != 0);
    QUOR_KIV_ASSERT(densityOut != 0);
    if (pImportanceSamplers == nullptr || weights == nullptr || uIndexOut == nullptr ||
        uFractionalCoordOut == nullptr || densityOut == nullptr) {
        return 0.0f;
    }
    QUOR_KIV_ASSERT(pImportanceSamplers[0] != 0);
    if (pImportanceSamplers[0] == nullptr) return 0.0f;
    const int n = static_cast<int>(pImportanceSamplers[0]->size());

    // The capped number serves the search only; the position inside the cell is taken from value
    // itself. One sampler with weights 1, 2, 1, scaled by 1, and value 0.625 give total 4 and
    // target 2.5, so r = 2 and the cell is 1, with bounds 1 and 3.
    const float x = std::min(value, kLastUniform);
    float total = 0.0f;
    for (int k = 0; k < count; ++k) {
        if (pImportanceSamplers[k] != nullptr)
            total += weights[k] * pImportanceSamplers[k]->total();
    }
    int r = 0;
    mapValueToUnclippedIndexSet(pImportanceSamplers, weights, count, &r, x * total);
    int cell = std::max(r - 1, 0);
    float lo = getIntegralValueSet(pImportanceSamplers, weights, count, cell);
    // If the lower bound still lies above the target, the cell below is taken.
    if (lo > total * value) {
        cell = std::max(cell - 1, 0);
        lo = getIntegralValueSet(pImportanceSamplers, weights, count, cell);
    }
    cell = std::min(cell, std::max(n - 1, 0));
    *uIndexOut = cell;
    // The density must be written before lo and hi are scaled, because it is the raw weight, 2 in
    // the example.
    float hi = getIntegralValueSet(pImportanceSamplers, weights, count, cell + 1);
    *densityOut = hi - lo;

    // Each computed sampler has a total above 0, but the weights can still bring the mixed total
    // to 0.
    const float inv = static_cast<double>(total) < kTinyTotal ? kTinyTotalReciprocal : 1.0f / total;
    lo *= inv;
    hi *= inv;
    // In the example the bounds become 0.25 and 0.75, the residual 0.75 and t = 1.75, so the
    // coordinate is 1.75 / 3, about 0.583.
    const float t = static_cast<float>(cell) + ResidualInCell(value, lo, hi);
    *uFractionalCoordOut = t - static_cast<float>(static_cast<int>(t));
    return t * pImportanceSamplers[0]->invSize();
}

}  // namespace Quor
