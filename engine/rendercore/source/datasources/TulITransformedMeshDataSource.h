#pragma once
// One mesh placement as the renderers see it: its geometry, optional skeleton and morph
// targets, and its placement. The object never changes content itself (its hash is a
// constant); consumers track the hashes of its four parts. The scene adapter fills the
// parts; bones and morph targets are null for a mesh without them. Not copyable.

#include <boost/shared_ptr.hpp>

#include "base/math/GmlVector.h"
#include "engine/rendercore/source/datasources/TulIBoneDataSource.h"
#include "engine/rendercore/source/datasources/TulIDataSource.h"
#include "engine/rendercore/source/datasources/TulIGeometryDataSource.h"
#include "engine/rendercore/source/datasources/TulIMeshTransformationDataSource.h"
#include "engine/rendercore/source/datasources/TulIMorphTargetsDataSource.h"

inline constexpr const char* kTulConstantHash = "constant-hash";

class TulITransformedMeshDataSource : public TulIDataSource {
  public:
    TulITransformedMeshDataSource() = default;
    TulITransformedMeshDataSource(const TulITransformedMeshDataSource&) = delete;
    // Leaves the target unchanged: placements are never copied.
    TulITransformedMeshDataSource& operator=(const TulITransformedMeshDataSource&) { return *this; }

    // Sets the hash to kTulConstantHash.
    void UpdateHash() override;

    // The centre of the geometry's own box (w = 1) times the mesh matrix, w not divided
    // out. Without a transformation the matrix is the identity; without a geometry the
    // result is (0, 0, 0, 1).
    gml::Vector4f GetTransformedBBOXCenter() const;

    boost::shared_ptr<const TulIGeometryDataSource> mGeometry;
    boost::shared_ptr<const TulIBoneDataSource> mBones;
    boost::shared_ptr<const TulIMorphTargetsDataSource> mMorphTargets;
    boost::shared_ptr<const TulIMeshTransformationDataSource> mTransformation;
};
