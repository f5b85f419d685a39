#pragma once
// A transformer that is the identity at every time and yet reports itself animated, so that an
// instance carrying it keeps its parent's matrix in the render tree. Its seed and quantum are
// stored values with their setter; nothing reads them.

#include <cstdint>

#include "base/math/GmlMatrix.h"
#include "engine/quor/src/DataStructs/QuorBBox.h"
#include "engine/quor/src/asset/QuorAssetType.h"
#include "engine/quor/src/transformers/QuorTransformer.h"

namespace Quor {

class QuantumTransformer : public Transformer {
  public:
    struct type_t : ConcreteAssetType<QuantumTransformer, Transformer, "QuantumTransformer"> {};
    static const type_t mType;
    const AssetType& getType() const override { return mType; }

    // Draws the seed from the C library's rand() and sets the quantum 0.05.
    QuantumTransformer();
    ~QuantumTransformer() override;

    gml::Matrix4f getMatrixAt(float time) const override;
    gml::Matrix4f getInverseMatrixAt(float time) const override;
    // The input box, all four lanes of both corners.
    BBox getBoundingBoxAt(const BBox& in, float time) const override;
    bool isAnimated() const override { return true; }

    virtual void setQuantum(float quantum) { mfQuantum = quantum; }

    int32_t getSeed() const { return mnSeed; }
    float getQuantum() const { return mfQuantum; }

  private:
    int32_t mnSeed = 0;
    float mfQuantum = 0.0f;
};

}  // namespace Quor
