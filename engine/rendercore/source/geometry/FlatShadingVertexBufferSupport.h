#pragma once
// The vertex arrays of a vertex buffer's flat layout: every accepted triangle gets three
// vertices of its own, carrying the face's tangent frame, so that faces shade flat and draw
// without indices. Three uses: the flat-shaded mesh (all visible triangles, frames computed
// on worker threads), the face-id picking layout (positions and face-id colours) and a
// given list of already sorted triangles with given frames (sorted transparency).
//
// A triangle is accepted only when all three of its corners name vertices of the geometry;
// a triangle with a corner outside [0, vertex count) contributes no vertex at all, so that
// the triangles after it keep their places. Vertex k of the arrays belongs to accepted
// triangle k / 3.
//
// The record lives inside its vertex buffer, which sets fEnabled, uploads and draws. The
// arrays come from the engine allocator. Rendering thread only; the frame loop joins before
// PreparePerFaceTBN returns.

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <memory>

#include "base/math/GmlVector.h"
#include "engine/rendercore/source/datasources/TulIGeometryDataSource.h"

struct TangentBinormalNormalBasis {
    gml::Vector4f tangent = gml::Direction(1.0f, 0.0f, 0.0f);
    gml::Vector4f binormal = gml::Direction(0.0f, 1.0f, 0.0f);
    gml::Vector4f normal = gml::Direction(0.0f, 0.0f, 1.0f);
};

// Bits of the attribute masks: which optional arrays the flat layout carries.
enum FlatVertexAttribute : int {
    kFlatNormals = 1,
    kFlatColors = 2,
    kFlatTexCoords = 4,
    kFlatTangents = 8,
    kFlatBinormals = 16,
};

using TulGeometryPtr = boost::shared_ptr<const TulIGeometryDataSource>;

// The mask of the optional arrays the geometry has.
int GetMeshVertexAttributePresenceMask(const TulGeometryPtr& geometry);
// Colours only.
int GetMeshVertexAttributeForFaceIDsMask();
// Fills one frame per triangle on worker threads, through the skin transformer installed
// when the call starts. out holds GetTriangleCount() entries.
void CalculatePerFaceTBNBasis(TangentBinormalNormalBasis* out, const TulGeometryPtr& geometry);
// All three corners of triangle t name vertices of the geometry.
bool TriangleCornersValid(const TulIGeometryDataSource& geometry, int t);

class FlatShadingVertexBufferSupport {
  public:
    FlatShadingVertexBufferSupport() = default;
    ~FlatShadingVertexBufferSupport();
    FlatShadingVertexBufferSupport(const FlatShadingVertexBufferSupport&) = delete;
    FlatShadingVertexBufferSupport& operator=(const FlatShadingVertexBufferSupport&) = delete;

    // Arrays for every triangle that passes the face-id filter and is visible.
    void Prepare(const TulGeometryPtr& geometry);
    // Positions and face-id colours for the same triangles.
    void PrepareFaceIDBuffers(const TulGeometryPtr& geometry);
    // Arrays for the listed triangles (three vertex indices each) in list order; entry k of
    // faceOfTriangle names the basis of triangle k among basisCount bases.
    void PrepareCustomTriangleStream(const TulGeometryPtr& geometry, const int* triangles,
                                     int count, const int* faceOfTriangle,
                                     const TangentBinormalNormalBasis* bases, int basisCount);
    // One frame per triangle of the geometry, replacing any earlier ones.
    void PreparePerFaceTBN(const TulGeometryPtr& geometry);
    // The frames exist and are as many as the geometry's triangles.
    bool HasPerFaceTBNFor(const TulIGeometryDataSource& geometry) const;

    // The three corners of triangle t, with face-id colours when asked; false (nothing
    // added) when a corner names no vertex.
    bool AddFace(const TulGeometryPtr& geometry, int t, bool faceIds);
    void AddVertex(const TulGeometryPtr& geometry, int t, int corner);
    void AddVertexFaceID(const TulGeometryPtr& geometry, int t, int corner, unsigned faceId);
    void AddTriangleVertex(const TulGeometryPtr& geometry, int vertex,
                           const TangentBinormalNormalBasis& basis);
    void AddVertexFromSSEAttributes(const gml::Vector4f& position, const gml::Vector4f& colour,
                                    const gml::Vector4f& normal, const gml::Vector4f& uv,
                                    const gml::Vector4f& tangent, const gml::Vector4f& binormal,
                                    const gml::Vector4f& weights, const unsigned char* boneIndices);

    void DeallocateMemoryBuffers();
    void DeallocatePerFaceTBN();
    bool IsEmpty() const { return fVertexCount == 0; }

    bool fEnabled = false;
    int fVertexCount = 0;
    int fCapacity = 0;
    int fAttributeMask = 0;
    float* fPositions = nullptr;  // 3 per vertex
    float* fColors = nullptr;     // 3 per vertex
    float* fTexCoords = nullptr;  // 2 per vertex
    float* fNormals = nullptr;    // 3 per vertex
    float* fTangents = nullptr;   // 3 per vertex
    float* fBinormals = nullptr;  // 3 per vertex
    uint8_t* fBoneIndices = nullptr;
    float* fBoneWeights = nullptr;  // 4 per vertex
    std::unique_ptr<TangentBinormalNormalBasis[]> fPerFaceTBN;
    int fPerFaceTBNCount = 0;

  private:
    // Capacity for 3 × triangles vertices with the mask's arrays (and bone arrays); false,
    // with everything released, when memory runs out.
    bool AllocateArrays(int triangles, int mask, bool bones);
};
