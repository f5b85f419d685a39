/*
 * Turns a window of one texture mip level into the cell values of an area sampler. The initialize
 * overloads size the colour array and the tables, copy the texels, weigh each by luminance and
 * geometricWeight, and build the cumulative tables. The later steps read the window size and
 * offsets that createIntegralTable stored, so that order has to hold. The stored colours remain
 * available for direct lookup.
 */
#include "engine/quor/src/samplers/QuorColorTexture2DSampler.h"

#include <algorithm>
#include <cmath>

#include "engine/quor/src/textures/QuorTexture2D.h"

namespace Quor {

namespace {

constexpr float kChannelMean = 0.3333f;
constexpr float kCellLookupUpper = 0.99999f;

// A cell index from a coordinate; a coordinate that is not finite reads as 0.
int CellIndex(float coordinate, int size) {
    const float scaled = static_cast<float>(size) * coordinate * kCellLookupUpper;
    if (!std::isfinite(scaled)) return 0;
    return static_cast<int>(std::clamp(scaled, 0.0f, static_cast<float>(size - 1)));
}

float Luminance(const float4& c) {
    return 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2];
}

}  // namespace

ColorTexture2DSampler::ColorTexture2DSampler() = default;

ColorTexture2DSampler::~ColorTexture2DSampler() {
    releaseColorValues();
}

// An empty count reports failure, so initialize treats an empty window like a failed allocation.
bool ColorTexture2DSampler::allocateColorValues(int count) {
    if (count <= 0) {
        releaseColorValues();
        return false;
    }
    return mpColorValues.resize(count, false);
}

void ColorTexture2DSampler::releaseColorValues() {
    mpColorValues.resize(0, false);
}

// Uses the plain channel mean at level 0, whereas the table cells use luminance at mMipLevel, so
// the two are not interchangeable.
float ColorTexture2DSampler::density(float u, float v) const {
    if (mpTexture == nullptr) return 0.0f;
    const float4 c = color(u, v);
    return kChannelMean * (c[0] + c[1] + c[2]);
}

void ColorTexture2DSampler::freeArrays() {
    releaseColorValues();
    AreaSampler::freeArrays();
}

// A null texture is remembered, but existing tables and colours stay. A level too deep for the
// texture shifts a side to 0 (4 >> 3), which the overload below handles as an empty window.
void ColorTexture2DSampler::initialize(Texture2D* texture, int level) {
    mpTexture = texture;
    mMipLevel = level;
    if (texture == nullptr) return;
    initialize(texture, 0, texture->getWidth() >> level, 0, texture->getHeight() >> level, level);
}

void ColorTexture2DSampler::initialize(Texture2D* texture, int x0, int x1, int y0, int y1,
                                       int level) {
    mpTexture = texture;
    mMipLevel = level;
    if (texture == nullptr) return;
    const int newWidth = x1 - x0;
    const int newHeight = y1 - y0;
    // The colour array is compared as well, because it is released separately from the tables and
    // may be gone while their size still matches.
    const bool sameSize = newWidth == width() && newHeight == height() &&
                          mpColorValues.size() == newWidth * newHeight;
    if (!sameSize && !allocateColorValues(newWidth * newHeight)) {
        releaseColorValues();
        // Tables without matching colours would be inconsistent, so both are dropped and width()
        // becomes 0.
        AreaSampler::freeImportanceSamplers();
        return;
    }
    createIntegralTable(x0, x1, y0, y1);
    if (values() == nullptr) {
        releaseColorValues();
        return;
    }
    copyColorValues();
    // Border cells repeat here instead of wrapping. The density scale this sets is then replaced
    // by computeIntegralTable.
    computeValuesFromColorValues(false, false, true);
    computeIntegralTable();
}

