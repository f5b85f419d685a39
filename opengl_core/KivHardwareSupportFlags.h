#pragma once
// The GL engine's record of the GPU's capabilities. The context manager holds one, filled by
// capability detection on its first context, and lends it by pointer to const; the texture
// caches read the size limits, the divisors and the minimal-mode switches. A null pointer
// stands for "no flags": any size up to kKivNoFlagsMaximumTextureSize, divisors 1 and
// non-power-of-two textures supported. A default record means the same; the context manager
// zeroes its own with KivZeroHardwareSupportFlags. Plain data; the engine's calling thread.

#include <cstdint>

inline constexpr int32_t kKivNoFlagsMaximumTextureSize = 32767;
inline constexpr int32_t kKivCardTextLength = 512;

struct KivHardwareSupportFlags {
    bool fNonPowerOfTwoTextures = true;
    // The largest texture (width, height) a request to the host may ask for.
    int32_t fMaxTextureSize[2] = {kKivNoFlagsMaximumTextureSize, kKivNoFlagsMaximumTextureSize};
    // The minimal-OpenGL tier: frame buffers and rectangle textures of OpenGL 1.2 without
    // 1.4, or a card without programmable shaders. With minimalOpenGLShading no texture is
    // uploaded.
    bool fMinimalOpenGL = false;
    bool minimalOpenGLShading = false;
    // Horizontal and vertical texture size divisors, doubled while textures do not fit the
    // video-memory budget.
    int32_t fTextureShrinkFactor[2] = {1, 1};

    // OpenGL versions and extensions found by detection.
    bool fOpenGL12 = false;
    bool fOpenGL14 = false;
    bool fOpenGL15 = false;
    bool fOpenGL20 = false;
    bool fOpenGL21 = false;
    // Detection ran to its end; cleared when the engine declares GL initialisation failed.
    bool fGPUUsable = false;
    bool fProgrammableShaders = false;
    bool fTextureRectangles = false;
    bool fFramebufferObjects = false;
    bool fVertexBufferObjects = false;
    bool fFloatTextures = false;
    bool fOcclusionQuery = false;
    bool fPointSprites = false;
    bool fCubeMaps = false;
    bool fVolumeRendering = false;
    float fPointSizeRange[2] = {0.0f, 16.0f};
    float fLineWidthRange[2] = {1.0f, 1.0f};
    // OpenGL is disabled for this engine: set when GL initialisation fails, cleared by the
    // context check before it makes a context.
    bool fNoOpenGL = false;
    uint32_t fVideoMemoryBytes = 0;
    // Lower-case copies of the GL vendor and renderer texts, NUL-terminated.
    char fVendor[kKivCardTextLength] = {};
    char fRenderer[kKivCardTextLength] = {};

    bool InMinimalOpenGLMode() const { return fMinimalOpenGL && minimalOpenGLShading; }
};

// Every field zero or false, as before detection.
inline void KivZeroHardwareSupportFlags(KivHardwareSupportFlags& flags) {
    flags = KivHardwareSupportFlags{};
    flags.fNonPowerOfTwoTextures = false;
    flags.fMaxTextureSize[0] = 0;
    flags.fMaxTextureSize[1] = 0;
    flags.fTextureShrinkFactor[0] = 0;
    flags.fTextureShrinkFactor[1] = 0;
    flags.fPointSizeRange[0] = flags.fPointSizeRange[1] = 0.0f;
    flags.fLineWidthRange[0] = flags.fLineWidthRange[1] = 0.0f;
}
