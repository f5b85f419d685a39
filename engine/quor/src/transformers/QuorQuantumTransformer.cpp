/*
 * Answers each matrix query with the identity and hands boxes back unchanged, ignoring the time.
 */
#include "engine/quor/src/transformers/QuorQuantumTransformer.h"

#include <cstdlib>

namespace Quor {

constinit const QuantumTransformer::type_t QuantumTransformer::mType;

// The seed follows the program's rand() sequence, so it depends on srand and on how many draws
// came before.
QuantumTransformer::QuantumTransformer() : mnSeed(std::rand()) {
    setQuantum(0.05f);
}

QuantumTransformer::~QuantumTransformer() = default;

gml::Matrix4f QuantumTransformer::getMatrixAt(float /*time*/) const {
    return gml::Matrix4f::Identity();
}

gml::Matrix4f QuantumTransformer::getInverseMatrixAt(float /*time*/) const {
    return gml::Matrix4f::Identity();
}

BBox QuantumTransformer::getBoundingBoxAt(const BBox& in, float /*time*/) const {
    return in;
}

}  // namespace Quor
