#include "engine/quor/src/framebuffer/QuorFilmBoxFilter2x2.h"

#include <algorithm>
#include <new>

namespace Quor {

constinit const FilmBoxFilter2x2::type_t FilmBoxFilter2x2::mType;

BoxFilter2x2::BoxFilter2x2() : mBuffer(kBufferSide, kBufferSide) {
    if (mBuffer.getData() == nullptr) throw std::bad_alloc();
}

void BoxFilter2x2::initialize(int width, int height, int viewCount, bool sideBySide) {
    storeFrame(width, height, viewCount, sideBySide);
    mvOffsetX = float4(0.25f, 0.75f, 0.25f, 0.75f) * mfInvWidth;
    mvOffsetY = float4(0.25f, 0.25f, 0.75f, 0.75f) * mfInvHeight;
}

void BoxFilter2x2::beginTile(int x0, int y0) {
    mnTileX = x0;
    mnTileY = y0;
    mWalk.reset(std::min(kTileSize, mnFrameWidth - x0), std::min(kTileSize, mnFrameHeight - y0), 1);
}

bool BoxFilter2x2::nextSamplePositions(float4& sampleX, float4& sampleY, int, int, int) {
    int i, j;
    const bool more = mWalk.next(i, j);
    sampleX = float4::Splat(static_cast<float>(mnTileX + i) * mfInvWidth) + mvOffsetX;
    sampleY = float4::Splat(static_cast<float>(mnTileY + j) * mfInvHeight) + mvOffsetY;
    return more;
}

void BoxFilter2x2::addSampleValues(int, int, const float4& sampleX, const float4& sampleY,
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
    const float alpha = 0.25f * alphaSum;
    const float scale = alpha > 0.0f ? 0.25f / alpha : 0.25f;
    mBuffer.at(px, py) =
        float4(weighted[0] * scale, weighted[1] * scale, weighted[2] * scale, alpha);
}

float4* BoxFilter2x2::getTileData(int) {
    return &mBuffer.at(0, 0);
}

int BoxFilter2x2::getTileStride() const {
    return kBufferSide * static_cast<int>(sizeof(float4));
}

void BoxFilter2x2::getTileCorners(int x0, int y0, float* corners) const {
    const float left = static_cast<float>(x0) * mfInvWidth;
    const float right = static_cast<float>(x0 + kTileSize) * mfInvWidth;
    const float top = static_cast<float>(y0) * mfInvHeight;
    const float bottom = static_cast<float>(y0 + kTileSize) * mfInvHeight;
    const float values[8] = {left, right, right, left, top, top, bottom, bottom};
    std::copy_n(values, 8, corners);
}

}  // namespace Quor
