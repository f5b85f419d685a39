/*
 * Builds the tree of a single mesh through RealisedMesh and checks its structure, its grid size
 * and its behaviour when memory is refused. CheckTree does the main work: it has CheckNode descend
 * from the root, testing counts, boxes and face order on the way, and then confirms that the
 * leaves hold each kept triangle once. The tests vary the input, from one triangle to a flat
 * million, and compare a build on a worker pool with a build without one.
 */
#include "engine/quor/src/DataStructs/QuorGridTreeBuilder.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "engine/quor/src/Core/QuorThreadLoopGroup.h"
#include "engine/quor/src/DataStructs/QuorTriTreeNode.h"
#include "engine/quor/src/primitive/QuorTriangle.h"
#include "tests/engine/quor/asset/QuorCountingAllocator.h"
#include "tests/engine/quor/rayquerystructs/QuorTestScenes.h"

namespace {

using Quor::Triangle;
using Quor::TriTreeNode;
using quor_test::MeshData;
using quor_test::RealisedMesh;

const gml::Matrix4f kIdentity = gml::Matrix4f::Identity();

// Walks the tree, checking what holds for every node, and lists the leaves' triangles.
void CheckNode(const TriTreeNode* node, std::vector<const Triangle*>& seen, int& leaves) {
    // GoogleTest's ASSERT macros need a function that returns void, so the results go out through
    // references. A failed one leaves only this call, and the callers above carry on.
    ASSERT_NE(node, nullptr);
    if (node->isLeaf()) {
        ++leaves;
        ASSERT_GT(node->getElementCount(), 0) << "every leaf holds a triangle";
        Quor::BBox box;
        const Quor::BBox* entryBounds = node->getEntryBounds();
        ASSERT_NE(entryBounds, nullptr) << "a built leaf keeps its triangles' boxes";
        for (int i = 0; i < node->getElementCount(); ++i) {
            const Triangle* triangle = node->getTriangles()[i];
            // Strictly rising indices also rule out the same triangle twice in one leaf.
            if (i > 0) {
                EXPECT_LT(node->getTriangles()[i - 1]->index, triangle->index) << "face order";
            }
            seen.push_back(triangle);
            box.grow(triangle->getBounds());
            // The scene tree's build reads these in place of the corners: bit for bit theirs.
            EXPECT_EQ(entryBounds[i].mvMin, triangle->getBounds().mvMin);
            EXPECT_EQ(entryBounds[i].mvMax, triangle->getBounds().mvMax);
        }
        // The stored box has to equal the union of the triangles' boxes exactly, without any
        // margin.
        EXPECT_EQ(box.mvMin, node->getBoundingBox().mvMin);
        EXPECT_EQ(box.mvMax, node->getBoundingBox().mvMax);
        return;
    }
    const TriTreeNode* lower = node->getLower();
    const TriTreeNode* upper = node->getUpper();
    ASSERT_NE(lower, nullptr);
    // The count covers the whole subtree, so each triangle belongs to one side only; none is
    // shared between children.
    EXPECT_EQ(node->getElementCount(), lower->getElementCount() + upper->getElementCount());
    Quor::BBox box = lower->getBoundingBox();
    box.grow(upper->getBoundingBox());
    EXPECT_EQ(box.mvMin, node->getBoundingBox().mvMin);
    EXPECT_EQ(box.mvMax, node->getBoundingBox().mvMax);
    CheckNode(lower, seen, leaves);
    CheckNode(upper, seen, leaves);
}

// Every kept triangle exactly once, in a tree whose counts and boxes add up.
int CheckTree(const RealisedMesh& mesh) {
    std::vector<const Triangle*> seen;
    int leaves = 0;
    CheckNode(mesh.tree(), seen, leaves);
    EXPECT_EQ(static_cast<int>(seen.size()), mesh.triangleCount());
    // The total alone is not enough: for triangles A and B, leaves holding A and A would also give
    // two. Looking up a triangle that was not seen yields 0, so a missing one fails the check
    // below.
    std::map<const Triangle*, int> times;
    for (const Triangle* t : seen)
        ++times[t];
    for (int i = 0; i < mesh.triangleCount(); ++i)
        EXPECT_EQ(times[&mesh.triangles()[i]], 1);
    return leaves;
}

TEST(QuorGridTreeBuilder, OneTriangleIsOneLeafInOneCell) {
    MeshData one;
    one.addTriangle(Quor::float4(0, 0, 0, 1), Quor::float4(1, 0, 0, 1), Quor::float4(0, 1, 0, 1));
    RealisedMesh mesh(one, kIdentity);
    EXPECT_EQ(mesh.getCellsX() * mesh.getCellsY() * mesh.getCellsZ(), 1);
    ASSERT_TRUE(mesh.tree()->isLeaf());
    EXPECT_EQ(mesh.tree()->getElementCount(), 1);
}

TEST(QuorGridTreeBuilder, TrianglesWithOneCentreShareOneLeaf) {
    MeshData same;
    for (int i = 0; i < 100; ++i) {
        // Rotated copies around the same centre.
        const float a = 0.1f * static_cast<float>(i);
        // The two shapes have different corner averages, at z = 1/3 and z = 2/3, but their
        // bounding boxes share the centre (0, 0, 0.5). No plane between centres can part them, so
        // all 200 stay together.
        same.addTriangle(Quor::float4(std::cos(a), std::sin(a), 0, 1),
                         Quor::float4(-std::cos(a), -std::sin(a), 0, 1), Quor::float4(0, 0, 1, 1));
        same.addTriangle(Quor::float4(std::cos(a), std::sin(a), 1, 1),
                         Quor::float4(-std::cos(a), -std::sin(a), 1, 1), Quor::float4(0, 0, 0, 1));
    }
    RealisedMesh mesh(same, kIdentity);
    ASSERT_EQ(mesh.triangleCount(), 200);
    ASSERT_TRUE(mesh.tree()->isLeaf());
    EXPECT_EQ(mesh.tree()->getElementCount(), 200);
    CheckTree(mesh);
}

TEST(QuorGridTreeBuilder, TenTrianglesAlongXGetSixteenCellsInARow) {
    MeshData row;
    for (int i = 0; i < 10; ++i) {
        const float x = 0.1f * static_cast<float>(i);
        // Centres spread over one unit of x only.
        row.addTriangle(Quor::float4(x, -1, -1, 1), Quor::float4(x, 1, -1, 1),
                        Quor::float4(x, 0, 1, 1));
    }
    RealisedMesh mesh(row, kIdentity);
    // The centres run from 0 to 0.9, which makes a cell about 0.056 wide. That is less than the
    // 0.1 between neighbours, so each triangle has a cell, and a leaf, of its own. In y and z the
    // triangles are two units long, but their centres coincide, so one cell is enough.
    EXPECT_EQ(mesh.getCellsX(), 16);
    EXPECT_EQ(mesh.getCellsY(), 1);
    EXPECT_EQ(mesh.getCellsZ(), 1);
    EXPECT_EQ(CheckTree(mesh), 10);
}

// A flat mesh used to ask for cells in proportion to its area: 100,000 triangles over
// 100 × 100 gave 2^28 cells. Now the grid stays within a few cells per triangle.
TEST(QuorGridTreeBuilder, FlatMeshKeepsTheCellCountNearTheTriangleCount) {
    const MeshData flat = quor_test::FlatGrid(224, 100.0f);  // 100,352 triangles
    RealisedMesh mesh(flat, kIdentity);
    ASSERT_FALSE(mesh.failed());
    // Widening the first factor makes the whole product 64-bit; widening the result would come too
    // late.
    const int64_t cells = int64_t{mesh.getCellsX()} * mesh.getCellsY() * mesh.getCellsZ();
    EXPECT_LE(cells, 8 * int64_t{mesh.triangleCount()});
    EXPECT_EQ(mesh.getCellsZ(), 1);
    CheckTree(mesh);

    // A million over 1000 × 1000 overflowed 32 bits.
    const MeshData wide = quor_test::FlatGrid(708, 1000.0f);
    RealisedMesh big(wide, kIdentity);
    ASSERT_FALSE(big.failed());
    EXPECT_LE(int64_t{big.getCellsX()} * big.getCellsY(), 8 * int64_t{big.triangleCount()});
    EXPECT_EQ(big.tree()->getElementCount(), big.triangleCount());
}

TEST(QuorGridTreeBuilder, RandomSoupTreeHoldsEveryTriangleOnce) {
    std::mt19937 random(21);
    RealisedMesh mesh(quor_test::RandomSoup(random, 5000, 10.0f, 0.5f), kIdentity);
    const int leaves = CheckTree(mesh);
    // About one triangle per cell: many leaves, few triangles each.
    EXPECT_GT(leaves, 1000);
}

TEST(QuorGridTreeBuilderThreaded, PoolBuildOfALargeSoupHoldsEveryTriangleOnce) {
    // Large enough to be cut into blocks that the workers lay out and build.
    std::mt19937 random(22);
    const MeshData soup = quor_test::RandomSoup(random, 40000, 10.0f, 0.5f);
    RealisedMesh alone(soup, kIdentity);
    RealisedMesh pooled(soup, kIdentity, Quor::ThreadLoopGroup::create());
    ASSERT_FALSE(pooled.failed());
    // CheckTree proves each tree complete on its own; the comparison adds that both builds end
    // with the same number of leaves.
    EXPECT_EQ(CheckTree(pooled), CheckTree(alone));
}

TEST(QuorGridTreeBuilder, ElementCountsSplitAtAnInterval) {
    MeshData clusters;
    std::mt19937 random(22);
    for (const float offset : {0.0f, 2.0f}) {
        MeshData cluster = quor_test::RandomSoup(random, 50, 1.0f, 0.2f);
        // Clamping comes before the shift and keeps each cluster within its own unit of x, 0 to 1
        // or 2 to 3. A triangle sticking out could otherwise reach the plane at 1.5 and upset the
        // exact counts.
        for (std::size_t v = 0; v < cluster.positions.size(); v += 3)
            cluster.positions[v] = std::clamp(cluster.positions[v], 0.0f, 1.0f) + offset;
        clusters.append(cluster);
    }
    // One triangle reaching from x = 1 to x = 2.
    clusters.addTriangle(Quor::float4(1, 0, 0, 1), Quor::float4(2, 0, 0, 1),
                         Quor::float4(1.5f, 1, 0, 1));
    RealisedMesh mesh(clusters, kIdentity);
    int below = 0, above = 0;
    mesh.tree()->getElementCounts(0, 1.5f, 1.5f, 0.0f, &below, &above);
    // Fifty triangles of one cluster plus the one crossing 1.5, which counts on both sides: 51 and
    // 51 for 101 triangles.
    EXPECT_EQ(below, 51);
    EXPECT_EQ(above, 51);

    // A node narrower than minWidth counts whole on both sides.
    below = above = 0;
    // The mesh is about 3 wide, far less than 100, so the root itself is counted whole: 50 + 50 +
    // 1 on either side.
    mesh.tree()->getElementCounts(0, 1.5f, 1.5f, 100.0f, &below, &above);
    EXPECT_EQ(below, 101);
    EXPECT_EQ(above, 101);
}

TEST(QuorGridTreeBuilder, FailedAllocationsGiveNoTreeAndLeakNothing) {
    std::mt19937 random(23);
    const MeshData soup = quor_test::RandomSoup(random, 300, 5.0f, 0.5f);
    bool built = false;
    // Each round refuses a later allocation, until a build succeeds and ends the loop. The limit
    // of 200 stops a builder that never recovers, and the final check then fails.
    for (int fail = 1; !built && fail < 200; ++fail) {
        quor_test::CountingAllocator allocator;
        quor_test::ScopedGlobalAllocator scope(&allocator);
        allocator.failAllocation(fail);
        // Declared last, the mesh is destroyed first, while the allocator that served it is still
        // in place.
        RealisedMesh mesh(soup, kIdentity);
        built = !mesh.failed();
        if (built) CheckTree(mesh);
    }
    EXPECT_TRUE(built);
}

}  // namespace
