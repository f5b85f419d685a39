/*
 * Holds the rendered image as float or byte pixels, together with one statistics record for each
 * tile of the full frame. A caller first fixes storage with setSizeAndFormat and the records with
 * prepareTileGrid, then for each pass asks needsTilePass whether a tile is still worth rendering
 * and hands the result to writeTile. The two meet in the record's change: a blending write raises
 * it from the difference between old and new pixels, and the next needsTilePass turns it into a
 * pass count. The progress and remaining-time figures are derived from the pass counts, targets
 * and times in the same records.
 */
#include "engine/quor/src/framebuffer/QuorFramebuffer.h"

#include <sys/time.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/quor/src/asset/QuorAllocator.h"

namespace Quor {

namespace {

constexpr int kFloatBytesPerPixel = 16;
constexpr int kByteBytesPerPixel = 4;

// Both formats keep alpha at position 3, which lets the alpha conversions multiply or divide
// positions 0 to 2 without asking which colour is where.
bool IsSupportedFormat(ePixelFormat format) {
    return format == PIXEL_FORMAT_RGBA || format == PIXEL_FORMAT_BGRA;
}

bool IsSupportedType(eDataType type) {
    return type == FLOAT || type == UNSIGNED_BYTE;
}

// The channels of a mask as written flags for red, green, blue, alpha, and whether alpha is
// forced to 1 instead of copied.
struct MaskChannels {
    bool write[4];
    // Takes effect only where write[3] is also set, since writeTile tests the write flag first.
    bool opaqueAlpha;
};

MaskChannels ChannelsOf(int mask) {
    switch (mask) {
        case CHANNELS_ALL:
            return {{true, true, true, true}, false};
        case CHANNELS_RED:
            return {{true, false, false, false}, false};
        case CHANNELS_GREEN_BLUE:
            return {{false, true, true, false}, false};
        case CHANNELS_GREEN_BLUE_OPAQUE:
            return {{false, true, true, true}, true};
        case CHANNELS_GREEN_BLUE_ALPHA:
            return {{false, true, true, true}, false};
        case CHANNELS_RED_GREEN:
            return {{true, true, false, false}, false};
        case CHANNELS_BLUE:
            return {{false, false, true, false}, false};
        case CHANNELS_BLUE_OPAQUE:
            return {{false, false, true, true}, true};
        case CHANNELS_BLUE_ALPHA:
            return {{false, false, true, true}, false};
        case CHANNELS_ALPHA:
            return {{false, false, false, true}, false};
        default:
            // An unknown mask writes nothing, and writeTile then returns before it measures or
            // stores anything.
            return {{false, false, false, false}, false};
    }
}

bool WritesAnything(const MaskChannels& channels) {
    return channels.write[0] || channels.write[1] || channels.write[2] || channels.write[3];
}

// trunc(clamp(v × 255, 0, 255)); NaN gives 0.
uint8_t ToByte(float value) {
    const float scaled = value * 255.0f;
    // The negated test also catches NaN, whose cast to an integer would be undefined. For example
    // 0.5 scales to 127.5 and is stored as 127.
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 255.0f) return 255;
    return static_cast<uint8_t>(scaled);
}

// Position of colour channel c (red, green, blue, alpha) in a pixel of the format.
int PositionOf(ePixelFormat format, int c) {
    // Only red and blue trade places: 0 becomes 2, 2 becomes 0, while green stays at 1 and alpha
    // at 3.
    if (format == PIXEL_FORMAT_BGRA && c != 3) return 2 - c;
    return c;
}

float ReadFloat(const float4* tile, int rowBytes, int column, int row, int c) {
    // rowBytes is a distance in bytes, so rows of the tile may be padded; the row product is
    // widened first so that it cannot overflow an int.
    const auto* base =
        reinterpret_cast<const unsigned char*>(tile) + static_cast<std::ptrdiff_t>(row) * rowBytes;
    float value;
    // Copying the bytes puts no alignment demand on the tile's address.
    std::memcpy(&value, base + (static_cast<std::size_t>(column) * 4 + c) * sizeof(float),
                sizeof(float));
    return value;
}

}  // namespace

