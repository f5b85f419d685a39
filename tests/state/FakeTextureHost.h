#pragma once
// A host with one texture whose pixels encode their own coordinates, for the texture
// request tests. Installed for a scope, it answers the engine's size and pixel requests
// the way the host does:
//   - size: the texture's width, height, depth and row bytes (width × channels × bytes);
//   - pixels: it scales the texture to the buffer's image size and fills the buffer's tile
//     (all zero: the whole image) in the buffer's depth, channel positions and row order.
//     Negative row bytes mean bottom-up rows: the tile's last row first, from the pixel
//     pointer on. Without a pixel pointer it supplies memory of its own.
// Texel (x, y) holds x and y: at 8 bits as x mod 256, y mod 256, then (x / 256) × 16 +
// y / 256, then 0xA5; at 16 bits x, y, 0, 0xA5A5; at 32 bits x, y, 0, 1 as floats.
// Decode() reads them back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "engine/rendercore/source/texturekeys/KivHostTextureProvider.h"
#include "engine/rendercore/source/texturekeys/KivMarvaneTextureKeyFunctions.h"
#include "state/source/RenderDrawBuffer.h"

struct Texel {
    int32_t x = -1;
    int32_t y = -1;
    bool operator==(const Texel&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Texel& t) {
    return out << "(" << t.x << ", " << t.y << ")";
}

class FakeTextureHost {
  public:
    struct Texture {
        int32_t width = 0;
        int32_t height = 0;
        int32_t bits = 8;      // the host's depth; below 8 reports a depth of 1
        int32_t channels = 4;  // the host's channels
    };

    explicit FakeTextureHost(const Texture& texture) {
        State() = Shared{};
        State().texture = texture;
        mSaved = gTexProvider;
        mSavedPointer = gHostTextureProvider;
        gTexProvider.sizeCallback = &Size;
        gTexProvider.pixelsCallback = &Pixels;
        gTexProvider.context = nullptr;
        gHostTextureProvider = &gTexProvider;
    }
    ~FakeTextureHost() {
        gTexProvider = mSaved;
        gHostTextureProvider = mSavedPointer;
    }
    FakeTextureHost(const FakeTextureHost&) = delete;
    FakeTextureHost& operator=(const FakeTextureHost&) = delete;

    static TulAbstractTextureKey Key() {
        KivMarvaneTextureKey key;
        key.MakeDefaultMarvaneTextureKey(5, "coordinates");
        return TulAbstractTextureKey(key);
    }

    // The buffers of the pixel requests, as the host received them.
    const std::vector<RenderDrawBuffer>& PixelRequests() const { return State().pixelRequests; }

    // The texel at column c of memory row m of a delivered buffer of channels channels.
    static Texel Decode(const RenderDrawBuffer& buffer, int32_t channels, int32_t c, int32_t m) {
        const int32_t bytes = buffer.bitsPerChannel / 8;
        const uint8_t* pixel = buffer.pixels +
                               static_cast<ptrdiff_t>(m) * std::abs(buffer.rowBytes) +
                               static_cast<ptrdiff_t>(c) * channels * bytes;
        const auto channel = [&](int k) -> double {
            const uint8_t* at = pixel + buffer.channelPositions[k] * bytes;
            if (bytes == 1) return *at;
            if (bytes == 2) {
                uint16_t v;
                std::memcpy(&v, at, 2);
                return v;
            }
            float f;
            std::memcpy(&f, at, 4);
            return f;
        };
        if (channels < 2) return Texel{static_cast<int32_t>(channel(0)), -1};
        if (bytes == 1 && channels >= 3) {
            const int high = static_cast<int>(channel(2));
            return Texel{static_cast<int32_t>(channel(0)) + 256 * (high / 16),
                         static_cast<int32_t>(channel(1)) + 256 * (high % 16)};
        }
        return Texel{static_cast<int32_t>(channel(0)), static_cast<int32_t>(channel(1))};
    }

  private:
    struct Shared {
        Texture texture;
        std::vector<RenderDrawBuffer> pixelRequests;
        std::deque<std::vector<uint8_t>> memory;
    };
    static Shared& State() {
        static Shared shared;
        return shared;
    }

    static int16_t Size(const KivMarvaneTextureKey&, RenderDrawBuffer* buffer, void*) {
        const Texture& t = State().texture;
        buffer->imageWidth = t.width;
        buffer->imageHeight = t.height;
        buffer->bitsPerChannel = t.bits < 8 ? 1 : t.bits;
        buffer->rowBytes = t.width * t.channels * (t.bits < 8 ? 1 : t.bits / 8);
        return 0;
    }

    static void PutChannel(uint8_t* at, int32_t bytes, double value) {
        if (bytes == 1) *at = static_cast<uint8_t>(value);
        if (bytes == 2) {
            const auto v = static_cast<uint16_t>(value);
            std::memcpy(at, &v, 2);
        }
        if (bytes == 4) {
            const auto f = static_cast<float>(value);
            std::memcpy(at, &f, 4);
        }
    }

    static int16_t Pixels(const KivMarvaneTextureKey&, RenderDrawBuffer* buffer, void*) {
        Shared& state = State();
        state.pixelRequests.push_back(*buffer);
        const KivVRect& r = buffer->tileRect;
        const bool whole = r.top == 0 && r.left == 0 && r.bottom == 0 && r.right == 0;
        const int32_t left = whole ? 0 : r.left;
        const int32_t top = whole ? 0 : r.top;
        const int32_t width = whole ? buffer->imageWidth : r.right - r.left;
        const int32_t height = whole ? buffer->imageHeight : r.bottom - r.top;
        const int32_t bytes = buffer->bitsPerChannel / 8;
        const int32_t stride = std::abs(buffer->rowBytes);
        if (width < 1 || height < 1 || bytes < 1) return -1;
        // Rows may be longer than the tile: at most four channels.
        const int32_t channels = std::min(4, stride / (width * bytes));
        if (buffer->pixels == nullptr) {
            state.memory.emplace_back(static_cast<size_t>(stride) * height);
            buffer->pixels = state.memory.back().data();
        }
        const Texture& t = state.texture;
        for (int32_t row = 0; row < height; ++row) {
            const int32_t memoryRow = buffer->rowBytes < 0 ? height - 1 - row : row;
            uint8_t* line = buffer->pixels + static_cast<ptrdiff_t>(memoryRow) * stride;
            const int64_t y = int64_t{top + row} * t.height / buffer->imageHeight;
            for (int32_t column = 0; column < width; ++column) {
                const int64_t x = int64_t{left + column} * t.width / buffer->imageWidth;
                const double values[4] = {
                    bytes == 1 ? static_cast<double>(x % 256) : static_cast<double>(x),
                    bytes == 1 ? static_cast<double>(y % 256) : static_cast<double>(y),
                    bytes == 1 ? static_cast<double>((x / 256) * 16 + y / 256) : 0.0,
                    bytes == 1 ? 0xA5 : (bytes == 2 ? 0xA5A5 : 1.0)};
                uint8_t* pixel = line + static_cast<ptrdiff_t>(column) * channels * bytes;
                for (int k = 0; k < channels; ++k)
                    PutChannel(pixel + buffer->channelPositions[k] * bytes, bytes, values[k]);
            }
        }
        return 0;
    }

    KivHostTextureProvider mSaved;
    KivHostTextureProvider* mSavedPointer = nullptr;
};
