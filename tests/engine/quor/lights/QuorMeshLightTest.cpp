#include "engine/quor/src/lights/QuorMeshLight.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "engine/quor/src/asset/QuorRef.h"

namespace {

using namespace Quor;

struct Corners {
    float4 a, b, c;
};

// A triangle around centre, extent s on each axis.
Corners TriangleAt(float x, float y, float z, float s = 0.1f) {
    return {float4(x, y, z, 1.0f), float4(x + s, y, z, 1.0f), float4(x, y + s, z + s, 1.0f)};
}

void Add(MeshLight& light, const std::vector<Corners>& triangles) {
    for (int i = 0; i < static_cast<int>(triangles.size()); ++i)
        light.addTriangle(100 + i, &triangles[i].a, &triangles[i].b, &triangles[i].c, nullptr);
}

// Every record below node, by walking the heap-ordered tree.
void CollectLeaves(const MeshLight& light, int node, std::vector<int>& out) {
    const BVH<MeshLightPrimitive>::Node* n = light.getBVH().getTreeNode(node);
    ASSERT_NE(n, nullptr) << "node " << node;
    if (n->isLeaf()) {
        out.push_back(n->mPrimitiveIndex);
        return;
    }
    CollectLeaves(light, 2 * node + 1, out);
    CollectLeaves(light, 2 * node + 2, out);
}

TEST(QuorMeshLight, AddTriangleAnswersInsertionOrderAndMarksTheTreeStale) {
    Ref<MeshLight> light(new MeshLight);
    light->buildBoundingVolumeHierarchy();
    EXPECT_FALSE(light->isBVHDirty());
    EXPECT_EQ(light->getBVH().getNumberOfNodes(), 0);
    const Corners t = TriangleAt(0, 0, 0);
    for (int k = 0; k < 20; ++k)
        EXPECT_EQ(light->addTriangle(7, &t.a, &t.b, &t.c, nullptr), k);
    EXPECT_TRUE(light->isBVHDirty());
    EXPECT_EQ(light->getNumberOfTriangles(), 20);
    EXPECT_EQ(light->getTriangle(3)->mFaceIndex, 7);
    EXPECT_EQ(light->getTriangle(3)->mLeafNode, -1);
    EXPECT_EQ(light->getTriangle(20), nullptr);
}

// The tree holds each record once, every box contains its subtree, leaves know their node and
// the insertion map finds each triangle again after the sort.
TEST(QuorMeshLight, TreeCoversEveryTriangleOnceAndTheMapFindsItAgain) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> where(-5.0f, 5.0f);
    for (const int n : {1, 2, 3, 7, 64, 100}) {
        Ref<MeshLight> light(new MeshLight);
        std::vector<Corners> triangles;
        for (int i = 0; i < n; ++i)
            triangles.push_back(TriangleAt(where(random), where(random), where(random)));
        Add(*light, triangles);
        light->buildBoundingVolumeHierarchy();
        ASSERT_EQ(light->getBVH().getNumberOfNodes(), 4 * n);

        std::vector<int> leaves;
        CollectLeaves(*light, 0, leaves);
        std::sort(leaves.begin(), leaves.end());
        std::vector<int> all(n);
        for (int i = 0; i < n; ++i)
            all[i] = i;
        EXPECT_EQ(leaves, all) << n;

        for (int node = 0; node < light->getBVH().getNumberOfNodes(); ++node) {
            const auto* parent = light->getBVH().getTreeNode(node);
            if (parent->isLeaf()) {
                EXPECT_EQ(light->getTriangle(parent->mPrimitiveIndex)->mLeafNode, node);
                continue;
            }
            if (parent->mvMin[0] > parent->mvMax[0]) continue;  // never reached
            for (const int child : {2 * node + 1, 2 * node + 2}) {
                const auto* c = light->getBVH().getTreeNode(child);
                for (int axis = 0; axis < 3; ++axis) {
                    EXPECT_LE(parent->mvMin[axis], c->mvMin[axis]);
                    EXPECT_GE(parent->mvMax[axis], c->mvMax[axis]);
                }
            }
        }
        for (int k = 0; k < n; ++k) {
            const MeshLightPrimitive* record = light->getTriangle(light->getPrimitiveIndex(k));
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->mInsertionIndex, k);
            EXPECT_EQ(record->mFaceIndex, 100 + k);
            EXPECT_EQ(record->T0[0], triangles[k].a[0]);
        }
    }
}

// Three records: the left child takes two, so nodes 0 to 4 are used; the split follows the
// longest axis with ties to the later axis.
TEST(QuorMeshLight, SplitTakesTheLongestAxisAndGivesTheLeftChildTheLargerHalf) {
    Ref<MeshLight> light(new MeshLight);
    // Centroids spread along y only: y is the longest axis.
    Add(*light, {TriangleAt(0, 4, 0), TriangleAt(0, 0, 0), TriangleAt(0, 2, 0)});
    light->buildBoundingVolumeHierarchy();
    const auto& bvh = light->getBVH();
    EXPECT_FALSE(bvh.getTreeNode(0)->isLeaf());
    EXPECT_FALSE(bvh.getTreeNode(1)->isLeaf());
    EXPECT_TRUE(bvh.getTreeNode(2)->isLeaf());
    EXPECT_TRUE(bvh.getTreeNode(3)->isLeaf());
    EXPECT_TRUE(bvh.getTreeNode(4)->isLeaf());
    // Sorted by y: the right child holds the highest triangle.
    EXPECT_FLOAT_EQ(light->getTriangle(bvh.getTreeNode(2)->mPrimitiveIndex)->T0[1], 4.0f);

    // Extents (1, 1, 1): the tie goes to z.
    Ref<MeshLight> cube(new MeshLight);
    Add(*cube, {TriangleAt(0, 0, 1, 0.0f), TriangleAt(1, 1, 0, 0.0f)});
    cube->buildBoundingVolumeHierarchy();
    EXPECT_FLOAT_EQ(cube->getTriangle(cube->getBVH().getTreeNode(1)->mPrimitiveIndex)->T0[2], 0.0f);
    EXPECT_FLOAT_EQ(cube->getTriangle(cube->getBVH().getTreeNode(2)->mPrimitiveIndex)->T0[2], 1.0f);
}

TEST(QuorMeshLight, ClearingDropsTrianglesAndTreeAndARebuildStartsOver) {
    Ref<MeshLight> light(new MeshLight);
    Add(*light, {TriangleAt(0, 0, 0), TriangleAt(1, 0, 0)});
    light->buildBoundingVolumeHierarchy();
    light->clearVirtualLights();
    EXPECT_EQ(light->getNumberOfTriangles(), 0);
    EXPECT_EQ(light->getBVH().getNumberOfNodes(), 0);
    light->buildBoundingVolumeHierarchy();  // not stale: nothing happens
    EXPECT_EQ(light->getBVH().getNumberOfNodes(), 0);
    const Corners t = TriangleAt(3, 3, 3);
    EXPECT_EQ(light->addTriangle(0, &t.a, &t.b, &t.c, nullptr), 0);
    light->buildBoundingVolumeHierarchy();
    EXPECT_EQ(light->getBVH().getNumberOfNodes(), 4);
    EXPECT_TRUE(light->getBVH().getTreeNode(0)->isLeaf());
    EXPECT_EQ(light->getPrimitiveIndex(0), 0);
}

}  // namespace