// This is wall-clock time, so a difference of two readings also contains any adjustment made to
// the system clock between them.
double TimeOfDaySeconds() {
    timeval now;
    gettimeofday(&now, nullptr);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_usec) / 1e6;
}

Framebuffer::Framebuffer() = default;

Framebuffer::~Framebuffer() {
    // The tile records sit behind a raw pointer to an aligned block, so they must be destroyed and
    // released explicitly.
    clearData();
    clearTileStats();
}

// Gives the buffer its size, format and memory, either its own or the caller's pixels. A false
// result leaves no storage behind: each failing path has dropped the old arrays and not yet
// installed a new one. Depth is not stored, so any depth format but DEPTH_FORMAT_NONE is refused.
bool Framebuffer::setSizeAndFormat(int width, int height, ePixelFormat format, eDataType type,
                                   eDepthFormat depthFormat, eDataType /*depthType*/, void* pixels,
                                   int rowBytes) {
    if (depthFormat != DEPTH_FORMAT_NONE || !IsSupportedFormat(format) || !IsSupportedType(type) ||
        width < 0 || height < 0) {
        clearData();
        return false;
    }
    // A request for own memory that matches the present storage keeps it, contents included, so
    // calling this again for an unchanged frame neither reallocates nor clears.
    if (pixels == nullptr && hasStorage() && mePixelFormat == format && meDataType == type &&
        getWidth() == width && getHeight() == height) {
        // Storage wrapped around a caller's pixels must not be reused when own memory is asked
        // for; with zero pixels the difference does not matter.
        const bool owned = type == FLOAT ? mpFloatPixels->ownsData() : mpBytePixels->ownsData();
        if (owned || static_cast<std::size_t>(width) * height == 0) return true;
    }
    clearData();
    // Row sizes are held in an int. The float size is tested for both types, so the widest row
    // accepted is 134217727 pixels in either case.
    if (static_cast<long long>(width) * kFloatBytesPerPixel > INT_MAX) return false;
    mePixelFormat = format;
    meDataType = type;
    mnBytesPerPixel = type == FLOAT ? kFloatBytesPerPixel : kByteBytesPerPixel;
    // An empty image may have a null data pointer without this being a failed allocation.
    const bool wanted = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) > 0;
    void* data = nullptr;
    if (type == FLOAT) {
        auto storage = pixels != nullptr
                           ? std::unique_ptr<Array2D<float4>>(new (std::nothrow) Array2D<float4>(
                                 width, height, static_cast<float4*>(pixels)))
                           : std::unique_ptr<Array2D<float4>>(new (std::nothrow)
                                                                  Array2D<float4>(width, height));
        if (storage == nullptr || (wanted && storage->getData() == nullptr)) return false;
        data = storage->getData();
        mpFloatPixels = std::move(storage);
    } else {
        auto storage =
            pixels != nullptr
                ? std::unique_ptr<Array2D<uint32_t>>(new (std::nothrow) Array2D<uint32_t>(
                      width, height, static_cast<uint32_t*>(pixels)))
                : std::unique_ptr<Array2D<uint32_t>>(new (std::nothrow)
                                                         Array2D<uint32_t>(width, height));
        if (storage == nullptr || (wanted && storage->getData() == nullptr)) return false;
        data = storage->getData();
        mpBytePixels = std::move(storage);
    }
    mpRawData = static_cast<unsigned char*>(data);
    // The arrays are given only width and height, so the caller's row stride lives here alone and
    // pixel access has to go through rowAddress. Own memory is packed: 100 float pixels make rows
    // of 1600 bytes.
    mnRowBytes = pixels != nullptr ? rowBytes : width * mnBytesPerPixel;
    return true;
}

int Framebuffer::getWidth() const {
    // At most one of the two arrays exists, because setSizeAndFormat drops both before it creates
    // one. Without storage the size is 0.
    if (mpFloatPixels) return mpFloatPixels->getWidth();
    if (mpBytePixels) return mpBytePixels->getWidth();
    return 0;
}

