#pragma once
// A constant matrix moved by a constant velocity: at time t the matrix is the constant one
// composed with the translation by t·velocity in the transformer's local coordinates. It
// reports itself animated, so the render tree does not bake it. The application reaches only
// the IConstTransformer operations; the velocity is set through this class.

#include "base/math/GmlMatrix.h"
#include "engine/quor/src/DataStructs/QuorBBox.h"
#include "engine/quor/src/Math/QuorFloat4.h"
#include "engine/quor/src/asset/QuorAssetType.h"
#include "engine/quor/src/transformers/QuorConstTransformer.h"
#include "engine/quor/src/transformers/QuorTransformer.h"

namespace Quor {

class ConstVelocityTransformer : public ConstTransformer {
  public:
    // Its descriptor's parent is Transformer's, not ConstTransformer's.
    struct type_t
        : ConcreteAssetType<ConstVelocityTransformer, Transformer, "ConstVelocityTransformer"> {};
    static const type_t mType;
    const AssetType& getType() const override { return mType; }

    ConstVelocityTransformer() = default;
    ~ConstVelocityTransformer() override;

    gml::Matrix4f getMatrixAt(float time) const override;
    // Inverted anew at each query.
    gml::Matrix4f getInverseMatrixAt(float time) const override;
    BBox getBoundingBoxAt(const BBox& in, float time) const override;
    bool isAnimated() const override { return true; }

    float4 getVelocity() const { return mvVelocity; }
    // Displacement per unit of time in local coordinates; only x, y and z move the matrix.
    void setVelocity(const float4& velocity) { mvVelocity = velocity; }
    // The matrix with c3.xyz replaced by d.x·c0 + d.y·c1 + d.z·c2 + c3, d = time·velocity.
    gml::Matrix4f computeMovedMatrix(float time) const;

  private:
    float4 mvVelocity{};
};

}  // namespace Quor
