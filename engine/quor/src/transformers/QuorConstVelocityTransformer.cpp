/*
 * Derives the matrix for a given time from the inherited constant one, which stays unmodified. The
 * matrix, inverse and box queries all go through computeMovedMatrix, so they agree for the same
 * time.
 */
#include "engine/quor/src/transformers/QuorConstVelocityTransformer.h"

namespace Quor {

constinit const ConstVelocityTransformer::type_t ConstVelocityTransformer::mType;

ConstVelocityTransformer::~ConstVelocityTransformer() = default;

gml::Matrix4f ConstVelocityTransformer::computeMovedMatrix(float time) const {
    gml::Matrix4f moved = matrix();
    const float4* c = moved.col;
    const float4 shifted = c[0] * (time * mvVelocity[0]) + c[1] * (time * mvVelocity[1]) +
                           c[2] * (time * mvVelocity[2]) + c[3];
    // Lane 3 of the last column keeps its stored value.
    for (int lane = 0; lane < 3; ++lane)
        moved.col[3][lane] = shifted[lane];
    return moved;
}

gml::Matrix4f ConstVelocityTransformer::getMatrixAt(float time) const {
    return computeMovedMatrix(time);
}

gml::Matrix4f ConstVelocityTransformer::getInverseMatrixAt(float time) const {
    // The inherited cache holds the inverse of the unmoved matrix, so it cannot serve here.
    return InverseOf(computeMovedMatrix(time));
}

BBox ConstVelocityTransformer::getBoundingBoxAt(const BBox& in, float time) const {
    return TransformedBox(computeMovedMatrix(time), in);
}

}  // namespace Quor
