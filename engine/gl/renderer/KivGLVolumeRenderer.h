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
// through KivIVolumeMeshRenderer. Everything bound is borrowed; the renderer owns its GL
// objects, programs, bricks and CPU arrays. GL names hold kKivVolumeNoTexture (47789)
// while no object exists. Host thread only, with the engine's context current.

#include <array>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/math/KivValueTypes.h"
#include "engine/gl/renderer/KivGLVolumeBrick.h"
#include "engine/gl/renderer/KivIVolumeMeshRenderer.h"
#include "engine/shared/KivVolumeSlice.h"
#include "opengl_core/shadersources/KivShaderSourceProvider.h"
#include "state/source/RenderDrawBuffer.h"

class Framebuffer;
class KivCgVolumeShader;
class KivClipPlane;
class KivGLRenderer;
class KivMarvaneTextureKey;
class Renderbuffer;
class Texture2D;
class TulCamera;
struct KivDisplayList;
struct KivHardwareSupportFlags;
struct KivMesh;
struct KivRenderSettings;
struct KivScene;
struct RenderState;

// Entries of one transfer curve in the render settings; the texture takes the first 4096.
inline constexpr int kKivVolumeTransferEntries = 4097;
inline constexpr int kKivVolumeTransferTexels = 4096;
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

// Format of the volume texture, chosen from the host layers' channel count.
struct KivVolumeFormat {
    int16_t channels = 0;
    uint32_t pixelFormat = 0;     // GL_BGRA or GL_LUMINANCE
    uint32_t internalFormat = 0;  // GL_RGBA8 or GL_LUMINANCE8
    int32_t texelBytes = 0;       // 4 or 1
};

