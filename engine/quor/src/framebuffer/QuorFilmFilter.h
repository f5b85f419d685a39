#pragma once
// A reconstruction filter: the per-thread worker of a film. For one tile and one eye pass the
// tile loop asks it for the positions of four samples at a time (a packet), has the camera and
// the ray caster turn them into four shading results, and hands those back; the filter
// accumulates them into a small tile buffer of float RGBA cells that the tile loop then copies
// into the frame buffer:
//
//     filter.beginTile(x0, y0);                   // and clearAccum(pass) when blending
//     filter.nextQuad(x, y);
//     do for each view v:  more = filter.nextSamples(packet, x, y, v);
//                          if (filter.isActive(x, y, v)) { trace, shade,
//                              filter.addSamples(x, y, packet, results, v, pass, wl, 1); }
//     while more;   (nextQuad between quads)
//     filter.finishTile();
//     copy filter.getTileData(pass), rows getTileStride() bytes apart
//
// Sample positions are fractions of the frame: x / width from the left edge, y / height from
// the first row. After the tile's last packet a filter hands out no further samples: calls for
// further views repeat the last positions, answer false and their results are not added, so a
// camera with several views never runs a filter past its tile.
//
// The packet forms are templates over the tile loop's packet record, which carries the sample
// positions in mvSampleX and mvSampleY (four lanes each); the filters themselves work on the
// positions (nextSamplePositions, addSampleValues).
//
// Filters are not counted objects: a film owns one per thread, used only by that thread.

#include <cstdint>

#include "engine/quor/src/Math/QuorFloat4.h"
#include "engine/quor/src/asset/QuorAlignedPlacement.h"
#include "engine/quor/src/framebuffer/QuorIRect2D.h"
#include "engine/quor/src/shaders/QuorColorPCA.h"

namespace Quor {

// The alpha of a sample: the mean of its first three opacity channels.
inline float SampleAlpha(const ColorPCA& result) {
    return (result.alpha[0] + result.alpha[1] + result.alpha[2]) * (1.0f / 3.0f);
}

class FilmFilter {
  public:
    static constexpr int kTileSize = 16;

    FilmFilter() = default;
    virtual ~FilmFilter() = default;
    FilmFilter(const FilmFilter&) = delete;
    FilmFilter& operator=(const FilmFilter&) = delete;

    // Takes the frame size and the camera's views for the next render.
    virtual void initialize(int width, int height, int viewCount, bool sideBySide) = 0;
    // Clears the tile buffer of eye pass `pass` (blending filters only).
    virtual void clearAccum(int /*pass*/) {}
    // Starts the tile whose top-left pixel is (x0, y0).
    virtual void beginTile(int x0, int y0) = 0;
    // Whether view `view` renders the quad at (x, y).
    virtual bool isActive(int /*x*/, int /*y*/, int /*view*/) { return true; }

    // Writes the next packet's four sample positions; true while more packets follow, false
    // with the tile's last packet (which is still rendered) and after it.
    virtual bool nextSamplePositions(float4& sampleX, float4& sampleY, int x, int y, int view) = 0;
    // Accumulates the four results of the packet whose positions are given.
    virtual void addSampleValues(int x, int y, const float4& sampleX, const float4& sampleY,
                                 const ColorPCA* results, int view, int pass,
                                 const float* wavelengths) = 0;

    template <class Packet>
    bool nextSamples(Packet& packet, int x, int y, int view) {
        float4 sampleX, sampleY;
        const bool more = nextSamplePositions(sampleX, sampleY, x, y, view);
        for (int k = 0; k < 4; ++k) {
            packet.mvSampleX[k] = sampleX[k];
            packet.mvSampleY[k] = sampleY[k];
        }
        return more;
    }
    // wavelengths: four values in [-1, 1], a float array or a four-lane vector.
    template <class Packet, class Wavelengths>
    void addSamples(int x, int y, const Packet& packet, const ColorPCA* results, int view, int pass,
                    const Wavelengths& wavelengths, int) {
        float4 sampleX, sampleY;
        float lanes[4];
        for (int k = 0; k < 4; ++k) {
            sampleX[k] = packet.mvSampleX[k];
            sampleY[k] = packet.mvSampleY[k];
            lanes[k] = wavelengths[k];
        }
        addSampleValues(x, y, sampleX, sampleY, results, view, pass, lanes);
    }