int Framebuffer::getHeight() const {
    if (mpFloatPixels) return mpFloatPixels->getHeight();
    if (mpBytePixels) return mpBytePixels->getHeight();
    return 0;
}

void* Framebuffer::getRawData() const {
    return mpRawData;
}

void Framebuffer::clearData() {
    mpFloatPixels.reset();
    mpBytePixels.reset();
    // This pointer aliases the memory of the arrays and would dangle if it outlived them.
    mpRawData = nullptr;
}

unsigned char* Framebuffer::rowAddress(int y) const {
    // The product is formed in ptrdiff_t, since row times stride can exceed an int in a large
    // image.
    return mpRawData + static_cast<std::ptrdiff_t>(y) * mnRowBytes;
}

// Coordinates are not checked; callers clip to the image first. The result points at four floats
// in the order of the pixel format.
float* Framebuffer::floatPixel(int x, int y) const {
    return reinterpret_cast<float*>(rowAddress(y) + static_cast<std::ptrdiff_t>(x) * 16);
}

uint8_t* Framebuffer::bytePixel(int x, int y) const {
    return rowAddress(y) + static_cast<std::ptrdiff_t>(x) * 4;
}

// Tile statistics ---------------------------------------------------------------------------

void Framebuffer::clearTileStats() {
    if (mpTileStats != nullptr) {
        // The count must still be the old one here, as it tells how many records to destroy.
        std::destroy_n(mpTileStats, mnTileCount);
        GlobalReleaseAligned(mpTileStats);
    }
    mpTileStats = nullptr;
    mnTileCount = 0;
}

// Sizes the grid for the full frame, of which this buffer may be a region starting at the offset.
// Records are rebuilt only when the number of tiles changes; otherwise their times and pass counts
// survive the call.
bool Framebuffer::prepareTileGrid(int fullWidth, int fullHeight, int offsetX, int offsetY) {
    // Rounds up, so a partly covered tile gets a record too: a width of 2 · kTileSize + 1 gives 3
    // tiles.
    mnTilesAcross = fullWidth > 0 ? (fullWidth + kTileSize - 1) / kTileSize : 0;
    mnTilesDown = fullHeight > 0 ? (fullHeight + kTileSize - 1) / kTileSize : 0;
    const long long count = static_cast<long long>(mnTilesAcross) * mnTilesDown;
    if (count > 0 && count != mnTileCount) {
        clearTileStats();
        // Keeps the byte size of the block within an int. On this failure and the next one the
        // record count is already 0, so every later lookup finds no record.
        if (count > INT_MAX / static_cast<long long>(sizeof(TileStats))) return false;
        void* block = GlobalPlaceAligned(static_cast<std::size_t>(count) * sizeof(TileStats),
                                         alignof(TileStats));
        if (block == nullptr) return false;
        mpTileStats = static_cast<TileStats*>(block);
        std::uninitialized_value_construct_n(mpTileStats, static_cast<std::size_t>(count));
        mnTileCount = static_cast<int32_t>(count);
        // Besides the records this resets the progress snapshot, which would otherwise refer to
        // the tiles just discarded.
        resetTileStats();
    }
    mnTileOriginX = offsetX / kTileSize;
    mnTileOriginY = offsetY / kTileSize;
    return true;
}

// Maps a tile of this buffer to its record in the full frame, row by row. With origin (2, 1) and
// 10 tiles across, tile (3, 0) is column 5 of row 1, record 15. Outside the grid the result is -1,
// which getTileStats turns into null.
int Framebuffer::getTileRecordIndex(int tx, int ty) const {
    const long long column = static_cast<long long>(mnTileOriginX) + tx;
    const long long row = static_cast<long long>(mnTileOriginY) + ty;
    // Column and row are tested separately because a column past the right edge would otherwise
    // give a valid index in the next row.
    if (column < 0 || row < 0 || column >= mnTilesAcross || row >= mnTilesDown) return -1;
    const long long index = column + row * mnTilesAcross;
    return index < mnTileCount ? static_cast<int>(index) : -1;
}

TileStats* Framebuffer::getTileStats(int record) {
    return record >= 0 && record < mnTileCount ? &mpTileStats[record] : nullptr;
}

