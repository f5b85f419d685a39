#pragma once
// The texture-space (UV) renderer: draws the meshes of the display list at their texture
// coordinates instead of their positions, into the host's pixel buffer, so that the host
// can paint on models and bake maps: face-ID layouts, wireframes of the layout, material
// textures laid out by the texture coordinates, bump maps converted to normal maps, and
// object- or tangent-space normal maps.
//
// Two ways of drawing the same geometry caches: on the GPU (GLSL programs from the host's
// resources, vertex buffers, an offscreen FBO for 32-bit output) or in software, where the
// caches are rasterized by KivSimpleRasterizer straight into the host buffer with the
// software pixel shaders. Texture space (0, 0) is the lower-left corner of the image, v
// upwards; pixel rows grow downwards.
//
// The caches follow the render state's geometry stamp: a positive stamp equal to the last
// build keeps them, a stamp of 0 or less rebuilds them every frame. Releases drop them.
//
// Ownership: the display list, render state, output buffer and canvas block are the host's
// and borrowed; the caches, the rasterizer, the shader pack, the cached textures and the
// scratch block are owned. GPU objects are released through ReleaseGPUResources before
// destruction. Host thread only, with the engine's GL context current in GPU mode.
//
// Failures: a program that does not build sets error 6 and the frame draws nothing; GL
// errors are logged and drawing goes on.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/math/GmlMatrix.h"
#include "base/math/GmlVector.h"
#include "engine/gl/renderer/KivITextureSpaceRenderer.h"
#include "engine/rendercore/source/textures/TulCachedTexture.h"
#include "engine/rendercore/source/textures/keys/TulAbstractTextureKey.h"
#include "opengl_core/KivGLNames.h"
#include "opengl_core/KivGLStateSaving.h"
#include "state/source/KivUVBakeSettings.h"
#include "ui/source/gldraw/KivGLTexturedTriangleCache.h"

class GLTriangleCache;
class KivSimpleRasterizer;
class KivSoftwareRasterizerShaderPack;
struct KivDisplayList;
struct KivDisplayListNode;
struct KivMaterial;
struct KivMesh;
struct KivOverlayRenderSettings;
struct KivFace;
struct KivTextureMatProp;
struct RenderDrawBuffer;
struct RenderRecord;
struct RenderState;

// Error code of a UV frame whose programs could not be built.
inline constexpr int kKivUVProgramError = 6;
// Texture purposes at or above this render nothing.
inline constexpr uint32_t kKivUVPurposeCount = 32;
// The edge of the largest texture that a texture load may ask for with the scratch block,
// and without it.
inline constexpr int kKivUVScratchTextureEdge = 4096;
inline constexpr int kKivUVPlainTextureEdge = 1024;
// n × (n + 1) × 16 bytes for n = 4096: the scratch block lent to large texture loads.
inline constexpr std::size_t kKivUVScratchBytes = std::size_t{4096} * 4097 * 16;

// The renderer's FBO for outputs of 32 bits per channel (held as 8 bits per channel).
class OmnelFBO {
  public:
    OmnelFBO() = default;
    virtual ~OmnelFBO() = default;
    OmnelFBO(const OmnelFBO&) = delete;
    OmnelFBO& operator=(const OmnelFBO&) = delete;

    // Nothing unless both are at least 1; another size first drops the objects. False when
    // the FBO is not complete. The bound render target is left as it was.
    bool CreateOrUpdateDimensions(int32_t width, int32_t height);
    void ReleaseResources();
    uint32_t FBOID() const { return fFBO; }
    uint32_t TextureID() const { return fTexture; }
    int32_t Width() const { return fWidth; }
    int32_t Height() const { return fHeight; }

  private:
    uint32_t fFBO = kInvalidGLName;
    uint32_t fTexture = kInvalidGLName;
    uint32_t fDepth = kInvalidGLName;
    int32_t fWidth = 0;
    int32_t fHeight = 0;
};

class KivAcceleratedUVRenderer : public KivITextureSpaceRenderer {
  public:
    // One textured cache and the (texture, material) pair it draws.
    struct PerMaterialUVTexturedTriangleCache {
        std::unique_ptr<GLTexturedTriangleCache> cache;
        TulAbstractTextureKey textureKey;
        int materialIndex = -1;
    };

    explicit KivAcceleratedUVRenderer(RenderRecord* record);
    ~KivAcceleratedUVRenderer() override;
    KivAcceleratedUVRenderer(const KivAcceleratedUVRenderer&) = delete;
    KivAcceleratedUVRenderer& operator=(const KivAcceleratedUVRenderer&) = delete;

