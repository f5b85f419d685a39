// The irradiance matrices of an image-based light, kept in its cached texture record.

#include "engine/rendercore/source/textures/TulGLCachedTexture.h"
#include "engine/rendercore/source/textures/TulHostTextureLoad.h"
#include "engine/rendercore/source/textures/TulSphericalHarmonics.h"

namespace {
// With this cap and 32 bits per channel, a full-width row of four channels takes 1024 × 4 × 4 =
// 16384 bytes.
constexpr int32_t kLightingOnlyMaximumSize = 1024;
constexpr int16_t kLightingOnlyBits = 32;
}  // namespace

void TulGLCachedTexture::ComputeSphericalHarmonic(const RenderDrawBuffer& image,
                                                  const KivColor* lightColour) {
    TulComputeSphericalHarmonicMatrices(image, lightColour, mSphericalHarmonics);
    // Set after the matrices are filled, also when they come from the light colour alone.
    mSphericalHarmonicsValid = true;
}

bool TulGLCachedTexture::CacheIBLTextureFromMarvaneSphericalHarmonicsOnly(
    const KivColor* lightColour, bool skipHostLoad) {
    RenderDrawBuffer buffer;
    buffer.bitsPerChannel = kLightingOnlyBits;
    if (!skipHostLoad) {
        KivMVTextureRequest request;
        request.purpose = mPurpose;
        request.key = mKey;
        request.keepTwoChannels = true;
        // The projection samples only images whose rows hold four channels; a three-channel
        // delivery would be ignored in favour of the light colour.
        request.forceFourChannels = true;
        request.wholeImage = true;
        request.maxBitsPerChannel = kLightingOnlyBits;
        request.maxWidth = kLightingOnlyMaximumSize;
        request.maxHeight = kLightingOnlyMaximumSize;
        request.xDivisor = 1;
        request.yDivisor = 1;
        KivMVTextureResponse response;
        // A delivery that cannot be read falls back to the light colour.
        if (TulLoadHostTexture(request, response)) buffer = response.buffer;
        // Runs after a failed load too: if the size query fails, TulLoadHostTexture has copied
        // that query's answer into response.
        StoreResponseSizes(response);
    }
    ComputeSphericalHarmonic(buffer, lightColour);
    // A failed or skipped load still yields matrices, so the result does not tell whether an image
    // was used.
    return true;
}