const TileStats* Framebuffer::getTileStats(int record) const {
    return record >= 0 && record < mnTileCount ? &mpTileStats[record] : nullptr;
}

// The indices are used as positions in the full grid, without the origin that getTileRecordIndex
// adds.
bool Framebuffer::getTileActive(int tx, int ty) const {
    const long long k = static_cast<long long>(ty) * mnTilesAcross + tx;
    if (k < 0 || k >= mnTileCount) return false;
    return mpTileStats[k].active;
}

bool Framebuffer::getRenderingActive() const {
    for (int i = 0; i < mnTileCount; ++i)
        if (mpTileStats[i].active) return true;
    return false;
}

void Framebuffer::resetTileStats() {
    for (int i = 0; i < mnTileCount; ++i)
        mpTileStats[i] = TileStats{};
    mbProgressStarted = false;
    mdSnapshotTime = 0.0;
    // With 100 as the starting percentage no gain can show, so getSecondsRemaining returns 0 until
    // a first snapshot is taken.
    mfPercentSnapshot = 100.0f;
}

// Moves each finished start-to-end interval into the tile's total. Clearing both times makes a
// repeated call add nothing, which getPercentDone relies on, as it gets here twice.
void Framebuffer::accumulateTileTimes() {
    for (int i = 0; i < mnTileCount; ++i) {
        TileStats& stats = mpTileStats[i];
        if (stats.endTime > stats.startTime) stats.totalTime += stats.endTime - stats.startTime;
        stats.startTime = stats.endTime = 0.0;
    }
}

float Framebuffer::getTotalTileTime() {
    accumulateTileTimes();
    double total = 0.0;
    for (int i = 0; i < mnTileCount; ++i)
        total += mpTileStats[i].totalTime;
    return static_cast<float>(total);
}

// Scales each tile's time so far from the passes it has done to the passes it is meant to get: 3
// seconds for 4 passes with a target of 16 count as 12 seconds.
float Framebuffer::getEstimatedTotalTime() {
    accumulateTileTimes();
    double total = 0.0;
    for (int i = 0; i < mnTileCount; ++i) {
        const TileStats& stats = mpTileStats[i];
        // A tile without a counted pass has no rate to scale, and the division below would be by
        // zero.
        if (stats.lastPass <= 0) continue;
        total += stats.target >= stats.lastPass
                     ? static_cast<double>(stats.target) * stats.totalTime / stats.lastPass
                     : stats.totalTime;
    }
    return static_cast<float>(total);
}

float Framebuffer::getTotalTargetPasses() const {
    double total = 0.0;
    for (int i = 0; i < mnTileCount; ++i)
        total += mpTileStats[i].target;
    return static_cast<float>(total);
}

float Framebuffer::getTotalLastPasses() const {
    double total = 0.0;
    for (int i = 0; i < mnTileCount; ++i)
        total += mpTileStats[i].lastPass;
    return static_cast<float>(total);
}

// Prefers time, which weighs slow tiles more heavily; while no estimate exists it falls back to
// passes done over passes wanted, and to 0 when there are no targets either.
float Framebuffer::getPercentDone() {
    const float estimated = getEstimatedTotalTime();
    if (estimated > 0.0f) return 100.0f * getTotalTileTime() / estimated;
    const float targets = getTotalTargetPasses();
    if (targets > 0.0f) return 100.0f * getTotalLastPasses() / targets;
    return 0.0f;
}

// Also true when no tile is active, since only an active tile can object.
bool Framebuffer::allActiveTilesPastMax() const {
    for (int i = 0; i < mnTileCount; ++i)
        if (mpTileStats[i].active && mpTileStats[i].lastPass <= kMaxAdaptivePasses) return false;
    return true;
}

void Framebuffer::updateProgressSnapshot() {
    // The first call takes a snapshot in any case. Later ones replace it only while all active
    // tiles are beyond kMaxAdaptivePasses, where needsTilePass starts to set targets from the
    // measured change.
    if (!allActiveTilesPastMax() && mbProgressStarted) return;
    mbProgressStarted = true;
    mfPercentSnapshot = getPercentDone();
    mdSnapshotTime = TimeOfDaySeconds();
}