// One staging array of a transfer function: 4097 texels of four 16-bit channels.
using KivVolumeTransferStaging = std::array<uint16_t, 4 * kKivVolumeTransferEntries>;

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
    void BindClipPlane(KivClipPlane* plane) { fClipPlane = plane; }
    // True when the renderer is usable: a 3D texture size, a complete offscreen buffer of
    // width x height and a composite program. Throws std::bad_alloc when memory runs out;
    // the renderer is not ready then, and a later call makes it again.
    bool InitializeVolumeRenderer(KivResourceProviderCallback provider, int width, int height);
    bool InitializeRenderBuffers(int width, int height);
    bool InitializeQuadShaderGLSL();
    bool ActivateQuadShadersGLSL(uint32_t colorTexture, float opacityInvert,
                                 float opacityPremultiply);
    void UpdateRenderBufferDimensions(int32_t width, int32_t height) override;
    void RenderVolumeMesh(const KivMesh* mesh) override;
    void DisplayVolumeRenderingResult() override;
    void UpdateDepthBuffer(const KivMesh* mesh) override;
    bool VolumeFromSurface() const override { return fVolumeFromSurface; }
    // The failure of the volumes drawn since the last call (kKivNoError when each was drawn
    // whole), cleared by the call: a layer the host could not deliver as its slice is bad
    // input (kKivErrBadInput), a volume program that cannot be built a failure
    // (kKivErrFailure). A brick whose slices failed to load is loaded again by the next
    // frame, and programs that failed are built again.
    int TakeFrameError();
    // Every GL object of the renderer; the next render builds them again.
    void ReleaseGPUResources();
    // The CPU arrays.
    void Shutdown();

    void SetPremultipliedOutput(bool premultiplied) { fPremultipliedOutput = premultiplied; }
    void SetVolumeFromSurface(bool fromSurface) { fVolumeFromSurface = fromSurface; }
    void MarkTransferFunctionOutOfDate() { fTransferFunctionOutOfDate = true; }
    bool TransferFunctionOutOfDate() const { return fTransferFunctionOutOfDate; }
    bool RenderBuffersReady() const { return fRenderBuffersReady; }
    // For the engine's tests of a refused renderer string or a small GPU.
    static bool RendererStringIsRefused(const char* renderer);
    static int32_t CapMaximum3DTextureSize(int32_t driverValue);
    void SetMaximum3DTextureSize(int32_t edge) { fMax3DSize = {edge, edge, edge}; }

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
    // The whole-volume brick, the base slice count and the brick's memory cache, kept when
    // its size still fits.
    void InitializeWholeVolumeBrick(const KivMesh* mesh);
    void CalculateBrick3DTextureSize(KivGLVolumeBrick& brick, int width, int height,
                                     int depth) const;
    void SplitVolumeIntoBricks(const KivMesh* mesh);
    void InitializeBrick3DTexture(KivGLVolumeBrick& brick) const;
    void UpdateBrick3DTexture(KivGLVolumeBrick& brick);
    void PushFullVolumeMemoryCacheIntoGL3DTexture(KivGLVolumeBrick& brick) const;
    // Filter 0 linear, 1 nearest; repeat wrapping (the programs clamp their coordinates).
    bool SelectTextureFiltering(const KivGLVolumeBrick* brick, int filter) const;
    // Back to front by the window depth of each brick's centre under the current matrices.
    void SortBricks();
    bool WhichBrickIsCloser(int first, int second) const;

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
    void GenerateClippedSlices(const float (&eye)[3], int sliceCount, const KivGLVolumeBrick& brick,
                               bool useClipPlane, const KivClipPlane* plane);
    void DrawVolumeSlices(int mode, const KivRenderSettings& settings);
    void SelectShaderAndBlendMode(const KivRenderSettings* settings);
    void ActivateVolumeShader(const KivGLVolumeBrick* brick,
                              const boost::shared_ptr<KivCgVolumeShader>& program,
                              const KivRenderSettings* settings, bool secondTransfer);
    void DrawVolumeClipPlaneAvatar(const KivGLVolumeBrick& brick,
                                   const KivRenderSettings* settings);
    void UpdateTransferFunctionTexture(uint32_t& texture,
                                       std::unique_ptr<KivVolumeTransferStaging>& staging,
                                       const uint16_t (&curves)[4][kKivVolumeTransferEntries]);
    void SetVolumeColor(float red, float green, float blue, float alpha);
    static float smoothstep(float edge0, float edge1, float x);
    // The slice count of a frame from the base count (at least 1).
    int FrameSliceCount(const KivRenderSettings& settings) const;

    // ----- Read-outs -------------------------------------------------------------------------
    const KivGLVolumeBrick& WholeVolumeBrick() const { return fWholeVolume; }
    KivGLVolumeBrick& WholeVolumeBrick() { return fWholeVolume; }
    const std::vector<KivGLVolumeBrick>& Bricks() const { return fBricks; }
    const KivVolumeFormat& Format() const { return fFormat; }
    std::array<int32_t, 3> VolumeSize() const {
        return {fVolumeWidth, fVolumeHeight, fVolumeDepth};
    }
    int32_t BaseSliceCount() const { return fBaseSliceCount; }
    void SetBaseSliceCount(int32_t count) { fBaseSliceCount = count; }
    int32_t GeneratedSliceCount() const { return fSliceCount; }
    const std::vector<KivVolumeSlice>& Slices() const { return fSlices; }
    const std::vector<KivVolumeSliceRecord>& SliceRecords() const { return fSliceRecords; }
    uint32_t TransferTexture(int side) const { return fTransferTextures[side]; }
    const KivVolumeTransferStaging* TransferStaging(int side) const {
        return fTransferStaging[side].get();
    }
    uint32_t ColorTexture() const;
    uint32_t FramebufferName() const;
    std::array<int32_t, 2> BufferSize() const { return {fBufferWidth, fBufferHeight}; }
    std::array<float, 2> CompositeScales() const { return {fScale[0], fScale[1]}; }
    const boost::shared_ptr<KivCgVolumeShader>& CurrentMainProgram() const { return fCurrentMain; }
    int32_t Maximum3DTextureSize() const { return fMax3DSize[0]; }
    // How many times a 3D texture was loaded into GL, for the upload checks.
    int64_t TextureUploads() const { return fTextureUploads; }

  private:
    using ShaderTable =
        std::array<std::array<std::array<boost::shared_ptr<KivCgVolumeShader>, 2>, 2>, 3>;

    const KivRenderSettings* SecondSideSettings() const;
    const KivRenderSettings* PrimarySettings() const;
    bool BrickTextureUsable(const KivGLVolumeBrick* brick, int line) const;
    int TextureLayerOfSlice(const KivGLVolumeBrick& brick, int slice) const;
    void WriteSliceRecord(int slice, int32_t layerID, const char* name);
    void ComputeEyeDirection(float (&eye)[3]) const;
    void DrawBoundingBoxEdges(const KivRenderSettings& settings, bool secondSide);
    void DeleteGLObjects();

    boost::weak_ptr<TulCamera> fCamera;
    RenderState* fRenderState = nullptr;
    KivScene* fScene = nullptr;
    KivDisplayList* fDisplayList = nullptr;
    const KivHardwareSupportFlags* fSupports = nullptr;
    KivGLRenderer* fGLRenderer = nullptr;
    KivResourceProviderCallback fShaderSourceProvider = nullptr;
    KivClipPlane* fClipPlane = nullptr;

    uint32_t fSeparateOpacityTexture = kKivVolumeNoTexture;  // never created
    std::array<uint32_t, 2> fTransferTextures{kKivVolumeNoTexture, kKivVolumeNoTexture};
    std::array<std::unique_ptr<KivVolumeTransferStaging>, 2> fTransferStaging;
    bool fTransferFunctionOutOfDate = true;

    std::vector<KivVolumeSlice> fSlices;
    int32_t fSliceCount = 0;
    int32_t fBaseSliceCount = 0;
    float fDepthDensity = 0.0f;
    float fThinnestDensity = 0.0f;

    ShaderTable fMainShaders{};
    ShaderTable fClipPlaneShaders{};
    bool fShaderTablesBuilt = false;  // every program of both tables was built
    boost::shared_ptr<KivCgVolumeShader> fSimpleClipPlaneShader;
    boost::shared_ptr<KivCgVolumeShader> fCurrentMain;
    boost::shared_ptr<KivCgVolumeShader> fCurrentClipPlane;

    bool fDrawn = false;
    int fFrameError = 0;            // a KivErrorCode
    bool fSliceLoadFailed = false;  // in the brick update under way
    bool fRenderBuffersReady = false;
    int32_t fViewWidth = 0, fViewHeight = 0;
    int32_t fBufferWidth = 0, fBufferHeight = 0;
    float fScale[2] = {1.0f, 1.0f};
    std::unique_ptr<Framebuffer> fFramebuffer;
    std::unique_ptr<Texture2D> fColorTexture;
    std::unique_ptr<Renderbuffer> fDepthBuffer;
    uint32_t fQuadProgram = kKivVolumeNoTexture;

    RenderDrawBuffer fResponse;
    KivVRect fTileRect{};
    KivVolumeFormat fFormat;
    std::vector<KivVolumeSliceRecord> fSliceRecords;
    int32_t fVolumeWidth = 0, fVolumeHeight = 0, fVolumeDepth = 0;

    std::array<int32_t, 3> fBricksPerAxis{};
    std::array<int32_t, 3> fBrickSize{};
    std::vector<KivGLVolumeBrick> fBricks;
    std::vector<uint16_t> fBrickOrder;
    KivGLVolumeBrick fWholeVolume;

    std::array<int32_t, 3> fMax3DSize{};
    bool fPremultipliedOutput = false;
    bool fVolumeFromSurface = false;
    mutable int64_t fTextureUploads = 0;
};
