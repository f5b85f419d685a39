/*
 * Builds cumulative tables over a grid of cell values and draws points from them, so that cells
 * with larger values are hit more often. The order is createIntegralTable for storage, then the
 * cell values, then computeIntegralTable; mapPoint, the index searches and the scaled density
 * lookups depend on that last step. A draw makes two searches: the marginal sampler picks a row
 * from v, then that row's sampler picks a column from u. The sample table and test image are
 * filled through mapPoint, so they go stale when the values change. mWidth and mHeight are 0 while
 * no table exists, and the density lookups test them before reading mpValues.
 */
#include "engine/quor/src/samplers/QuorAreaSampler.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/quor/src/Core/QuorPoolLoop.h"
#include "engine/quor/src/Core/QuorThreadLoopGroup.h"
#include "engine/quor/src/asset/QuorAssert.h"

namespace Quor {

namespace {

// Pulls a search target just below the total, so a uniform of 1 still falls in the last cell.
constexpr float kLastUniform = 0.999999f;
constexpr float kTinyTotal = 1e-12f;
constexpr float kTinyTotalReciprocal = 1e12f;
// Keeps a lookup coordinate below 1: with 8 columns, u = 1 becomes 7.9999 and floors to column 7.
constexpr float kLookupUpper = 0.99999f;
constexpr float kRandScale = 4.656613e-10f;  // 2^−31
// The precomputed points jitter within just under half of each quadrant.
constexpr float kQuadrantJitter = 0.4999f;
// The sample table holds one point per quadrant of the unit square for every index.
constexpr int kQuadrants = 4;
// Indices of the sample table mapped by one job on the worker pool.
constexpr int kSampleTableChunk = 1024;

float Clamp01(float x) {
    return std::clamp(x, 0.0f, 1.0f);
}

// Can reach 1 where RAND_MAX is 2^31 − 1, because the largest integers round up to 2^31 as floats.
// kQuadrantJitter stays under one half for that reason. Draws from the process-wide rand() stream,
// so the order of calls decides the results.
float RandUnit() {
    return static_cast<float>(std::rand()) * kRandScale;
}

}  // namespace

AreaSampler::AreaSampler() = default;

AreaSampler::~AreaSampler() {
    mpSampleTable.resize(0, false);
    AreaSampler::freeImportanceSamplers();
}

// The 0.9999 factor keeps v = 1 in the last row (4 rows give 3.9996, row 3) and also puts an exact
// cell border in the lower cell: v = 0.5 gives 1.9998, row 1, where nearestDensity answers row 2.
// The clamp handles coordinates outside [0, 1].
float AreaSampler::density(float u, float v) const {
    if (mWidth <= 0 || mHeight <= 0) return 0.0f;
    const int y =
        std::clamp(static_cast<int>(static_cast<double>(mHeight) * v * 0.9999), 0, mHeight - 1);
    const int x =
        std::clamp(static_cast<int>(static_cast<double>(mWidth) * u * 0.9999), 0, mWidth - 1);
    return mpValues[y * mWidth + x];
}

float AreaSampler::nearestDensity(float u, float v) const {
    if (mWidth <= 0 || mHeight <= 0) return 0.0f;
    const int x = std::clamp(static_cast<int>(static_cast<float>(mWidth) * u), 0, mWidth - 1);
    const int y = std::clamp(static_cast<int>(static_cast<float>(mHeight) * v), 0, mHeight - 1);
    return mpValues[y * mWidth + x] * mDensityScale;
}

float AreaSampler::weightedDensity(float u, float v) const {
    if (mWidth <= 0 || mHeight <= 0) return 0.0f;
    const float uc = std::clamp(u, 0.0f, kLookupUpper);
    const float vc = std::clamp(v, 0.0f, kLookupUpper);
    // Cell values sit on lattice nodes here, so [0, 1] spans mWidth − 1 intervals rather than
    // mWidth cells. With 5 columns, u = 0.6 gives fx close to 2.4: columns 2 and 3 are blended
    // with weights 0.6 and 0.4.
    const float fx = static_cast<float>(mWidth - 1) * uc;
    const float fy = static_cast<float>(mHeight - 1) * vc;
    const int i = static_cast<int>(std::floor(fx));
    const int j = static_cast<int>(std::floor(fy));
    const float s = fx - static_cast<float>(i);
    const float t = fy - static_cast<float>(j);
    // On a grid one cell wide or high there is no second node, so the last one is read twice.
    const int i1 = std::min(i + 1, mWidth - 1);
    const int j1 = std::min(j + 1, mHeight - 1);
    const float sum = value(i, j) * (1.0f - s) * (1.0f - t) + value(i1, j) * s * (1.0f - t) +
                      value(i, j1) * (1.0f - s) * t + value(i1, j1) * s * t;
    return sum * mDensityScale;
}

float AreaSampler::minWeightedDensity(float u, float v) const {
    if (mWidth <= 0 || mHeight <= 0) return 0.0f;
    const float uc = std::clamp(u, 0.0f, kLookupUpper);
    const float vc = std::clamp(v, 0.0f, kLookupUpper);
    const int i =
        std::min(static_cast<int>(std::floor(static_cast<float>(mWidth) * uc)), mWidth - 1);
    const int j =
        std::min(static_cast<int>(std::floor(static_cast<float>(mHeight) * vc)), mHeight - 1);
    float m = value(i, j);
    if (i + 1 < mWidth) {
        m = std::min(m, value(i + 1, j));
        if (j + 1 < mHeight) m = std::min({m, value(i, j + 1), value(i + 1, j + 1)});
    }
    return m * mDensityScale;
}

float AreaSampler::maxWeightedDensity(float u, float v, bool wrapU) const {
    if (mWidth <= 0 || mHeight <= 0) return 0.0f;
    const float uc = std::clamp(u, 0.001f, kLookupUpper);
    const float vc = std::clamp(v, 0.001f, kLookupUpper);
    // With wrapU the columns form a ring of mWidth intervals; without it, u spans the mWidth − 1
    // intervals between the first and last column.
    const int i = std::clamp(
        static_cast<int>(std::floor(static_cast<float>(wrapU ? mWidth : mWidth - 1) * uc)), 0,
        mWidth - 1);
    const int j = std::clamp(static_cast<int>(std::floor(static_cast<float>(mHeight - 1) * vc)), 0,
                             mHeight - 1);
    float m = value(i, j);
    for (int dy = -2; dy <= 2; ++dy) {
        const int r = j + dy;
        if (r <= 0 || r >= mHeight) continue;
        for (int dx = -2; dx <= 2; ++dx) {
            // Adding mWidth first keeps the remainder from going negative: with 8 columns, i = 0
            // and dx = −2 give column 6.
            const int c = wrapU ? (mWidth + i + dx) % mWidth : i + dx;
            if (c <= 0 || c >= mWidth) continue;
            m = std::max(m, value(c, r));
        }
    }
    return m * mDensityScale;
}

void AreaSampler::freeArrays() {
    mpSampleTable.resize(0, false);
    mSampleTableSize = 0;
    mSampleTableMask = 0;
    mSampleTableLastIndex = 0;
    freeImportanceSamplers();
}

// Leaves the sample table, the offsets and mDensityScale as they were. The row samplers point into
// mpValues and mpRowIntegralValues, so they must go whenever those arrays do.
void AreaSampler::freeImportanceSamplers() {
    mpTestImage.resize(0, false);
    mpValues.resize(0, false);
    mpRowIntegralValues.resize(0, false);
    mImportanceSamplersV.reset();
    mImportanceSamplersU.reset();
    mWidth = 0;
    mHeight = 0;
}

// On bad sizes or a failed allocation the sampler ends up empty, with width and height 0, instead
// of half built.
void AreaSampler::createIntegralTable(int x0, int x1, int y0, int y1) {
    mXOffset = x0;
    mYOffset = y0;
    const int width = x1 - x0;
    const int height = y1 - y0;
    if (width <= 0) QUOR_KIV_REPORT("[ width>0 ]", "Width of Integral Table is 0");
    if (height <= 0) QUOR_KIV_REPORT("[ height>0 ]", "Height of Integral Table is 0");
    // The offsets are already updated at this point, so a same-sized window can move over the
    // source without reallocating. The old values and tables remain until the caller refills them.
    if (width == mWidth && height == mHeight) return;
    freeImportanceSamplers();
    if (width <= 0 || height <= 0) return;

    const long cells = static_cast<long>(width) * height;
    // Each row needs one more cumulative entry than it has cells, so that cell c can be bounded by
    // entries c and c + 1. Both counts are checked against INT32_MAX because the arrays are sized
    // by int.
    const long integrals = static_cast<long>(width + 1) * height;
    if (cells > INT32_MAX || integrals > INT32_MAX ||
        !mpValues.resize(static_cast<int>(cells), false) ||
        !mpRowIntegralValues.resize(static_cast<int>(integrals), false)) {
        freeImportanceSamplers();
        return;
    }
    mImportanceSamplersV.reset(new ImportanceSampler1D);
    mImportanceSamplersU.reset(new ImportanceSampler1D[static_cast<std::size_t>(height)]);
    if (mImportanceSamplersV == nullptr || mImportanceSamplersU == nullptr) {
        freeImportanceSamplers();
        return;
    }
    mImportanceSamplersV->createIntegralTable(height);
    if (mImportanceSamplersV->values() == nullptr) {
        freeImportanceSamplers();
        return;
    }
    // The sizes are set only once all the storage exists, since a nonzero size tells the lookups
    // that mpValues can be read.
    mWidth = width;
    mHeight = height;
    for (int y = 0; y < height; ++y) {
        // Gives row y its slice of both arrays. With width 3, row 2 has its values from index 6
        // and its cumulative entries from index 8.
        mImportanceSamplersU[y].viewArrays(
            mpValues.data() + static_cast<long>(y) * width,
            mpRowIntegralValues.data() + static_cast<long>(y) * (width + 1), width);
    }
}

void AreaSampler::createIntegralTable(int width, int height) {
    createIntegralTable(0, width, 0, height);
}

void AreaSampler::createSampleTable(int log2Size) {
    // The upper bound of 24 keeps 4 · size at 2^26, well within int. The size is a power of two,
    // so size − 1 works as an index mask: log2Size 10 gives 1024 indices, 4096 points, mask 1023
    // and last index 4095.
    const int size = 1 << std::clamp(log2Size, 0, 24);
    if (!mpSampleTable.resize(4 * size, false)) {
        mSampleTableSize = 0;
        mSampleTableMask = 0;
        mSampleTableLastIndex = 0;
        return;
    }
    mSampleTableSize = size;
    mSampleTableMask = size - 1;
    mSampleTableLastIndex = 4 * size - 1;
}

void AreaSampler::initializeValuesFromDensity() {
    initializeValueRowsFromDensity(0, mHeight);
}

void AreaSampler::initializeValueRowsFromDensity(int firstRow, int endRow) {
    // The band is clipped to the table, so a caller may pass an endRow beyond the last row.
    for (int y = std::max(0, firstRow); y < std::min(mHeight, endRow); ++y) {
        const float v = static_cast<float>(mYOffset + y) / static_cast<float>(mHeight);
        for (int x = 0; x < mWidth; ++x) {
            const float u = static_cast<float>(mXOffset + x) / static_cast<float>(mWidth);
            // The argument order matters: std::max returns its first argument when the comparison
            // is false, so a NaN density is stored as 0.
            mpValues[y * mWidth + x] = std::max(0.0f, density(u, v));
        }
    }
}

void AreaSampler::computeIntegralTable() {
    if (mImportanceSamplersV == nullptr) {
        QUOR_KIV_REPORT("[ mImportanceSamplersV!=0 ]", "NULL entry in mImportanceSamplersV array!");
        return;
    }
    float* marginal = mImportanceSamplersV->values();
    if (marginal == nullptr) {
        QUOR_KIV_REPORT("[ pValuesV!=0 ]", " pValuesV is NULL!");
        return;
    }
    if (mpValues.data() == nullptr) {
        QUOR_KIV_REPORT("[ mpValues!=0 ]", " mpValues is NULL!");
        return;
    }
    // Rows go first because their totals are the marginal sampler's cell values; the marginal
    // table can be summed only when all of them are in place.
    for (int y = 0; y < mHeight; ++y) {
        ImportanceSampler1D& row = mImportanceSamplersU[y];
        row.computeIntegralTable();
        marginal[y] = row.total();
    }
    mImportanceSamplersV->computeIntegralTable();
    const float total = mImportanceSamplersV->total();
    // Scales cell values so that they average 1 over the unit square. A 2 × 2 table with total 8
    // gets 0.5, so a cell of value 4 has density 2.
    mDensityScale =
        total > 0.0f ? static_cast<float>(mWidth) * static_cast<float>(mHeight) / total : 0.0f;
}

// Inverts one cumulative table. With entries 0, 1, 4 and uniform 0.5, the target is just under 2,
// the search answers 2 and the cell is 1, which spans 0.25 to 1 of the normalised range. The cell
// index is written even on failure, because the caller indexes with it.
float AreaSampler::MapThroughSampler(const ImportanceSampler1D& sampler, float uniform, int* cell) {
    const float* cumulative = sampler.integralValues();
    if (cumulative == nullptr) {
        QUOR_KIV_REPORT("[ mpIntegralValues!=0 ]", "NULL mpIntegralValues!");
        *cell = 0;
        return 0.0f;
    }
    const float total = sampler.total();
    const float x = Clamp01(uniform);
    int r = 0;
    sampler.mapValueToUnclippedIndex(total * x * kLastUniform, &r);
    const int last = static_cast<int>(sampler.size()) - 1;
    // The search answers one above the cell, hence r − 1; the clamp covers answers at either end.
    const int c = std::clamp(r - 1, 0, last);
    *cell = c;
    // A total near zero takes a fixed reciprocal, which avoids dividing by zero.
    const float inv = total < kTinyTotal ? kTinyTotalReciprocal : 1.0f / total;
    const float a = cumulative[c] * inv;
    const float b = cumulative[c + 1] * inv;
    return (static_cast<float>(c) + ResidualInCell(x, a, b)) * sampler.invSize();
}

// The row must be found first, since it selects the sampler that u goes through. The probability
// is the row's share times the cell's share within the row: a row total of 4 out of 16 and a cell
// of 2 out of 4 give 1/8, the same as 2/16. It is set to 0 up front so that the early return
// leaves it defined.
float4 AreaSampler::mapPointGetProbability(float u, float v, float* pProbability) const {
    if (pProbability != nullptr) *pProbability = 0.0f;
    if (mImportanceSamplersV == nullptr || mImportanceSamplersU == nullptr) return float4{};
    int row = 0;
    const float vOut = MapThroughSampler(*mImportanceSamplersV, v, &row);
    int col = 0;
    const float uOut = MapThroughSampler(mImportanceSamplersU[row], u, &col);
    if (pProbability != nullptr) {
        const float marginalTotal = mImportanceSamplersV->total();
        if (marginalTotal > 0.0f) *pProbability = value(col, row) * (1.0f / marginalTotal);
    }
    return float4(uOut, vOut, 0.0f, 0.0f);
}

float4 AreaSampler::mapPoint(float u, float v) const {
    return mapPointGetProbability(u, v, nullptr);
}

void AreaSampler::computeSampleTable() {
    float4* table = mpSampleTable.data();
    if (table == nullptr) return;
    const int n = mSampleTableSize;
    // The jitter is drawn on this thread in the one order the table has always used, so the
    // points and the rand() stream that later samplers draw from stay the same; the mapping,
    // a pure function of the jitter, is then spread over the worker pool.
    for (int i = 0; i < n; ++i) {
        for (int quadrant = 0; quadrant < kQuadrants; ++quadrant) {
            const float ru = RandUnit() * kQuadrantJitter;
            const float rv = RandUnit() * kQuadrantJitter;
            // Each entry holds its raw jitter until the second pass replaces it with the mapped
            // point. Quadrants are stored in blocks of n: with n = 1024, index 5 of quadrant 2 is
            // entry 2053.
            table[quadrant * n + i] = float4(ru, rv, 0.0f, 0.0f);
        }
    }
    // Rounds up so that a partial last chunk gets its own job: 1025 indices make 2 chunks.
    const int chunks = (n + kSampleTableChunk - 1) / kSampleTableChunk;
    // A chunk owns the same index range in all four blocks, so no two jobs write the same entry.
    // mapPoint is virtual, so an override must tolerate concurrent calls.
    RunOnPool(ThreadLoopGroup::create(), chunks, [this, table, n](int chunk) {
        const float4 one = float4::Splat(1.0f);
        const int end = std::min(n, (chunk + 1) * kSampleTableChunk);
        for (int quadrant = 0; quadrant < kQuadrants; ++quadrant) {
            const float du = 0.5f * static_cast<float>(quadrant % 2);
            const float dv = 0.5f * static_cast<float>(quadrant / 2);
            for (int i = chunk * kSampleTableChunk; i < end; ++i) {
                float4& entry = table[quadrant * n + i];
                float4 p = mapPoint(du + entry[0], dv + entry[1]);
                p[0] = std::max(p[0], 0.0f);
                p[1] = std::max(p[1], 0.0f);
                // Moves the point from [0, 1] to [−1, 1]: 0.75 becomes 0.5.
                entry = p * 2.0f - one;
            }
        }
    });
}

void AreaSampler::computeTestImage() {
    if (mWidth <= 0 || mHeight <= 0) return;
    // The extra column and row receive points whose coordinate is exactly 1, which floor to mWidth
    // or mHeight.
    const int stride = mWidth + 1;
    const int cells = stride * (mHeight + 1);
    if (mpTestImage.size() != cells && !mpTestImage.resize(cells, false)) return;
    std::fill(mpTestImage.begin(), mpTestImage.end(), 0.0f);
    const float w = static_cast<float>(mWidth);
    const float h = static_cast<float>(mHeight);
    for (int y = 0; y < mHeight; y += 4) {
        for (int x = 0; x <= mWidth; x += 4) {
            // The jitter spans the 4-cell lattice step. At x = mWidth, su starts at 1 and mapPoint
            // clamps it.
            const float su = static_cast<float>(x) / w + RandUnit() * 4.0f / w;
            const float sv = static_cast<float>(y) / h + RandUnit() * 4.0f / h;
            const float4 p = mapPoint(su, sv);
            const int cx = std::clamp(static_cast<int>(std::floor(w * p[0])), 0, mWidth);
            const int cy = std::clamp(static_cast<int>(std::floor(h * p[1])), 0, mHeight);
            mpTestImage[cy * stride + cx] += 0.25f;
        }
    }
}

// The cumulative tables and mDensityScale do not follow the change until computeIntegralTable
// runs.
void AreaSampler::setValue(int x, int y, float value) {
    mpValues[y * mWidth + x] = value;
}

const ImportanceSampler1D* AreaSampler::rowSampler(int row) const {
    if (mImportanceSamplersU == nullptr || row < 0 || row >= mHeight) {
        QUOR_KIV_REPORT("[ nX>=0 && nX<=mnSize ]");
        return nullptr;
    }
    return &mImportanceSamplersU[row];
}

// uIndex may equal the row's size, because the table ends with the last cell's upper bound.
// Results are in cell-value units, not divided by the total.
float AreaSampler::getIntegralValueForRow(int uIndex, int row) const {
    const ImportanceSampler1D* sampler = rowSampler(row);
    if (sampler == nullptr || sampler->integralValues() == nullptr || uIndex < 0 ||
        uIndex > sampler->size()) {
        QUOR_KIV_REPORT("[ mpIntegralValues!=0 ]", "NULL mpIntegralValues!");
        return 0.0f;
    }
    return sampler->integralValues()[uIndex];
}

float AreaSampler::getIntegralValueForVIndex(int vIndex) const {
    const ImportanceSampler1D* sampler = mImportanceSamplersV.get();
    if (sampler == nullptr || sampler->integralValues() == nullptr || vIndex < 0 ||
        vIndex > sampler->size()) {
        QUOR_KIV_REPORT("[ mpIntegralValues!=0 ]", "NULL mpIntegralValues!");
        return 0.0f;
    }
    return sampler->integralValues()[vIndex];
}

// value is a fraction of the row's total and is not clamped here. A result of 0 can also mean that
// the row or its table is missing.
int AreaSampler::mapValueToUnclippedUIndex(float value, int row) const {
    const ImportanceSampler1D* sampler = rowSampler(row);
    if (sampler == nullptr || sampler->integralValues() == nullptr) return 0;
    int index = 0;
    sampler->mapValueToUnclippedIndex(value * sampler->total() * kLastUniform, &index);
    return index;
}

int AreaSampler::mapValueToUnclippedVIndex(float value) const {
    const ImportanceSampler1D* sampler = mImportanceSamplersV.get();
    if (sampler == nullptr || sampler->integralValues() == nullptr) return 0;
    int index = 0;
    sampler->mapValueToUnclippedIndex(value * sampler->total() * kLastUniform, &index);
    return index;
}

int AreaSampler::mapValueToUIndex(float value, int row) const {
    const ImportanceSampler1D* sampler = rowSampler(row);
    if (sampler == nullptr || sampler->integralValues() == nullptr) return 0;
    int index = 0;
    sampler->mapValueToIndex(value * sampler->total(), &index);
    return index;
}

int AreaSampler::mapValueToVIndex(float value) const {
    const ImportanceSampler1D* sampler = mImportanceSamplersV.get();
    if (sampler == nullptr || sampler->integralValues() == nullptr) return 0;
    int index = 0;
    sampler->mapValueToIndex(value * sampler->total(), &index);
    return index;
}

// A null sampler is skipped without rescaling the other weights. Weights 0.25 and 0.75 on values 2
// and 4 give 3.5. The cell index is unchecked, so every non-null sampler must have a table that
// contains it.
float getValueSet(const AreaSampler* const* samplers, const float* weights, int count, int x,
                  int y) {
    float sum = 0.0f;
    for (int k = 0; k < count; ++k)
        if (samplers[k] != nullptr) sum += weights[k] * samplers[k]->value(x, y);
    return sum;
}

// Cumulative sums are linear in the cell values, so weighting the tables gives the blend's table
// without building it. A sampler that lacks the row or index adds 0.
float getIntegralValueForRowSet(const AreaSampler* const* samplers, const float* weights, int count,
                                int uIndex, int row) {
    float sum = 0.0f;
    for (int k = 0; k < count; ++k)
        if (samplers[k] != nullptr)
            sum += weights[k] * samplers[k]->getIntegralValueForRow(uIndex, row);
    return sum;
}

float getIntegralValueForVIndexSet(const AreaSampler* const* samplers, const float* weights,
                                   int count, int vIndex) {
    float sum = 0.0f;
    for (int k = 0; k < count; ++k)
        if (samplers[k] != nullptr)
            sum += weights[k] * samplers[k]->getIntegralValueForVIndex(vIndex);
    return sum;
}

}  // namespace Quor