// Extends the rate since the snapshot to the rest: from 20 to 40 percent in 10 seconds leaves 60
// percent, or 30 seconds.
float Framebuffer::getSecondsRemaining() {
    const float percent = getPercentDone();
    const float gained = percent - mfPercentSnapshot;
    // Too small a gain would give a wild estimate or a division by zero; NaN is caught here as
    // well. The 0 returned then means unknown, not finished.
    if (!(gained > 0.1f)) return 0.0f;
    return static_cast<float>((100.0 - percent) * (TimeOfDaySeconds() - mdSnapshotTime) / gained);
}

// Alpha conversions ---------------------------------------------------------------------------

void Framebuffer::doPreMultiplyAlpha() {
    if (!hasStorage() || !IsSupportedFormat(mePixelFormat)) return;
    const int width = getWidth(), height = getHeight();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (meDataType == FLOAT) {
                float* p = floatPixel(x, y);
                for (int c = 0; c < 3; ++c)
                    p[c] *= p[3];
            } else {
                // The product is computed as int and truncated: colour 200 with alpha 128 becomes
                // 25600 / 255 = 100.
                uint8_t* p = bytePixel(x, y);
                for (int c = 0; c < 3; ++c)
                    p[c] = static_cast<uint8_t>(p[c] * p[3] / 255);
            }
        }
    }
}

void Framebuffer::doPostDivideAlpha() {
    if (!hasStorage() || !IsSupportedFormat(mePixelFormat)) return;
    const int width = getWidth(), height = getHeight();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (meDataType == FLOAT) {
                float* p = floatPixel(x, y);
                // Pixels with zero, negative or NaN alpha keep their colour, as there is nothing
                // meaningful to divide by.
                if (!(p[3] > 0.0f)) continue;
                for (int c = 0; c < 3; ++c)
                    p[c] /= p[3];
            } else {
                // Truncation on both ways makes the byte round trip inexact: 200 at alpha 128 is
                // premultiplied to 100 and comes back as 199.
                uint8_t* p = bytePixel(x, y);
                if (p[3] == 0) continue;
                // A colour byte above its alpha saturates instead of wrapping.
                for (int c = 0; c < 3; ++c)
                    p[c] = static_cast<uint8_t>(std::min(255, p[c] * 255 / p[3]));
            }
        }
    }
}

// Adaptive decision -----------------------------------------------------------------------------

namespace {

// The passes a tile's change asks for: the largest trunc((change / threshold)²) over the
// channels, at least 0, saturating at INT_MAX (also for a threshold of 0 and a change above 0).
int PassesAskedFor(const float4& change, float threshold) {
    // The ratio is squared because sampling noise falls with the square root of the number of
    // passes. A change of 0.5 against a threshold of 0.125 is a ratio of 4 and asks for 16 passes.
    double largest = 0.0;
    for (int c = 0; c < 4; ++c) {
        const double e = change[c];
        // Skips NaN as well as channels without change, so neither can raise the count.
        if (!(e > 0.0)) continue;
        if (!(threshold > 0.0f)) return INT_MAX;
        const double ratio = e / threshold;
        largest = std::max(largest, ratio * ratio);
    }
    // Converting a double beyond the int range would be undefined, hence the test before the cast.
    return largest >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(largest);
}

}  // namespace

