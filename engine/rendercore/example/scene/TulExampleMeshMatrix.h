#pragma once
// The placement of the example mesh: the identity. Its hash is empty until the first
// UpdateHash and then the constant kTulExampleMeshMatrixHash.

#include "engine/rendercore/source/datasources/TulIMeshTransformationDataSource.h"

inline constexpr const char* kTulExampleMeshMatrixHash = "example-Identity-matrix-constant-hash";

class TulExampleMeshMatrix : public TulIMeshTransformationDataSource {
  public:
    gml::Matrix4f GetMeshMatrix() const override { return gml::Matrix4f::Identity(); }
    void UpdateHash() override { FromString(kTulExampleMeshMatrixHash); }
};
