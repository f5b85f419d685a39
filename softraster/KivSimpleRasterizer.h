#pragma once
// The CPU scanline filler: convex (or y-monotone) polygons of up to eight vertices into a
// host pixel buffer of 8, 16 or 32 bits per channel, four channels, written only inside the
// buffer's tile rectangle. Used where no GPU result can be used: painting by reverse
// projection and texture-space rendering without OpenGL.
//
// Positions are fractions of the whole image: x runs 0..1 to the right, the caller's y
// 0..1 upwards and is stored flipped (1 - y), so row 0 is the first row in memory. A
// position maps to pixels as X = x (columns - 1) - 0.5 and Y = y (rows - 1); a pixel is
// filled when its centre lies strictly right of the left edge and at or left of the right
// edge, strictly below the top and at or above the bottom, so polygons sharing an edge fill
// each pixel once. Only the built-in texture paths divide by w (projective look-up);
// values handed to a shader are interpolated linearly in screen space.
//
// Every buffer, the matrix, the neighbour list and the shader pack are borrowed and must
// outlive the drawing calls. One thread at a time; nothing is allocated while drawing.

#include <cstdint>
#include <filesystem>
#include <memory>

#include "base/math/GmlMatrix.h"
#include "base/math/GmlVector.h"
#include "softraster/KivSoftwareRasterizerShaderPack.h"
#include "state/source/RenderDrawBuffer.h"

// Float indices of a vertex record.
enum KivRasterVertexFloat : int {
    kRasterX = 0,
    kRasterTex0 = 1,  // u, v, w (homogeneous)
    kRasterTex1 = 4,
    kRasterTex2 = 7,
    kRasterColor = 10,  // red, green, blue
    kRasterOpacity = 13,
    kRasterFlippedY = 14,
    kRasterVertexFloats = 15,
};

struct KivSimplePolygon {
    static constexpr int kMaxVertices = 8;

    int32_t vertexCount = 0;
    float vertices[kMaxVertices][kRasterVertexFloats] = {};

    KivSimplePolygon() = default;

    // Attributes go into the vertex being built; the position completes it. Vertices past
    // the eighth are dropped: a caller with a larger face splits it first.
    void AddTexCoord(float u, float v, float w);
    void AddVertex(const float* xy, float opacity);
    float* Building() { return vertexCount < kMaxVertices ? vertices[vertexCount] : nullptr; }
};

class KivSimpleRasterizer {
  public:
    static constexpr int kPositionTexOpacityInterpolants = 6;
    static constexpr int kAllInterpolants = 15;

    KivSimpleRasterizer();
    ~KivSimpleRasterizer();
    KivSimpleRasterizer(const KivSimpleRasterizer&) = delete;
    KivSimpleRasterizer& operator=(const KivSimpleRasterizer&) = delete;

    // Clears the tile to zero bytes and resets the line width to 1.
    void SetTargetDrawBuffer(const RenderDrawBuffer* target);
    int32_t GetDestRowBytes() const { return fRowBytes; }
    // 32-bit targets get the four floats, 8-bit ones the rounded word; 16-bit ones are
    // left as they are.
    void ClearTargetBuffer(const gml::Vector4f& colour);
    // Null means no texture.
    void SetTexture(const RenderDrawBuffer* texture);
    void SetFaceIDMap(const RenderDrawBuffer* map, float scale);
    void SetFaceNeighbors(int count, unsigned int* ids);
    // In pixels of the target's image height.
    void SetLineWidth(float pixels);
    void AttachVertexTransformationMatrix(const gml::Matrix4f* m) { fMatrix = m; }
    void RemoveVertexTransformationMatrix() { fMatrix = nullptr; }
    void AttachShaderPack(KivSoftwareRasterizerShaderPack* pack) { fShaderPack = pack; }
    void RemoveShader() { fShaderPack = nullptr; }
    void SetNumberOfInterpolants(int count) { fInterpolants = count; }
    // Off (the default): the built-in texture paths map 0..1 onto texel centres 0..size - 1
    // and leave pixels whose footprint leaves the texture. On: texture coordinates are read
    // in texel space as the GPU does, u size - 0.5, with texel centres at half-integers, and
    // the footprint is clamped to the texture's edge, so every coordinate in 0..1 samples.
    void SetTexelSpaceBilinearSampling(bool on) { fTexelSpaceBilinear = on; }
    bool IsTexelSpaceBilinearSampling() const { return fTexelSpaceBilinear; }

