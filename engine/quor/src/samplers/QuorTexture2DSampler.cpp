/*
 * Builds an area sampler's table from the brightness of an image. initialize stores the texture,
 * sizes the table, fills it through density, cleans the values and sums them, in that order.
 */
#include "engine/quor/src/samplers/QuorTexture2DSampler.h"

#include <cmath>

#include "engine/quor/src/textures/QuorTexture2D.h"

namespace Quor {

namespace {

constexpr float kChannelMean = 0.3333f;

}  // namespace

Texture2DSampler::Texture2DSampler() = default;

Texture2DSampler::~Texture2DSampler() {
    mpTexture = nullptr;
}

float4 Texture2DSampler::lookup(int level, float u, float v) const {
    if (mpTexture == nullptr) return float4{};
    return mpTexture->sampleLevel(level, u, v, Texture2D::kClampClamp);
}

float Texture2DSampler::density(float u, float v) const {
    if (mpTexture == nullptr) return 0.0f;
    const float4 c = lookup(0, u, v);
    return kChannelMean * (c[0] + c[1] + c[2]);
}

float Texture2DSampler::geometricWeight(float, float) const {
    return 1.0f;
}

void Texture2DSampler::initialize(Texture2D* texture, int level) {
    // The shift can reach 0 on a coarse level, as 4 >> 3 does, and then asks for a table without
    // cells.
    const int w = texture != nullptr ? texture->getWidth() >> level : 0;
    const int h = texture != nullptr ? texture->getHeight() >> level : 0;
    initialize(texture, 0, w, 0, h, level);
}

void Texture2DSampler::initialize(Texture2D* texture, int x0, int x1, int y0, int y1, int level) {
    // Stored before the table is filled, because density reads the texture through this pointer.
    mpTexture = texture;
    mMipLevel = level;
    if (texture == nullptr) return;
    createIntegralTable(x0, x1, y0, y1);
    initializeValuesFromDensity();
    // Has to run between filling and summing: one NaN would spread into each later cumulative sum.
    dropUnusableValues();
    computeIntegralTable();
}

void Texture2DSampler::dropUnusableValues() {
    float* v = values();
    if (v == nullptr) return;
    const long cells = static_cast<long>(width()) * height();
    for (long i = 0; i < cells; ++i)
        if (!(std::isfinite(v[i]) && v[i] >= 0.0f)) v[i] = 0.0f;
}

}  // namespace Quor
