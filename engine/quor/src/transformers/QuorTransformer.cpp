/*
 * Supplies what concrete transformers share: the initial change stamp, a getMatrix that leaves the
 * caller's array untouched, and the corner-based box transform.
 */
#include "engine/quor/src/transformers/QuorTransformer.h"

namespace Quor {

constinit const Transformer::type_t Transformer::mType;

Transformer::Transformer() {
    updateTimeStamp();
}

Transformer::~Transformer() = default;

void Transformer::getMatrix(float* /*m*/, bool /*transpose*/) {}

BBox Transformer::TransformedBox(const gml::Matrix4f& m, const BBox& in) {
    BBox box = BBox::Empty();
    for (int corner = 0; corner < 8; ++corner) {
        // Bits 0, 1 and 2 of corner pick max or min for x, y and z: corner 5 is (max, min, max).
        const float x = (corner & 1) ? in.mvMax[0] : in.mvMin[0];
        const float y = (corner & 2) ? in.mvMax[1] : in.mvMin[1];
        const float z = (corner & 4) ? in.mvMax[2] : in.mvMin[2];
        box.grow(m * gml::Vector4f(x, y, z, 1.0f));
    }
    return box;
}

}  // namespace Quor
