/*
 * Checks how a vertex's bone influences are packed into four weight and index slots, and how
 * weighted bone matrices move a point. The bones are plain translations and one quarter turn, so
 * the expected values can be worked out by hand. The per-slot transform is run on two matrix
 * layouts, which must agree even for slots outside 0 to 3.
 */
#include "base/math/KivBoneTransforms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

gml::Matrix4f Translation(float x, float y, float z) {
    gml::Matrix4f m = gml::Matrix4f::Identity();
    m.col[3] = gml::Point(x, y, z);
    return m;
}

struct PackingCase {
    const char* name;
    std::vector<KivVertexWeight> influences;
    gml::Vector4f weights;
    int indices[4];
};

TEST(KivGetBoneWeightsIndices, PacksUpToFourInfluencesAndDefaultsOtherwise) {
    // With four influences the last weight is derived, not read: 1 − (0.2 + 0.3 + 0.1) = 0.4
    // replaces the given 0.9. With three, the sum of 0.875 is left as it is.
    const PackingCase cases[] = {
        {"four, last weight completes the sum",
         {{1, 0.2f}, {3, 0.3f}, {0, 0.1f}, {2, 0.9f}},
         gml::Vector4f(0.2f, 0.3f, 0.1f, 0.4f),
         {1, 3, 0, 2}},
        {"one, not renormalised", {{2, 0.5f}}, gml::Vector4f(0.5f, 0, 0, 0), {2, 0, 0, 0}},
        {"three",
         {{4, 0.5f}, {5, 0.25f}, {6, 0.125f}},
         gml::Vector4f(0.5f, 0.25f, 0.125f, 0),
         {4, 5, 6, 0}},
        {"none", {}, gml::Vector4f(1, 0, 0, 0), {0, 0, 0, 0}},
        {"five fall back to bone 0",
         {{1, 0.2f}, {2, 0.2f}, {3, 0.2f}, {4, 0.2f}, {5, 0.2f}},
         gml::Vector4f(1, 0, 0, 0),
         {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The outputs start with values that no case expects, so a slot the function fails to
        // write shows up as an error.
        gml::Vector4f weights = gml::Vector4f::Splat(9.0f);
        int indices[4] = {7, 7, 7, 7};
        KivGetBoneWeightsIndices(weights, indices, c.influences);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(weights[i], c.weights[i], 1e-6f);
            EXPECT_EQ(indices[i], c.indices[i]);
        }
    }
}

TEST(KivTransform4VectorWithBoneData, BlendsTheWeightedBoneTransforms) {
    const gml::Matrix4f bones[3] = {Translation(1, 0, 0), Translation(0, 10, 0),
                                    Translation(0, 0, 100)};
    const std::vector<KivVertexWeight> influences = {{0, 0.5f}, {1, 0.25f}, {2, 0.25f}};
    // The bones move the point to (2, 1, 1), (1, 11, 1) and (1, 1, 101). For y the blend is 0.5·1
    // + 0.25·11 + 0.25·1 = 3.5. The result has w = 0 although the input point has w = 1.
    const gml::Vector4f r = KivTransform4VectorWithBoneData(gml::Point(1, 1, 1), bones, influences);
    EXPECT_FLOAT_EQ(r.x(), 1.5f);
    EXPECT_FLOAT_EQ(r.y(), 3.5f);
    EXPECT_FLOAT_EQ(r.z(), 26.0f);
    EXPECT_EQ(r.w(), 0.0f);

    // No influences, or too many, follow bone 0 alone.
    const std::vector<KivVertexWeight> six(6, KivVertexWeight{2, 0.1f});
    // The six entries name bone 2 at weight 0.1, so blending them would give x = 0.6 rather than
    // 2.
    for (const auto& list : {std::vector<KivVertexWeight>{}, six}) {
        const gml::Vector4f f = KivTransform4VectorWithBoneData(gml::Point(1, 1, 1), bones, list);
        EXPECT_EQ(f, gml::Direction(2, 1, 1));
    }
}

TEST(KivTransformPointWithBone, LegacyAndSimdBonesGiveTheSameTerms) {
    gml::Matrix4f bones[2] = {Translation(1, 2, 3), gml::Matrix4f::Identity()};
    bones[1].col[0] = gml::Direction(0, 1, 0);
    bones[1].col[1] = gml::Direction(-1, 0, 0);
    float legacy[2][4][4];
    // The raw copy needs a matrix to be 16 packed floats, column after column, so legacy[b][c][r]
    // is row r of column c.
    std::memcpy(legacy, bones, sizeof legacy);
    const gml::Vector4f weights(0.25f, 0.75f, 0.0f, 0.0f);
    const int indices[4] = {1, 0, 1, 0};
    const gml::Vector4f p = gml::Point(2, 1, 0);
    // Slot 0: bone 1 turns (2, 1, 0) to (−1, 2, 0); slot 1: bone 0 moves it to (3, 3, 3).
    EXPECT_EQ(KivTransformPointWithBoneSSEMatrix(p, bones, weights, indices, 0),
              gml::Vector4f(-0.25f, 0.5f, 0.0f, 0.25f));
    EXPECT_EQ(KivTransformPointWithBoneSSEMatrix(p, bones, weights, indices, 1),
              gml::Vector4f(2.25f, 2.25f, 2.25f, 0.75f));
    for (int k = -1; k <= 4; ++k) {
        EXPECT_EQ(KivTransformPointWithBone(p, legacy, weights, indices, k),
                  KivTransformPointWithBoneSSEMatrix(p, bones, weights, indices, k));
    }
    // Agreement alone would also pass if both versions were wrong in the same way, so the zero
    // result is pinned here.
    for (int k : {-1, 4}) {
        EXPECT_EQ(KivTransformPointWithBone(p, legacy, weights, indices, k), gml::Vector4f{});
        EXPECT_EQ(KivTransformPointWithBoneSSEMatrix(p, bones, weights, indices, k),
                  gml::Vector4f{});
    }
}

}  // namespace
