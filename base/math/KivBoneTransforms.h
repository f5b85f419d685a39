#pragma once
// Linear-blend skinning of single points and directions on the CPU, with up to four bone
// influences per vertex. Influences pack into a weight vector (four lanes) and four bone
// indices; the default packing, weights (1, 0, 0, 0) and indices (0, 0, 0, 0), makes the
// vertex follow bone 0 alone. That default also stands for more than four influences.
//
// Bone matrices come as float matrices or as legacy float[4][4] arrays (the same memory
// stands for the same transform), indexed by bone index; indices must be valid for the
// array, no range check is made. Reentrant.

#include <vector>

#include "base/math/GmlMatrix.h"
#include "base/math/GmlVector.h"
#include "base/math/KivValueTypes.h"

inline constexpr int kKivMaxBoneInfluences = 4;

// Writes the default packing, then for one to four influences entry i into indices[i] and
// weight lane i. With exactly four the last weight becomes 1 − (w0 + w1 + w2), so the four
// sum to 1; fewer are not renormalised.
void KivGetBoneWeightsIndices(gml::Vector4f& weights, int* indices,
                              const std::vector<KivVertexWeight>& influences);

// Term k (0 to 3) of the blend, weight k times bones[indices[k]]·p in all four lanes; any
// other k gives the zero vector. The caller sums the four terms.
gml::Vector4f KivTransformPointWithBone(const gml::Vector4f& p, const float (*bones)[4][4],
                                        const gml::Vector4f& weights, const int* indices, int k);
gml::Vector4f KivTransformPointWithBoneSSEMatrix(const gml::Vector4f& p, const gml::Matrix4f* bones,
                                                 const gml::Vector4f& weights, const int* indices,
                                                 int k);

// Σ over the four packed slots of weight times bones[index]·p, with w set to 0. Empty
// slots read bone 0 with weight 0.
gml::Vector4f KivTransform4VectorWithBoneData(const gml::Vector4f& p, const gml::Matrix4f* bones,
                                              const std::vector<KivVertexWeight>& influences);
