#include "engine/quor/src/framebuffer/QuorFilmBoxFilter2Nx2N.h"

#include <algorithm>
#include <new>

namespace Quor {

constinit const FilmBoxFilter2Nx2N::type_t FilmBoxFilter2Nx2N::mType;

BoxFilter2Nx2N::BoxFilter2Nx2N() : mBuffer(kBufferSide, kBufferSide) {
    if (mBuffer.getData() == nullptr) throw std::bad_alloc();
}

void BoxFilter2Nx2N::initialize(int width, int height, int viewCount, bool sideBySide) {
    storeFrame(width, height, viewCount, sideBySide);
    mvOffsetX = float4(0.25f, 0.75f, 0.25f, 0.75f) * (kCellSize * mfInvWidth);
    mvOffsetY = float4(0.25f, 0.25f, 0.75f, 0.75f) * (kCellSize * mfInvHeight);
}

void BoxFilter2Nx2N::beginTile(int x0, int y0) {
    mnTileX = x0;
    mnTileY = y0;
    const int w = std::min(kTileSize, mnFrameWidth - x0);
    const int h = std::min(kTileSize, mnFrameHeight - y0);
    mWalk.reset(kCellsPerPixel * w, kCellsPerPixel * h, 1);
    std::fill_n(&mBuffer.at(0, 0), kBufferSide * kBufferSide, float4(0.0f, 0.0f, 0.0f, 0.0f));
}

bool BoxFilter2Nx2N::nextSamplePositions(float4& sampleX, float4& sampleY, int, int, int) {
    int i, j;
    const bool more = mWalk.next(i, j);
    const float x = static_cast<float>(mnTileX) + static_cast<float>(i) * kCellSize;
    const float y = static_cast<float>(mnTileY) + static_cast<float>(j) * kCellSize;
    sampleX = float4::Splat(x * mfInvWidth) + mvOffsetX;
    sampleY = float4::Splat(y * mfInvHeight) + mvOffsetY;
    return more;
}

void BoxFilter2Nx2N::addSampleValues(int, int, const float4& sampleX, const float4& sampleY,
                                     const ColorPCA* results, int, int, const float*) {
    if (mWalk.isRepeat()) return;
    const int px = static_cast<int>(sampleX[0] * mfFrameWidth) - mnTileX;
    const int py = static_cast<int>(sampleY[0] * mfFrameHeight) - mnTileY;
    if (px < 0 || py < 0 || px >= kBufferSide || py >= kBufferSide) return;
    float weighted[3] = {0.0f, 0.0f, 0.0f};
    float alphaSum = 0.0f;
    for (int k = 0; k < 4; ++k) {
        const float a = SampleAlpha(results[k]);
        alphaSum += a;
        for (int c = 0; c < 3; ++c)
            weighted[c] += a * results[k].color[c];
    }
    constexpr float kArea = kCellSize * kCellSize;
    const float scale = alphaSum > 0.0f ? kArea / alphaSum : kArea;
    mBuffer.at(px, py) += float4(weighted[0] * scale, weighted[1] * scale, weighted[2] * scale,
                                 kArea * alphaSum * 0.25f);
}

float4* BoxFilter2Nx2N::getTileData(int) {
    return &mBuffer.at(0, 0);
}

int BoxFilter2Nx2N::getTileStride() const {
    return kBufferSide * static_cast<int>(sizeof(float4));
}

void BoxFilter2Nx2N::getTileCorners(int x0, int y0, float* corners) const {
    const float left = static_cast<float>(x0) * mfInvWidth;
    const float right = static_cast<float>(x0 + kTileSize + 1) * mfInvWidth;
    const float top = static_cast<float>(y0) * mfInvHeight;
    const float bottom = static_cast<float>(y0 + kTileSize + 1) * mfInvHeight;
    const float values[8] = {left, right, right, left, top, top, bottom, bottom};
    std::copy_n(values, 8, corners);
}

}  // namespace Quor
