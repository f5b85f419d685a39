/*
 * Computes gradient noise on the CPU and uploads it as a cubic 3D texture, one z slice at a time.
 * The creator checks the edge length, makes the texture from a record describing a single slice
 * buffer, then refills that buffer for each slice and uploads it. Refusals before the first slice
 * throw an int, while a failed slice upload deletes the texture and returns the invalid name, so
 * callers have two failure paths to handle.
 */
#include "engine/gl/cache/KivNoiseVolumeTexture.h"

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "base/math/KivNoisePermutation.h"
#include "base/source/KivAlloc.h"
#include "base/source/KivLog.h"
#include "engine/gl/cache/KivGLGPUMemoryTracker.h"
#include "engine/rendercore/source/textures/Kiv3DTexture.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLExceptions.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLNames.h"
#include "opengl_core/KivGLTextureInitializers.h"

namespace {

// The table twice over, so that an index up to 511 needs no wrapping.
constexpr std::array<int32_t, 512> MakeDoubledPermutation() {
    std::array<int32_t, 512> doubled{};
    for (int32_t i = 0; i < 512; ++i)
        doubled[i] = kKivNoisePermutation[i & 255];
    return doubled;
}
constexpr std::array<int32_t, 512> kDoubledPermutation = MakeDoubledPermutation();

// The twelve cube-edge gradients, four of them repeated so that the low four bits of the
// hash pick one.
constexpr int8_t kGradients[16][3] = {
    {1, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {1, 0, 1}, {-1, 0, 1}, {1, 0, -1}, {-1, 0, -1},
    {0, 1, 1}, {0, -1, 1}, {0, 1, -1}, {0, -1, -1}, {1, 1, 0}, {0, -1, 1}, {-1, 1, 0}, {0, -1, -1}};

// 6t⁵ − 15t⁴ + 10t³.
double Fade(double t) {
    // Fade(0) is 0, Fade(0.5) is 0.5 and Fade(1) is 1, with zero slope at both ends, so
    // neighbouring cells join without a crease.
    return t * t * t * (t * (t * 6.0 - 15.0) + 10.0);
}

double Lerp(double t, double a, double b) {
    return a + t * (b - a);
}

double Gradient(int32_t hash, double x, double y, double z) {
    const int8_t* g = kGradients[hash & 15];
    return g[0] * x + g[1] * y + g[2] * z;
}

constexpr double kTexelScale = 255.0;
// Texel steps shorter than one lattice cell keep most samples off the lattice points, where the
// noise is 0. Along an axis, texel 11 lands on lattice coordinate 10.
constexpr double kSampleStep = 10.0 / 11.0;
constexpr int32_t kBytesPerTexel = 4;

struct FreeSlice {
    void operator()(uint8_t* slice) const { KivMemoryFree(slice); }
};

void DeleteVolume(uint32_t name) {
    int32_t doomed = static_cast<int32_t>(name);
    DeleteTexture(doomed);
}

// Writes slice z from the image, all four channels; false when the upload failed. The
// active unit's 3D binding is 0 afterwards.
bool UploadSlice(uint32_t name, int32_t z, const RenderDrawBuffer& image) {
    KivRTextureUnitState* unit = RCONTEXT()->TextureUnit();
    unit->Bind3DTexture(static_cast<int32_t>(name));
    // The slice rows are tightly packed, so a row length left set by other code would make GL read
    // from wrong addresses.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    bool uploaded = true;
    try {
        KivGLTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, z, image.imageWidth, image.imageHeight, 1,
                           GL_BGRA, GL_UNSIGNED_BYTE, image.pixels);
    } catch (const ExceptionOGL&) {
        // Caught here so that the unbind below still runs and the caller can delete the partly
        // filled texture.
        uploaded = false;
    }
    unit->Bind3DTexture(0);
    return uploaded;
}

[[noreturn]] void RefuseVolume(const char* why, int32_t n) {
    writelog("!!! NOISE VOLUME: %s (edge %d)\n", why, static_cast<int>(n));
    throw kKivErrGPUObjectNotCreated;
}

}  // namespace

