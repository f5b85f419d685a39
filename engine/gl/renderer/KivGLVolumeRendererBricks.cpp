// Building the volume's 3D texture from the document: the volume's size and format from the
// host's layers (or the fixed cube of a surface shown as a volume), and a brick's upload
// after its slices are loaded.

#include <GL/glew.h>

#include <algorithm>
#include <cstdlib>

#include "base/source/KivErrorCodes.h"
#include "base/source/KivLog.h"
#include "engine/gl/renderer/KivGLVolumeRenderer.h"
#include "engine/rendercore/source/texturekeys/KivMarvaneTextureKeyFunctions.h"
#include "engine/rendercore/source/texturekeys/KivTextureRequests.h"
#include "scene/source/KivDisplayList.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivMaterialTextureMaps.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivTexturePurpose.h"
#include "state/source/RenderState.h"

namespace {

// The volume-from-surface mode shows a fixed cube of this edge.
constexpr int32_t kSurfaceVolumeEdge = 256;
constexpr int kFacesPerSlice = 2;

// The channel count of a host layer of this size answer; 0 when none can be derived.
int32_t LayerChannels(const RenderDrawBuffer& answer) {
    const int32_t bytesPerChannel = answer.bitsPerChannel / 8;
    if (bytesPerChannel < 1 || answer.imageWidth < 1) return 0;
    return static_cast<int32_t>(std::llabs(int64_t{answer.rowBytes}) /
                                (int64_t{bytesPerChannel} * answer.imageWidth));
}

}  // namespace

bool KivGLVolumeRenderer::Create3DTextureFromVolumeMesh(const KivMesh* mesh) {
    if (fVolume.Whole().textureID != kKivVolumeNoTexture)
        return glIsTexture(fVolume.Whole().textureID) == GL_TRUE;
    if (mesh == nullptr) return false;
    const size_t slices = fVolumeFromSurface
                              ? static_cast<size_t>(kSurfaceVolumeEdge)
                              : static_cast<size_t>(std::max(mesh->faceCount, 0) / kFacesPerSlice);
    // Kept while no texture exists, so that a volume that cannot be built costs nothing more
    // frame after frame.
    if (fSliceRecords.size() != slices) fSliceRecords.assign(slices, KivVolumeSliceRecord{});
    if (!Calculate3DTextureParameters(mesh)) return false;
    fVolume.SplitVolumeIntoBricks(mesh, VolumeBudget());
    return false;
}

bool KivGLVolumeRenderer::Calculate3DTextureParameters(const KivMesh* mesh) {
    fVolume.SetVolumeSize(0, 0, 0);
    if (fVolumeFromSurface) {
        fVolume.SetVolumeSize(kSurfaceVolumeEdge, kSurfaceVolumeEdge, kSurfaceVolumeEdge);
        fVolume.SetFormat({4, GL_BGRA, GL_RGBA8, 4});
    } else if (!MeasureLayeredVolume(mesh)) {
        return false;
    }
    writelog("Volumes: Source volume detected at %d x %d x %d\n", fVolume.VolumeWidth(),
             fVolume.VolumeHeight(), fVolume.VolumeDepth());
    fVolume.InitializeWholeVolumeBrick(mesh, VolumeBudget());
    return true;
}

bool KivGLVolumeRenderer::MeasureLayeredVolume(const KivMesh* mesh) {
    if (mesh == nullptr || fBound.displayList == nullptr) return false;
    KivMarvaneTextureKey key;
    const auto& materials = fBound.displayList->materials;
    const auto found = std::find_if(materials.begin() + std::min<size_t>(1, materials.size()),
                                    materials.end(), [&key](const KivMaterial* material) {
                                        return GetTextureKeyFromMaterialMap(
                                                   key, material, KivTexturePurpose::Diffuse) &&
                                               !key.IsNullKey();
                                    });
    if (found == materials.end()) return false;
    // The host's own answer, before any request reduces it: its depth and row bytes
    // decide whether the layers can make a volume at all.
    fResponse = RenderDrawBuffer{};
    TulAbstractTextureKey(key).DoGetTextureSizeFunction(&fResponse);
    const RenderDrawBuffer& size = fResponse;
    if (size.imageWidth < 1 || size.imageHeight < 1) return false;
    if (size.bitsPerChannel < 8) {
        writelog("VOLUME RENDERER ERROR: layers of %d bits per channel cannot make a volume\n",
                 size.bitsPerChannel);
        return false;
    }
    const int32_t channels = LayerChannels(size);
    if (channels == 4) {
        fVolume.SetFormat({4, GL_BGRA, GL_RGBA8, 4});
    } else if (channels == 1 || channels == 2) {
        fVolume.SetFormat({static_cast<int16_t>(channels), GL_LUMINANCE, GL_LUMINANCE8, 1});
    } else if (fVolume.Format().channels == 0) {
        writelog("VOLUME RENDERER ERROR: layers of %d channels cannot make a volume\n", channels);
        return false;
    }
    const int32_t depth = mesh->faceCount / kFacesPerSlice;
    if (size.imageWidth > kKivVolumeMaximumSide || size.imageHeight > kKivVolumeMaximumSide ||
        depth > kKivVolumeMaximumSide) {
        writelog("VOLUME RENDERER ERROR: a volume of %d x %d x %d is too large\n", size.imageWidth,
                 size.imageHeight, depth);
        return false;
    }
    if (depth < 1) return false;
    fVolume.SetVolumeSize(size.imageWidth, size.imageHeight, depth);
    return true;
}

void KivGLVolumeRenderer::UpdateBrick3DTexture(KivGLVolumeBrick& brick) {
    if (brick.memoryCache.empty() || brick.uploaded) return;
    writelog("Updating brick at (%d, %d) (%d %d) (%d %d)\n", brick.first[0], brick.end[0],
             brick.first[1], brick.end[1], brick.first[2], brick.end[2]);
    for (int32_t z = brick.first[2]; z < brick.end[2]; ++z) {
        if (fVolumeFromSurface)
            UpdateVolumeSliceFromSurface(brick, z);
        else
            UpdateVolumeSliceFromDiffuseTextureLayer(brick, z);
    }
    for (int32_t z = brick.end[2]; z < brick.textureSize[2]; ++z)
        ClearSlice(brick, z);
    // A slice that failed to load is empty, and the volume is drawn without it: one layer the
    // host cannot deliver costs that slice, not every frame.
    fVolume.PushFullVolumeMemoryCacheIntoGL3DTexture(brick);
    brick.uploaded = true;
}
