/*
 * Expands one delivered texel into four float lanes for each format: every convertTexel returns
 * float4{} for a null pointer before touching memory, otherwise reads its channels through
 * ReadChannels, scales byte formats to 0..1 and fills the lanes the format lacks.
 */
#include "engine/quor/src/textures/QuorTexture2DFormats.h"

#include <cstring>

namespace Quor {

// constinit forces compile-time initialisation, so static initialisers in other files can use
// these objects in any order.
constinit const Texture2D1ub::type_t Texture2D1ub::mType;
constinit const Texture2D2ub::type_t Texture2D2ub::mType;
constinit const Texture2D4ub::type_t Texture2D4ub::mType;
constinit const Texture2D1f::type_t Texture2D1f::mType;
constinit const Texture2D2f::type_t Texture2D2f::mType;
constinit const Texture2D4f::type_t Texture2D4f::mType;

namespace {

constexpr float kByteScale = 1.0f / 255.0f;

template <class Channel, int kChannels>
float4 ReadChannels(const void* texel) {
    // Copying through memcpy lets texel have any alignment; it must point at kChannels readable
    // channels. Lanes beyond kChannels are not assigned here, so narrower formats build their
    // result from the filled lanes alone.
    Channel c[kChannels];
    std::memcpy(c, texel, sizeof(c));
    float4 out;
    for (int i = 0; i < kChannels; ++i)
        out[i] = static_cast<float>(c[i]);
    return out;
}

}  // namespace

float4 Texture2D1ub::convertTexel(const void* texel) const {
    if (texel == nullptr) return float4{};
    // Byte 51 gives 0.2 in three lanes, and 255 gives 1.
    const float v = ReadChannels<unsigned char, 1>(texel)[0] * kByteScale;
    return float4(v, v, v, 1.0f);
}

float4 Texture2D2ub::convertTexel(const void* texel) const {
    if (texel == nullptr) return float4{};
    const float4 c = ReadChannels<unsigned char, 2>(texel) * kByteScale;
    return float4(c[0], c[1], 0.0f, 1.0f);
}

float4 Texture2D4ub::convertTexel(const void* texel) const {
    if (texel == nullptr) return float4{};
    return ReadChannels<unsigned char, 4>(texel) * kByteScale;
}

float4 Texture2D1f::convertTexel(const void* texel) const {
    if (texel == nullptr) return float4{};
    const float v = ReadChannels<float, 1>(texel)[0];
    return float4(v, v, v, 1.0f);
}

float4 Texture2D2f::convertTexel(const void* texel) const {
    if (texel == nullptr) return float4{};
    const float4 c = ReadChannels<float, 2>(texel);
    return float4(c[0], c[1], 0.0f, 0.0f);
}

float4 Texture2D4f::convertTexel(const void* texel) const {
    if (texel == nullptr) return float4{};
    // Floats pass through unscaled and unclamped, so values above 1 or below 0 survive.
    return ReadChannels<float, 4>(texel);
}

}  // namespace Quor