    void BeginPolygon();
    void AddTexCoord(const float* uv);
    void AddUVW0(const gml::Vector4f& uvw);
    void AddUVW1(const gml::Vector4f& uvw);
    void AddUVW2(const gml::Vector4f& uvw);
    void AddColor(const gml::Vector4f& colour);
    void AddVertex(const float* xy, float opacity);
    // (p.x, p.y, 0, 1) through the attached matrix and divided by w; p.z is not used.
    void AddVertex(const gml::Vector4f& p);
    void EndPolygon() { DrawPolygon(fPolygon.get()); }

    // Rewrites the polygon's positions and first texture coordinate in place; a two-vertex
    // polygon becomes a four-vertex line quad.
    void DrawPolygon(KivSimplePolygon* polygon);
    void ShadeConstantColor(const gml::Vector4f& colour, unsigned int** dst) const;

    // Raw pixel bytes, "<index>_Paint_<w>_x_<h>.raw" and "<index>_PaintTex_<w>_x_<h>.raw".
    void DumpRawDest(int index) const;
    void DumpRawTex(int index) const;
    // The folder the dumps go to; the system's temporary folder unless set.
    static void SetDumpFolder(const std::filesystem::path& folder);
    static std::filesystem::path DumpFolder();

    // Owners set it directly to switch the face-ID test off.
    bool fIgnoreFaceIDs = false;

  private:
    struct Edge;

    bool MapToPixels(KivSimplePolygon& polygon) const;
    void WidenLine(KivSimplePolygon& polygon) const;
    void WalkEdges(const KivSimplePolygon& polygon);
    void DrawSpan(int row, const Edge& left, const Edge& right);
    template <int Bits>
    void SampleTexture(float u, float v, float opacity, uint8_t* dst) const;
    bool CheckFaceID(int x, int y) const;
    bool FaceIDPasses8(float u, float v) const;
    bool FaceIDPassesWide(float u, float v) const;
    uint8_t* PixelAddress(int row, int column) const;
    void WriteDump(const char* pattern, int index, const uint8_t* bytes, int width, int height,
                   int rowBytes) const;

    const RenderDrawBuffer* fTarget = nullptr;
    int32_t fPixelBytes = 0;
    int32_t fRowBytes = 0;
    // The tile, in image pixels: rows [fTop, fBottom), columns [fLeft, fRight).
    int32_t fTop = 0, fLeft = 0, fBottom = 0, fRight = 0;
    float fTileWidth = 0.0f, fTileHeight = 0.0f;
    float fHalfTileWidth = 0.0f, fHalfTileHeight = 0.0f;
    float fLineWidth = 1.0f;

    const RenderDrawBuffer* fTexture = nullptr;
    int32_t fTexPixelBytes = 0;
    int32_t fTexRowBytes = 0;
    int32_t fTexWidth = 0, fTexHeight = 0;

    const RenderDrawBuffer* fFaceIDMap = nullptr;
    const uint32_t* fFaceIDPixels = nullptr;
    int32_t fFaceIDPixelBytes = 0;
    int32_t fFaceIDStride = 0;
    int32_t fFaceIDWidth = 0, fFaceIDHeight = 0;
    float fFaceIDScale = 0.0f;
    int32_t fFaceIDLastColumn = -1, fFaceIDLastRow = -1;  // round(size x scale) - 1

    int32_t fNeighborCount = 0;
    const unsigned int* fNeighbors = nullptr;

    std::unique_ptr<KivSimplePolygon> fPolygon;
    const gml::Matrix4f* fMatrix = nullptr;
    KivSoftwareRasterizerShaderPack* fShaderPack = nullptr;
    int32_t fInterpolants = kPositionTexOpacityInterpolants;
    bool fTexelSpaceBilinear = false;
};