// Decides whether the tile gets pass n, counted from 0, and records n and the new target for the
// progress figures. Once a tile is inactive it stays so until pass 0 wakes it. On every path the
// answer is false as soon as n reaches maximumSamples, whatever the change. Stopping earlier
// because the image has settled is possible only from kMaxAdaptivePasses on.
bool Framebuffer::needsTilePass(int record, int pass, int maximumSamples, float threshold) {
    TileStats* stats = getTileStats(record);
    if (stats == nullptr) return false;
    TileStats& r = *stats;
    const int n = pass;
    const int limit = maximumSamples;
    if (n < kMinAdaptivePasses) {
        // Pass 0 starts a new rendering and is the one place where a stopped tile becomes active
        // again.
        if (n == 0) r.active = true;
        if (r.active) {
            r.lastPass = n;
            const int m = PassesAskedFor(r.change, threshold);
            if (m > limit) {
                if (n >= limit) {
                    r.active = false;
                    r.target = n;
                } else {
                    r.target = limit;
                }
            } else {
                r.target = limit;
                if (m <= n && n >= limit) r.active = false;
            }
        }
        // During the early passes the change is forgotten at each call, so the large differences
        // of the first few samples do not count later. After kMinAdaptivePasses it is kept, and
        // measureChange can only raise it.
        r.change = float4(0.0f, 0.0f, 0.0f, 0.0f);
        return r.active;
    }
    if (!r.active) return false;
    r.lastPass = n;
    const int m = PassesAskedFor(r.change, threshold);
    // In this middle range the measured change cannot end the tile before the limit; the target
    // shown is the limit itself.
    if (n < kMaxAdaptivePasses) {
        if (m > limit && n >= limit) {
            r.active = false;
            r.target = n;
            return false;
        }
        r.target = limit;
        if (m <= n && n >= limit) r.active = false;
        return r.active;
    }
    // The change asks for more than is allowed, so the tile runs to the limit and stops there.
    if (m > limit) {
        if (n >= limit) {
            r.active = false;
            r.target = n;
            return false;
        }
        r.target = limit;
        return true;
    }
    // The change now sets the target. With a limit of 1000 and a change of 30 thresholds, m is
    // 900: at n = 800 the tile goes on, and at n = 900 it stops unless a later write has raised
    // the change.
    if (m > n) {
        r.target = m;
        return true;
    }
    r.active = false;
    r.target = n;
    return false;
}

// Writes --------------------------------------------------------------------------------------

void Framebuffer::fillRect(int x, int y, int width, int height, const IRect2D& /*clip*/,
                           const float* colour) {
    if (!hasStorage() || width <= 0 || height <= 0) return;
    // Clipping to the image keeps the unchecked pixel access below in bounds; the clip argument
    // has no influence.
    const IRect2D area =
        IRect2D(x, y, width, height).intersect(IRect2D(0, 0, getWidth(), getHeight()));
    if (!area.isValid()) return;
    for (int row = area.getTop(); row < area.getBottom(); ++row) {
        for (int column = area.getLeft(); column < area.getRight(); ++column) {
            if (meDataType == FLOAT) {
                float* p = floatPixel(column, row);
                // The colour is given as red, green, blue, alpha and reordered for the format.
                // Float pixels take it unclamped.
                for (int c = 0; c < 4; ++c)
                    p[PositionOf(mePixelFormat, c)] = colour[c];
            } else {
                uint8_t* p = bytePixel(column, row);
                for (int c = 0; c < 4; ++c)
                    p[PositionOf(mePixelFormat, c)] = ToByte(colour[c]);
            }
        }
    }
}

// Raises the record's change, per channel, to the largest relative difference between the stored
// pixels and the incoming tile. It reads the image through floatPixel with plain channel indices,
// so it needs float RGBA storage, which writeTile guarantees by refusing other blends. All four
// channels are measured, whatever the mask.
void Framebuffer::measureChange(int x0, int y0, int x1, int y1, int tileX, int tileY,
                                const float4* tile, int rowBytes, bool singleView,
                                TileStats& stats) const {
    // Neighbours outside the written area count as the pixel itself: the pixels beyond belong
    // to other tiles, which other workers may be writing.
    auto old = [&](int column, int row, int c) {
        column = std::clamp(column, x0, x1 - 1);
        row = std::clamp(row, y0, y1 - 1);
        return floatPixel(column, row)[c];
    };
    // Starts from the stored value, so several writes between two decisions add up to one maximum.
    float4 largest = stats.change;
    for (int row = y0; row < y1; ++row) {
        for (int column = x0; column < x1; ++column) {
            for (int c = 0; c < 4; ++c) {
                const float p = old(column, row, c);
                // The tile is indexed from its own unclipped corner, so a tile cut at the left or
                // top still pairs each pixel with its own sample.
                const float q = ReadFloat(tile, rowBytes, column - tileX, row - tileY, c);
                float e;
                if (singleView) {
                    const float left = old(column - 1, row, c), right = old(column + 1, row, c);
                    const float up = old(column, row - 1, c), down = old(column, row + 1, c);
                    // Half of g is the local slope by central differences. It enlarges the divisor
                    // at edges, where a change is less visible: from p = 1 to q = 1.5 the error is
                    // about 0.75 on flat ground and about 0.375 with g = 2, leaving the tolerance
                    // aside.
                    const float g =
                        std::sqrt((down - up) * (down - up) + (right - left) * (right - left));
                    e = 1.5f * std::fabs(q - p) / (0.5f * g + p + kChangeTolerance);
                } else {
                    // With several views only the pixel's own value scales the difference. The
                    // tolerance is what remains of the divisor at a black pixel.
                    e = std::fabs(q - p) / (p + kChangeTolerance);
                }
                // A NaN error fails this comparison and leaves the maximum as it was.
                if (e > largest[c]) largest[c] = e;
            }
        }
    }
    stats.change = largest;
}

