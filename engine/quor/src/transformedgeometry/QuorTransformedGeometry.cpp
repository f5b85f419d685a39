/*
 * Supplies the neutral answers a geometry kind inherits for queries it does not override, and the
 * setter that derives each placement matrix from the one before.
 */
#include "engine/quor/src/transformedgeometry/QuorTransformedGeometry.h"

namespace Quor {

void TransformedGeometry::getElementCounts(int, float, float, float, int* below, int* above) const {
    *below = 0;
    *above = 0;
}

const DataStream* TransformedGeometry::getFaceDataStream(eFaceAttribMask) const {
    return nullptr;
}

uint32_t TransformedGeometry::getFaceAttribMask() const {
    return 0;
}

float TransformedGeometry::computeTriangleSolidAngle(int, const float4&) const {
    return 0.0f;
}

float TransformedGeometry::computeDistanceToTriangle(int, const float4&) const {
    return 0.0f;
}

float TransformedGeometry::computeSurfaceOffset(int, const float4&, const float4&, bool) const {
    return 0.0f;
}

RefCountedObject* TransformedGeometry::isVolume() const {
    return nullptr;
}

// Doubling along x gives 0.5 in the inverse and normal matrices, and 2 again in the inverse normal
// matrix.
void TransformedGeometry::setMatrix(const gml::Matrix4f& M) {
    mMatrix = M;
    mInverseMatrix = gml::Inverse(M);
    mNormalMatrix = gml::Transpose(mInverseMatrix);
    mInverseNormalMatrix = gml::Inverse(mNormalMatrix);
}

}  // namespace Quor
