#pragma once
// The volume's two transfer-function textures: 4096-texel RGBA 1D textures made from the
// curves of the primary render settings (side 0) and of the cross section's second side
// (side 1), each through a staging array of 4097 texels of four 16-bit channels. The colour
// curves are doubled, saturating at 65535; the opacity curve is taken as it is.
//
// Owns the GL textures and the staging arrays; Release deletes the textures in the current
// context, FreeStaging the arrays. Host thread only, the engine's context current. Errors:
// std::bad_alloc when a staging array cannot be had; nothing else throws.

#include <array>
#include <cstdint>
#include <memory>

#include "engine/gl/renderer/KivGLVolumeBrick.h"

// Entries of one transfer curve in the render settings; the texture takes the first 4096.
inline constexpr int kKivVolumeTransferEntries = 4097;
inline constexpr int kKivVolumeTransferTexels = 4096;

// One staging array of a transfer function: 4097 texels of four 16-bit channels.
using KivVolumeTransferStaging = std::array<uint16_t, 4 * kKivVolumeTransferEntries>;

class KivGLVolumeTransferTextures {
  public:
    KivGLVolumeTransferTextures();
    ~KivGLVolumeTransferTextures();
    KivGLVolumeTransferTextures(const KivGLVolumeTransferTextures&) = delete;
    KivGLVolumeTransferTextures& operator=(const KivGLVolumeTransferTextures&) = delete;

    // Loads side's texture from curves (made on first use) and clears the out-of-date flag.
    void UpdateTransferFunctionTexture(int side,
                                       const uint16_t (&curves)[4][kKivVolumeTransferEntries]);
    void Release();
    void FreeStaging();

    void MarkOutOfDate() { fOutOfDate = true; }
    bool OutOfDate() const { return fOutOfDate; }
    uint32_t Texture(int side) const { return fTextures[side]; }
    const KivVolumeTransferStaging* Staging(int side) const { return fStaging[side].get(); }

  private:
    std::array<uint32_t, 2> fTextures{kKivVolumeNoTexture, kKivVolumeNoTexture};
    std::array<std::unique_ptr<KivVolumeTransferStaging>, 2> fStaging;
    // Set by the engine's forced refresh, cleared by every upload.
    bool fOutOfDate = true;
};
