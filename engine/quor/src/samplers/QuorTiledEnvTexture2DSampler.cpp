/*
 * Draws points on an environment image in proportion to its brightness and to a shading lobe. The
 * image is cut into tiles, each a sampler over its own texels, and for a fixed set of directions
 * there are coarse tables with one cell per tile, holding tile brightness times a diffuse or Phong
 * lobe. A query finds the tables for its direction, lets the random pair choose a tile there, and
 * reuses what is left of the pair to choose a point inside that tile. The image step must finish
 * before the lobe step, which reads the tile totals.
 */
#include "engine/quor/src/samplers/QuorTiledEnvTexture2DSampler.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <vector>

#include "engine/quor/src/asset/QuorAssert.h"
#include "engine/quor/src/samplers/QuorImportanceSampler1D.h"
#include "engine/quor/src/textures/QuorTexture2D.h"

namespace Quor {

namespace {

constexpr double kPi = std::numbers::pi;
// Keeps a coordinate of exactly 1 inside the last row or column: 32 · 1 · 0.99999 truncates to 31.
constexpr float kLookupUpper = 0.99999f;
// Wide enough to survive the addition to a bound near 1, where neighbouring floats lie about 1e-7
// apart.
constexpr float kEmptyCellWidth = 1e-6f;
constexpr float kDiffuseFloor = 0.15f;
constexpr double kSmallestLobeCosine = 1e-6;
// Half-width (radians) at which the widest Phong level's lobe falls to one half: 60 degrees.
const double kWidestHalfAngle = std::acos(0.5);
// Each lobe reaches θ0 = 2π / 32 below its bin's horizon, so that tiles straddling it count.
const double kHorizonDrop = 2.0 * kPi / TiledEnvTexture2DSampler::kNumDirectionRows;

// std::clamp hands a NaN back unchanged, so the test for finite values comes first. Infinity gives
// 0 as well, not 1.
float Clamp01(float x) {
    return std::isfinite(x) ? std::clamp(x, 0.0f, 1.0f) : 0.0f;
}

// A cell index from a coordinate in [0, 1], clamped to the table.
int CellOf(float coordinate, int size) {
    const float scaled = static_cast<float>(size) * coordinate;
    // Tested before the cast, because converting a NaN to int is undefined. A coordinate of 1
    // scales to size, and the clamp below brings it back to size − 1.
    if (!std::isfinite(scaled)) return 0;
    return static_cast<int>(std::clamp(scaled, 0.0f, static_cast<float>(size - 1)));
}

// Bounds of a cell as fractions of its table; a cell of no width gets a sliver so that the
// rescaled random number stays defined.
void WidenEmptyCell(float lo, float* hi) {
    if (*hi == lo) *hi = lo + kEmptyCellWidth;
}

float Rescale(float x, float lo, float hi) {
    return ResidualInCell(x, lo, hi);
}

}  // namespace

TiledEnvTexture2DSampler::TiledEnvTexture2DSampler() = default;

TiledEnvTexture2DSampler::~TiledEnvTexture2DSampler() {
    if (mppTiles != nullptr) freeArrays();
}

void TiledEnvTexture2DSampler::initialize(Texture2D* texture) {
    if (texture == nullptr) {
        QUOR_KIV_REPORT("[ pTexture!=0 ]", "Bad Texture Pointer");
        return;
    }
    // If the image step fails or finds no texels it leaves mNumTiles at 0, and the lobe step then
    // returns at once.
    initializeImage(texture);
    initializeLobes();
}

void TiledEnvTexture2DSampler::initializeImage(Texture2D* texture) {
    if (texture == nullptr) {
        QUOR_KIV_REPORT("[ pTexture!=0 ]", "Bad Texture Pointer");
        return;
    }
    // Compares the pointer alone, so new contents behind the same pointer do not rebuild the
    // tiles. After a failure mppTiles is null, and the same texture is tried again.
    if (mppTiles != nullptr && texture == mpTexture) return;
    try {
        build(texture);
    } catch (...) {
        QUOR_KIV_REPORT("[ false ]", "Sampler Initialization Threw!");
        // Any failure ends in an empty sampler, not a partly built one, and the exception goes no
        // further than this.
        freeArrays();
    }
}

void TiledEnvTexture2DSampler::initializeLobes() {
    if (mNumTiles == 0) return;
    try {
        // On a repeated call this keeps the tables it finds, and the next step computes their
        // values afresh.
        allocateAreaSamplers();
        initializeAreaSamplers();
    } catch (...) {
        QUOR_KIV_REPORT("[ false ]", "Sampler Initialization Threw!");
        freeArrays();
    }
}

void TiledEnvTexture2DSampler::build(Texture2D* texture) {
    // The steps lean on each other: freeing zeroes the sizes, the level choice sets the source
    // size, the snapshot and the tile counts use that size, and the tiles need the counts.
    freeArrays();
    mpTexture = texture;
    chooseSourceLevel(texture);
    if (mSourceWidth <= 0 || mSourceHeight <= 0) return;
    snapshotWholeImage();
    // Capping the counts at the texel counts gives each tile at least one texel; with more tiles
    // than texels, tileRect would return empty ranges.
    mUTiles = std::min(kMaxUTiles, mSourceWidth);
    mVTiles = std::min(kMaxVTiles, mSourceHeight);
    allocateTiles();
    initializeTiles(texture);
}

// The finest level whose longer side is at most 256 texels, unless that would bring the
// shorter side below 3.
void TiledEnvTexture2DSampler::chooseSourceLevel(Texture2D* texture) {
    const int w = std::max(texture->getWidth(), 0);
    const int h = std::max(texture->getHeight(), 0);
    const int longer = std::max(w, h);
    const int shorter = std::min(w, h);
    int level = 0;
    // Stops at the first level where the longer side is under the limit or the shorter side is
    // under 3. A shorter side of 8 runs through 8, 4, 2 and so ends the search at level 2 at the
    // latest. The bound of 30 keeps the shift valid for an int.
    while (level < 30 && !((longer >> level) < kSourceSideLimit || (shorter >> level) < 3))
        ++level;
    mMipLevel = level;
    mSourceWidth = w >> level;
    mSourceHeight = h >> level;
    const bool empty = mSourceWidth == 0 || mSourceHeight == 0;
    mInvSourceWidth = empty ? 0.0f : 1.0f / static_cast<float>(mSourceWidth);
    mInvSourceHeight = empty ? 0.0f : 1.0f / static_cast<float>(mSourceHeight);
}

// The colour snapshot of the whole sampling level, with values weighted for solid angle and
// averaged 2 × 2, wrapping round in u.
void TiledEnvTexture2DSampler::snapshotWholeImage() {
    const int cells = mSourceWidth * mSourceHeight;
    createIntegralTable(0, mSourceWidth, 0, mSourceHeight);
    if (values() == nullptr || !allocateColorValues(cells)) throw std::bad_alloc();
    std::fill(values(), values() + cells, 0.0f);
    std::fill(mpColorValues.begin(), mpColorValues.end(), float4{});
    // The qualified name selects the base version even if a derived class overrides it. It has to
    // precede the next call, which derives the sampling values from the stored colours.
    ColorTexture2DSampler::copyColorValues();
    computeValuesFromColorValues(true, false, true);
}

void TiledEnvTexture2DSampler::allocateTiles() {
    mNumTiles = mUTiles * mVTiles;
    mppTiles.reset(new Ref<ColorTexture2DSampler>[static_cast<std::size_t>(mNumTiles)]);
    for (int i = 0; i < mNumTiles; ++i) {
        ColorTexture2DSampler* tile = new ColorTexture2DSampler;
        if (tile == nullptr) throw std::bad_alloc();
        mppTiles[i] = tile;
    }
}

// Neighbouring tiles share their bounds, so the tiles cover the level without gaps or overlap even
// when the division is uneven: 10 texels over 4 tiles split at 0, 2, 5, 7 and 10, giving widths 2,
// 3, 2 and 3.
void TiledEnvTexture2DSampler::tileRect(int tx, int ty, int* x0, int* x1, int* y0, int* y1) const {
    *y0 = mSourceHeight * ty / mVTiles;
    *y1 = std::min(mSourceHeight, mSourceHeight * (ty + 1) / mVTiles);
    *x0 = mSourceWidth * tx / mUTiles;
    *x1 = std::min(mSourceWidth, mSourceWidth * (tx + 1) / mUTiles);
}

void TiledEnvTexture2DSampler::initializeTiles(Texture2D* texture) {
    if (mSourceWidth < mUTiles)
        QUOR_KIV_REPORT("[ mnSourceWidth>=mnUTiles ]", "Source width less than mUTiles");
    if (mSourceHeight < mVTiles)
        QUOR_KIV_REPORT("[ mnSourceHeight>=mnVTiles ]", "Source height less than mVTiles");
    for (int ty = 0; ty < mVTiles; ++ty) {
        for (int tx = 0; tx < mUTiles; ++tx) {
            int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
            tileRect(tx, ty, &x0, &x1, &y0, &y1);
            // Tiles are stored row by row, and the lobe tables and pointInTile count on the same
            // order.
            ColorTexture2DSampler& tile = *mppTiles[ty * mUTiles + tx];
            tile.initialize(texture, x0, x1, y0, y1, mMipLevel);
            if (tile.values() == nullptr) throw std::bad_alloc();
        }
    }
}

// Row i of 32 holds ceil(62 sin((i + 0.5) π / 32)) + 2 bins: 1,344 in all.
void TiledEnvTexture2DSampler::allocateAreaSamplers() {
    if (mNumDirections > 0) return;
    mNumDirectionRows = kNumDirectionRows;
    int total = 0;
    for (int i = 0; i < kNumDirectionRows; ++i) {
        // The sine shortens the rows towards both ends of the range, where a full turn covers less
        // of the sphere. Row 0 gets ceil(3.04) + 2 = 6 bins and row 15 gets ceil(61.9) + 2 = 64.
        const int n = static_cast<int>(std::ceil(std::sin((static_cast<float>(i) + 0.5f) *
                                                          std::numbers::pi_v<float> * 0.03125f) *
                                                 62.0f)) +
                      2;
        mpDirectionsPerRow[i] = static_cast<int16_t>(n);
        // The running total is the index of the row's first bin: row 0 starts at 0, row 1 at 6.
        // 1,344 bins fit easily into 16 bits.
        mpRowOffsets[i] = static_cast<int16_t>(total);
        total += n;
    }
    mNumPhongLevels = kNumPhongLevels;
    mNumPhongSamplers = total * kNumPhongLevels;
    // A lobe table has one cell per tile, so choosing a cell in it chooses a tile.
    const auto makeLobe = [this]() {
        Ref<AreaSampler> lobe(new AreaSampler);
        if (lobe == nullptr) throw std::bad_alloc();
        lobe->createIntegralTable(mUTiles, mVTiles);
        if (lobe->values() == nullptr) throw std::bad_alloc();
        return lobe;
    };
    mppDiffuseSamplers.reset(new Ref<AreaSampler>[static_cast<std::size_t>(total)]);
    for (int p = 0; p < kNumPhongLevels; ++p)
        mpppPhongSamplers[p].reset(new Ref<AreaSampler>[static_cast<std::size_t>(total)]);
    // Counted only once every table exists, so that a failure leaves no half-built bins.
    for (int k = 0; k < total; ++k) {
        mppDiffuseSamplers[k] = makeLobe();
        for (int p = 0; p < kNumPhongLevels; ++p)
            mpppPhongSamplers[p][k] = makeLobe();
    }
    mNumDirections = total;
}

// The inverse of directionBin, taken at the bin's centre. Row 0 holds bins 0 … 5 and row 1 holds
// 12 bins, so bin 7 is row 1, column 1, with the coordinates (1.5 / 12, 1.5 / 32).
float4 TiledEnvTexture2DSampler::binDirection(int bin) const {
    int row = 0;
    while (row + 1 < kNumDirectionRows && mpRowOffsets[row + 1] <= bin)
        ++row;
    const int column = bin - mpRowOffsets[row];
    const float n = static_cast<float>(mpDirectionsPerRow[row]);
    return SphericalPolarDirection(
        (static_cast<float>(column) + 0.5f) / n,
        (static_cast<float>(row) + 0.5f) / static_cast<float>(kNumDirectionRows));
}

float4 TiledEnvTexture2DSampler::tileDirection(int tx, int ty) const {
    return SphericalPolarDirection((static_cast<float>(tx) + 0.5f) / static_cast<float>(mUTiles),
                                   (static_cast<float>(ty) + 0.5f) / static_cast<float>(mVTiles));
}

// Solves cos(h)^n = 0.5 for n, where h is the level's half-width. Level 0 is the narrowest; the
// last one reaches almost 60 degrees, where the cosine is 0.5 and n is about 1. The lower bound on
// h, 11.25 degrees, keeps n at or below about 35.7.
double TiledEnvTexture2DSampler::PhongLevelExponent(int level) {
    const double halfAngle =
        std::max(kHorizonDrop, (level + 0.99999) * kWidestHalfAngle / kNumPhongLevels);
    return std::log(0.5) / std::log(std::cos(halfAngle));
}

// Lobe value of tile t for bin direction D: with c = D · T rescaled so that the horizon lowered
// by θ0 maps to 0 (c' = (c − s0) / (1 − s0), s0 = sin(−θ0)), the diffuse lobe weighs the tile's
// total E by max(0.15, c') and Phong level p by c'^n_p; tiles below the lowered horizon weigh 0.
void TiledEnvTexture2DSampler::initializeAreaSamplers() {
    if (mNumDirections == 0 || mNumTiles == 0) return;
    // s0 is about −0.195, the sine of 11.25 degrees below the horizon.
    const double s0 = std::sin(-kHorizonDrop);
    std::vector<float> tileTotal(static_cast<std::size_t>(mNumTiles), 0.0f);
    std::vector<float4> tileCentre(static_cast<std::size_t>(mNumTiles));
    for (int ty = 0; ty < mVTiles; ++ty) {
        for (int tx = 0; tx < mUTiles; ++tx) {
            const int t = ty * mUTiles + tx;
            const ImportanceSampler1D* marginal = mppTiles[t]->marginalSampler();
            // A tile without a summed table keeps the total 0 it was given above, so no lobe will
            // choose it.
            if (marginal == nullptr || marginal->integralValues() == nullptr)
                QUOR_KIV_REPORT("[ mpIntegralValues!=0 ]", "NULL mpIntegralValues!");
            else
                tileTotal[static_cast<std::size_t>(t)] = marginal->total();
            tileCentre[static_cast<std::size_t>(t)] = tileDirection(tx, ty);
        }
    }
    // Worked out once here, because the loops below run over bins, tiles and levels together.
    double exponent[kNumPhongLevels];
    for (int p = 0; p < kNumPhongLevels; ++p)
        exponent[p] = PhongLevelExponent(p);

    for (int k = 0; k < mNumDirections; ++k) {
        const float4 D = binDirection(k);
        AreaSampler& diffuse = *mppDiffuseSamplers[k];
        for (int ty = 0; ty < mVTiles; ++ty) {
            for (int tx = 0; tx < mUTiles; ++tx) {
                const std::size_t t = static_cast<std::size_t>(ty * mUTiles + tx);
                const float c = gml::Dot4(D, tileCentre[t]);
                // The zero has to be written as well, not just skipped, since the tables may hold
                // values from an earlier run.
                if (c < static_cast<float>(s0)) {
                    diffuse.setValue(tx, ty, 0.0f);
                    for (int p = 0; p < kNumPhongLevels; ++p)
                        mpppPhongSamplers[p][k]->setValue(tx, ty, 0.0f);
                    continue;
                }
                const float E = tileTotal[t];
                // A tile on the horizon, c = 0, gets 0.195 / 1.195 = 0.163. At c = −0.1 the result
                // is 0.080, so the diffuse lobe uses its floor of 0.15 while the Phong levels
                // raise 0.080 to their own exponents.
                const double cosine = (c - s0) / (1.0 - s0);
                diffuse.setValue(tx, ty, std::max(kDiffuseFloor, static_cast<float>(cosine)) * E);
                for (int p = 0; p < kNumPhongLevels; ++p) {
                    // Right at the lowered horizon rounding can leave the cosine slightly
                    // negative, and pow of a negative base with a fractional exponent is NaN,
                    // which would spoil the sums.
                    const float value = cosine > kSmallestLobeCosine
                                            ? static_cast<float>(std::pow(cosine, exponent[p])) * E
                                            : 0.0f;
                    mpppPhongSamplers[p][k]->setValue(tx, ty, value);
                }
            }
        }
        // Summed only after the bin's last tile has been set, because the cumulative tables are
        // what the queries search.
        for (int p = 0; p < kNumPhongLevels; ++p)
            mpppPhongSamplers[p][k]->computeIntegralTable();
        diffuse.computeIntegralTable();
    }
}

bool TiledEnvTexture2DSampler::canImportanceSample() const {
    return mSourceWidth >= kMinimumSamplingWidth && mSourceHeight >= kMinimumSamplingHeight;
}

// The row has to be found first, since it decides how many columns there are. Coordinates (0.125,
// 0.047) fall in row 1, column 1, which is bin 6 + 1 = 7. The 0 returned without tables is no
// usable index, so callers check mNumDirections first.
int TiledEnvTexture2DSampler::directionBin(const float4& direction) const {
    if (mNumDirections == 0) return 0;
    const float4 uv = SphericalPolarCoordinates(direction);
    const int row =
        std::clamp(static_cast<int>(static_cast<float>(kNumDirectionRows) * uv[1] * kLookupUpper),
                   0, kNumDirectionRows - 1);
    const int n = mpDirectionsPerRow[row];
    const int column =
        std::clamp(static_cast<int>(static_cast<float>(n) * uv[0] * kLookupUpper), 0, n - 1);
    return mpRowOffsets[row] + column;
}

// Measures the lobe by the angle at which cos^e falls to one half, on a scale where 60 degrees
// equals kNumPhongLevels. Large exponents go towards 0 and an exponent of 1 gives the full
// kNumPhongLevels. Exponents below 1, and NaN, count as 1.
float TiledEnvTexture2DSampler::PhongLevelCoordinate(float exponent) {
    const double e = exponent >= 1.0f ? static_cast<double>(exponent) : 1.0;
    const double halfAngle = std::acos(std::pow(0.5, 1.0 / e));
    return static_cast<float>(kNumPhongLevels * halfAngle / kWidestHalfAngle);
}

// Adding 0.5 before the cast rounds to the nearest level. The clamp is needed at the wide end,
// where exponent 1 would give an index one past the last level.
int TiledEnvTexture2DSampler::NearestPhongLevel(float exponent) {
    return std::clamp(static_cast<int>(PhongLevelCoordinate(exponent) + 0.5f), 0,
                      kNumPhongLevels - 1);
}

const AreaSampler* TiledEnvTexture2DSampler::getDiffuseAreaSampler(const float4& normal) const {
    if (mNumDirections == 0) return nullptr;
    return mppDiffuseSamplers[directionBin(normal)].get();
}

const AreaSampler* TiledEnvTexture2DSampler::getPhongAreaSampler(const float4& direction,
                                                                 float exponent) const {
    if (mNumDirections == 0) return nullptr;
    return mpppPhongSamplers[NearestPhongLevel(exponent)][directionBin(direction)].get();
}

void TiledEnvTexture2DSampler::getPhongAreaSamplers(const AreaSampler** first,
                                                    const AreaSampler** second, float* firstWeight,
                                                    float* secondWeight, const float4& direction,
                                                    float exponent) const {
    *first = nullptr;
    *second = nullptr;
    *firstWeight = 1.0f;
    *secondWeight = 0.0f;
    // Without lobe tables the caller gets two null pointers with weights 1 and 0.
    if (mNumDirections == 0) return;
    // A coordinate of 1.25 lies between levels 1 and 2, if both exist, and weighs them 0.75 and
    // 0.25. From the last level on there is no upper neighbour, so both pointers name the same
    // table and the first takes all the weight.
    const float x = std::max(0.0f, PhongLevelCoordinate(exponent));
    const int lo = std::min(static_cast<int>(x), kNumPhongLevels - 1);
    int hi = static_cast<int>(x) + 1;
    if (hi >= kNumPhongLevels) hi = kNumPhongLevels - 1;
    const int bin = directionBin(direction);
    *first = mpppPhongSamplers[lo][bin].get();
    if (hi > lo) {
        *second = mpppPhongSamplers[hi][bin].get();
        *secondWeight = x - std::floor(x);
        *firstWeight = 1.0f - *secondWeight;
    } else {
        *second = *first;
    }
}

// The position of u and v between the chosen tile's bounds becomes a fresh random pair for the
// tile's own table, so one pair serves both choices. The point found is then moved from tile to
// image coordinates.
float4 TiledEnvTexture2DSampler::pointInTile(int col, int row, float u, float v, float loU,
                                             float hiU, float loV, float hiV, float tileProbability,
                                             float* pProbability) const {
    const ColorTexture2DSampler& tile = *mppTiles[row * mUTiles + col];
    float q = 0.0f;
    const float4 inTile =
        tile.mapPointGetProbability(Rescale(u, loU, hiU), Rescale(v, loV, hiV), &q);
    // Must be the same division as in tileRect, or the point would land beside the texels the tile
    // was built from.
    const int x0 = col * mSourceWidth / mUTiles;
    const int y0 = row * mSourceHeight / mVTiles;
    const float4 point(
        (static_cast<float>(x0) + static_cast<float>(tile.width()) * inTile[0]) * mInvSourceWidth,
        (static_cast<float>(y0) + static_cast<float>(tile.height()) * inTile[1]) * mInvSourceHeight,
        0.0f, 0.0f);
    // Scaling by the texel count makes the result relative to a uniform choice: on a 64 × 32 level
    // a texel of probability 1 / 2048 comes out as 1.
    if (pProbability != nullptr)
        *pProbability = static_cast<float>(mSourceHeight) *
                        (static_cast<float>(mSourceWidth) * (tileProbability * q));
    return point;
}

float4 TiledEnvTexture2DSampler::MapPointGetProbabilityForAreaSampler(const AreaSampler* lobe,
                                                                      float u, float v,
                                                                      const float4&,
                                                                      float* pProbability) const {
    // Set before any early return, so that a probability of 0 marks a query that found no point.
    if (pProbability != nullptr) *pProbability = 0.0f;
    if (lobe == nullptr || mNumTiles == 0 || lobe->marginalSampler() == nullptr) return float4{};
    const float uc = Clamp01(u);
    const float vc = Clamp01(v);
    // v picks the row from the row totals, then u picks the column within that row. The index
    // found lies one past the cell, hence the − 1, and the clamp keeps rounding at either end
    // inside the table.
    const int row = std::clamp(lobe->mapValueToUnclippedVIndex(vc) - 1, 0, mVTiles - 1);
    const int col = std::clamp(lobe->mapValueToUnclippedUIndex(uc, row) - 1, 0, mUTiles - 1);
    const float rowInv = lobe->rowSampler(row)->invTotal();
    const float marginalInv = lobe->marginalSampler()->invTotal();
    // Dividing by the totals puts the bounds on the scale of u and v. With running sums 0, 1, 4
    // the second cell spans 0.25 … 1, and u = 0.5 lies a third of the way into it.
    const float loU = lobe->getIntegralValueForRow(col, row) * rowInv;
    float hiU = lobe->getIntegralValueForRow(col + 1, row) * rowInv;
    const float loV = lobe->getIntegralValueForVIndex(row) * marginalInv;
    float hiV = lobe->getIntegralValueForVIndex(row + 1) * marginalInv;
    WidenEmptyCell(loU, &hiU);
    WidenEmptyCell(loV, &hiV);
    // The cell's share of the whole lobe, not just of its row.
    const float tileProbability = lobe->value(col, row) * marginalInv;
    return pointInTile(col, row, uc, vc, loU, hiU, loV, hiV, tileProbability, pProbability);
}

float4 TiledEnvTexture2DSampler::MapPointForAreaSampler(const AreaSampler* lobe, float u, float v,
                                                        const float4& direction) const {
    return MapPointGetProbabilityForAreaSampler(lobe, u, v, direction, nullptr);
}

float4 TiledEnvTexture2DSampler::MapPointGetProbabilityForAreaSamplers(
    const AreaSampler* first, const AreaSampler* second, float firstWeight, float secondWeight,
    float u, float v, const float4& direction, float* pProbability) const {
    // With one table missing, its partner is used alone and the weights no longer matter. If both
    // are missing, the single-lobe query answers with the zero point.
    if (first == nullptr || second == nullptr) {
        const AreaSampler* only = first != nullptr ? first : second;
        return MapPointGetProbabilityForAreaSampler(only, u, v, direction, pProbability);
    }
    if (pProbability != nullptr) *pProbability = 0.0f;
    if (mNumTiles == 0 || first->marginalSampler() == nullptr ||
        second->marginalSampler() == nullptr)
        return float4{};
    const float uc = Clamp01(u);
    const float vc = Clamp01(v);
    // The pair is sampled as if its weighted sum were one table, without building that table:
    // totals, bounds and cell values are all combined with the same two weights.
    const AreaSampler* lobes[2] = {first, second};
    const float weights[2] = {firstWeight, secondWeight};

    const ImportanceSampler1D* marginals[2] = {first->marginalSampler(), second->marginalSampler()};
    int row = 0;
    float fraction = 0.0f;
    float rowWeight = 0.0f;
    // Only the row is kept from this call. fraction is overwritten by the column search and then
    // left unread, since the bounds are computed below.
    mapValueToCoordinateSet(marginals, weights, 2, &row, &fraction, &rowWeight, vc);
    row = std::clamp(row, 0, mVTiles - 1);
    const ImportanceSampler1D* rows[2] = {first->rowSampler(row), second->rowSampler(row)};
    int col = 0;
    float cellWeight = 0.0f;
    mapValueToCoordinateSet(rows, weights, 2, &col, &fraction, &cellWeight, uc);
    col = std::clamp(col, 0, mUTiles - 1);

    // The weights need not add up to 1. Bounds and probability are divided by these weighted
    // totals, so 2 and 6 act like 0.25 and 0.75 there.
    const float rowTotal = firstWeight * rows[0]->total() + secondWeight * rows[1]->total();
    const float total = firstWeight * marginals[0]->total() + secondWeight * marginals[1]->total();
    // When both lobes are black the inverse is 0 instead of infinite; the bounds collapse to 0,
    // get widened below, and the probability comes out as 0.
    const float rowInv = rowTotal > 0.0f ? 1.0f / rowTotal : 0.0f;
    const float totalInv = total > 0.0f ? 1.0f / total : 0.0f;
    const float loU = getIntegralValueForRowSet(lobes, weights, 2, col, row) * rowInv;
    float hiU = getIntegralValueForRowSet(lobes, weights, 2, col + 1, row) * rowInv;
    const float loV = getIntegralValueForVIndexSet(lobes, weights, 2, row) * totalInv;
    float hiV = getIntegralValueForVIndexSet(lobes, weights, 2, row + 1) * totalInv;
    WidenEmptyCell(loU, &hiU);
    WidenEmptyCell(loV, &hiV);
    return pointInTile(col, row, uc, vc, loU, hiU, loV, hiV, cellWeight * totalInv, pProbability);
}

// Uses the diffuse lobe around the normal; before the lobes are built the table is null and the
// answer is the zero point.
float4 TiledEnvTexture2DSampler::MapPoint(float u, float v, const float4& normal) const {
    return MapPointForAreaSampler(getDiffuseAreaSampler(normal), u, v, normal);
}

float4 TiledEnvTexture2DSampler::MapPointGetProbability(float u, float v, const float4& normal,
                                                        float* pProbability, bool) const {
    return MapPointGetProbabilityForAreaSampler(getDiffuseAreaSampler(normal), u, v, normal,
                                                pProbability);
}

float4 TiledEnvTexture2DSampler::MapPointGetProbabilityForPhongLobe(float u, float v,
                                                                    const float4& direction,
                                                                    float exponent,
                                                                    float* pProbability) const {
    const AreaSampler* first = nullptr;
    const AreaSampler* second = nullptr;
    float firstWeight = 0.0f;
    float secondWeight = 0.0f;
    // Blending the two neighbouring levels lets the distribution change gradually with the
    // exponent instead of jumping between levels.
    getPhongAreaSamplers(&first, &second, &firstWeight, &secondWeight, direction, exponent);
    return MapPointGetProbabilityForAreaSamplers(first, second, firstWeight, secondWeight, u, v,
                                                 direction, pProbability);
}

float4 TiledEnvTexture2DSampler::MapPointGetProbabilityForDiffusePlusPhongLobe(
    float u, float v, const float4& normal, const float4& direction, float exponent,
    float diffuseWeight, float phongWeight, float* pProbability) const {
    // The two-lobe query has one place left beside the diffuse table, so the Phong part uses its
    // nearest level and not a blended pair.
    return MapPointGetProbabilityForAreaSamplers(
        getDiffuseAreaSampler(normal), getPhongAreaSampler(direction, exponent), diffuseWeight,
        phongWeight, u, v, direction, pProbability);
}

float4 TiledEnvTexture2DSampler::sampleBilinearWrapU(const float4& uv, float) const {
    // The size check also covers an empty snapshot, and CellOf needs at least one cell in each
    // direction.
    if (mSourceWidth <= 0 || mSourceHeight <= 0 ||
        mpColorValues.size() < mSourceWidth * mSourceHeight)
        return float4{};
    // Reads the single cell that contains uv, with outside coordinates held at the edge. On a 64 ×
    // 32 level (0.5, 0.25) is row 8, column 32, entry 544.
    return mpColorValues[CellOf(uv[1], mSourceHeight) * mSourceWidth + CellOf(uv[0], mSourceWidth)];
}

void TiledEnvTexture2DSampler::freeTiles() {
    mppTiles.reset();
    mNumTiles = 0;
}

// Zeroing the counts matters as much as releasing the tables: the queries test mNumDirections and
// mNumTiles before they index, and allocateAreaSamplers builds again only when mNumDirections is
// 0.
void TiledEnvTexture2DSampler::freeArrays() {
    freeTiles();
    mppDiffuseSamplers.reset();
    for (auto& level : mpppPhongSamplers)
        level.reset();
    std::fill(std::begin(mpDirectionsPerRow), std::end(mpDirectionsPerRow), int16_t{0});
    std::fill(std::begin(mpRowOffsets), std::end(mpRowOffsets), int16_t{0});
    mNumDirectionRows = 0;
    mNumDirections = 0;
    mNumPhongLevels = 0;
    mNumPhongSamplers = 0;
    mUTiles = 0;
    mVTiles = 0;
    mSourceWidth = 0;
    mSourceHeight = 0;
    mInvSourceWidth = 0.0f;
    mInvSourceHeight = 0.0f;
    ColorTexture2DSampler::freeArrays();
}

}  // namespace Quor