double KivImprovedGradientNoise(double x, double y, double z) {
    const double fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    // The mask wraps negative cells too: x = -0.5 has floor -1 and so cell 255. The noise
    // therefore repeats every 256 units.
    const int32_t X = static_cast<int32_t>(fx) & 255;
    const int32_t Y = static_cast<int32_t>(fy) & 255;
    const int32_t Z = static_cast<int32_t>(fz) & 255;
    x -= fx;
    y -= fy;
    z -= fz;
    const double u = Fade(x), v = Fade(y), w = Fade(z);
    const auto& p = kDoubledPermutation;
    // The hashes of the cell's eight corners, corner (i, j, k) at index i + 2j + 4k.
    int32_t corner[8];
    // The largest index is 255 + 255 + 1 = 511, the last entry of the doubled table.
    for (int32_t k = 0; k < 2; ++k)
        for (int32_t j = 0; j < 2; ++j)
            for (int32_t i = 0; i < 2; ++i)
                corner[i + 2 * j + 4 * k] = p[p[p[X + i] + Y + j] + Z + k];
    // The bits of c give the corner's offset from the cell's origin: c = 5 is corner (1, 0, 1), so
    // its gradient is applied to (x - 1, y, z - 1).
    double along[8];
    for (int32_t c = 0; c < 8; ++c)
        along[c] = Gradient(corner[c], x - (c & 1), y - ((c >> 1) & 1), z - ((c >> 2) & 1));
    const double near = Lerp(v, Lerp(u, along[0], along[1]), Lerp(u, along[2], along[3]));
    const double far = Lerp(v, Lerp(u, along[4], along[5]), Lerp(u, along[6], along[7]));
    return Lerp(w, near, far);
}

uint8_t KivNoiseVolumeTexel(int32_t x, int32_t y, int32_t z) {
    const double noise =
        KivImprovedGradientNoise(kSampleStep * x, kSampleStep * y, kSampleStep * z);
    // Clamped before the cast, because converting a negative double to an unsigned byte is
    // undefined. Noise 0.5 gives 127, and -0.2 gives -51 and then 0.
    const double value = std::trunc(kTexelScale * noise);
    return static_cast<uint8_t>(std::clamp(value, 0.0, kTexelScale));
}

uint32_t CreatePerlin3DNoise3DTexture(int32_t n) {
    GLint largest = 0;
    glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &largest);
    KIV_CHECK_GL();
    if (n < 1 || n > largest) RefuseVolume("no 3D texture of this size", n);
    // Widened to 64 bits before multiplying, so a large edge cannot overflow; edge 16 needs 1,024
    // bytes.
    const uint64_t sliceBytes = uint64_t{static_cast<uint32_t>(n)} * n * kBytesPerTexel;
    const std::unique_ptr<uint8_t, FreeSlice> slice(
        static_cast<uint8_t*>(KIV_ALLOC(sliceBytes, true)));
    RenderDrawBuffer image;
    image.pixels = slice.get();
    image.rowBytes = n * kBytesPerTexel;
    image.imageWidth = n;
    image.imageHeight = n;
    image.tileRect = KivVRect{0, 0, n, n};
    image.bitsPerChannel = 8;

    const uint32_t name = KivCreate3DTexture(image, n);
    if (name == kInvalidGLName || glIsTexture(name) != GL_TRUE) {
        // Clears pending GL errors before throwing, so that a later check elsewhere does not
        // report them as its own.
        KivDrainGLErrors();
        RefuseVolume("GL made no 3D texture", n);
    }
    for (int32_t z = 0; z < n; ++z) {
        // All four bytes of a texel get the same value, so channel order does not matter. At edge
        // 16, texel (3, 2) starts at byte 4 * (2 * 16 + 3) = 140.
        for (int32_t y = 0; y < n; ++y)
            for (int32_t x = 0; x < n; ++x)
                std::fill_n(slice.get() + kBytesPerTexel * (int64_t{y} * n + x), kBytesPerTexel,
                            KivNoiseVolumeTexel(x, y, z));
        if (!UploadSlice(name, z, image)) {
            writelog("!!! NOISE VOLUME: slice %d could not be uploaded\n", static_cast<int>(z));
            DeleteVolume(name);
            return kInvalidGLName;
        }
    }
    return name;
}
