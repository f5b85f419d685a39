#pragma once
// The triangles of one mesh in the mesh's own space, as the renderers read them.
//
// Arrays returned by the pointer operations belong to the implementation and stay valid
// while the data source lives; a pointer is null when the mesh lacks that attribute.
// Triangle t has the global face id GetFirstTriangleFaceID() + t; face ids number the
// triangles of the whole scene. Operations that take a skin transformer answer for the
// deformed mesh when one is given.

#include <string>

#include "base/math/GmlVector.h"
#include "base/math/KivValueTypes.h"
#include "engine/rendercore/source/datasources/TulIDataSource.h"

class TulSkinTransformer;

// Bits of GetNodeVisibilityMask. A selection mask selects a mesh when the two share a bit.
struct TulNodeVisibility {
    static constexpr unsigned Hidden = 1;  // not drawn
    static constexpr unsigned CastsShadows = 2;
    static constexpr unsigned ReceivesShadows = 4;  // a shadow catcher
    // Hidden but still receiving shadows; Hidden stays clear so that shadow-catcher passes
    // include it.
    static constexpr unsigned HiddenShadowCatcher = 8;
    // Hidden (Hidden is set too) but casting shadows (CastsShadows is set too).
    static constexpr unsigned HiddenShadowCaster = 16;
};

class TulIGeometryDataSource : public TulIDataSource {
  public:
    virtual int GetTriangleCount() const = 0;
    // Three vertex indices per triangle.
    virtual const int* GetTriangleIndicesPtr() const = 0;
    virtual int GetVertexCount() const = 0;
    // x y z per vertex.
    virtual const float* GetVertexPtr() const = 0;
    // x y z per vertex, or null.
    virtual const float* GetNormalPtr() const = 0;
    // r g b per vertex, or null.
    virtual const float* GetColorPtr() const = 0;
    // u v per vertex, or null.
    virtual const float* GetUVPtr() const = 0;
    // x y z per vertex, or null.
    virtual const float* GetTangentPtr() const = 0;
    // x y z per vertex, or null.
    virtual const float* GetBinormalPtr() const = 0;
    virtual bool HasTriangles() const = 0;
    // The node is not hidden.
    virtual bool IsVisible() const = 0;
    virtual unsigned GetNodeVisibilityMask() const = 0;
    virtual int GetFirstTriangleFaceID() const = 0;
    // Triangle t passes the current face-id filter (true when no filter is active).
    virtual bool ValidateTriangleIndexAgainstFaceIDFilter(int t) const = 0;
    // Per-face visibility of the host's mesh.
    virtual bool CheckTriangleVisibility(int t) const = 0;
    virtual bool IncludeTriangleInTransparencyProcessing(int t) const = 0;
    // Negative counts as 0 where material groups are built.
    virtual int GetTriangleMaterialID(int t) const = 0;
    // (x, y, z, 0).
    virtual gml::Vector4f GetTriangleNormal(int t, const TulSkinTransformer* skin) const = 0;
    virtual void GetTriangleFaceNormalTangentBinormal(gml::Vector4f& tangent,
                                                      gml::Vector4f& binormal,
                                                      gml::Vector4f& normal, int t,
                                                      const TulSkinTransformer* skin) const = 0;
    // Vertex of corner 0..2 of triangle t; negative: the corner has no vertex.
    virtual int GetVertexIndex(int t, int corner) const = 0;
    // Minimum, maximum and centre per axis, in the mesh's own space.
    virtual void GetUntransformedBoundingBox(KivBoundingBox& box) const = 0;
    virtual bool IsGroundPlane() const = 0;
    // Opacity of the shadows the mesh casts.
    virtual float GetShadowOpacity() const = 0;
    virtual std::string GetName() const = 0;
};