void ColorTexture2DSampler::copyColorValues() {
    if (mpTexture == nullptr) return;
    const int levelWidth = mpTexture->getWidth() >> mMipLevel;
    const int levelHeight = mpTexture->getHeight() >> mMipLevel;
    if (levelWidth == 0 || levelHeight == 0) return;
    const int w = width();
    const int h = height();
    if (mpColorValues.size() < w * h) return;
    for (int y = 0; y < h; ++y) {
        // Divides by the level's size, not the window's, so the offset selects the right texel: on
        // a level 256 wide, xOffset 64 and x = 0 give u = 0.25.
        const float v = static_cast<float>(yOffset() + y) / static_cast<float>(levelHeight);
        for (int x = 0; x < w; ++x) {
            const float u = static_cast<float>(xOffset() + x) / static_cast<float>(levelWidth);
            mpColorValues[y * w + x] = lookup(mMipLevel, u, v);
        }
    }
}

// x and y count from the window's corner. The geometric weight is taken at the texel's centre,
// hence the added half: on a level 4 wide with no offset, x = 1 gives u = 0.375.
float ColorTexture2DSampler::getValueFromColorIndex(int x, int y) const {
    if (mpTexture == nullptr) return 0.0f;
    const int levelWidth = mpTexture->getWidth() >> mMipLevel;
    const int levelHeight = mpTexture->getHeight() >> mMipLevel;
    if (levelWidth == 0 || levelHeight == 0) return 0.0f;
    const float u = (static_cast<float>(xOffset() + x) + 0.5f) / static_cast<float>(levelWidth);
    const float v = (static_cast<float>(yOffset() + y) + 0.5f) / static_cast<float>(levelHeight);
    const float value = Luminance(mpColorValues[y * width() + x]) * geometricWeight(u, v);
    // A negative or non-finite texel would corrupt the cumulative tables: it weighs nothing.
    return std::isfinite(value) && value > 0.0f ? value : 0.0f;
}

// value(x, y) = average ? (G(x, y) + G(x', y) + G(x, y') + G(x', y')) / 4 : G(x, y), where the
// neighbour x' = x + 1 (y' likewise) wraps round or repeats the last cell at the border.
void ColorTexture2DSampler::computeValuesFromColorValues(bool wrapU, bool wrapV, bool average) {
    const int w = width();
    const int h = height();
    float* out = values();
    if (out == nullptr || mpColorValues.size() < w * h) return;
    // Summed in double because a float total would lose small cells on a large image.
    double sum = 0.0;
    for (int y = 0; y < h; ++y) {
        int y1 = y + 1;
        // With h = 4 and y = 3, wrapping gives row 0 and repeating gives row 3.
        if (y1 >= h) y1 = wrapV ? y + 1 - h : h - 1;
        for (int x = 0; x < w; ++x) {
            int x1 = x + 1;
            if (x1 >= w) x1 = wrapU ? x + 1 - w : w - 1;
            const float value =
                average ? 0.25f * (getValueFromColorIndex(x, y) + getValueFromColorIndex(x1, y) +
                                   getValueFromColorIndex(x, y1) + getValueFromColorIndex(x1, y1))
                        : getValueFromColorIndex(x, y);
            out[y * w + x] = value;
            sum += value;
        }
    }
    // A black image has nothing to sample: scale 0 rather than a division by zero.
    setDensityScale(sum > 0.0 ? static_cast<float>(static_cast<double>(w) * h / sum) : 0.0f);
}

float4 ColorTexture2DSampler::color(float u, float v) const {
    return lookup(0, u, v);
}

// Returns the one stored colour whose cell contains uv, without blending, and clamps at the
// borders. uv spans the window rather than the whole texture, and the second argument has no
// effect. Without stored colours the result is a default float4.
float4 ColorTexture2DSampler::sampleBilinearWrapU(const float4& uv, float) const {
    const int w = width();
    const int h = height();
    if (w <= 0 || h <= 0 || mpColorValues.size() < w * h) return float4{};
    return mpColorValues[CellIndex(uv[1], h) * w + CellIndex(uv[0], w)];
}

}  // namespace Quor
