#pragma once
// The example scene's one geometry: the triangle (0, 0, 0), (1, 0, 0), (0, 1, 0) in the
// mesh's own space, facing +Z, with the UVs (0, 0), (1, 0), (0, 1) and no colours,
// tangents or binormals. Every query answers with constants and ignores the triangle
// index and the skin transformer. Its unique id is empty; its hash is empty until the
// first UpdateHash and then the constant kTulExampleMeshHash, so that a hash-tracking
// cache sees exactly one change.

#include <string>
#include <vector>

#include "engine/rendercore/source/datasources/TulIGeometryDataSource.h"

inline constexpr const char* kTulExampleMeshHash = "single-triangle-example-mesh-constant-hash";

class TulExampleMesh : public TulIGeometryDataSource {
  public:
    TulExampleMesh();

    void UpdateHash() override;

    int GetTriangleCount() const override { return mTriangleCount; }
    const int* GetTriangleIndicesPtr() const override { return mIndices.data(); }
    int GetVertexCount() const override { return mVertexCount; }
    const float* GetVertexPtr() const override { return mVertices.data(); }
    const float* GetNormalPtr() const override { return mNormals.data(); }
    const float* GetColorPtr() const override { return nullptr; }
    const float* GetUVPtr() const override { return mUVs.data(); }
    const float* GetTangentPtr() const override { return nullptr; }
    const float* GetBinormalPtr() const override { return nullptr; }
    bool HasTriangles() const override { return true; }
    bool IsVisible() const override { return true; }
    unsigned GetNodeVisibilityMask() const override {
        return TulNodeVisibility::CastsShadows | TulNodeVisibility::ReceivesShadows;
    }
    int GetFirstTriangleFaceID() const override { return 0; }
    bool ValidateTriangleIndexAgainstFaceIDFilter(int) const override { return true; }
    bool CheckTriangleVisibility(int) const override { return true; }
    bool IncludeTriangleInTransparencyProcessing(int) const override { return false; }
    int GetTriangleMaterialID(int) const override { return 0; }
    gml::Vector4f GetTriangleNormal(int, const TulSkinTransformer*) const override;
    void GetTriangleFaceNormalTangentBinormal(gml::Vector4f& tangent, gml::Vector4f& binormal,
                                              gml::Vector4f& normal, int,
                                              const TulSkinTransformer*) const override;
    // The index array's entry 3·t + corner.
    int GetVertexIndex(int t, int corner) const override;
    // −1 to 1 on every axis, centre 0.
    void GetUntransformedBoundingBox(KivBoundingBox& box) const override;
    bool IsGroundPlane() const override { return false; }
    float GetShadowOpacity() const override { return 1.0f; }
    std::string GetName() const override { return "Single Triangle"; }

  private:
    std::vector<int> mIndices;
    std::vector<float> mNormals;
    std::vector<float> mVertices;
    std::vector<float> mUVs;
    int mTriangleCount = 1;
    int mVertexCount = 3;
};

// −1 to 1 on every axis, centre 0: the box of the example mesh and of its scene.
KivBoundingBox TulExampleUnitBox();
