/*
 * Answers texture lookups from a grid of cached tiles per mip level, filling a tile the first time
 * a lookup misses it. A lookup goes from sampleLevel, which reads without a lock, to
 * loadOrReconstructTile, which takes the block cache's lock and calls createTile. Level 0 is then
 * loaded through the application's callback, a capped finest level is averaged from level-0
 * texels, and coarser levels are blended from the next finer one, recursively. During a load,
 * mpRequest, mnDestX, mnDestY, mpTileBeingFilled and mpReducedLoad carry the state that submitData
 * needs, so loads must not overlap. Whatever replaces the grids, the cache or the cap detaches the
 * tiles first.
 */
#include "engine/quor/src/textures/QuorTexture2D.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "engine/quor/src/asset/QuorAlignedPlacement.h"
#include "engine/quor/src/asset/QuorAssert.h"
#include "engine/quor/src/textures/QuorTextureBlockCache.h"
#include "engine/quor/src/textures/QuorTextureCache.h"
#include "engine/quor/src/textures/QuorTextureTile2D.h"

namespace Quor {

constinit const Texture2D::type_t Texture2D::mType;

namespace {

constexpr int kStored = TextureTile2D::kStoredSize;
constexpr int kArea = TextureTile2D::kAreaSize;

// The extra tile gives a coordinate exactly at the level's far edge a tile of its own: size 254
// makes 2 tiles, size 253 makes 1.
int TilesFor(int levelSize) {
    return levelSize <= 0 ? 0 : levelSize / kArea + 1;
}

// The smallest e with 2^e >= n: 1000 gives 10, 1024 gives 10 and 1025 gives 11.
int CeilLog2(int n) {
    return n <= 1 ? 0 : std::bit_width(static_cast<unsigned>(n - 1));
}

// x - floor(x) without a library call; coordinates beyond 2^23 are whole numbers.
float FractionalPart(float x) {
    // Written as a negated comparison so that NaN also returns 0; it also keeps the int conversion
    // below in range.
    if (!(std::fabs(x) < 8388608.0f)) return 0.0f;
    // The conversion truncates towards zero, so negative fractions need the step down: -0.25 gives
    // whole 0, then -1, and the result 0.75. For a tiny negative x the subtraction can round to
    // exactly 1.
    float whole = static_cast<float>(static_cast<int>(x));
    if (whole > x) whole -= 1.0f;
    return x - whole;
}

// In clamp mode the callers pass low = 1/size and high = 1 - 1/size, so a bilinear lookup blends
// the two outermost texels and never reaches the wrapped border. On a level of size 1 low is 1 and
// high is 0, which std::clamp does not allow; the min of the max yields 0.
float Address(float coordinate, bool repeat, float low, float high) {
    if (!std::isfinite(coordinate)) coordinate = 0.0f;
    if (repeat) return FractionalPart(coordinate);
    return std::min(std::max(coordinate, low), high);
}

// The remainder takes the sign of the dividend, hence the correction: Wrap(-1, 1024) is 1023 and
// Wrap(1024, 1024) is 0. The size must be positive.
int Wrap(long long texel, int size) {
    const long long r = texel % size;
    return static_cast<int>(r < 0 ? r + size : r);
}

// A mode that is neither kClampClamp nor kRepeatRepeat wraps u and clamps v.
bool RepeatsU(unsigned mode) {
    return mode != Texture2D::kClampClamp;
}
bool RepeatsV(unsigned mode) {
    return mode == Texture2D::kRepeatRepeat;
}

// Where the stored texels of one row or column of a coarse tile read the finer level: for
// stored index k, the finer tile and the position inside it (reconstruction), per axis.
// Only the first `reachable` stored texels can ever be read: a lookup reads level texels -1 to
// the level's size (its wrapped or clamped borders), so a tile at the far edge of a level, and
// every tile of a level narrower than one tile, computes only those.
struct AxisSource {
    int reachable;
    int tile[kStored];
    float position[kStored];
};

// Maps the centre of each stored coarse texel to the finer level. With coarse size 512, fine size
// 1024 and tile 0, k = 1 is texel 0 and gives p = 1, midway between the centres of finer texels 0
// and 1. k = 0 is texel -1, which wraps to p = 1023: finer tile 4, position 7.
void FindAxisSources(AxisSource& out, int tile, int coarseSize, int fineSize, int fineTiles) {
    // The 2 counts the border texels on both sides: a level of size 100 has 102 reachable texels
    // in tile 0, and one of size 254 has 2 in tile 1.
    out.reachable = std::clamp(coarseSize - kArea * tile + 2, 0, kStored);
    for (int k = 0; k < out.reachable; ++k) {
        const double texel = static_cast<double>(kArea) * tile - 1 + k;
        double u = (texel + 0.5) / coarseSize;
        // The border wraps whatever the wrap mode, because one tile serves all modes.
        u -= std::floor(u);
        const double p = u * fineSize;
        const int t = std::clamp(static_cast<int>(p / kArea), 0, fineTiles - 1);
        out.tile[k] = t;
        out.position[k] = static_cast<float>(p - static_cast<double>(kArea) * t);
    }
}

// The finer tiles one axis of a reconstruction reads, each once.
int DistinctTiles(const AxisSource& source, int* tiles) {
    int count = 0;
    for (int k = 0; k < source.reachable; ++k)
        if (std::find(tiles, tiles + count, source.tile[k]) == tiles + count)
            tiles[count++] = source.tile[k];
    return count;
}

// The texels of one axis of a level whose value may have changed.
using AffectedTexels = std::vector<unsigned char>;

AffectedTexels AffectedAtLevel0(unsigned start, unsigned length, int size) {
    AffectedTexels affected(static_cast<std::size_t>(size), 0);
    // The sum is taken in 64 bits, so a start and length near the unsigned limit cannot wrap
    // round. A start beyond the image marks nothing.
    const unsigned long long end = std::min<unsigned long long>(
        static_cast<unsigned long long>(start) + length, static_cast<unsigned long long>(size));
    for (unsigned long long t = start; t < end; ++t)
        affected[t] = 1;
    return affected;
}

// A coarse texel is a bilinear blend of finer texels floor(p - 0.5) and the next one, p its
// centre on the finer level (wrapped); one texel of margin on each side absorbs rounding.
AffectedTexels AffectedAtCoarser(const AffectedTexels& finer, int coarseSize) {
    const int fineSize = static_cast<int>(finer.size());
    AffectedTexels affected(static_cast<std::size_t>(coarseSize), 0);
    for (int j = 0; j < coarseSize; ++j) {
        // From 1024 to 512 texels, j = 0 has p = 1 and first = 0, so finer texels 1023, 0, 1 and 2
        // are tested.
        const double p = (j + 0.5) / coarseSize * fineSize;
        const long long first = static_cast<long long>(std::floor(p - 0.5));
        for (long long k = first - 1; k <= first + 2 && !affected[j]; ++k)
            affected[j] = finer[Wrap(k, fineSize)];
    }
    return affected;
}

bool AnyAffected(const AffectedTexels& affected) {
    return std::find(affected.begin(), affected.end(), 1) != affected.end();
}

// Whether any stored texel of tile t (level texels 254 t - 1 ... 254 t + 254, wrapped) may
// have changed.
bool TileDepends(const AffectedTexels& affected, int tile) {
    // Wrapping makes the border count: a change in column 0 of a 1024-wide level reaches tile 0
    // and also tile 4, whose border shows column 0 again. All stored texels are tested, not just
    // the reachable ones, which can only drop more tiles.
    const int size = static_cast<int>(affected.size());
    for (int k = 0; k < kStored; ++k)
        if (affected[Wrap(static_cast<long long>(kArea) * tile - 1 + k, size)]) return true;
    return false;
}

// One axis of a reduced load: level-0 size N partitioned among the level's n texels, texel t
// standing for level-0 texels [floor(t N / n), floor((t + 1) N / n)).
struct ReducedAxis {
    // Level size 3 over fine size 5 shows the partition: the blocks start at 0, 1 and 3 and hold
    // 1, 2 and 2 texels. They neither overlap nor leave gaps, so each level-0 texel counts towards
    // exactly one level texel.
    int levelSize;
    int fineSize;
    // The level texel (wrapped) of each reachable stored index, and its place among the
    // distinct level texels of the tile.
    int reachable;
    int texel[kStored];
    int slot[kStored];
    int slots;
    std::vector<int> slotOfTexel;       // -1 for a level texel the tile does not show
    std::vector<unsigned char> needed;  // level-0 texels that some shown level texel covers

