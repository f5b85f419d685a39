#pragma once
// The application's view of the ray tracer's render target: pixels of one format, usually the
// application's own memory wrapped in place, and the per-tile statistics from which the
// progress of a progressive render is read between passes (tiles still active, percent done,
// time remaining). The application creates it through the context (createFramebuffer), sizes
// it with setSizeAndFormat and hands it to the renderer.
//
// Every call here belongs to the application's thread and runs between renders.

#include <cstdint>

#include "engine/quor/src/asset/QuorRefCountedObject.h"
#include "engine/quor/src/parameters/QuorDataTypes.h"

namespace Quor {

// The channel order of a pixel.
enum ePixelFormat : int32_t {
    PIXEL_FORMAT_RGBA = 5,
    PIXEL_FORMAT_BGRA = 6,
};

// Depth buffers; only none is supported.
enum eDepthFormat : int32_t {
    DEPTH_FORMAT_NONE = 0,
};

class IFramebuffer : public virtual RefCountedObject {
  public:
    ~IFramebuffer() override = default;

    // Gives the frame buffer width × height pixels of the format, in the caller's memory when
    // pixels is not null (16-byte aligned; rows rowBytes apart, either sign) and in memory of
    // its own otherwise. Channel types: FLOAT (four floats, 16 bytes a pixel) and
    // UNSIGNED_BYTE (four bytes, value v meaning v / 255). False, leaving no pixels, for any
    // other format, type or depth format, a negative size, a misaligned pointer or no memory.
    // A repeated call for owned pixels of the same size, format and type keeps them.
    virtual bool setSizeAndFormat(int width, int height, ePixelFormat format, eDataType type,
                                  eDepthFormat depthFormat, eDataType depthType, void* pixels,
                                  int rowBytes) = 0;
    virtual int getWidth() const = 0;
    virtual int getHeight() const = 0;
    virtual int getRowBytes() const = 0;
    // The first pixel of the first row; null without pixels.
    virtual void* getRawData() const = 0;

    virtual float getPercentDone() = 0;
    virtual float getSecondsRemaining() = 0;
    virtual float getTotalTileTime() = 0;
    virtual float getEstimatedTotalTime() = 0;
    virtual bool getRenderingActive() const = 0;
    virtual int getTileSize() const = 0;
    virtual int getTilesAcross() const = 0;
    virtual int getTilesDown() const = 0;
    virtual bool getTileActive(int tx, int ty) const = 0;

    // Colour × alpha, and back, over every pixel; alpha itself never changes.
    virtual void doPreMultiplyAlpha() = 0;
    virtual void doPostDivideAlpha() = 0;

    virtual void resetTileStats() = 0;
    virtual int getMinAdaptivePasses() const = 0;
    virtual int getMaxAdaptivePasses() const = 0;
    virtual void accumulateTileTimes() = 0;
    virtual float getTotalTargetPasses() const = 0;
    virtual float getTotalLastPasses() const = 0;
    virtual bool allActiveTilesPastMax() const = 0;
    virtual void updateProgressSnapshot() = 0;
};

}  // namespace Quor