    // Completes the tile's pixels after its last packet.
    virtual void finishTile() = 0;
    // The cell of the tile's first pixel in eye pass `pass`'s buffer.
    virtual float4* getTileData(int pass) = 0;
    // Bytes from one tile row to the next.
    virtual int getTileStride() const = 0;
    // Four x positions, then four y positions, of the corners (left, top), (right, top),
    // (right, bottom), (left, bottom) of the area the tile's samples reach, as frame fractions.
    virtual void getTileCorners(int x0, int y0, float* corners) const = 0;
    // The share of a pixel one sample stands for.
    virtual float getSampleWeight() const = 0;
    // The pixel of the current quad; (0, 0) for filters that keep their own counters.
    virtual void nextQuad(int& x, int& y) { x = y = 0; }

    virtual void setClip(int left, int top, int right, int bottom) {
        clippingRect = IRect2D::FromEdges(left, top, right, bottom);
    }
    virtual IRect2D& getClip() { return clippingRect; }
    virtual void setViewport(int left, int top, int right, int bottom) {
        viewportRect = IRect2D::FromEdges(left, top, right, bottom);
    }
    virtual void setClip(const IRect2D& r) {
        clippingRect = IRect2D(r.getX(), r.getY(), r.getWidth(), r.getHeight(), r.getTag());
    }
    virtual void setViewport(const IRect2D& r) {
        viewportRect = IRect2D(r.getX(), r.getY(), r.getWidth(), r.getHeight(), r.getTag());
    }
    // r intersected with the clipping rectangle; empty when they do not overlap.
    virtual IRect2D clipRect(const IRect2D& r) const { return r.intersect(clippingRect); }

    const IRect2D& getViewport() const { return viewportRect; }
    int getBlendIteration() const { return blendIteration; }
    float getBlendWeight() const { return blendWeight; }
    bool isBlending() const { return blending; }
    int getSplatRadius() const { return splatRadius; }

    // Handed over by the film before each render; only the incremental film changes them.
    int32_t blendIteration = 0;
    float blendWeight = 1.0f;
    bool blending = false;
    int32_t splatRadius = 1;

  protected:
    // What initialize records of every filter: the frame size, its reciprocals (1 for a size
    // that is not positive) and the camera's views.
    void storeFrame(int width, int height, int viewCount, bool sideBySide) {
        mnFrameWidth = width;
        mnFrameHeight = height;
        mfFrameWidth = static_cast<float>(width);
        mfFrameHeight = static_cast<float>(height);
        mfInvWidth = width > 0 ? 1.0f / static_cast<float>(width) : 1.0f;
        mfInvHeight = height > 0 ? 1.0f / static_cast<float>(height) : 1.0f;
        mnViewCount = viewCount;
        mbSideBySide = sideBySide;
    }

    IRect2D clippingRect;
    IRect2D viewportRect;
    int32_t mnFrameWidth = 0;
    int32_t mnFrameHeight = 0;
    float mfFrameWidth = 0.0f;
    float mfFrameHeight = 0.0f;
    float mfInvWidth = 1.0f;
    float mfInvHeight = 1.0f;
    int32_t mnViewCount = 1;
    bool mbSideBySide = false;
};

// The walk over a tile's packets of the non-incremental filters: columns × rows packets,
// `step` apart, along a row and then down. After the last packet the walk stays there and
// reports every further call as a repeat.
class PacketWalk {
  public:
    void reset(int columns, int rows, int step) {
        mnColumns = columns;
        mnRows = rows;
        mnStep = step;
        mnI = mnJ = 0;
        mbDone = false;
        mbRepeat = false;
    }
    // The packet to position now, (i, j); true while more packets follow it.
    bool next(int& i, int& j) {
        if (mbDone) {
            mbRepeat = true;
            i = mnLastI;
            j = mnLastJ;
            return false;
        }
        i = mnLastI = mnI;
        j = mnLastJ = mnJ;
        mnI += mnStep;
        if (mnI >= mnColumns) {
            mnI = 0;
            mnJ += mnStep;
        }
        mbDone = mnJ >= mnRows;
        return !mbDone;
    }
    // Whether the packet last positioned was a repeat after the tile's end.
    bool isRepeat() const { return mbRepeat; }

  private:
    int mnColumns = 0;
    int mnRows = 0;
    int mnStep = 1;
    int mnI = 0;
    int mnJ = 0;
    int mnLastI = 0;
    int mnLastJ = 0;
    bool mbDone = false;
    bool mbRepeat = false;
};

}  // namespace Quor
