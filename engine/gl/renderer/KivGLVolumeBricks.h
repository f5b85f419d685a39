#pragma once
// The volume's 3D textures: the volume's size and texel format, the whole-volume brick that
// frames draw, the grid of bricks beside it, and the size rule that fits a brick under the
// GPU's 3D edge limit and the video-memory budget (edges the next power of two of the
// volume's, at least 2, capped per axis, then halved until four bytes a texel fit).
//
// Owns the bricks, their CPU caches and their GL textures; Release deletes the textures in
// the current context and frees the caches, Free drops the grid. Host thread only, the
// engine's context current. Errors: std::bad_alloc when a cache cannot be had (the frame
// fails rather than draw an empty volume); a brick texture GL does not know is logged and
// refused by BrickTextureUsable.

#include <array>
#include <cstdint>
#include <vector>

#include "engine/gl/renderer/KivGLVolumeBrick.h"

struct KivMesh;

// The largest 3D texture edge the renderer ever uses, and GL's answer before it is asked.
inline constexpr int32_t kKivVolumeMaximumTextureEdge = 1024;
inline constexpr int32_t kKivVolumeAssumedTextureEdge = 128;
// The base slice count never exceeds this.
inline constexpr int32_t kKivVolumeMaximumBaseSlices = 512;
// The largest volume side the host's 16-bit size fields can carry.
inline constexpr int32_t kKivVolumeMaximumSide = 65535;
// Video memory kept back from the volume budget, and the share of the rest it may take.
inline constexpr int64_t kKivVolumeReservedVideoMemory = 67108864;
inline constexpr double kKivVolumeVideoMemoryShare = 0.8;

// Format of the volume texture, chosen from the host layers' channel count.
struct KivVolumeFormat {
    int16_t channels = 0;
    uint32_t pixelFormat = 0;     // GL_BGRA or GL_LUMINANCE
    uint32_t internalFormat = 0;  // GL_RGBA8 or GL_LUMINANCE8
    int32_t texelBytes = 0;       // 4 or 1
};

class KivGLVolumeBricks {
  public:
    // ((video memory) - 64 MiB) * 0.8, truncated.
    static int64_t VolumeBudget(int64_t videoMemoryBytes);

    // The whole-volume brick for mesh at the volume's size, and the base slice count; the
    // brick's memory cache is kept when its size still fits.
    void InitializeWholeVolumeBrick(const KivMesh* mesh, int64_t budget);
    void CalculateBrick3DTextureSize(KivGLVolumeBrick& brick, int width, int height, int depth,
                                     int64_t budget) const;
    void SplitVolumeIntoBricks(const KivMesh* mesh, int64_t budget);
    // A zeroed cache of the brick's texture size unless it has one; not uploaded.
    void InitializeBrick3DTexture(KivGLVolumeBrick& brick) const;
    void PushFullVolumeMemoryCacheIntoGL3DTexture(KivGLVolumeBrick& brick) const;
    static bool BrickTextureUsable(const KivGLVolumeBrick* brick, int line);
    // Filter 0 linear, 1 nearest; repeat wrapping (the programs clamp their coordinates).
    static bool SelectTextureFiltering(const KivGLVolumeBrick* brick, int filter);
    // Back to front by the window depth of each brick's centre under the current matrices.
    void SortBricks();
    bool WhichBrickIsCloser(int first, int second) const;
    void Release();
    void Free();

    void SetVolumeSize(int32_t width, int32_t height, int32_t depth) {
        fVolumeWidth = width;
        fVolumeHeight = height;
        fVolumeDepth = depth;
    }
    int32_t VolumeWidth() const { return fVolumeWidth; }
    int32_t VolumeHeight() const { return fVolumeHeight; }
    int32_t VolumeDepth() const { return fVolumeDepth; }
    void SetFormat(const KivVolumeFormat& format) { fFormat = format; }
    const KivVolumeFormat& Format() const { return fFormat; }
    KivGLVolumeBrick& Whole() { return fWholeVolume; }
    const KivGLVolumeBrick& Whole() const { return fWholeVolume; }
    const std::vector<KivGLVolumeBrick>& Grid() const { return fBricks; }
    int32_t BaseSliceCount() const { return fBaseSliceCount; }
    void SetBaseSliceCount(int32_t count) { fBaseSliceCount = count; }
    void SetMaximumEdge(int32_t edge) { fMax3DSize = {edge, edge, edge}; }
    int32_t MaximumEdge() const { return fMax3DSize[0]; }
    // How many times a 3D texture was loaded into GL, for the upload checks.
    int64_t TextureUploads() const { return fTextureUploads; }

  private:
    KivVolumeFormat fFormat;
    int32_t fVolumeWidth = 0, fVolumeHeight = 0, fVolumeDepth = 0;
    int32_t fBaseSliceCount = 0;
    std::array<int32_t, 3> fBricksPerAxis{};
    std::array<int32_t, 3> fBrickSize{};
    std::vector<KivGLVolumeBrick> fBricks;
    std::vector<uint16_t> fBrickOrder;
    KivGLVolumeBrick fWholeVolume;
    std::array<int32_t, 3> fMax3DSize{};
    mutable int64_t fTextureUploads = 0;
};
