#pragma once
// The GL engine's record of the GPU's capabilities, as far as the texture caches read it.
// The engine fills one record at initialisation and lends it by pointer to const; a null
// pointer stands for "no flags": any size up to kKivNoFlagsMaximumTextureSize, divisors 1
// and non-power-of-two textures supported. Plain data; the engine's calling thread.

#include <cstdint>

inline constexpr int32_t kKivNoFlagsMaximumTextureSize = 32767;

struct KivHardwareSupportFlags {
    bool nonPowerOfTwoTextures = true;
    int32_t maximumTextureWidth = kKivNoFlagsMaximumTextureSize;
    int32_t maximumTextureHeight = kKivNoFlagsMaximumTextureSize;
    // Both set only in the minimal OpenGL mode, in which no texture is uploaded.
    bool minimalOpenGL = false;
    bool minimalOpenGLShading = false;
    // Texture size divisors of the current render quality.
    int32_t horizontalMipDivisor = 1;
    int32_t verticalMipDivisor = 1;

    bool InMinimalOpenGLMode() const { return minimalOpenGL && minimalOpenGLShading; }
};
