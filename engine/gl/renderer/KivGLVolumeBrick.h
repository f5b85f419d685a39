#pragma once
// A box of a volume with its own 3D texture: the part of the volume's space it covers
// (geometry box), the texture coordinates of its texels (texture box), its voxel range and
// a CPU copy of its texels (the memory cache) from which the texture is uploaded, and from
// which single slices are replaced later. The volume renderer owns its bricks.
//
// Texel (x, y, z) of the cache lies at byte ((z * height + y) * width + x) * texel size,
// with rows counted from the bottom (GL's order) and width, height and depth the texture
// size; volumes use 8-bit formats only, so the texel size is 4 (BGRA) or 1 (luminance).

#include <cstdint>
#include <vector>

#include "base/math/KivValueTypes.h"

struct KivMesh;

// The GL name of a texture not created yet, or deleted.
inline constexpr uint32_t kKivVolumeNoTexture = 47789;

struct KivGLVolumeBrick {
    KivBoundingBox geometryBox{};
    KivBoundingBox textureBox{};  // smallest and largest texture coordinate; centres zero
    const KivMesh* mesh = nullptr;
    int32_t usedSize[3] = {};
    std::vector<uint8_t> memoryCache;
    uint32_t textureID = kKivVolumeNoTexture;
    int32_t textureSize[3] = {};
    bool uploaded = false;  // the texture holds the cache's current content
    int32_t first[3] = {};  // voxel range, ends exclusive
    int32_t end[3] = {};
    // Slices come from the host at the texture's size (the whole-volume brick) rather than
    // as exact tiles of the brick (the grid bricks).
    bool wholeTextureRequest = false;
    bool zScaled = false;     // fewer texture layers than volume slices
    int32_t sourceDepth = 0;  // the number of slices when z-scaled
};
