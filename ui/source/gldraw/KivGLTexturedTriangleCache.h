#pragma once
// GLTexturedTriangleCache: a triangle cache whose vertices also carry a texture coordinate,
// a tangent and a binormal, drawn with a texture and, optionally, with a program of its
// own that receives a base colour, a blend mode and bump- or normal-map parameters. Two
// users: the texture-space renderer, which draws a mesh flattened into texture space
// (through GL or the software rasterizer), and the PNG resources, which draw one textured
// quad per icon or label image through the instanced drawable elements.
//
// The uv, tangent and binormal of vertex i sit at index i of three arrays kept as large as
// the capacity; growth changes all arrays or none. In GL drawing the texture and the bump
// and normal maps are GL names; in software drawing they are indices into the list of
// cached textures given with the software shader pack (kInvalidGLName or any index past
// the end means none). The program, the pack and the texture list are borrowed.
// GL thread only.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/math/GmlMatrix.h"
#include "base/math/GmlVector.h"
#include "opengl_core/KivGLVertexAttributeStreamState.h"
#include "state/source/RenderDrawBuffer.h"
#include "ui/source/gldraw/KivGLTriangleCache.h"

class KivSoftwareRasterizerShaderPack;

// While set (by the text renderer around its labels), textured caches sample their
// texture with mipmaps, which they generate first.
extern bool gMipMap;
// The object-space normal map that software drawing samples on the object-space path;
// written by the texture-space renderer while it configures its caches, read while they
// draw in the same frame. Borrowed from the renderer's bake settings; null when none.
extern const RenderDrawBuffer* gExternalObjectSpaceNormalMap;

// The cached textures that software drawing samples, by index: the render core's list of
// cached texture records, each with its preserved pixels.
class KivSoftwareTextureList {
  public:
    virtual ~KivSoftwareTextureList() = default;
    virtual std::size_t Count() const = 0;
    // The pixels of texture index (below Count()), or null when it has none.
    virtual const RenderDrawBuffer* PreservedPixels(std::size_t index) const = 0;
};

// How the cache's program combines texture and base colour: the two switches of its
// "iBlendMode" uniform (and of the software shader's mode switches).
enum GLTexturedTriangleBlendMode : int32_t {
    kTexturedBlendTextureOverBase = 0,  // neither switch
    kTexturedBlendFirstSwitch = 1,      // first switch, interpreted by the program
    kTexturedBlendAlphaMask = 2,        // base colour × texture alpha
};

// The bump and normal-map parameters of texture-space rendering.
struct BumpMapUVRenderingParams {
    bool fEnabled = false;  // bump or tangent-space normal-map rendering
    uint32_t fBumpTexture = 0;
    uint32_t fNormalTexture = 0;
    bool fUseBaseNormalMap = false;
    float fBumpStrength = 0.0f;
    float fBumpStepU = 0.0f;  // sampling steps in texture coordinates
    float fBumpStepV = 0.0f;
    gml::Matrix4f fBumpGradientTextureMatrix{};  // texture coordinates into the bump map
    gml::Matrix4f fNormalMapTextureMatrix{};     // texture coordinates into the normal map
    bool fUseTangentFrame = false;
    // An object-space normal map instead (gExternalObjectSpaceNormalMap in software drawing).
    bool fObjectSpaceNormalMap = false;
};

class GLTexturedTriangleCache : public GLTriangleCache {
  public:
    GLTexturedTriangleCache();
    GLTexturedTriangleCache(const GLTexturedTriangleCache&) = delete;
    GLTexturedTriangleCache& operator=(const GLTexturedTriangleCache&) = delete;

    // The base arrays and the three extra arrays, or none of them: false when the extra
    // arrays cannot be allocated (nothing changes then).
    bool ReallocateForSize(std::size_t newCapacity) override;
    // Grows or frees only the uv, tangent and binormal arrays.
    bool ReallocateUVBuffer(std::size_t newCapacity);
    void DeallocateUVBuffer();

    // Without a rasterizer only a name GL knows as a texture is taken; with one the index
    // is taken unchecked. Either way nearest sampling is switched off.
    void AssignTextureID(unsigned texture);
    void AssignTextureNearestNeighborSampling(bool nearest) { mNearestSampling = nearest; }
    void AssignBaseColor(const gml::Vector4f& colour) { mBaseColor = colour; }
    void AssignBlendMode(GLTexturedTriangleBlendMode mode, bool useVertexColors,
                         bool ignoreTextureAlpha);
    void AssignSoftwareRenderShader(KivSoftwareRasterizerShaderPack* pack,
                                    const KivSoftwareTextureList* textures);
    void AssignBumpMapUVRenderingParams(const BumpMapUVRenderingParams& params) {
        mBumpParams = params;
    }
    // Clears fEnabled only.
    void DisableBumpMapUVRendering() { mBumpParams.fEnabled = false; }

    // (c0, c1, c2) and (c0, c2, c3) in white with tag 0, the first two components of each
    // uv, zero tangents and binormals.
    void AddTexturedQuad(const gml::Vector4f corners[4], const gml::Vector4f uvs[4]);
    // One triangle, white with tag 0 without colours; tangents and binormals (three
    // floats per corner) are zero when not given.
    void AddTexturedTriangle(const gml::Vector4f corners[3], const float uvs[6],
                             const gml::Vector4f colours[3], const float tangents[9],
                             const float binormals[9]);

    // The base upload, then (without a rasterizer) uv, tangent and binormal streams.
    void PushOntoGPU();
    // The base release (which empties the cache), then the three extra buffers.
    void ReleaseGPUResources();
    void DrawTexturedTriangles() const;

    unsigned mTextureID = kInvalidGLName;
    bool mNearestSampling = false;
    std::unique_ptr<gml::Vector2f[]> mUVs;
    std::unique_ptr<gml::Vector3f[]> mTangents;
    std::unique_ptr<gml::Vector3f[]> mBinormals;
    AttributeStreamState mUVStream;
    AttributeStreamState mTangentStream;
    AttributeStreamState mBinormalStream;
    bool mUseVertexColors = false;
    bool mIgnoreTextureAlpha = false;
    gml::Vector4f mBaseColor{0.0f, 0.0f, 0.0f, 1.0f};
    GLTexturedTriangleBlendMode mBlendMode = kTexturedBlendTextureOverBase;
    BumpMapUVRenderingParams mBumpParams;
    KivSoftwareRasterizerShaderPack* mSoftwareShaderPack = nullptr;
    const KivSoftwareTextureList* mSoftwareTextures = nullptr;

  private:
    struct ExtraArrays;

    ExtraArrays GrownExtraArrays(std::size_t newCapacity) const;
    void Install(ExtraArrays&& arrays);
    bool AppendTexturedTriangle(const gml::Vector4f* corners, const gml::Vector4f* colours,
                                const gml::Vector2f uvs[3], const float* tangents,
                                const float* binormals);

    void DrawViaGPU() const;
    void ActivateCustomShader() const;
    void ActivateTextures() const;
    void DrawViaSoftware() const;
    void ActivateCustomShaderSoftware() const;
    void ActivateTexturesSoftware() const;
};
