#pragma once
// A texture host for the texture-cache tests: it announces a size, and delivers the pixels
// of a computed pattern (or one colour) at whatever size and tile a request asks for, the
// way the host does: blue, green, red, alpha, rows bottom-up (negative row bytes) with the
// pixel pointer at the lowest address, in one block of its own that every delivery
// reuses. It can also misbehave: deliver no pixels, fewer rows and columns than it
// announced, or rows shorter than they claim. It counts its size and pixel requests.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/rendercore/source/textures/keys/TulAbstractTextureKey.h"
#include "state/source/RenderDrawBuffer.h"

namespace kivtest {

enum class Delivery { Normal, NoPixels, Smaller, ShortRows };

struct FakeTextureHost {
    int32_t width = 8;
    int32_t height = 8;
    int32_t generation = 0;  // changes the pattern
    bool uniform = false;
    std::array<uint8_t, 4> colour = {10, 20, 30, 255};  // BGRA when uniform
    Delivery delivery = Delivery::Normal;
    int sizeRequests = 0;
    int pixelRequests = 0;
    std::vector<uint8_t> block;

    // The pattern's pixel (x, y), y counted from the top row, in BGRA.
    std::array<uint8_t, 4> Pixel(int32_t x, int32_t y) const {
        if (uniform) return colour;
        return {static_cast<uint8_t>((x * 37 + y * 11 + generation * 50) & 255),
                static_cast<uint8_t>(x & 255), static_cast<uint8_t>(y & 255), 255};
    }

    void AnswerSize(RenderDrawBuffer& buffer) {
        ++sizeRequests;
        buffer.imageWidth = width;
        buffer.imageHeight = height;
        buffer.bitsPerChannel = 8;
        buffer.rowBytes = width * 4;
    }

    void DeliverPixels(RenderDrawBuffer& buffer) {
        ++pixelRequests;
        if (delivery == Delivery::NoPixels) return;
        int32_t deliveredWidth = buffer.imageWidth;
        int32_t deliveredHeight = buffer.imageHeight;
        KivVRect tile = buffer.tileRect;
        const bool whole = tile.top == 0 && tile.left == 0 && tile.bottom == 0 && tile.right == 0;
        if (delivery == Delivery::Smaller) {
            deliveredWidth = std::max(deliveredWidth / 2, 1);
            deliveredHeight = std::max(deliveredHeight / 2, 1);
            buffer.imageWidth = deliveredWidth;
            buffer.imageHeight = deliveredHeight;
            tile = KivVRect{0, 0, deliveredHeight, deliveredWidth};
            buffer.tileRect = tile;
        } else if (whole) {
            tile = KivVRect{0, 0, deliveredHeight, deliveredWidth};
        }
        const int32_t tileWidth = tile.right - tile.left;
        const int32_t tileHeight = tile.bottom - tile.top;
        int32_t rowBytes = tileWidth * 4;
        if (delivery == Delivery::ShortRows) rowBytes = tileWidth * 2;
        block.assign(static_cast<size_t>(rowBytes) * tileHeight, 0);
        for (int32_t row = 0; row < tileHeight; ++row) {
            // Memory row 0 is the tile's bottom row.
            const int32_t y = tile.bottom - 1 - row;
            for (int32_t x = tile.left; x < tile.right; ++x) {
                const size_t at =
                    static_cast<size_t>(row) * rowBytes + static_cast<size_t>(x - tile.left) * 4;
                if (at + 4 > block.size()) continue;
                const auto p = Pixel(x * width / deliveredWidth, y * height / deliveredHeight);
                std::memcpy(block.data() + at, p.data(), 4);
            }
        }
        buffer.rowBytes = -rowBytes;
        buffer.pixels = block.data();
    }
};

struct FakeHostKey {
    FakeTextureHost* host = nullptr;
    int id = 1;
};

inline bool MatchesKey(const FakeHostKey& a, const FakeHostKey& b) {
    return a.host == b.host && a.id == b.id;
}
inline int ComputeHash(const FakeHostKey& key) {
    return key.id;
}
inline bool IsNullKey(const FakeHostKey& key) {
    return key.host == nullptr;
}
inline int DoGetTextureSizeFunction(const FakeHostKey& key, RenderDrawBuffer* buffer) {
    key.host->AnswerSize(*buffer);
    return 0;
}
inline int DoGetTexturePixels(const FakeHostKey& key, RenderDrawBuffer* buffer) {
    key.host->DeliverPixels(*buffer);
    return 0;
}
inline void SetSubRect(FakeHostKey&, const gml::Vector4f&) {}
inline gml::Vector4f GetSubRectUVFrame(const FakeHostKey&) {
    return gml::Vector4f(0.0f, 1.0f, 0.0f, 1.0f);
}

inline TulAbstractTextureKey KeyOf(FakeTextureHost& host, int id = 1) {
    return TulAbstractTextureKey(FakeHostKey{&host, id});
}

}  // namespace kivtest
