#include "engine/quor/src/transformers/QuorTransformer.h"

namespace Quor {

constinit const Transformer::type_t Transformer::mType;

Transformer::Transformer() {
    updateTimeStamp();
}

Transformer::~Transformer() = default;

void Transformer::getMatrix(float* /*m*/, bool /*transpose*/) {}

Box4 Transformer::TransformedBox(const gml::Matrix4f& m, const Box4& in) {
    Box4 box = Box4::Empty();
    for (int corner = 0; corner < 8; ++corner) {
        const float x = (corner & 1) ? in.max[0] : in.min[0];
        const float y = (corner & 2) ? in.max[1] : in.min[1];
        const float z = (corner & 4) ? in.max[2] : in.min[2];
        box.extend(m * gml::Vector4f(x, y, z, 1.0f));
    }
    return box;
}

}  // namespace Quor
