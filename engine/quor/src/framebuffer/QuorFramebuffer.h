#pragma once
// The ray tracer's render target. Pixels are RGBA or BGRA, as four floats (16 bytes) or four
// bytes per pixel, in rows rowBytes apart from getRawData() (a negative rowBytes walks a
// bottom-up buffer). Besides the pixels the frame buffer keeps one statistics record per
// 16 × 16 tile of the whole canvas; the tile loop's adaptive decision reads and writes them,
// and the progress figures are derived from them.
//
// Image coordinates here are frame-buffer pixels: (0, 0) is the first pixel of the first row.
// Every write (writeTile, fillRect) is clipped to the frame buffer, so nothing outside its
// width × height pixels is ever touched.
//
// Threads: sizing, the alpha conversions, the statistics resets and the progress queries run on
// the application's thread between renders. During a render each worker writes only the pixels
// and the record of its own tiles, so nothing locks.

#include <cstdint>
#include <memory>

#include "engine/quor/src/Core/QuorArray2D.h"
#include "engine/quor/src/Math/QuorFloat4.h"
#include "engine/quor/src/asset/QuorAlignedPlacement.h"
#include "engine/quor/src/asset/QuorTimeStampedObject.h"
#include "engine/quor/src/framebuffer/QuorIFramebuffer.h"
#include "engine/quor/src/framebuffer/QuorIRect2D.h"

namespace Quor {

// The statistics of one 16 × 16 tile of the canvas.
struct TileStats {
    // Per channel (red, green, blue, alpha): the largest relative change between the frame
    // buffer and a new pass measured since it was last cleared.
    float4 change = float4(0.0f, 0.0f, 0.0f, 0.0f);
    bool active = true;
    int32_t lastPass = 0;    // the last pass the adaptive decision looked at
    int32_t target = 0;      // the pass count the decision expects the tile to need
    double startTime = 0.0;  // time of day in seconds of the current pass's start and end
    double endTime = 0.0;
    double totalTime = 0.0;  // rendering time summed over passes
};

// The channels a tile write touches (the camera's pass channel masks). They name colours,
// not positions: a BGRA frame buffer still receives red in red.
enum ChannelMask : int32_t {
    CHANNELS_ALL = 0,
    CHANNELS_RED = 1,
    CHANNELS_GREEN_BLUE = 2,
    CHANNELS_GREEN_BLUE_OPAQUE = 3,  // alpha set to 1
    CHANNELS_GREEN_BLUE_ALPHA = 4,
    CHANNELS_RED_GREEN = 5,
    CHANNELS_BLUE = 7,
    CHANNELS_BLUE_OPAQUE = 8,  // alpha set to 1
    CHANNELS_BLUE_ALPHA = 9,
    CHANNELS_ALPHA = 10,
};

class Framebuffer : public IFramebuffer, public TimeStampedObject, public MallocAlignedObject<> {
  public:
    static constexpr int kTileSize = 16;
    static constexpr int kMinAdaptivePasses = 64;
    static constexpr int kMaxAdaptivePasses = 128;
    // Added to the old value in the change measure, so dark pixels do not dominate it.
    static constexpr float kChangeTolerance = 0.1f;

    // Empty: no pixels, no tile records, time stamp 0.
    Framebuffer();
    ~Framebuffer() override;
    Framebuffer(const Framebuffer&) = delete;
    Framebuffer& operator=(const Framebuffer&) = delete;

    bool setSizeAndFormat(int width, int height, ePixelFormat format, eDataType type,
                          eDepthFormat depthFormat, eDataType depthType, void* pixels,
                          int rowBytes) override;
    int getWidth() const override;
    int getHeight() const override;
    int getRowBytes() const override { return mnRowBytes; }
    void* getRawData() const override;

    float getPercentDone() override;
    float getSecondsRemaining() override;
    float getTotalTileTime() override;
    float getEstimatedTotalTime() override;
    bool getRenderingActive() const override;
    int getTileSize() const override { return kTileSize; }
    int getTilesAcross() const override { return mnTilesAcross; }
    int getTilesDown() const override { return mnTilesDown; }
    bool getTileActive(int tx, int ty) const override;

    void doPreMultiplyAlpha() override;
    void doPostDivideAlpha() override;

