#pragma once
// The geometry of one mesh placement (one mesh record under one node) as the render core's
// geometry data source. It reads the host's mesh record in place through a borrowed
// pointer and copies nothing; the record must be prepared (one face per triangle, in
// triangle order), so triangle t and face t are the same element. Triangle t has the
// global face id GetFirstTriangleFaceID() + t.
//
// The hash is the MD5 of the mesh record's 960 bytes: counts, array addresses, flags,
// boxes and ids, not the contents of the arrays they point to. A host that rewrites an
// array in place, keeping its address and count, is not noticed.
//
// The triangle-index operations do not check their index: callers stay below
// GetTriangleCount().

#include <string>

#include "engine/rendercore/source/datasources/TulIGeometryDataSource.h"

struct KivDisplayListNode;
struct KivMesh;

// Thrown (as a plain int) for a data source over a node that is not a mesh node, or over
// no mesh.
inline constexpr int kKivNotAMeshPlacement = -1;

class KivMeshDataSourceImplementation : public TulIGeometryDataSource {
  public:
    // Throws kKivNotAMeshPlacement when mesh is null or node is given and is not a mesh
    // node. The unique id is GetNodeUniqueIDFromKivIDs(mesh, node); the hash is computed
    // at once (and logged as a change).
    KivMeshDataSourceImplementation(const KivMesh* mesh, const KivDisplayListNode* node,
                                    int firstTriangleFaceID);

    // Recomputes the hash and writes "KivMeshDataSource hash change detected!" to the log
    // when it changed.
    void UpdateHash() override;

    int GetTriangleCount() const override;
    const int* GetTriangleIndicesPtr() const override;
    int GetVertexCount() const override;
    const float* GetVertexPtr() const override;
    const float* GetNormalPtr() const override;
    const float* GetColorPtr() const override;
    const float* GetUVPtr() const override;
    const float* GetTangentPtr() const override;
    const float* GetBinormalPtr() const override;
    bool HasTriangles() const override;
    bool IsVisible() const override;
    unsigned GetNodeVisibilityMask() const override;
    int GetFirstTriangleFaceID() const override { return mFirstTriangleFaceID; }
    bool ValidateTriangleIndexAgainstFaceIDFilter(int t) const override;
    // The node's face bit field when it has one, otherwise the face's Visible flag.
    bool CheckTriangleVisibility(int t) const override;
    // Only visible triangles whose material the transparency indicator calls transparent;
    // none while no indicator is set.
    bool IncludeTriangleInTransparencyProcessing(int t) const override;
    int GetTriangleMaterialID(int t) const override;
    // The unit normal of the triangle's (skinned) corners, pointing along
    // (P1 - P0) × (P2 - P0); (0, 0, 1, 0) for a degenerate triangle.
    gml::Vector4f GetTriangleNormal(int t, const TulSkinTransformer* skin) const override;
    // The face's texture-space tangent, the binormal made orthogonal to normal and tangent
    // on the binormal's side, and the face normal (skinned when skin is given, else the
    // stored one), each unit length.
    void GetTriangleFaceNormalTangentBinormal(gml::Vector4f& tangent, gml::Vector4f& binormal,
                                              gml::Vector4f& normal, int t,
                                              const TulSkinTransformer* skin) const override;
    int GetVertexIndex(int t, int corner) const override;
    void GetUntransformedBoundingBox(KivBoundingBox& box) const override;
    bool IsGroundPlane() const override;
    // The node's shadow settings opacity when it has them, otherwise the mesh's.
    float GetShadowOpacity() const override;
    std::string GetName() const override;

    void DebugCheckKivSources() const {}
    const KivMesh* GetKivMesh() const { return mMesh; }
    const KivDisplayListNode* GetKivNode() const { return mNode; }

  private:
    const KivMesh* mMesh;
    const KivDisplayListNode* mNode;
    int mFirstTriangleFaceID;
};