    void BindRenderRecord(RenderRecord* record);
    // The parts of a record one by one, for callers that hold no whole record.
    void BindState(KivDisplayList* list, RenderState* state,
                   const KivOverlayRenderSettings* canvas);
    void SwitchSoftwareRenderingMode(bool software);
    bool IsSoftwareMode() const { return fSoftwareMode; }
    void SetTargetDrawBuffer(RenderDrawBuffer* buffer);
    void SetUVProjectionMatrix(const gml::Matrix4f* projection) { fUVProjection = projection; }
    void AcceleratedRenderUVFaces(int& error);
    void ReleaseUVRendererGPUResources();

    // The modes, from the bound render state.
    bool IsFaceIDMode() const;
    bool IsWireframeMode() const;
    bool IsTextureRemappingMode() const;
    bool IsBumpToNormalMode() const;
    bool IsNormalRenderingMode() const;
    bool IsNormalRenderingObjectSpace() const;
    bool IsNormalRenderingTangentSpace() const;
    bool IsNormalMapReprojectionFromObjectSpaceToTangentSpaceForMeshSimplificationMode() const;
    bool GL32BitRendering() const;

    // Texture space onto the output: the orthographic projection of the camera's tile, or
    // of the unit square without a tiled camera.
    static bool GetUVProjectionMatrix(const KivGLRenderer& renderer, gml::Matrix4f& out);
    // The canvas rotation of the bound render state (identity, and true, without one).
    static bool GetUVProjectionCanvasRotationMatrix(const KivGLRenderer& renderer,
                                                    gml::Matrix4f& out,
                                                    const gml::Matrix4f& modelview);

    // KivITextureSpaceRenderer.
    void ReleaseGPUResources() override { ReleaseUVRendererGPUResources(); }
    void SetUVProjection(KivGLRenderer& renderer, int& err) override;
    bool RenderSceneInUVModeIfNeeded(KivGLRenderer& renderer, int& err) override;

    // Texture and cache lookup.
    gml::Vector4f GetMaterialTextureBaseColor(const KivMaterial& material, uint32_t purpose) const;
    int SoftwareCacheTextureForMaterialAndTextureType(int materialIndex, uint32_t purpose);
    // The index of the first cached texture whose key matches, or -1.
    int FindSoftwareCachedTexture(const TulAbstractTextureKey& key) const;
    const TulCachedTexture* GetCachedTextureByCacheID(int id) const;
    bool CheckIfIDIsAValidTexture(uint32_t id) const;
    GLTexturedTriangleCache* GetUVTexturedCacheForFace(const KivMesh* mesh, int face);
    const KivMesh* GetSimplifiedMesh(const KivMesh* mesh) const;
    void VerifyCustomScratchMemoryForTextureTransfer(int n);
    void DestroyCustomScratchMemoryForTextureTransfer() { fScratch.reset(); }
    void* GetTextureTransferMemory() const;
    // (uv1 - uv0) x (uvLast - uv0) of the face's texture coordinates, as (0, 0, z).
    static gml::Vector4f CalculateUVWindingVector(const KivMesh* mesh, int face);

    // What the caches hold, for the owner's checks.
    const GLTriangleCache& UVTriangleCache() const { return *fUVTriangleCache; }
    GLTriangleCache& UVTriangleCache() { return *fUVTriangleCache; }
    const std::vector<PerMaterialUVTexturedTriangleCache>& PerMaterialCaches() const {
        return fPerMaterialCaches;
    }
    std::size_t CachedTextureCount() const { return fCachedTextures.size(); }
    int BuildCount() const { return fBuildCount; }
    const OmnelFBO& FBO() const { return fFBO; }

    // The GL texture of a draw buffer with 1, 2 or 4 channels of 8 or 32 bits; kInvalidGLName
    // when the buffer cannot be uploaded.
    static uint32_t CreateGLTextureFromDrawBuffer(const RenderDrawBuffer& buffer);

  private:
    class TextureList;

