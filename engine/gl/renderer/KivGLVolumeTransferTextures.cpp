/*
 * Turns the four transfer curves of one side into a 1D texture. An update interleaves the curves
 * into that side's staging array and loads it into GL, making the texture if there is none. The
 * staging array and the texture are kept for the next update and given up separately.
 */
#include "engine/gl/renderer/KivGLVolumeTransferTextures.h"

#include <GL/glew.h>

#include <algorithm>

namespace {

constexpr uint16_t kCurveMaximum = 65535;

// Twice a curve value in the 16-bit range; values above half the range saturate.
uint16_t Doubled(uint16_t value) {
    // The product is formed in 32 bits so that it cannot wrap before the limit applies: 20000
    // gives 40000, and 40000 gives 80000, cut to 65535.
    return static_cast<uint16_t>(std::min<uint32_t>(2u * value, kCurveMaximum));
}

}  // namespace

KivGLVolumeTransferTextures::KivGLVolumeTransferTextures() = default;
KivGLVolumeTransferTextures::~KivGLVolumeTransferTextures() = default;

void KivGLVolumeTransferTextures::UpdateTransferFunctionTexture(
    int side, const uint16_t (&curves)[4][kKivVolumeTransferEntries]) {
    uint32_t& texture = fTextures[side];
    std::unique_ptr<KivVolumeTransferStaging>& staging = fStaging[side];
    if (!staging) staging = std::make_unique<KivVolumeTransferStaging>();
    KivVolumeTransferStaging& texels = *staging;
    // All 4097 entries are staged, but the upload takes 4096, so the last one never reaches the
    // texture.
    for (int i = 0; i < kKivVolumeTransferEntries; ++i) {
        texels[4 * i + 0] = Doubled(curves[0][i]);
        texels[4 * i + 1] = Doubled(curves[1][i]);
        texels[4 * i + 2] = Doubled(curves[2][i]);
        texels[4 * i + 3] = curves[3][i];
    }
    glActiveTexture(GL_TEXTURE0);
    // A name that GL does not know in the current context is treated like no texture, and a new
    // one is made.
    if (texture != kKivVolumeNoTexture && glIsTexture(texture) == GL_TRUE) {
        glBindTexture(GL_TEXTURE_1D, texture);
        glTexSubImage1D(GL_TEXTURE_1D, 0, 0, kKivVolumeTransferTexels, GL_RGBA, GL_UNSIGNED_SHORT,
                        texels.data());
    } else {
        GLuint name = 0;
        glGenTextures(1, &name);
        texture = name;
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glBindTexture(GL_TEXTURE_1D, texture);
        // Only level 0 is loaded, and GL's default minifying filter expects mipmaps, so without
        // this the texture would be incomplete.
        glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA8, kKivVolumeTransferTexels, 0, GL_RGBA,
                     GL_UNSIGNED_SHORT, texels.data());
    }
    glBindTexture(GL_TEXTURE_1D, 0);
    // One flag serves both sides, so a caller refreshing both must read it before the first
    // upload.
    fOutOfDate = false;
}

void KivGLVolumeTransferTextures::Release() {
    for (uint32_t& texture : fTextures) {
        if (texture != kKivVolumeNoTexture && glIsTexture(texture) == GL_TRUE)
            glDeleteTextures(1, &texture);
        // Forgetting the name makes the next update create a texture instead of loading into a
        // deleted one.
        texture = kKivVolumeNoTexture;
    }
}

void KivGLVolumeTransferTextures::FreeStaging() {
    for (auto& staging : fStaging)
        staging.reset();
}