    void resetTileStats() override;
    int getMinAdaptivePasses() const override { return kMinAdaptivePasses; }
    int getMaxAdaptivePasses() const override { return kMaxAdaptivePasses; }
    void accumulateTileTimes() override;
    float getTotalTargetPasses() const override;
    float getTotalLastPasses() const override;
    bool allActiveTilesPastMax() const override;
    void updateProgressSnapshot() override;

    ePixelFormat getPixelFormat() const { return mePixelFormat; }
    eDataType getDataType() const { return meDataType; }
    int getBytesPerPixel() const { return mnBytesPerPixel; }
    bool hasStorage() const { return mpFloatPixels != nullptr || mpBytePixels != nullptr; }

    // Drops the pixels (and frees owned ones).
    void clearData();
    // Frees the tile records; the tile count becomes 0.
    void clearTileStats();

    // The tile grid of a canvas of fullWidth × fullHeight pixels, before each render: new
    // records (reset) when the tile count changes, and the tile origin of the region that
    // starts at canvas pixel (offsetX, offsetY). False when the records cannot be allocated.
    bool prepareTileGrid(int fullWidth, int fullHeight, int offsetX, int offsetY);
    int getTileCount() const { return mnTileCount; }
    int getTileOriginX() const { return mnTileOriginX; }
    int getTileOriginY() const { return mnTileOriginY; }
    // The record index of tile (tx, ty) of the current region, or -1 when that tile lies
    // outside the canvas grid.
    int getTileRecordIndex(int tx, int ty) const;
    // The record, or null for an index outside 0 … tile count − 1.
    TileStats* getTileStats(int record);
    const TileStats* getTileStats(int record) const;

    // The adaptive decision: whether tile record `record` is rendered in pass `pass`, with
    // the sample limit maximumSamples and the error threshold. Updates the record; false for
    // an index without a record.
    bool needsTilePass(int record, int pass, int maximumSamples, float threshold);

    // Fills width × height pixels at (x, y) with colour (red, green, blue, alpha), clipped to
    // the frame buffer; the clip rectangle is not applied.
    void fillRect(int x, int y, int width, int height, const IRect2D& clip, const float* colour);

    // Copies (or blends) a tile of float RGBA pixels, rowBytes apart, into the frame buffer at
    // (x, y), clipped to the clip rectangle and the frame buffer, writing the channels of
    // channelMask. Blending (old + (new − old) × weight) is done only into float RGBA frame
    // buffers, after raising record's change measure; other formats are left as they are.
    // singleView selects the change measure that also compares neighbouring pixels.
    void writeTile(int x, int y, int width, int height, int record, const float4* tile,
                   int rowBytes, const IRect2D& clip, bool blend, int channelMask, bool singleView,
                   float weight);

    // The pixel at (x, y), which must lie inside the frame buffer.
    float* floatPixel(int x, int y) const;
    uint8_t* bytePixel(int x, int y) const;

  private:
    unsigned char* rowAddress(int y) const;
    void measureChange(int x0, int y0, int x1, int y1, int tileX, int tileY, const float4* tile,
                       int rowBytes, bool singleView, TileStats& stats) const;

    ePixelFormat mePixelFormat = PIXEL_FORMAT_RGBA;
    eDataType meDataType = FLOAT;
    int32_t mnRowBytes = 0;
    int32_t mnBytesPerPixel = 0;
    std::unique_ptr<Array2D<float4>> mpFloatPixels;   // type FLOAT
    std::unique_ptr<Array2D<uint32_t>> mpBytePixels;  // type UNSIGNED_BYTE
    unsigned char* mpRawData = nullptr;               // first pixel of the first row
    TileStats* mpTileStats = nullptr;                 // mnTileCount records
    int32_t mnTileOriginX = 0;
    int32_t mnTileOriginY = 0;
    int32_t mnTileCount = 0;
    int32_t mnTilesDown = 0;
    int32_t mnTilesAcross = 0;
    bool mbProgressStarted = false;
    float mfPercentSnapshot = 100.0f;
    double mdSnapshotTime = 0.0;
};

// The time of day in seconds (seconds + microseconds / 10^6), as the tile times are kept.
double TimeOfDaySeconds();

}  // namespace Quor
