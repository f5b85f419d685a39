/*
 * Checks a mesh light's bookkeeping, from the triangles put in to the selection probabilities read
 * out, without tracing a ray. Triangles are added first, then a build sorts the records into a
 * heap-ordered tree, and then a query for a point finds or makes the slot of its grid cell and
 * fills in energies and probabilities per tree node. The tests follow that order, because adding a
 * triangle makes the tree stale and the probabilities are stored by node number. Purely geometric
 * cases pass a null last argument to addTriangle, while the energy cases go through an emitter
 * helper whose shader supplies the colours. The last tests cover parameter order, defaults and
 * creation by name.
 */
#include "engine/quor/src/lights/QuorMeshLight.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/quor/src/asset/QuorContext.h"
#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/lights/QuorLightCollection.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRenderContext.h"
#include "tests/engine/quor/asset/QuorCountingAllocator.h"
#include "tests/engine/quor/asset/QuorLogCapture.h"
#include "tests/engine/quor/lights/QuorEmitterScene.h"

namespace {

using namespace Quor;

// Three triangle corners as points, with w = 1 wherever they are filled in below.
struct Corners {
    float4 a, b, c;
};

// A triangle around centre, extent s on each axis.
Corners TriangleAt(float x, float y, float z, float s = 0.1f) {
    // The given point is the first corner and the minimum of the bounding box. The third corner
    // rises in both y and z, so three corners are enough to span s on all three axes. The area
    // grows with s squared, and s = 0 collapses the triangle to a point.
    return {float4(x, y, z, 1.0f), float4(x + s, y, z, 1.0f), float4(x, y + s, z + s, 1.0f)};
}

// Faces are numbered from 100 while insertion indices start at 0, so a test that mixes up the two
// numbers fails.
void Add(MeshLight& light, const std::vector<Corners>& triangles) {
    for (int i = 0; i < static_cast<int>(triangles.size()); ++i)
        light.addTriangle(100 + i, &triangles[i].a, &triangles[i].b, &triangles[i].c, nullptr);
}

// Every record below node, by walking the heap-ordered tree.
void CollectLeaves(const MeshLight& light, int node, std::vector<int>& out) {
    // Nodes hold no child links here: the children of node i are 2i + 1 and 2i + 2, so node 1
    // leads to 3 and 4.
    const BVH<MeshLightPrimitive>::Node* n = light.getBVH().getTreeNode(node);
    // A fatal assertion needs a function returning void, which is why the records come back
    // through out. It ends this call alone; the callers up the recursion carry on.
    ASSERT_NE(n, nullptr) << "node " << node;
    if (n->isLeaf()) {
        out.push_back(n->mPrimitiveIndex);
        return;
    }
    // The left subtree goes first, so records arrive in tree order and not in index order.
    CollectLeaves(light, 2 * node + 1, out);
    CollectLeaves(light, 2 * node + 2, out);
}

TEST(QuorMeshLight, AddTriangleAnswersInsertionOrderAndMarksTheTreeStale) {
    Ref<MeshLight> light(new MeshLight);
    // Building with no triangles still clears the stale flag and leaves a tree of zero nodes.
    light->buildBoundingVolumeHierarchy();
    EXPECT_FALSE(light->isBVHDirty());
    EXPECT_EQ(light->getBVH().getNumberOfNodes(), 0);
    // The same triangle with the same face is added 20 times: duplicates are kept as separate
    // records, numbered 0 to 19.
    const Corners t = TriangleAt(0, 0, 0);
    for (int k = 0; k < 20; ++k)
        EXPECT_EQ(light->addTriangle(7, &t.a, &t.b, &t.c, nullptr), k);
    EXPECT_TRUE(light->isBVHDirty());
    EXPECT_EQ(light->getNumberOfTriangles(), 20);
    EXPECT_EQ(light->getTriangle(3)->mFaceIndex, 7);
    // A record has no leaf until a build assigns one; -1 marks that state.
    EXPECT_EQ(light->getTriangle(3)->mLeafNode, -1);
    // One past the last record answers null instead of reading beyond the array.
    EXPECT_EQ(light->getTriangle(20), nullptr);
}

// The tree holds each record once, every box contains its subtree, leaves know their node and
// the insertion map finds each triangle again after the sort.
TEST(QuorMeshLight, TreeCoversEveryTriangleOnceAndTheMapFindsItAgain) {
    // The fixed seed gives the same triangles on each run, so a failure can be repeated.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> where(-5.0f, 5.0f);
    // The sizes include a root that is itself a leaf (1), odd counts that split unevenly (3, 7)
    // and a full binary tree (64).
    for (const int n : {1, 2, 3, 7, 64, 100}) {
        Ref<MeshLight> light(new MeshLight);
        std::vector<Corners> triangles;
        for (int i = 0; i < n; ++i)
            triangles.push_back(TriangleAt(where(random), where(random), where(random)));
        Add(*light, triangles);
        light->buildBoundingVolumeHierarchy();
        // A binary tree with n leaves uses 2n - 1 nodes, but 4n are allotted. For n = 3 that is 5
        // used out of 12, so the loop over nodes below meets some that the build never filled.
        ASSERT_EQ(light->getBVH().getNumberOfNodes(), 4 * n);

        std::vector<int> leaves;
        CollectLeaves(*light, 0, leaves);
        // Once sorted, the leaves must equal 0 to n - 1 exactly, which catches a lost record as
        // well as one held by two leaves.
        std::sort(leaves.begin(), leaves.end());
        std::vector<int> all(n);
        for (int i = 0; i < n; ++i)
            all[i] = i;
        EXPECT_EQ(leaves, all) << n;

        for (int node = 0; node < light->getBVH().getNumberOfNodes(); ++node) {
            const auto* parent = light->getBVH().getTreeNode(node);
            // This test comes before the box check, so an unfilled node must not look like a leaf,
            // or its primitive index would be followed.
            if (parent->isLeaf()) {
                EXPECT_EQ(light->getTriangle(parent->mPrimitiveIndex)->mLeafNode, node);
                continue;
            }
            // An unfilled node still has an inverted box, with its minimum above its maximum, and
            // its children mean nothing.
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
            // The build reorders the records, so k, the number addTriangle answered, has to go
            // through getPrimitiveIndex to reach the record's present position.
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
    // With first corners at y = 4, 0 and 2, the sorted order is 0, 2, 4. The left child takes the
    // first two and becomes an inner node with leaves 3 and 4, and y = 4 falls to node 2.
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
    // Zero extent makes both triangles points, so the centroids differ by exactly 1 on each axis.
    // Their order along z is the reverse of that along x and y, so a split on either of those axes
    // would swap the two leaves checked below.
    Add(*cube, {TriangleAt(0, 0, 1, 0.0f), TriangleAt(1, 1, 0, 0.0f)});
    cube->buildBoundingVolumeHierarchy();
    EXPECT_FLOAT_EQ(cube->getTriangle(cube->getBVH().getTreeNode(1)->mPrimitiveIndex)->T0[2], 0.0f);
    EXPECT_FLOAT_EQ(cube->getTriangle(cube->getBVH().getTreeNode(2)->mPrimitiveIndex)->T0[2], 1.0f);
}

TEST(QuorMeshLight, ClearingDropsTrianglesAndTreeAndARebuildStartsOver) {
    Ref<MeshLight> light(new MeshLight);
    Add(*light, {TriangleAt(0, 0, 0), TriangleAt(1, 0, 0)});
    light->buildBoundingVolumeHierarchy();
    // Clearing drops the records and the tree together; leaf nodes left behind would refer to
    // records that no longer exist.
    light->clearVirtualLights();
    EXPECT_EQ(light->getNumberOfTriangles(), 0);
    EXPECT_EQ(light->getBVH().getNumberOfNodes(), 0);
    light->buildBoundingVolumeHierarchy();  // not stale: nothing happens
    EXPECT_EQ(light->getBVH().getNumberOfNodes(), 0);
    const Corners t = TriangleAt(3, 3, 3);
    // Insertion numbers start again at 0 after a clear, so numbers kept from before it must not be
    // reused.
    EXPECT_EQ(light->addTriangle(0, &t.a, &t.b, &t.c, nullptr), 0);
    light->buildBoundingVolumeHierarchy();
    EXPECT_EQ(light->getBVH().getNumberOfNodes(), 4);
    EXPECT_TRUE(light->getBVH().getTreeNode(0)->isLeaf());
    EXPECT_EQ(light->getPrimitiveIndex(0), 0);
}

// Emissive records over one test shader, added at the corners of a test triangle.
struct Emitters : quor_test::Emitters {
    using quor_test::Emitters::Emitters;
    // This overload hides the base class's add, so the call inside has to be qualified to reach
    // the version taking three corners.
    void add(MeshLight& light, const Corners& t, int face) {
        quor_test::Emitters::add(light, t.a, t.b, t.c, face);
    }
};

// Counts occurrences of a piece of text. The search resumes one character after each hit, so
// overlapping matches count too: "aa" occurs twice in "aaa".
int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Lies within the bounds from -1 to 4 that the energy and probability tests give the grid before
// they query it.
const float4 kInside(0.5f, 0.5f, 0.5f, 1.0f);

// One triangle: one leaf at node 0 with probability 1 and the energy 2 × area × (R/2 + G + B/2);
// the first query appends the one sub-cell entry and makes slot 0, later ones find it.
TEST(QuorMeshLight, FirstQueryComputesSlotZeroWithTheTrianglesEnergy) {
    Ref<MeshLight> light(new MeshLight);
    Emitters emitters(float4(2.0f, 1.0f, 4.0f, 0.0f));
    const Corners t{float4(0, 0, 0, 1), float4(3, 0, 0, 1), float4(0, 2, 0, 1)};  // area 3
    emitters.add(*light, t, 0);
    light->buildBoundingVolumeHierarchy();
    light->setGridBounds(float4(-1, -1, -1, 1), float4(4, 4, 4, 1));
    RenderContext context;
    // One entry exists before any query, so the first query raises the count to 2.
    EXPECT_EQ(light->getGridEntryCount(), 1);
    EXPECT_EQ(light->getCellIndexBuildTree(kInside, context), 0);
    EXPECT_EQ(light->getGridEntryCount(), 2);
    EXPECT_EQ(light->getNumCellSlots(), 1);
    // Twice the area is 6, and the colour (2, 1, 4) weighs 2/2 + 1 + 4/2 = 4, which gives 24.
    EXPECT_FLOAT_EQ(light->getEnergy(0, 0), 6.0f * (1.0f + 1.0f + 2.0f));
    EXPECT_FLOAT_EQ(light->getProbability(0, 0), 1.0f);
    // The query also writes the emission into the record, which has a usable colour from then on.
    EXPECT_EQ(light->getTriangle(0)->mEmittedColor[2], 4.0f);
    // Another point within the bounds falls in the same cell, because this test leaves the grid at
    // its default size. It therefore gets slot 0 again and nothing is added.
    EXPECT_EQ(light->getCellIndexBuildTree(float4(3, 3, 3, 1), context), 0);
    EXPECT_EQ(light->getNumCellSlots(), 1);
    EXPECT_EQ(light->getGridEntryCount(), 2);

    // Emptied, the grid starts over.
    light->clearVirtualLights();
    EXPECT_EQ(light->getGridEntryCount(), 1);
    EXPECT_EQ(light->getNumCellSlots(), 0);
}

// The 10 × 10 strata cover the triangle uniformly: the mean of the weights (w0², w1, w2) over a
// triangle is (1/6, 1/3, 1/3).
TEST(QuorMeshLight, EnergySamplesCoverTheTriangleUniformly) {
    Ref<MeshLight> light(new MeshLight);
    Emitters emitters(float4(0, 0, 0, 0));
    // The shader now emits the sample's weights as its colour, so the averaged emission shows
    // where the samples fell.
    emitters.shader->mbBarycentric = true;
    emitters.add(*light, {float4(0, 0, 0, 1), float4(1, 0, 0, 1), float4(0, 1, 0, 1)}, 0);
    light->buildBoundingVolumeHierarchy();
    RenderContext context;
    // This has to run before the colour is read, since it stores the mean in the record. Called
    // directly, it needs no grid bounds.
    const float energy = light->computeEnergyOfTriangle(0, context);
    const float4 mean = light->getTriangle(0)->mEmittedColor;
    EXPECT_NEAR(mean[0], 1.0f / 6.0f, 0.002f);
    EXPECT_NEAR(mean[1], 1.0f / 3.0f, 0.002f);
    EXPECT_NEAR(mean[2], 1.0f / 3.0f, 0.002f);
    // The area is 0.5, so the factor of twice the area is 1 and the energy is just the weighted
    // mean, about 1/12 + 1/3 + 1/6 = 0.583.
    EXPECT_NEAR(energy, 0.5f * mean[0] + mean[1] + 0.5f * mean[2], 1e-6f);
}

// Probabilities are the products of the energy shares down the tree; black pairs share 0.5
// whatever their parent's share.
TEST(QuorMeshLight, NodeProbabilitiesAreEnergySharesAndBlackPairsSplitEvenly) {
    const float4 lit(1, 1, 1, 0), black(0, 0, 0, 0);
    struct Case {
        std::vector<float4> faces;         // emission of the triangles at x = 0, 1, 2 …
        std::vector<float> probabilities;  // of nodes 0, 1, 2, …
    };
    // In the fourth case the left child holds both black triangles, so node 1 gets 0 and node 2
    // gets 1. Nodes 3 and 4 still read 0.5 each, not 0 × 0.5. With four lit triangles each level
    // halves the share: 1, 0.5, 0.25.
    const Case cases[] = {
        {{lit, lit}, {1.0f, 0.5f, 0.5f}},
        {{black, lit}, {1.0f, 0.0f, 1.0f}},
        {{black, black}, {1.0f, 0.5f, 0.5f}},
        {{black, black, lit}, {1.0f, 0.0f, 1.0f, 0.5f, 0.5f}},
        {{lit, lit, lit, lit}, {1.0f, 0.5f, 0.5f, 0.25f, 0.25f, 0.25f, 0.25f}},
    };
    for (const Case& c : cases) {
        Ref<MeshLight> light(new MeshLight);
        Emitters emitters(black);
        emitters.shader->mFaceEmission = c.faces;
        // Spacing the triangles along x makes x the split axis, so the leaves keep the order of
        // the faces and the expected values can be listed by node number.
        for (int i = 0; i < static_cast<int>(c.faces.size()); ++i)
            emitters.add(*light, TriangleAt(static_cast<float>(i), 0, 0), i);
        light->buildBoundingVolumeHierarchy();
        light->setGridBounds(float4(-1, -1, -1, 1), float4(4, 4, 4, 1));
        RenderContext context;
        // The query fills the probabilities of the slot it answers, so it must come before they
        // are read.
        const int slot = light->getCellIndexBuildTree(kInside, context);
        for (int node = 0; node < static_cast<int>(c.probabilities.size()); ++node)
            EXPECT_NEAR(light->getProbability(node, slot), c.probabilities[node], 1e-6f)
                << c.faces.size() << " triangles, node " << node;
    }
}

TEST(QuorMeshLight, CellOfAPointClampsAtTheMaximumAndReportsOutsidePointsOnce) {
    quor_test::LogCapture log;
    Ref<MeshLight> light(new MeshLight);
    light->setGridBounds(float4(0, 0, 0, 1), float4(8, 4, 2, 1));
    // The box of 8 × 4 × 2 is cut into 4 × 2 × 2 cells, each 2 × 2 × 1 in size.
    light->setGridSize(4, 2, 2);
    struct Case {
        float4 p;
        int ix, iy, iz;
    };
    // The point (2.5, 1, 1.5) scales to 1.25, 0.5 and 1.5 cells, hence 1, 0, 1. The maximum corner
    // scales to 4, 2, 2, one past the end on each axis, and is pulled back to 3, 1, 1.
    const Case cases[] = {{float4(0, 0, 0, 1), 0, 0, 0},
                          {float4(8, 4, 2, 1), 3, 1, 1},
                          {float4(2.5f, 1.0f, 1.5f, 1), 1, 0, 1},
                          {float4(7.99f, 2.01f, 0.99f, 1), 3, 1, 0}};
    for (const Case& c : cases) {
        int ix = -1, iy = -1, iz = -1, index = -1;
        light->getCellIndices(c.p, &ix, &iy, &iz, &index);
        EXPECT_EQ(ix, c.ix);
        EXPECT_EQ(iy, c.iy);
        EXPECT_EQ(iz, c.iz);
        // x runs fastest, then y, then z: cell (1, 0, 1) has index (1 × 2 + 0) × 4 + 1 = 9.
        EXPECT_EQ(index, (c.iz * 2 + c.iy) * 4 + c.ix);
    }
    EXPECT_EQ(Count(log.text(), "position outiside of scene bbox!"), 0);
    // x = 9 lies beyond the maximum of 8. The combined index becomes 0 while ix keeps its -1, so
    // index 0 alone does not tell a caller that the point was inside.
    for (int k = 0; k < 100; ++k) {
        int ix = -1, iy = -1, iz = -1, index = -1;
        light->getCellIndices(float4(9, 1, 1, 1), &ix, &iy, &iz, &index);
        EXPECT_EQ(index, 0);
        EXPECT_EQ(ix, -1);
    }
    // A hundred outside queries leave a single message. The text is matched literally, so its
    // spelling here has to stay the same as in the log.
    EXPECT_EQ(Count(log.text(), "position outiside of scene bbox!"), 1);

    // A flat box: the zero extent gives index 0 on its axis.
    light->setGridBounds(float4(0, 0, 1, 1), float4(8, 4, 1, 1));
    int ix = -1, iy = -1, iz = -1, index = -1;
    // On z, scaling by the extent would mean 0 / 0. The other axes work as before: 5 scales to 2.5
    // and 3 to 1.5, giving x cell 2 and y cell 1.
    light->getCellIndices(float4(5, 3, 1, 1), &ix, &iy, &iz, &index);
    EXPECT_EQ(iz, 0);
    EXPECT_EQ(index, 1 * 4 + 2);
}

// Cells of a finer grid each get their own slot, with the same values.
TEST(QuorMeshLight, EveryCellGetsOneSlot) {
    Ref<MeshLight> light(new MeshLight);
    Emitters emitters(float4(1, 1, 1, 0));
    emitters.add(*light, TriangleAt(0, 0, 0), 0);
    emitters.add(*light, TriangleAt(3, 3, 3, 0.5f), 1);
    light->buildBoundingVolumeHierarchy();
    light->setGridBounds(float4(0, 0, 0, 1), float4(4, 4, 4, 1));
    light->setGridSize(2, 2, 2);
    RenderContext context;
    std::vector<int> slots;
    // The three bits of k pick the lower or upper half on x, y and z, so the eight points visit
    // the eight cells once each.
    for (int k = 0; k < 8; ++k) {
        const float4 p(k & 1 ? 3.0f : 1.0f, k & 2 ? 3.0f : 1.0f, k & 4 ? 3.0f : 1.0f, 1.0f);
        slots.push_back(light->getCellIndexBuildTree(p, context));
        // A repeated query must find the slot just made and not append another.
        EXPECT_EQ(light->getCellIndexBuildTree(p, context), slots.back());
    }
    std::vector<int> sorted = slots;
    std::sort(sorted.begin(), sorted.end());
    // Sorting leaves the numbering order open and requires only that the slots are 0 to 7 without
    // gaps or repeats.
    EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    // Both triangles emit alike, so energy follows area, which goes with the square of the extent:
    // 0.5² to 0.1² is 25 to 1. The larger one, further along the axes, sits at node 2 with a share
    // of 25/26.
    for (const int s : slots)
        EXPECT_NEAR(light->getProbability(2, s), 25.0f / 26.0f, 1e-5f);
}

TEST(QuorMeshLight, ParametersAndTheirDefaults) {
    Ref<MeshLight> light(new MeshLight);
    const char* names[] = {"Casts Shadows",
                           "Transparent Shadows",
                           "Evaluate Highlights",
                           "Evaluate Diffuse",
                           "Use Gather",
                           "Use Virtual Lights",
                           "Radius",
                           "Samples",
                           "Position",
                           "Intensity"};
    // The position of a name in the list is its parameter index, so inserting or reordering
    // parameters breaks code that uses indices.
    ASSERT_EQ(light->getNumberOfParameters(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(light->getParamIndex(names[i]), i) << names[i];
    EXPECT_EQ(light->getKind(), kLightKindMesh);
    EXPECT_TRUE(light->getCastsShadows());
    EXPECT_FALSE(light->getTransparentShadows());
    EXPECT_TRUE(light->getEvaluateHighlights());
    EXPECT_TRUE(light->getEvaluateDiffuse() && light->getUseGather() &&
                light->getUseVirtualLights());
    EXPECT_FLOAT_EQ(light->getRadius(), 10.0f);
    EXPECT_EQ(light->getSamples(), 4);
    EXPECT_EQ(light->getUSamples(), 2);
    EXPECT_EQ(light->getPosition()[1], 5.0f);
    EXPECT_EQ(light->getPosition()[3], 1.0f);
    light->setParam("Intensity", 0.0f);
    // With zero intensity the light can add nothing, and it is rejected before any sampling.
    EXPECT_TRUE(light->fastShadingReject(kInside, float4(0, 0, 1, 0), float4(0, 0, 1, 0)));
    // Setting a colour replaces the zero intensity from above with 1, and green reads back as the
    // 0.25 passed in.
    light->setColor(0.5f, 0.25f, 1.0f);
    EXPECT_FLOAT_EQ(light->getIntensity(), 1.0f);
    EXPECT_FLOAT_EQ(light->getEmittedColor()[1], 0.25f);
}

// The context makes mesh lights by name; a light collection takes one like any light.
TEST(QuorMeshLight, ContextCreatesOneByNameForACollection) {
    // Locals are destroyed in reverse order, so declaring the allocator first lets it outlive the
    // scope, the context and the references made from it.
    quor_test::CountingAllocator allocator;
    quor_test::ScopedGlobalAllocator scope(&allocator);
    Ref<IContext> context = CreateContext(&allocator);
    ASSERT_TRUE(context);
    Ref<ILight> light = context->createLight("MeshLight");
    ASSERT_TRUE(light);
    EXPECT_EQ(light->getKind(), kLightKindMesh);
    EXPECT_EQ(light->getSamples(), 4);
    // The context answers the general light interface; the cast checks that the object also offers
    // the mesh light one, and gives an empty reference otherwise.
    Ref<IMeshLight> mesh = DynamicRefCast<IMeshLight>(light);
    ASSERT_TRUE(mesh);
    EXPECT_STREQ(dynamic_cast<MeshLight*>(mesh.get())->getType().name(), "MeshLight");
    Ref<ILightCollection> lights = context->createLightCollection();
    lights->add(light);
    EXPECT_EQ(lights->getNumLights(), 1);
}

}  // namespace