    long long BlockStart(int t) const { return static_cast<long long>(t) * fineSize / levelSize; }
    int BlockCount(int t) const { return static_cast<int>(BlockStart(t + 1) - BlockStart(t)); }
    // The level texel whose block holds level-0 texel c.
    int Owner(int c) const {
        // The exact inverse of BlockStart. With sizes 3 and 5, texel 1 gives (2 * 3 - 1) / 5 = 1
        // and texel 3 gives (4 * 3 - 1) / 5 = 2. The product is 64-bit because it can exceed int
        // for large images.
        return static_cast<int>((static_cast<long long>(c + 1) * levelSize - 1) / fineSize);
    }
};

void FindReducedAxis(ReducedAxis& out, int tile, int levelSize, int fineSize) {
    out.levelSize = levelSize;
    out.fineSize = fineSize;
    out.reachable = std::clamp(levelSize - kArea * tile + 2, 0, kStored);
    out.slotOfTexel.assign(static_cast<std::size_t>(levelSize), -1);
    out.needed.assign(static_cast<std::size_t>(fineSize), 0);
    out.slots = 0;
    for (int k = 0; k < out.reachable; ++k) {
        const int t = Wrap(static_cast<long long>(kArea) * tile - 1 + k, levelSize);
        out.texel[k] = t;
        // A level texel can appear at several stored indices but gets one slot, so it is summed
        // once. At level size 100, stored indices 0 and 100 both show texel 99 and share slot 0.
        if (out.slotOfTexel[t] < 0) {
            out.slotOfTexel[t] = out.slots++;
            for (long long c = out.BlockStart(t); c < out.BlockStart(t + 1); ++c)
                out.needed[c] = 1;
        }
        out.slot[k] = out.slotOfTexel[t];
    }
}

// The maximal runs [first, second) of needed level-0 texels.
std::vector<std::pair<int, int>> NeededRuns(const ReducedAxis& axis) {
    // The wrapped border usually splits the range. For tile 0 of a 512-wide level over 1024
    // texels, the shown texels 511 and 0 to 254 give the runs [0, 510) and [1022, 1024).
    std::vector<std::pair<int, int>> runs;
    for (int c = 0; c < axis.fineSize; ++c) {
        if (!axis.needed[c]) continue;
        if (!runs.empty() && runs.back().second == c)
            ++runs.back().second;
        else
            runs.emplace_back(c, c + 1);
    }
    return runs;
}

// Texels asked of the application at once by a reduced load.
constexpr long long kReducedRequestTexels = 1ll << 20;

}  // namespace

// The sums of a reduced load in progress: one cell per pair of distinct level texels of the
// tile, filled by submitData.
struct Texture2D::ReducedLoad {
    // These refer to objects of the running loadReducedTileFromApp call, so mpReducedLoad must not
    // outlive it.
    const ReducedAxis& columns;
    const ReducedAxis& rows;
    const TextureTile2D& decoder;
    // columns.slots * rows.slots cells, row by row. They hold plain sums; the division by the
    // block's texel count happens when the tile is written.
    std::vector<float4> sums;
    // The slot of each column of the current request, worked out once per delivery and reused for
    // all its rows.
    std::vector<int> requestColumnSlots;
};

Texture2D::LevelData::LevelData(int levelWidth, int levelHeight)
    : Array2D<TexTileID>(TilesFor(levelWidth), TilesFor(levelHeight)),
      mnLevelWidth(levelWidth),
      mnLevelHeight(levelHeight) {
    // A level of size 0 gets inverses of 0 instead of a division by zero. It also has no tiles,
    // and sampleLevel returns before using these values.
    const float w = static_cast<float>(levelWidth);
    const float h = static_cast<float>(levelHeight);
    const float iw = levelWidth > 0 ? 1.0f / w : 0.0f;
    const float ih = levelHeight > 0 ? 1.0f / h : 0.0f;
    mvSize = float4(w, h, w, h);
    mvTileSize = float4::Splat(static_cast<float>(kArea));
    mvInverseTileSize = float4::Splat(1.0f / static_cast<float>(kArea));
    mvInverseSize = float4(iw, ih, iw, ih);
    mvOneMinusInverseSize = float4(1.0f - iw, 1.0f - ih, 1.0f - iw, 1.0f - ih);
}

Texture2D::Texture2D(Format_t format, int tileSize) : mnTileSize(tileSize), meFormat(format) {
    registerParam("width", &mnWidth, 1, INTERP_VALUES);
    registerParam("height", &mnHeight, 1, INTERP_VALUES);
}

// Tiles outlive the texture in the cache and point back at it and at its grid entries, so those
// links are cut while the grids still exist.
Texture2D::~Texture2D() {
    detachAllTiles();
    freeLevels();
}

// The tiles go back to the old block cache, so this must happen before mpBlockCache is replaced. A
// null cache leaves the texture reading as float4{}.
void Texture2D::setTextureCache(Ref<TextureCache> cache) {
    detachAllTiles();
    mCache = cache;
    mpBlockCache = mCache ? mCache->getBlockCache(meFormat) : nullptr;
}

// Tiles already cached keep their texels. If the new callback supplies a different image,
// clearCachedTiles or setSize has to follow.
void Texture2D::setCallback(Ref<ITexture2D::ICallback> callback) {
    mCallback = callback;
}

void Texture2D::setSize(int width, int height) {
    resize(width, height);
    mfInverseWidth = 1.0f / static_cast<float>(width);
    mfInverseHeight = 1.0f / static_cast<float>(height);
}

// The index does not matter: a change rebuilds all grids, drops the cached tiles and lifts the cap
// on the finest level.
void Texture2D::onParamChange(int) {
    resize(mnWidth, mnHeight);
}

void Texture2D::resize(int width, int height) {
    // The grids, not the parameters, tell which tiles are attached: a parameter is written
    // before this runs.
    detachAllTiles();
    mnWidth = std::max(width, 0);
    mnHeight = std::max(height, 0);
    freeLevels();
    mnFinestLevel = 0;

    // Sizes are halved rounding up, so the chain ends where the longer side is 2: a width of 5
    // gives the levels 5, 3 and 2. The chain has at least one level, even for a 1 x 1 or empty
    // image.
    const int count = std::max({CeilLog2(mnWidth), CeilLog2(mnHeight), 1});
    void* block = GlobalPlaceAligned(sizeof(LevelData) * count, alignof(LevelData));
    // freeLevels has already left the texture with no levels, which lookups treat as absent.
    if (block == nullptr) return;
    mpLevels = static_cast<LevelData*>(block);
    int w = mnWidth;
    int h = mnHeight;
    bool complete = true;
    for (int i = 0; i < count; ++i) {
        new (mpLevels + i) LevelData(w, h);
        complete = complete && mpLevels[i].getWidth() == TilesFor(w) &&
                   mpLevels[i].getHeight() == TilesFor(h);
        w = (w + 1) / 2;
        h = (h + 1) / 2;
    }
    // Set only now, when all levels are constructed, and before the test below, because freeLevels
    // destroys exactly mnNumLevels of them.
    mnNumLevels = count;
    // A level without its grid would be read through a null grid: without every grid the
    // texture has no levels and reads as absent.
    if (!complete) freeLevels();
}

// Does not touch the tiles, so detachAllTiles has to come first if any are attached. Calling it
// again without levels destroys nothing.
void Texture2D::freeLevels() {
    for (int i = 0; i < mnNumLevels; ++i)
        mpLevels[i].~LevelData();
    GlobalReleaseAligned(mpLevels);
    mpLevels = nullptr;
    mnNumLevels = 0;
}

const Texture2D::LevelData* Texture2D::getLevel(int index) const {
    return index >= 0 && index < mnNumLevels ? &mpLevels[index] : nullptr;
}

// The stamp is loaded first, the reverse of the order in publish, so whoever sees a new stamp also
// sees its tile. The answer holds only while the tile cannot be refilled; the lock-free path in
// sampleLevel therefore passes the stamp to tryBilinear instead of relying on this test.
bool Texture2D::isValid(const TexTileID& id) const {
    const uint32_t stamp = id.stamp.load(std::memory_order_acquire);
    const TextureTile2D* tile = id.tile.load(std::memory_order_acquire);
    return stamp != 0 && tile != nullptr && tile->getStamp() == stamp;
}

// Takes the footprint as a fraction of the image and measures it along the width only. At width
// 1024, a footprint of 1/64 covers 16 texels: exponent 4, level 3, where it covers 2 texels. Below
// 4 texels the answer is level 0, as it is for a zero, negative or non-finite footprint.
int Texture2D::selectLevel(float footprint) const {
    if (mnNumLevels <= 0 || !std::isfinite(footprint) || !(footprint > 0.0f)) return 0;
    const float texels = static_cast<float>(level(0).mnLevelWidth) * footprint;
    int exponent = 31;
    // A float of 2^31 or more does not fit an int, so it skips the conversion and keeps the
    // exponent 31.
    if (texels < 2147483648.0f) {
        const int n = static_cast<int>(texels);
        exponent = n >= 1 ? std::bit_width(static_cast<unsigned>(n)) - 1 : 0;
    }
    return std::clamp(exponent - 1, 0, mnNumLevels - 1);
}

float4 Texture2D::sampleFinestLevel(const float2& uv, unsigned mode) const {
    if (mode > kRepeatRepeat) {
        QUOR_KIV_REPORT("[ 0 ]");
        mode = kClampClamp;
    }
    return sampleLevel(mnFinestLevel, uv[0], uv[1], static_cast<WrapMode>(mode));
}

float4 Texture2D::sampleLevel(int index, float u, float v, WrapMode mode) const {
    if (mnNumLevels <= 0 || mpBlockCache == nullptr) return float4{};
    // Raises a request for a level finer than the cap to the cap, so callers may use selectLevel's
    // result directly.
    index = std::clamp(index, mnFinestLevel, mnNumLevels - 1);
    const LevelData& data = level(index);
    const int across = data.getWidth();
    const int down = data.getHeight();
    if (across <= 0 || down <= 0) return float4{};

    u = Address(u, RepeatsU(mode), data.mvInverseSize[0], data.mvOneMinusInverseSize[0]);
    v = Address(v, RepeatsV(mode), data.mvInverseSize[1], data.mvOneMinusInverseSize[1]);
    // At width 1024, u = 0.25 gives px = 256, hence tile 1 and position 2 inside it.
    const float px = u * data.mvSize[0];
    const float py = v * data.mvSize[1];
    // The clamp catches rounding in the product with the inverse tile size, which could otherwise
    // index past the grid.
    const int tx = std::clamp(static_cast<int>(px * data.mvInverseTileSize[0]), 0, across - 1);
    const int ty = std::clamp(static_cast<int>(py * data.mvInverseTileSize[1]), 0, down - 1);
    const float4 position(px - static_cast<float>(kArea * tx), py - static_cast<float>(kArea * ty),
                          0.0f, 0.0f);

    TexTileID& id = const_cast<LevelData&>(data).at(tx, ty);
    // The common case takes no lock. tryBilinear gets the stamp seen here and fails if the tile
    // does not match it; the lookup then starts over under the lock.
    const uint32_t stamp = id.stamp.load(std::memory_order_acquire);
    const TextureTile2D* tile = id.tile.load(std::memory_order_acquire);
    float4 result;
    if (tile != nullptr && tile->tryBilinear(stamp, position, result)) return result;
    return loadOrReconstructTile(id, position, int4(tx, ty, 0, 0), index, true);
}

float4 Texture2D::loadOrReconstructTile(TexTileID& id, const float4& position,
                                        const int4& tileCoordinates, int levelIndex,
                                        bool bilinear) const {
    if (mpBlockCache == nullptr) return float4{};
    // Held through the making of the tile and the read at the end, so the tile cannot be given to
    // another entry before its texels are blended.
    std::lock_guard<BaseTextureBlockCache> guard(*mpBlockCache);
    // Making tiles only fills the cache: a lookup stays logically const.
    auto& self = const_cast<Texture2D&>(*this);
    // Checked again under the lock, since another worker may have filled the entry while this one
    // waited.
    if (!isValid(id)) self.createTile(id, tileCoordinates, levelIndex);
    const TextureTile2D* tile =
        isValid(id) ? id.tile.load(std::memory_order_acquire) : mpBlockCache->emptyTile();
    return bilinear ? tile->bilinear(position) : tile->nearest(position);
}

// Needs the block cache's lock. On return the entry is either valid or still at the empty tile
// with stamp 0; in the second case it stays invalid, so a later lookup tries again.
void Texture2D::createTile(TexTileID& id, const int4& tileCoordinates, int levelIndex) {
    if (mpBlockCache == nullptr || levelIndex < 0 || levelIndex >= mnNumLevels) return;
    if (isValid(id)) {
        mpBlockCache->markUsed(id.tile.load(std::memory_order_acquire));
        return;
    }
    id.reset(mpBlockCache->emptyTile());
    // Without a callback no texel ever arrives, and every level reads the empty tile.
    if (!mCallback) return;
    // Below the cap no tile is ever made: its entries keep reading the empty tile.
    if (levelIndex < mnFinestLevel) return;
    // Level 0 is tested first, so the averaging path serves only a cap above 0. Levels coarser
    // than the cap are built by recursion that ends at the cap.
    if (levelIndex == 0)
        loadBaseTileFromApp(id, tileCoordinates);
    else if (levelIndex == mnFinestLevel)
        loadReducedTileFromApp(id, tileCoordinates);
    else
        reconstructTile(id, tileCoordinates, levelIndex);
}

// Adds up the tiles of whole levels from the coarsest to finer ones. For a 1024 x 1024 image the
// seven coarsest levels take 1 tile each and the next three 4, 9 and 25, so the running totals are
// 7, 11, 20 and 45. The coarsest level is the answer even if it does not fit.
int Texture2D::finestLevelThatFits(uint64_t bytes) const {
    if (mnNumLevels <= 0 || mpBlockCache == nullptr) return 0;
    const uint64_t chunkBytes =
        mpBlockCache->emptyTile()->byteSize() * BaseTextureBlockCache::kTilesPerChunk;
    uint64_t tiles = 0;
    int finest = mnNumLevels - 1;
    for (int l = mnNumLevels - 1; l >= 0; --l) {
        tiles += static_cast<uint64_t>(level(l).getWidth()) * level(l).getHeight();
        // Rounded up, because memory is counted in whole chunks even if the last one is partly
        // used.
        const uint64_t chunks = (tiles + BaseTextureBlockCache::kTilesPerChunk - 1) /
                                BaseTextureBlockCache::kTilesPerChunk;
        if (chunks * chunkBytes > bytes) break;
        finest = l;
    }
    return finest;
}

// A tile of the capped level is averaged from level 0, while under another cap the same tile would
// be blended from the next finer level, so no tile survives the change. resize sets the cap back
// to 0, so a cap must be set after the size.
void Texture2D::setFinestLevel(int levelIndex) {
    detachAllTiles();
    mnFinestLevel = mnNumLevels > 0 ? std::clamp(levelIndex, 0, mnNumLevels - 1) : 0;
}

void Texture2D::loadReducedTileFromApp(TexTileID& id, const int4& tileCoordinates) {
    const LevelData& data = level(mnFinestLevel);
    if (data.mnLevelWidth <= 0 || data.mnLevelHeight <= 0) return;
    // This runs on a render worker: a load without memory for its tables leaves the entry at
    // the empty tile instead of letting the exception out of the worker.
    try {
        ReducedAxis columns;
        ReducedAxis rows;
        FindReducedAxis(columns, tileCoordinates[0], data.mnLevelWidth, level(0).mnLevelWidth);
        FindReducedAxis(rows, tileCoordinates[1], data.mnLevelHeight, level(0).mnLevelHeight);
        const std::vector<std::pair<int, int>> columnRuns = NeededRuns(columns);
        const std::vector<std::pair<int, int>> rowRuns = NeededRuns(rows);
        TextureTile2D* tile = getNewEmptyTile();
        if (tile == nullptr) return;
        ReducedLoad load{columns, rows, *tile, {}, {}};
        // All sums start at zero, since the deliveries for one cell may be spread over several
        // requests.
        load.sums.assign(static_cast<std::size_t>(columns.slots) * rows.slots, float4{});
        // submitData only shrinks or regrows within this, so it never allocates.
        load.requestColumnSlots.reserve(static_cast<std::size_t>(columns.fineSize));

        // From here until it is null again, submitData adds to the sums instead of copying into a
        // tile.
        mpReducedLoad = &load;
        requestReducedRuns(columnRuns, rowRuns);
        mpReducedLoad = nullptr;

        for (int j = 0; j < rows.reachable; ++j) {
            // Blocks differ in size, so each cell is divided by its own count: with sizes 3 and 5
            // on both axes, level texel (1, 0) is the mean of 2 * 1 level-0 texels.
            const float rowCount = static_cast<float>(rows.BlockCount(rows.texel[j]));
            for (int i = 0; i < columns.reachable; ++i) {
                const float count =
                    rowCount * static_cast<float>(columns.BlockCount(columns.texel[i]));
                const float4& sum =
                    load.sums[static_cast<std::size_t>(rows.slot[j]) * columns.slots +
                              columns.slot[i]];
                tile->set(i, j, count > 0.0f ? sum * (1.0f / count) : float4{});
            }
        }
        publishTile(id, tile);
    } catch (const std::bad_alloc&) {
        // The exception skipped the normal resets, and both pointers would otherwise refer to
        // locals that are gone.
        mpReducedLoad = nullptr;
        mpRequest = nullptr;
    }
}

void Texture2D::requestReducedRuns(const std::vector<std::pair<int, int>>& columnRuns,
                                   const std::vector<std::pair<int, int>>& rowRuns) {
    for (const auto& [x0, x1] : columnRuns) {
        // A run 510 texels wide is asked for in strips of 2056 rows. The lower limit of 1 keeps
        // the loop advancing when a single row exceeds the request size.
        const int rowsAtOnce =
            static_cast<int>(std::max<long long>(1, kReducedRequestTexels / (x1 - x0)));
        for (const auto& [y0, y1] : rowRuns) {
            for (int y = y0; y < y1; y += rowsAtOnce) {
                ITexture2D::Rect request{x0, y, x1 - x0, std::min(rowsAtOnce, y1 - y), 0, 0};
                mpRequest = &request;
                mCallback->loadTile(&request, this, 0);
                // Cleared after each request, so a delivery made outside loadTile is ignored by
                // submitData.
                mpRequest = nullptr;
            }
        }
    }
}

TextureTile2D* Texture2D::getNewEmptyTile() {
    return mpBlockCache == nullptr ? nullptr : mpBlockCache->takeTileFor(this);
}

// The tile receives its stamp before the entry does, so a reader that finds the new stamp in the
// entry finds it in the finished tile too. mpOwner and mpID are the links that clearTile and
// detachAllTiles cut.
void Texture2D::publishTile(TexTileID& id, TextureTile2D* tile) {
    tile->mpOwner = this;
    tile->mpID = &id;
    const uint32_t stamp = mpBlockCache->nextStamp();
    tile->finishRewrite(stamp);
    id.publish(tile, stamp);
    mpBlockCache->markUsed(tile);
}

void Texture2D::loadBaseTileFromApp(TexTileID& id, const int4& tileCoordinates) {
    // submitData takes a tile at the first delivery and puts the later pieces into the same one,
    // so no earlier tile may be left here.
    mpTileBeingFilled = nullptr;
    if (!mCallback || mnNumLevels <= 0) return;
    const int width = level(0).mnLevelWidth;
    const int height = level(0).mnLevelHeight;
    // The rectangle includes one border texel on each side and stops one past the image. At width
    // 1000, tile 1 covers columns 253 to 508, and tile 3 covers 761 to 1000, where column 1000
    // stands for column 0.
    const int x0 = kArea * tileCoordinates[0] - 1;
    const int y0 = kArea * tileCoordinates[1] - 1;
    const int x1 = std::min(kArea * tileCoordinates[0] + kArea + 1, width + 1);
    const int y1 = std::min(kArea * tileCoordinates[1] + kArea + 1, height + 1);
    loadRectRegionFromApp(int4(0, 0, x1 - x0, y1 - y0), int4(x0, y0, x1, y1));

    TextureTile2D* tile = mpTileBeingFilled;
    mpTileBeingFilled = nullptr;
    mpRequest = nullptr;
    // A callback that delivered nothing leaves the entry at the empty tile.
    if (tile != nullptr) publishTile(id, tile);
}

// Both d (stored texels of the tile) and s (level-0 texels) are left, top, right, bottom with the
// ends excluded. Each call splits off one border strip that lies outside the image and moves it to
// the opposite edge, so the callback only sees rectangles inside the image. For a 100 x 100 image,
// s = (-1, -1, 101, 101) ends as nine requests: four corners, four edges and the interior.
void Texture2D::loadRectRegionFromApp(const int4& d, const int4& s) {
    const int width = level(0).mnLevelWidth;
    const int height = level(0).mnLevelHeight;
    if (s[2] <= s[0] || s[3] <= s[1]) return;
    if (s[0] == -1) {
        loadRectRegionFromApp(int4(d[0], d[1], d[0] + 1, d[3]), int4(width - 1, s[1], width, s[3]));
        loadRectRegionFromApp(int4(d[0] + 1, d[1], d[2], d[3]), int4(0, s[1], s[2], s[3]));
    } else if (s[2] > width) {
        loadRectRegionFromApp(int4(d[0], d[1], d[2] - 1, d[3]), int4(s[0], s[1], width, s[3]));
        loadRectRegionFromApp(int4(d[2] - 1, d[1], d[2], d[3]), int4(0, s[1], 1, s[3]));
    } else if (s[1] == -1) {
        loadRectRegionFromApp(int4(d[0], d[1], d[2], d[1] + 1),
                              int4(s[0], height - 1, s[2], height));
        loadRectRegionFromApp(int4(d[0], d[1] + 1, d[2], d[3]), int4(s[0], 0, s[2], s[3]));
    } else if (s[3] > height) {
        loadRectRegionFromApp(int4(d[0], d[1], d[2], d[3] - 1), int4(s[0], s[1], s[2], height));
        loadRectRegionFromApp(int4(d[0], d[3] - 1, d[2], d[3]), int4(s[0], 0, s[2], 1));
    } else if (s[0] >= 0 && s[1] >= 0) {
        ITexture2D::Rect request{s[0], s[1], d[2] - d[0], d[3] - d[1], 0, 0};
        // Tells submitData where in the tile this piece belongs.
        mnDestX = d[0];
        mnDestY = d[1];
        mpRequest = &request;
        mCallback->loadTile(&request, this, 0);
        mpRequest = nullptr;
    }
}

// Makes one request with the caller's rectangle, whose first texel lands at stored texel (x, y).
// The filled tile remains in mpTileBeingFilled and is not published here.
void Texture2D::loadDataFromApp(int x, int y, ITexture2D::Rect* rect, int) {
    if (!mCallback || rect == nullptr) return;
    mnDestX = x;
    mnDestY = y;
    mpRequest = rect;
    // Flags 0: the texture never asks the callback to skip a delivery.
    mCallback->loadTile(rect, this, 0);
    mpRequest = nullptr;
}

void Texture2D::submitData(int pixelStride, int rowStride, void* firstRow) {
    // Without a request there is no rectangle to interpret the data by.
    if (mpRequest == nullptr || firstRow == nullptr) return;
    if (mpReducedLoad != nullptr) {
        ReducedLoad& load = *mpReducedLoad;
        const ITexture2D::Rect& rect = *mpRequest;
        load.requestColumnSlots.resize(static_cast<std::size_t>(std::max(rect.width, 0)));
        // Level-0 column to level texel to slot; -1 marks a column that the tile does not show.
        for (int c = 0; c < rect.width; ++c)
            load.requestColumnSlots[c] = load.columns.slotOfTexel[load.columns.Owner(rect.x + c)];
        const auto* bytes = static_cast<const unsigned char*>(firstRow);
        for (int r = 0; r < rect.height; ++r) {
            const int rowSlot = load.rows.slotOfTexel[load.rows.Owner(rect.y + r)];
            if (rowSlot < 0) continue;
            float4* sums =
                load.sums.data() + static_cast<std::size_t>(rowSlot) * load.columns.slots;
            // Widened before multiplying: with a row stride of 4,000,000 bytes the offset passes
            // the int range at row 537. The signed type also allows negative strides.
            const unsigned char* row = bytes + static_cast<std::ptrdiff_t>(r) * rowStride;
            for (int c = 0; c < rect.width; ++c) {
                const int slot = load.requestColumnSlots[c];
                if (slot >= 0)
                    sums[slot] +=
                        load.decoder.convert(row + static_cast<std::ptrdiff_t>(c) * pixelStride);
            }
        }
        return;
    }
    // Null means that this is the first piece of the tile; if the cache has none to give, the
    // delivery is dropped.
    if (mpTileBeingFilled == nullptr) mpTileBeingFilled = getNewEmptyTile();
    if (mpTileBeingFilled == nullptr) return;
    mpTileBeingFilled->copyIn(mnDestX, mnDestY, *mpRequest, pixelStride, rowStride, firstRow);
}

// Copies texels into the tile being filled without asking the callback, taking a tile first if
// there is none.
void Texture2D::loadTile(int x, int y, const ITexture2D::Rect& rect, int pixelStride, int rowStride,
                         void* firstRow) {
    if (mpTileBeingFilled == nullptr) mpTileBeingFilled = getNewEmptyTile();
    if (mpTileBeingFilled == nullptr) return;
    mpTileBeingFilled->copyIn(x, y, rect, pixelStride, rowStride, firstRow);
}

// Goes through the finer tiles and, for each, writes the stored texels whose source it is. Tile 0
// of a 512-wide level reads the finer tile columns 4, 0, 1 and 2, so a square image needs up to 16
// finer tiles. Because createTile can recurse, one tile per level stays pinned on the way down.
void Texture2D::reconstructTile(TexTileID& id, const int4& tileCoordinates, int levelIndex) {
    TextureTile2D* tile = getNewEmptyTile();
    if (tile == nullptr) return;
    // The finer tiles made below must not take the tile being filled.
    mpBlockCache->pin(tile);

    const LevelData& coarse = level(levelIndex);
    LevelData& fine = level(levelIndex - 1);
    AxisSource columns;
    AxisSource rows;
    FindAxisSources(columns, tileCoordinates[0], coarse.mnLevelWidth, fine.mnLevelWidth,
                    fine.getWidth());
    FindAxisSources(rows, tileCoordinates[1], coarse.mnLevelHeight, fine.mnLevelHeight,
                    fine.getHeight());
    int fineColumns[kStored];
    int fineRows[kStored];
    const int columnCount = DistinctTiles(columns, fineColumns);
    const int rowCount = DistinctTiles(rows, fineRows);

    // One finer tile at a time, each made at most once, so that a small pool cannot make the
    // reconstruction evict a finer tile it still needs.
    for (int r = 0; r < rowCount; ++r) {
        for (int c = 0; c < columnCount; ++c) {
            TexTileID& fineID = fine.at(fineColumns[c], fineRows[r]);
            if (!isValid(fineID))
                createTile(fineID, int4(fineColumns[c], fineRows[r], 0, 0), levelIndex - 1);
            // A finer tile that could not be made is replaced by the empty tile, so the
            // reconstruction still completes.
            const TextureTile2D* source = isValid(fineID)
                                              ? fineID.tile.load(std::memory_order_acquire)
                                              : mpBlockCache->emptyTile();
            for (int j = 0; j < rows.reachable; ++j) {
                // Texels that belong to another finer tile are written when the loops reach that
                // one.
                if (rows.tile[j] != fineRows[r]) continue;
                for (int i = 0; i < columns.reachable; ++i) {
                    if (columns.tile[i] != fineColumns[c]) continue;
                    tile->set(i, j,
                              source->bilinear(
                                  float4(columns.position[i], rows.position[j], 0.0f, 0.0f)));
                }
            }
        }
    }

    mpBlockCache->unpin(tile);
    publishTile(id, tile);
}

void Texture2D::clearTile(TexTileID& id, int tx, int ty, int levelIndex) {
    quorlog("\t\t\tQUORLOG:Accessing Tile Pointer for Tile(%d, %d) on  on Level %d...\n", tx, ty,
            levelIndex);
    // The entry may still point at a tile that has since been refilled for another entry; its
    // links and its place in the cache then belong to that entry, so only a valid one touches the
    // tile.
    if (isValid(id)) {
        quorlog("\t\t\tQUORLOG:Clearing Tile(%d, %d) on  on Level %d\n", tx, ty, levelIndex);
        TextureTile2D* tile = id.tile.load(std::memory_order_acquire);
        tile->mpOwner = nullptr;
        tile->mpID = nullptr;
        quorlog("\t\t\tMoving Tile To Front\n");
        mpBlockCache->moveToFront(tile);
    }
    quorlog("\t\t\tQUORLOG: Final Clearing Tile(%d, %d) on  on Level %d\n", tx, ty, levelIndex);
    // With a null tile and stamp 0 the next lookup misses and makes the tile again.
    id.reset(nullptr);
    quorlog("\t\t\tQUORLOG: Done With Tile(%d, %d) on  on Level %d\n", tx, ty, levelIndex);
}

void Texture2D::clearCachedTiles(unsigned x, unsigned y, unsigned width, unsigned height) {
    if (mnNumLevels <= 0 || mpBlockCache == nullptr) return;
    const int levelWidth = level(0).mnLevelWidth;
    const int levelHeight = level(0).mnLevelHeight;
    // A level of size 0 has no tiles.
    if (levelWidth <= 0 || levelHeight <= 0) return;

    quorlog("\t\t\tQUORLOG:Clearing out %d mipmaplevels\n", mnNumLevels);
    AffectedTexels columns = AffectedAtLevel0(x, width, levelWidth);
    AffectedTexels rows = AffectedAtLevel0(y, height, levelHeight);
    // Rows and columns can be followed separately because the changed area is a rectangle. If it
    // misses the image on either axis, nothing depends on it.
    const bool anyTexel = AnyAffected(columns) && AnyAffected(rows);
    for (int l = 0; l < mnNumLevels && anyTexel; ++l) {
        LevelData& data = level(l);
        if (l > 0) {
            // Each step derives the marks from the previous level, so the levels must be visited
            // in order, finest first.
            columns = AffectedAtCoarser(columns, data.mnLevelWidth);
            rows = AffectedAtCoarser(rows, data.mnLevelHeight);
        }
        quorlog("\t\t\tQUORLOG:Level %d\n", l);
        for (int ty = 0; ty < data.getHeight(); ++ty) {
            if (!TileDepends(rows, ty)) continue;
            for (int tx = 0; tx < data.getWidth(); ++tx)
                if (TileDepends(columns, tx)) clearTile(data.at(tx, ty), tx, ty, l);
        }
        quorlog("\t\t\tQUORLOG:Done with Level %d\n", l);
    }
    quorlog("\t\t\tQUORLOG:Done with clearCachedTiles!\n");
}

// Returns all valid tiles to the block cache and empties the entries, but keeps the grids, the
// sizes and the cap. It finds the tiles through the grids, so it must run before freeLevels, and
// with the cache they came from still in mpBlockCache.
void Texture2D::detachAllTiles() {
    for (int l = 0; l < mnNumLevels; ++l) {
        LevelData& data = level(l);
        for (int ty = 0; ty < data.getHeight(); ++ty) {
            for (int tx = 0; tx < data.getWidth(); ++tx) {
                TexTileID& id = data.at(tx, ty);
                if (mpBlockCache != nullptr && isValid(id)) {
                    TextureTile2D* tile = id.tile.load(std::memory_order_acquire);
                    tile->mpOwner = nullptr;
                    tile->mpID = nullptr;
                    mpBlockCache->moveToFront(tile);
                }
                id.reset(nullptr);
            }
        }
    }
}

}  // namespace Quor
