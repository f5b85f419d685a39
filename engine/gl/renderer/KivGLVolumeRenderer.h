#pragma once
// Draws a volume document (a stack of image layers shown as a 3D volume). The layers become
// one 3D texture (the whole-volume brick); each frame the renderer cuts the brick's box into
// view-aligned slices from back to front, draws them with the volume program of the volume
// style into an offscreen RGBA 16-bit float buffer, and composites that buffer onto the
// current target with a screen quad.
//
// Offscreen buffer convention: cleared to (0, 0, 0, 1); colour is premultiplied and alpha
// holds the transparency still left (1 - opacity). Slices blend "over" as
// C = c + (1 - a) C, T = (1 - a) T; maximum intensity projection blends colour by maximum
// and transparency by minimum, its programs writing 1 - intensity as alpha. The composite
// turns transparency back into opacity.
//
// The engine creates the renderer the first time a volume is drawn, binds its state and the
// GL renderer's clip plane, and initialises it; the GL renderer's volume walk drives it
// through KivIVolumeMeshRenderer. Everything bound is borrowed (KivGLVolumeBindings); the
// renderer coordinates owned parts: the offscreen buffer and composite
// (KivGLVolumeOffscreenBuffer), the bricks and their uploads (KivGLVolumeBricks), the
// volume programs (KivGLVolumeShaderTables), the transfer-function textures
// (KivGLVolumeTransferTextures) and the slice polygons (KivGLVolumeSlicer); it keeps the
// slice records of the host's layers and the frame's failure itself. GL names hold
// kKivVolumeNoTexture (47789) while no object exists. Host thread only, with the engine's
// context current.

#include <array>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/math/KivValueTypes.h"
#include "engine/gl/renderer/KivGLVolumeBindings.h"
#include "engine/gl/renderer/KivGLVolumeBrick.h"
#include "engine/gl/renderer/KivGLVolumeBricks.h"
#include "engine/gl/renderer/KivGLVolumeOffscreenBuffer.h"
#include "engine/gl/renderer/KivGLVolumeShaderTables.h"
#include "engine/gl/renderer/KivGLVolumeSlicer.h"
#include "engine/gl/renderer/KivGLVolumeTransferTextures.h"
#include "engine/gl/renderer/KivIVolumeMeshRenderer.h"
#include "engine/shared/KivVolumeSlice.h"
#include "opengl_core/shadersources/KivShaderSourceProvider.h"
#include "state/source/RenderDrawBuffer.h"

class KivCgVolumeShader;
class KivClipPlane;
class KivGLRenderer;
class KivMarvaneTextureKey;
class TulCamera;
struct KivDisplayList;
struct KivHardwareSupportFlags;
struct KivMesh;
struct KivRenderSettings;
struct KivScene;
struct RenderState;

// The size of the offscreen buffer the engine asks for.
inline constexpr int32_t kKivVolumeBufferEdge = 1024;
// Layer names are kept to this many characters, and compared on as many.
inline constexpr int kKivVolumeLayerNameCharacters = 63;

// Which layer a volume slice was last loaded from.
struct KivVolumeSliceRecord {
    int32_t slice = -1;
    int32_t layerID = -1;
    char name[kKivVolumeLayerNameCharacters + 1] = {};
};

class KivGLVolumeRenderer final : public KivIVolumeMeshRenderer {
  public:
    KivGLVolumeRenderer();
    ~KivGLVolumeRenderer() override;
    KivGLVolumeRenderer(const KivGLVolumeRenderer&) = delete;
    KivGLVolumeRenderer& operator=(const KivGLVolumeRenderer&) = delete;

