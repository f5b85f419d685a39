#pragma once
// A host with one texture for the whole-pass tests, installed for a scope as the engine's
// texture provider. The texture is an RGBA ramp that shows its orientation: red = column /
// (width - 1), green = row / (height - 1) with rows counted from the image's top, blue 0,
// alpha 1. It answers 32-bit requests only (the ray-trace bridge asks for nothing else) and
// supplies the memory of every answer.

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "engine/rendercore/source/texturekeys/KivHostTextureProvider.h"
#include "scene/source/KivMarvaneTextureKey.h"
#include "state/source/RenderDrawBuffer.h"

class RampTextureHost {
  public:
    RampTextureHost(int32_t width, int32_t height) {
        Size() = {width, height};
        mSaved = gTexProvider;
        mSavedPointer = gHostTextureProvider;
        gTexProvider.sizeCallback = &AnswerSize;
        gTexProvider.pixelsCallback = &AnswerPixels;
        gHostTextureProvider = &gTexProvider;
    }
    ~RampTextureHost() {
        gTexProvider = mSaved;
        gHostTextureProvider = mSavedPointer;
    }
    RampTextureHost(const RampTextureHost&) = delete;
    RampTextureHost& operator=(const RampTextureHost&) = delete;
    static int Requests() { return static_cast<int>(Memory().size()); }

  private:
    static std::pair<int32_t, int32_t>& Size() {
        static std::pair<int32_t, int32_t> size;
        return size;
    }
    static std::deque<std::vector<float>>& Memory() {
        static std::deque<std::vector<float>> memory;
        return memory;
    }
    static int16_t AnswerSize(const KivMarvaneTextureKey&, RenderDrawBuffer* buffer, void*) {
        buffer->imageWidth = Size().first;
        buffer->imageHeight = Size().second;
        buffer->bitsPerChannel = 32;
        buffer->rowBytes = Size().first * 16;
        return 0;
    }
    static int16_t AnswerPixels(const KivMarvaneTextureKey&, RenderDrawBuffer* buffer, void*) {
        const KivVRect& r = buffer->tileRect;
        const int32_t w = r.right - r.left;
        const int32_t h = r.bottom - r.top;
        if (buffer->bitsPerChannel != 32 || w < 1 || h < 1 || buffer->rowBytes < w * 16) return -1;
        std::vector<float>& block =
            Memory().emplace_back(static_cast<size_t>(buffer->rowBytes / 4) * h, 0.0f);
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                float* texel = &block[static_cast<size_t>(y) * (buffer->rowBytes / 4) + x * 4];
                texel[buffer->channelPositions[0]] =
                    static_cast<float>(r.left + x) / static_cast<float>(Size().first - 1);
                texel[buffer->channelPositions[1]] =
                    static_cast<float>(r.top + y) / static_cast<float>(Size().second - 1);
                texel[buffer->channelPositions[2]] = 0.0f;
                texel[buffer->channelPositions[3]] = 1.0f;
            }
        }
        buffer->pixels = reinterpret_cast<uint8_t*>(block.data());
        return 0;
    }

    KivHostTextureProvider mSaved;
    KivHostTextureProvider* mSavedPointer = nullptr;
};
