/*
 * Skins a single point or direction by blending up to four bone transforms. Influences are first
 * packed into four fixed weight and index slots, then each slot gives one weighted term and the
 * terms are added. The blend reads all four slots whatever the influence count, so packing must
 * fill the unused ones.
 */
#include "base/math/KivBoneTransforms.h"

#include <cstring>

namespace {

// The bytes are copied without a transpose, because legacy row i already is column i here.
gml::Matrix4f FromLegacy(const float (&legacy)[4][4]) {
    gml::Matrix4f m;
    std::memcpy(m.data(), &legacy[0][0], sizeof m);
    return m;
}

bool IsSlot(int k) {
    return k >= 0 && k < kKivMaxBoneInfluences;
}

}  // namespace

void KivGetBoneWeightsIndices(gml::Vector4f& weights, int* indices,
                              const std::vector<KivVertexWeight>& influences) {
    weights = gml::Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
    for (int i = 0; i < kKivMaxBoneInfluences; ++i)
        indices[i] = 0;
    const std::size_t count = influences.size();
    // An empty list or one of five entries leaves here with the default packing.
    if (count == 0 || count > kKivMaxBoneInfluences) return;
    for (std::size_t i = 0; i < count; ++i) {
        indices[i] = influences[i].bone;
        weights[i] = influences[i].weight;
    }
    // The stored fourth weight is overwritten: 0.5, 0.25 and 0.125 make it 0.125.
    if (count == kKivMaxBoneInfluences) weights[3] = 1.0f - (weights[0] + weights[1] + weights[2]);
}

gml::Vector4f KivTransformPointWithBone(const gml::Vector4f& p, const float (*bones)[4][4],
                                        const gml::Vector4f& weights, const int* indices, int k) {
    if (!IsSlot(k)) return gml::Vector4f{};
    return (FromLegacy(bones[indices[k]]) * p) * weights[k];
}

gml::Vector4f KivTransformPointWithBoneSSEMatrix(const gml::Vector4f& p, const gml::Matrix4f* bones,
                                                 const gml::Vector4f& weights, const int* indices,
                                                 int k) {
    if (!IsSlot(k)) return gml::Vector4f{};
    return (bones[indices[k]] * p) * weights[k];
}

gml::Vector4f KivTransform4VectorWithBoneData(const gml::Vector4f& p, const gml::Matrix4f* bones,
                                              const std::vector<KivVertexWeight>& influences) {
    gml::Vector4f weights;
    int indices[kKivMaxBoneInfluences];
    KivGetBoneWeightsIndices(weights, indices, influences);
    gml::Vector4f sum{};
    for (int k = 0; k < kKivMaxBoneInfluences; ++k)
        sum += KivTransformPointWithBoneSSEMatrix(p, bones, weights, indices, k);
    // A point with w = 1 would otherwise carry the weight sum in w.
    sum.w() = 0.0f;
    return sum;
}