    // ----- Object, buffers and composite (KivGLVolumeRenderer.cpp) ------------------------
    void BindEngineInfo(KivScene* scene, const boost::shared_ptr<TulCamera>& camera,
                        RenderState* renderState, const KivHardwareSupportFlags* supports,
                        KivDisplayList* displayList, KivGLRenderer* glRenderer);
    void BindClipPlane(KivClipPlane* plane) { fBound.clipPlane = plane; }
    // True when the renderer is usable: a 3D texture size, a complete offscreen buffer of
    // width x height and a composite program. Throws std::bad_alloc when memory runs out;
    // the renderer is not ready then, and a later call makes it again.
    bool InitializeVolumeRenderer(KivResourceProviderCallback provider, int width, int height);
    bool InitializeRenderBuffers(int width, int height) { return fBuffer.Make(width, height); }
    bool InitializeQuadShaderGLSL() {
        return fBuffer.MakeCompositeProgram(fBound.shaderSourceProvider);
    }
    bool ActivateQuadShadersGLSL(uint32_t colorTexture, float opacityInvert,
                                 float opacityPremultiply) {
        return fBuffer.ActivateCompositeProgram(colorTexture, opacityInvert, opacityPremultiply);
    }
    void UpdateRenderBufferDimensions(int32_t width, int32_t height) override {
        fBuffer.SetViewSize(width, height);
    }
    void RenderVolumeMesh(const KivMesh* mesh) override;
    void DisplayVolumeRenderingResult() override { fBuffer.Composite(fPremultipliedOutput); }
    void UpdateDepthBuffer(const KivMesh* mesh) override;
    bool VolumeFromSurface() const override { return fVolumeFromSurface; }
    // The failure of the volumes drawn since the last call (kKivNoError when each was drawn),
    // cleared by the call: a volume program that cannot be built is a failure
    // (kKivErrFailure), built again by the next frame. A layer the host cannot deliver is no
    // failure: its slice is empty.
    int TakeFrameError();
    // Every GL object of the renderer; the next render builds them again.
    void ReleaseGPUResources();
    // The CPU arrays.
    void Shutdown();

    void SetPremultipliedOutput(bool premultiplied) { fPremultipliedOutput = premultiplied; }
    void SetVolumeFromSurface(bool fromSurface) { fVolumeFromSurface = fromSurface; }
    void MarkTransferFunctionOutOfDate() { fTransfer.MarkOutOfDate(); }
    bool TransferFunctionOutOfDate() const { return fTransfer.OutOfDate(); }
    bool RenderBuffersReady() const { return fBuffer.Ready(); }
    // For the engine's tests of a refused renderer string or a small GPU.
    static bool RendererStringIsRefused(const char* renderer);
    static int32_t CapMaximum3DTextureSize(int32_t driverValue);
    void SetMaximum3DTextureSize(int32_t edge) { fVolume.SetMaximumEdge(edge); }

    // ----- Bricks and 3D textures (KivGLVolumeRendererBricks.cpp) -------------------------
    // Builds the whole-volume brick and the grid for mesh unless the brick's texture exists;
    // returns whether a texture that GL knows exists then.
    bool Create3DTextureFromVolumeMesh(const KivMesh* mesh);
    // Volume size, format, whole-volume brick and base slice count; false (size zero) when
    // the layers cannot make a volume.
    bool Calculate3DTextureParameters(const KivMesh* mesh);
    // The size and format of a volume made of the layers of the host texture that the first
    // textured material names; false when they cannot make one.
    bool MeasureLayeredVolume(const KivMesh* mesh);
    void CalculateBrick3DTextureSize(KivGLVolumeBrick& brick, int width, int height,
                                     int depth) const {
        fVolume.CalculateBrick3DTextureSize(brick, width, height, depth, VolumeBudget());
    }
    void UpdateBrick3DTexture(KivGLVolumeBrick& brick);

    // ----- Slices from the document (KivGLVolumeRendererSlices.cpp) -----------------------
    void UpdateVolumeSliceFromDiffuseTextureLayer(KivGLVolumeBrick& brick, int slice);
    void UpdateVolumeSlice(int slice, int32_t layerID, const char* layerName,
                           KivGLVolumeBrick& brick);
    void UpdateVolumeSliceFromSurface(KivGLVolumeBrick& brick, int slice);
    // Writes slice z of the cache from a delivered buffer (zeros for null); a buffer that
    // does not match the slice's size is refused and the slice cleared. Returns whether the
    // pixels were written.
    bool UpdateMemoryCachedSlice(KivGLVolumeBrick& brick, int slice,
                                 const RenderDrawBuffer* pixels);
    void ClearSlice(KivGLVolumeBrick& brick, int slice);
    int FindVolumeSlice(int32_t layerID, const char* name) const;
    // A changed (layer id >= 0) or hidden (layer id -n - 1) layer updates its slice.
    void HandleMarvaneTextureUpdate(const KivMarvaneTextureKey& key);
    // Four-channel buffers only: fully transparent texels become black, and the border
    // fades (alpha 0 at 8 bits, every channel halved at 16).
    static void CleanupVolumeSlice(RenderDrawBuffer& buffer);
    // Each pixel's fourth channel, row by row; empty unless 8 bits per channel.
    static std::vector<uint8_t> ExtractOpacity(const RenderDrawBuffer& buffer);

