#pragma once
// The transformer of instances and cameras whose placement does not change over time: one
// matrix, edited through IConstTransformer, and a cached inverse. setIdentity and invert leave
// a valid inverse behind; every other change of the matrix marks it stale, and the next inverse
// query recomputes and caches it (the change stamp does not move for that).
//
// Inverses come from cofactors, with the determinant's reciprocal a processor estimate refined
// by one Newton step. A singular matrix, a zero rotation axis or a zero quaternion give
// non-finite values, unreported.

#include "base/math/GmlMatrix.h"
#include "engine/quor/src/DataStructs/QuorBBox.h"
#include "engine/quor/src/asset/QuorAssetType.h"
#include "engine/quor/src/transformers/QuorIConstTransformer.h"
#include "engine/quor/src/transformers/QuorTransformer.h"

namespace Quor {

class ConstTransformer : public virtual IConstTransformer, public Transformer {
  public:
    struct type_t : ConcreteAssetType<ConstTransformer, Transformer, "ConstTransformer"> {};
    static const type_t mType;
    const AssetType& getType() const override { return mType; }

    // The identity, with a valid inverse.
    ConstTransformer();
    ~ConstTransformer() override;

    void getMatrix(float* m, bool transpose) override;
    gml::Matrix4f getMatrixAt(float time) const override;
    gml::Matrix4f getInverseMatrixAt(float time) const override;
    BBox getBoundingBoxAt(const BBox& in, float time) const override;
    bool isAnimated() const override { return false; }

    void setMatrix(const float* m, bool transpose) override;
    void setIdentity() override;
    void invert() override;
    void scale(float x, float y, float z) override;
    void translate(float x, float y, float z) override;
    void rotate(float angle, float x, float y, float z) override;
    void quaternionRotate(float x, float y, float z, float w) override;

    // Takes the matrix as it is; marks the inverse stale and leaves the stamp alone.
    void assignMatrix(const gml::Matrix4f& m);

    const gml::Matrix4f& matrix() const { return mMatrix; }
    bool isInverseValid() const { return mbInverseValid; }

  protected:
    // The inverse of m: cofactors and the refined reciprocal estimate of the determinant.
    static gml::Matrix4f InverseOf(const gml::Matrix4f& m);

  private:
    // Composes m on the local side, M ← M·m, and marks the change.
    void composeLocal(const gml::Matrix4f& m);
    void matrixChanged();

    gml::Matrix4f mMatrix = gml::Matrix4f::Identity();
    mutable gml::Matrix4f mInverseMatrix = gml::Matrix4f::Identity();
    mutable bool mbInverseValid = true;
};

}  // namespace Quor