// Stores a tile of RGBA floats, clipped to both the clip rectangle and the image, converting to
// the buffer's format and type. Without blend the values replace the old ones; with blend they are
// mixed in by weight.
void Framebuffer::writeTile(int x, int y, int width, int height, int record, const float4* tile,
                            int rowBytes, const IRect2D& clip, bool blend, int channelMask,
                            bool singleView, float weight) {
    if (!hasStorage() || tile == nullptr || width <= 0 || height <= 0) return;
    const MaskChannels channels = ChannelsOf(channelMask);
    if (!WritesAnything(channels)) return;
    const bool floatRGBA = meDataType == FLOAT && mePixelFormat == PIXEL_FORMAT_RGBA;
    // Blending needs the precision of floats and the channel order that measureChange assumes; for
    // other storage the call writes nothing.
    if (blend && !floatRGBA) return;
    const IRect2D area =
        IRect2D(x, y, width, height)
            .intersect(IRect2D(clip.getX(), clip.getY(), clip.getWidth(), clip.getHeight()))
            .intersect(IRect2D(0, 0, getWidth(), getHeight()));
    if (!area.isValid()) return;
    const int x0 = area.getLeft(), y0 = area.getTop();
    const int x1 = area.getRight(), y1 = area.getBottom();
    // The measurement must come before the loop below, which overwrites the old pixels it compares
    // with. A record of -1 merely skips it.
    if (blend) {
        if (TileStats* stats = getTileStats(record))
            measureChange(x0, y0, x1, y1, x, y, tile, rowBytes, singleView, *stats);
    }
    for (int row = y0; row < y1; ++row) {
        for (int column = x0; column < x1; ++column) {
            float value[4];
            for (int c = 0; c < 4; ++c)
                value[c] = ReadFloat(tile, rowBytes, column - x, row - y, c);
            if (meDataType == FLOAT) {
                float* p = floatPixel(column, row);
                for (int c = 0; c < 4; ++c) {
                    // Channels outside the mask keep their stored values, so one view can fill red
                    // and another green and blue of the same pixels.
                    if (!channels.write[c]) continue;
                    const int at = PositionOf(mePixelFormat, c);
                    // Forced alpha wins over blending and is written as exactly 1 on each pass.
                    if (c == 3 && channels.opaqueAlpha) {
                        p[at] = 1.0f;
                    } else if (blend) {
                        // A weight of 1 / (n + 1) keeps a running mean over passes: a stored mean
                        // of 0.4 from 3 passes, a new value of 0.8 and a weight of 0.25 give 0.5.
                        p[at] = p[at] + (value[c] - p[at]) * weight;
                    } else {
                        std::memcpy(&p[at], &value[c], sizeof(float));
                    }
                }
            } else {
                uint8_t* p = bytePixel(column, row);
                for (int c = 0; c < 4; ++c) {
                    if (!channels.write[c]) continue;
                    p[PositionOf(mePixelFormat, c)] =
                        c == 3 && channels.opaqueAlpha ? 255 : ToByte(value[c]);
                }
            }
        }
    }
}

}  // namespace Quor