    // ----- Drawing (KivGLVolumeRendererDrawing.cpp) ---------------------------------------
    void DrawVolumeBrickRendering(KivGLVolumeBrick* bricks, int count);
    void DrawVolumeBrick(KivGLVolumeBrick& brick, const float (&eye)[3], int sliceCount);
    void DrawVolumeSection(KivGLVolumeBrick& brick, const float (&eye)[3], int sliceCount,
                           const KivRenderSettings* settings, bool flipped);
    void DrawVolumeSlices(int mode, const KivRenderSettings& settings);
    void SelectShaderAndBlendMode(const KivRenderSettings* settings);
    void ActivateVolumeShader(const KivGLVolumeBrick* brick,
                              const boost::shared_ptr<KivCgVolumeShader>& program,
                              const KivRenderSettings* settings, bool secondTransfer);
    void DrawVolumeClipPlaneAvatar(const KivGLVolumeBrick& brick,
                                   const KivRenderSettings* settings);
    void SetVolumeColor(float red, float green, float blue, float alpha);
    static float smoothstep(float edge0, float edge1, float x);
    // The slice count of a frame from the base count (at least 1).
    int FrameSliceCount(const KivRenderSettings& settings) const;

    // ----- Read-outs -------------------------------------------------------------------------
    const KivGLVolumeBrick& WholeVolumeBrick() const { return fVolume.Whole(); }
    KivGLVolumeBrick& WholeVolumeBrick() { return fVolume.Whole(); }
    const std::vector<KivGLVolumeBrick>& Bricks() const { return fVolume.Grid(); }
    const KivVolumeFormat& Format() const { return fVolume.Format(); }
    std::array<int32_t, 3> VolumeSize() const {
        return {fVolume.VolumeWidth(), fVolume.VolumeHeight(), fVolume.VolumeDepth()};
    }
    int32_t BaseSliceCount() const { return fVolume.BaseSliceCount(); }
    void SetBaseSliceCount(int32_t count) { fVolume.SetBaseSliceCount(count); }
    int32_t GeneratedSliceCount() const { return fSlicer.Count(); }
    const std::vector<KivVolumeSlice>& Slices() const { return fSlicer.Slices(); }
    const std::vector<KivVolumeSliceRecord>& SliceRecords() const { return fSliceRecords; }
    uint32_t TransferTexture(int side) const { return fTransfer.Texture(side); }
    const KivVolumeTransferStaging* TransferStaging(int side) const {
        return fTransfer.Staging(side);
    }
    uint32_t ColorTexture() const { return fBuffer.ColorTexture(); }
    uint32_t FramebufferName() const { return fBuffer.FramebufferName(); }
    std::array<int32_t, 2> BufferSize() const { return fBuffer.Size(); }
    std::array<float, 2> CompositeScales() const { return fBuffer.Scales(); }
    const boost::shared_ptr<KivCgVolumeShader>& CurrentMainProgram() const {
        return fShaders.CurrentMain();
    }
    int32_t Maximum3DTextureSize() const { return fVolume.MaximumEdge(); }
    // How many times a 3D texture was loaded into GL, for the upload checks.
    int64_t TextureUploads() const { return fVolume.TextureUploads(); }

  private:
    const KivRenderSettings* SecondSideSettings() const;
    const KivRenderSettings* PrimarySettings() const;
    int64_t VolumeBudget() const;
    int TextureLayerOfSlice(const KivGLVolumeBrick& brick, int slice) const;
    void WriteSliceRecord(int slice, int32_t layerID, const char* name);
    void ComputeEyeDirection(float (&eye)[3]) const;
    void DrawBoundingBoxEdges(const KivRenderSettings& settings, bool secondSide);

    KivGLVolumeBindings fBound;
    uint32_t fSeparateOpacityTexture = kKivVolumeNoTexture;  // never created
    KivGLVolumeTransferTextures fTransfer;
    KivGLVolumeSlicer fSlicer;
    KivGLVolumeShaderTables fShaders;
    KivGLVolumeOffscreenBuffer fBuffer;
    KivGLVolumeBricks fVolume;

    int fFrameError = 0;  // a KivErrorCode
    RenderDrawBuffer fResponse;
    KivVRect fTileRect{};
    std::vector<KivVolumeSliceRecord> fSliceRecords;
    bool fPremultipliedOutput = false;
    bool fVolumeFromSurface = false;
};
