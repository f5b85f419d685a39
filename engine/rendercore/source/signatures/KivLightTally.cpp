/*
 * Turns the scene's lights into two things a generated shader depends on: a hash and a block of
 * #define lines. CountTheLight adds lights one at a time to plain counters and flags, which
 * MakeHash and AppendToShaderPrefixString later read without changing them. The hash covers the
 * tally alone, while the soft-shadow budget in the prefix also follows the process-wide quality
 * level and flush switch at the moment of the call.
 */
#include "engine/rendercore/source/signatures/KivLightTally.h"

#include <cstdio>

#include "base/math/KivScalarFunctions.h"
#include "engine/rendercore/source/signatures/KivShaderGenerationSwitches.h"
#include "engine/rendercore/source/signatures/KivSignatureHash.h"
#include "opengl_core/KivGLErrors.h"

namespace {

constexpr std::size_t kImageBytes = 12;
constexpr int kSmallestBudget = 1;
constexpr int kLargestBudget = 512;

// Soft-shadow lookups a shader may spend over all its shadow maps, by shadow quality level
// 1 to 6; any other level gets kDefaultLookups.
constexpr float kLookupsByQuality[6] = {8.0f, 16.0f, 32.0f, 64.0f, 128.0f, 256.0f};
constexpr float kDefaultLookups = 128.0f;

void AppendLine(std::string& prefix, const char* format, int value) {
    char line[128];
    std::snprintf(line, sizeof line, format, value);
    prefix += line;
}

int SoftShadowBudgetPerBuffer(int shadowMaps) {
    // This test also keeps a zero or negative map count out of the division below.
    if (shadowMaps <= 0 || KivForceGLFlush()) return kSmallestBudget;
    const int32_t quality = KivShadowQualityLevel();
    const bool known = quality >= 1 && quality <= 6;
    const float lookups = known ? kLookupsByQuality[quality - 1] : kDefaultLookups;
    // The maps share the lookups evenly: level 4 with 2 maps gives 64 / 2 = 32 each. With very
    // many maps the share rounds to 0, which the next line lifts to 1.
    const int budget = static_cast<int>(KivRoundF(lookups / static_cast<float>(shadowMaps)));
    if (budget <= 0) return kSmallestBudget;
    return budget > kLargestBudget ? kLargestBudget : budget;
}

}  // namespace

void KivLightTally::CountTheLight(bool infinite, bool spot, bool point, bool castsShadows,
                                  bool softShadows, bool attenuated) {
    if (infinite) ++infiniteLights;
    if (spot) ++spotLights;
    if (point) ++pointLights;
    if (attenuated) attenuation = 1;
    // The map count and both shadow flags change only past this point, so softShadows without
    // castsShadows has no effect. A spot and a point light that both cast shadows need 1 + 6 = 7
    // maps.
    if (!castsShadows) return;
    glShadows = 1;
    if (infinite) shadowMaps = static_cast<int16_t>(shadowMaps + kShadowMapsPerInfiniteLight);
    if (spot) shadowMaps = static_cast<int16_t>(shadowMaps + kShadowMapsPerSpotLight);
    if (point) shadowMaps = static_cast<int16_t>(shadowMaps + kShadowMapsPerPointLight);
    if (softShadows) this->softShadows = 1;
}

int KivLightTally::NumberOfLights() const {
    return infiniteLights + spotLights + pointLights;
}

bool KivLightTally::TalliesEqual(const KivLightTally& other) const {
    return infiniteLights == other.infiniteLights && spotLights == other.spotLights &&
           pointLights == other.pointLights && glShadows == other.glShadows &&
           softShadows == other.softShadows && attenuation == other.attenuation;
}

bool KivLightTally::TalliesEqualIgnoringShadows(const KivLightTally& other) const {
    return infiniteLights == other.infiniteLights && spotLights == other.spotLights &&
           pointLights == other.pointLights && attenuation == other.attenuation;
}

std::string KivLightTally::MakeHash() const {
    // Writing field by field keeps the bytes independent of the processor's byte order. shadowMaps
    // is hashed because it divides the lookup budget and so changes the generated text.
    uint8_t image[kImageBytes] = {};
    KivPutLittleEndian(image, 0, infiniteLights);
    KivPutLittleEndian(image, 2, spotLights);
    KivPutLittleEndian(image, 4, pointLights);
    KivPutLittleEndian(image, 6, shadowMaps);
    image[8] = glShadows;
    image[9] = softShadows;
    image[10] = attenuation;
    return KivSignatureHashOfBytes(image, kImageBytes);
}

void KivLightTally::AppendToShaderPrefixString(std::string& prefix) const {
    AppendLine(prefix, "#define NUMBER_OF_ACTIVE_INFINITE_LIGHTS %d\n", infiniteLights);
    AppendLine(prefix, "#define NUMBER_OF_ACTIVE_SPOT_LIGHTS %d\n", spotLights);
    AppendLine(prefix, "#define NUMBER_OF_ACTIVE_POINT_LIGHTS %d\n", pointLights);
    if (glShadows != 0) prefix += "#define ENABLE_GL_SHADOWS\n";
    // Both branches give these two macros a value, whereas ENABLE_GL_SHADOWS stays undefined when
    // off, so shader code has to test whether that one is defined.
    if (softShadows != 0) {
        prefix += "#define ENABLE_GL_SOFT_SHADOWS 1\n";
        AppendLine(prefix, "#define SOFT_SHADOW_LOOKUP_BUDGET_PER_BUFFER %d\n",
                   SoftShadowBudgetPerBuffer(shadowMaps));
    } else {
        prefix += "#define ENABLE_GL_SOFT_SHADOWS 0\n";
        prefix += "#define SOFT_SHADOW_LOOKUP_BUDGET_PER_BUFFER 1\n";
    }
}
