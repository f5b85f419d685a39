#pragma once
// Test fixtures for films and frame buffers: caller memory with guard bytes all round, and a
// driver that renders a whole frame through a film's first filter the way the tile loop does
// (tile by tile, quad by quad, view by view), shading each sample with a function of its
// position in image pixels, and writes each finished tile into a frame buffer.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#include "engine/quor/src/framebuffer/QuorFilm.h"
#include "engine/quor/src/framebuffer/QuorFilmFilter.h"
#include "engine/quor/src/framebuffer/QuorFramebuffer.h"
#include "engine/quor/src/shaders/QuorColorPCA.h"

namespace film_test {

using Quor::ColorPCA;
using Quor::float4;

class GuardedBuffer {
  public:
    static constexpr unsigned char kGuard = 0xA5;

    GuardedBuffer(int width, int height, int bytesPerPixel, int guardBytes = 32, int guardRows = 2)
        : mnHeight(height), mnGuardRows(guardRows) {
        mnStride = (width * bytesPerPixel + guardBytes + 15) / 16 * 16;
        mnRowBytesUsed = width * bytesPerPixel;
        mSize = static_cast<std::size_t>(mnStride) * (height + 2 * guardRows);
        mpBlock.reset(static_cast<unsigned char*>(std::aligned_alloc(16, mSize)));
        std::memset(mpBlock.get(), kGuard, mSize);
    }

    // The first pixel of image row 0, for a top-down or a bottom-up layout.
    unsigned char* firstRow(bool bottomUp) const {
        const int row = bottomUp ? mnGuardRows + mnHeight - 1 : mnGuardRows;
        return mpBlock.get() + static_cast<std::size_t>(row) * mnStride;
    }
    int rowBytes(bool bottomUp) const { return bottomUp ? -mnStride : mnStride; }

    // Every byte outside the image's pixels still holds the guard value.
    bool guardsIntact() const {
        for (std::size_t i = 0; i < mSize; ++i) {
            const std::size_t row = i / mnStride, column = i % mnStride;
            const bool inImage = row >= static_cast<std::size_t>(mnGuardRows) &&
                                 row < static_cast<std::size_t>(mnGuardRows + mnHeight) &&
                                 column < static_cast<std::size_t>(mnRowBytesUsed);
            if (!inImage && mpBlock.get()[i] != kGuard) return false;
        }
        return true;
    }

  private:
    struct Free {
        void operator()(unsigned char* p) const { std::free(p); }
    };
    std::unique_ptr<unsigned char, Free> mpBlock;
    std::size_t mSize = 0;
    int mnStride = 0;
    int mnRowBytesUsed = 0;
    int mnHeight = 0;
    int mnGuardRows = 0;
};

// The result of a sample at image position (x, y) in pixels, for view `view`.
using Shade = std::function<ColorPCA(float x, float y, int view)>;

inline ColorPCA Opaque(float r, float g, float b, float opacity = 1.0f) {
    ColorPCA result;
    result.color = float4(r, g, b, 0.0f);
    result.alpha = float4(opacity, opacity, opacity, 0.0f);
    return result;
}

// Renders the width × height frame (tile origins from (0, 0)) through filter 0 of the prepared
// film with `views` views in eye pass `pass`, and writes the tiles into fb at the same
// positions with the pass's channel mask.
inline void RenderFrame(Quor::Film& film, Quor::Framebuffer& fb, int width, int height, int views,
                        const Shade& shade, int channelMask = 0, int pass = 0) {
    Quor::FilmFilter& filter = *film.getFilter(0);
    const int tilesAcross = (width + 15) / 16, tilesDown = (height + 15) / 16;
    for (int ty = 0; ty < tilesDown; ++ty) {
        for (int tx = 0; tx < tilesAcross; ++tx) {
            const int x0 = 16 * tx, y0 = 16 * ty;
            const int w = std::min(16, width - x0), h = std::min(16, height - y0);
            if (!filter.clipRect(Quor::IRect2D(x0, y0, w, h)).isValid()) continue;
            filter.beginTile(x0, y0);
            if (filter.isBlending()) filter.clearAccum(pass);
            int x, y;
            filter.nextQuad(x, y);
            bool more = true;
            while (more) {
                for (int v = 0; v < views; ++v) {
                    float4 sx, sy;
                    more = filter.nextSamplePositions(sx, sy, x, y, v) && more;
                    if (!filter.isActive(x, y, v)) continue;
                    ColorPCA results[4];
                    for (int k = 0; k < 4; ++k)
                        results[k] = shade(sx[k] * width, sy[k] * height, v);
                    const float wavelengths[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                    filter.addSampleValues(x, y, sx, sy, results, v, pass, wavelengths);
                }
                filter.nextQuad(x, y);
            }
            filter.finishTile();
            fb.writeTile(x0, y0, w, h, fb.getTileRecordIndex(tx, ty), filter.getTileData(pass),
                         filter.getTileStride(), filter.getClip(), filter.isBlending(), channelMask,
                         views == 1, filter.getBlendWeight());
        }
    }
}

// A pixel's four channels as floats in red, green, blue, alpha order, whatever the format.
inline void ReadPixel(const Quor::Framebuffer& fb, int x, int y, float out[4]) {
    const bool bgra = fb.getPixelFormat() == Quor::PIXEL_FORMAT_BGRA;
    for (int c = 0; c < 4; ++c) {
        const int at = bgra && c < 3 ? 2 - c : c;
        out[c] = fb.getDataType() == Quor::FLOAT ? fb.floatPixel(x, y)[at]
                                                 : fb.bytePixel(x, y)[at] / 255.0f;
    }
}

}  // namespace film_test
