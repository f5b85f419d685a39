#pragma once
// What a surface shader must know of the scene's lights: how many of each kind, how many
// shadow maps they need, and whether any casts shadows, has soft shadows or is attenuated.
// The scene model counts every switched-on light of positive intensity, image-based lights
// excepted. A plain record of 11 defined bytes and one zero byte of padding.

#include <cstddef>
#include <cstdint>
#include <string>

struct KivLightTally {
    static constexpr int16_t kShadowMapsPerInfiniteLight = 1;
    static constexpr int16_t kShadowMapsPerSpotLight = 1;
    static constexpr int16_t kShadowMapsPerPointLight = 6;  // one cube

    KivLightTally() = default;
    KivLightTally(const KivLightTally&) = default;
    KivLightTally& operator=(const KivLightTally&) = default;

    void ZeroOut() { *this = KivLightTally(); }
    // Adds one light: one to the count of each kind flag set; attenuated sets the
    // attenuation flag; castsShadows sets the shadow flag, adds the shadow maps of each kind
    // flag set and, with softShadows, sets the soft-shadow flag.
    void CountTheLight(bool infinite, bool spot, bool point, bool castsShadows, bool softShadows,
                       bool attenuated);
    int NumberOfLights() const;

    // The three counts and the three flags; the shadow-map count is not compared.
    bool TalliesEqual(const KivLightTally& other) const;
    bool operator==(const KivLightTally& other) const { return TalliesEqual(other); }
    bool operator!=(const KivLightTally& other) const { return !TalliesEqual(other); }
    // The three counts and the attenuation flag.
    bool TalliesEqualIgnoringShadows(const KivLightTally& other) const;

    // MD5 of the 12-byte image: the four counts (16-bit little-endian), the three flags,
    // one zero byte; 32 upper-case hexadecimal digits.
    std::string MakeHash() const;
    // Appends the light lines of a shader's define prefix (counts, shadow switches and the
    // soft-shadow lookup budget, which depends on gShadowQualityLevel and gForceGLFlush).
    void AppendToShaderPrefixString(std::string& prefix) const;

    int16_t infiniteLights = 0;
    int16_t spotLights = 0;
    int16_t pointLights = 0;
    int16_t shadowMaps = 0;
    uint8_t glShadows = 0;
    uint8_t softShadows = 0;
    uint8_t attenuation = 0;
    uint8_t reserved11 = 0;
};
static_assert(sizeof(KivLightTally) == 12);
static_assert(offsetof(KivLightTally, shadowMaps) == 6);
static_assert(offsetof(KivLightTally, glShadows) == 8);
static_assert(offsetof(KivLightTally, attenuation) == 10);
