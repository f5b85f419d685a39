#include "engine/quor/src/framebuffer/QuorFilmBoxFilter1x1.h"

#include <algorithm>
#include <new>

namespace Quor {

constinit const FilmBoxFilter1x1::type_t FilmBoxFilter1x1::mType;

BoxFilter1x1::BoxFilter1x1() : mBuffer(kBufferSide, kBufferSide) {
    if (mBuffer.getData() == nullptr) throw std::bad_alloc();
}

void BoxFilter1x1::initialize(int width, int height, int viewCount, bool sideBySide) {
    storeFrame(width, height, viewCount, sideBySide);
    mvOffsetX = float4(0.5f, 1.5f, 0.5f, 1.5f) * mfInvWidth;
    mvOffsetY = float4(0.5f, 0.5f, 1.5f, 1.5f) * mfInvHeight;
}

void BoxFilter1x1::beginTile(int x0, int y0) {
    mnTileX = x0;
    mnTileY = y0;
    const int w = std::min(kTileSize, mnFrameWidth - x0);
    const int h = std::min(kTileSize, mnFrameHeight - y0);
    mWalk.reset(w, h, 2);
}

bool BoxFilter1x1::nextSamplePositions(float4& sampleX, float4& sampleY, int, int, int) {
    int i, j;
    const bool more = mWalk.next(i, j);
    sampleX = float4::Splat(static_cast<float>(mnTileX + i) * mfInvWidth) + mvOffsetX;
    sampleY = float4::Splat(static_cast<float>(mnTileY + j) * mfInvHeight) + mvOffsetY;
    return more;
}

void BoxFilter1x1::addSampleValues(int, int, const float4& sampleX, const float4& sampleY,
                                   const ColorPCA* results, int, int, const float*) {
    if (mWalk.isRepeat()) return;
    const int px = static_cast<int>(sampleX[0] * mfFrameWidth) - mnTileX;
    const int py = static_cast<int>(sampleY[0] * mfFrameHeight) - mnTileY;
    for (int k = 0; k < 4; ++k) {
        const int cx = px + (k & 1), cy = py + (k >> 1);
        if (cx < 0 || cy < 0 || cx >= kBufferSide || cy >= kBufferSide) continue;
        const ColorPCA& r = results[k];
        mBuffer.at(cx, cy) = float4(r.color[0], r.color[1], r.color[2], SampleAlpha(r));
    }
}

float4* BoxFilter1x1::getTileData(int) {
    return &mBuffer.at(0, 0);
}

int BoxFilter1x1::getTileStride() const {
    return kBufferSide * static_cast<int>(sizeof(float4));
}

void BoxFilter1x1::getTileCorners(int x0, int y0, float* corners) const {
    const float left = static_cast<float>(x0) * mfInvWidth;
    const float right = static_cast<float>(x0 + kTileSize) * mfInvWidth;
    const float top = static_cast<float>(y0) * mfInvHeight;
    const float bottom = static_cast<float>(y0 + kTileSize) * mfInvHeight;
    const float values[8] = {left, right, right, left, top, top, bottom, bottom};
    std::copy_n(values, 8, corners);
}

}  // namespace Quor