    const KivUVBakeSettings* Bake() const;
    uint32_t Purpose() const;
    void SetupUVVertexBuffersShading(int& error);
    bool EnsureProgram(uint32_t& program, const char* vertex, const char* fragment);
    void CacheUVVertexBuffers();
    void CacheUVVertexBuffersForMesh(const KivMesh* mesh, int base, const KivDisplayListNode* node);
    // An empty untextured triangle cache and no per-material textured caches.
    void InitializeUVTriangleCaches();
    void CacheUVVertexBuffersAddFaceTriangles(const KivMesh* mesh, int face, int base);
    // The three corners of face f of the mesh used, at their texture coordinates after the
    // map's tiling (wrapped into 0..1 when asked, clamped into [0, 1] for a simplified mesh),
    // and their colours (white without mesh colours).
    void GetTriangleVerticesAndColors(const KivMesh* used, const KivFace& f,
                                      const KivTextureMatProp& map, bool wrap, bool simplified,
                                      gml::Vector4f (&corners)[3],
                                      gml::Vector4f (&colours)[3]) const;
    void AddReparameterizedTriangle(const gml::Vector4f positions[3],
                                    const gml::Vector4f colours[3], const KivMesh* mesh,
                                    const KivMesh* simplified, int face);
    void AddNormalTriangle(const KivMesh* mesh, int face, const gml::Vector4f corners[3],
                           const gml::Vector4f colours[3]);
    void ReleaseVertexBuffers();
    void SetShaderAndTextureToUVTexturedCacheBasedOnTextureTypeAndRenderMode(
        GLTexturedTriangleCache& cache, int materialIndex, uint32_t purpose, int cacheID,
        bool vertexColours);
    struct BakeShading;
    bool IsUsableTexture(const TulCachedTexture* texture) const;
    void ResetBumpParams(BumpMapUVRenderingParams& params);
    void AttachBumpMapToBumpMapUVRenderingParams(BumpMapUVRenderingParams& params,
                                                 const KivMaterial& material,
                                                 const TulCachedTexture* bump) const;
    void AttachNormal(BumpMapUVRenderingParams& params, const KivMaterial& material,
                      const TulCachedTexture* normal) const;
    void ShadeBumpToNormal(GLTexturedTriangleCache& cache, const KivMaterial& material,
                           const TulCachedTexture* given, const TulCachedTexture* normal,
                           BakeShading& shading);
    void ShadeTangentSpaceNormals(GLTexturedTriangleCache& cache, const KivMaterial& material,
                                  const TulCachedTexture* bump, BakeShading& shading);
    // The object-space map uploaded again whenever the bake settings' stamp changes.
    uint32_t RefreshObjectSpaceNormalTexture(const RenderDrawBuffer& os);
    void ShadeObjectSpaceNormals(GLTexturedTriangleCache& cache, const KivMaterial& material,
                                 const TulCachedTexture* bump, const TulCachedTexture* normal,
                                 BakeShading& shading);
    void ShadeUnlitTexture(GLTexturedTriangleCache& cache, const KivMaterial& material,
                           uint32_t purpose, BakeShading& shading);
    void AssignBaseColorAndBlend(GLTexturedTriangleCache& cache, const KivMaterial& material,
                                 uint32_t purpose, bool vertexColours,
                                 GLTexturedTriangleBlendMode blend);
    bool IsTextureDisabled(const TulCachedTexture& texture) const;
    void RenderUVVertexBuffers();
    // Binds the FBO, cleared, with the UV matrices; the render target bound before comes
    // back when the returned guard ends. Empty, binding nothing, without an FBO.
    [[nodiscard]] std::optional<StRestoreRenderTarget> Activate32BitGLBuffer();
    // The FBO's pixels into the output as RGBA floats.
    void ReadBack32BitGLBuffer();

    KivDisplayList* fDisplayList = nullptr;
    RenderState* fRenderState = nullptr;
    RenderDrawBuffer* fOutput = nullptr;
    const KivOverlayRenderSettings* fCanvas = nullptr;
    int32_t fFaceIDCursor = 0;
    std::unique_ptr<KivSimpleRasterizer> fRasterizer;
    std::unique_ptr<KivSoftwareRasterizerShaderPack> fShaderPack;
    std::vector<TulCachedTexture> fCachedTextures;
    std::unique_ptr<TextureList> fTextureList;
    bool fSoftwareMode = false;
    std::unique_ptr<GLTriangleCache> fUVTriangleCache;
    std::vector<PerMaterialUVTexturedTriangleCache> fPerMaterialCaches;
    int fCurrentCache = -1;
    TulAbstractTextureKey fCurrentKey;
    int fCurrentMaterial = -1;

    uint32_t fUnlitProgram = kInvalidGLName;
    int fConstantColorLocation = -1;
    int fTexLocation = -1;
    uint32_t fConstantColorProgram = kInvalidGLName;
    uint32_t fFaceIDProgram = kInvalidGLName;
    uint32_t fNormalsReprojectProgram = kInvalidGLName;
    uint32_t fObjectSpaceNormalProgram = kInvalidGLName;
    uint32_t fObjectToTangentProgram = kInvalidGLName;

    OmnelFBO fFBO;
    uint32_t fObjectSpaceNormalTexture = kInvalidGLName;
    double fObjectSpaceNormalStamp = -1.0;
    double fGeometryStamp = 0.0;
    int32_t fOutputRect[4] = {};
    const gml::Matrix4f* fUVProjection = nullptr;
    std::unique_ptr<uint8_t[]> fScratch;
    int fBuildCount = 0;
};
