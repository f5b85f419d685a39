/*
 * Builds scene trees from small generated scenes and checks their shape, their behaviour under ray
 * walks and their cleanup when allocations are refused. A test fills a TestScene, and the Build
 * constructor runs the whole build over its hierarchy. The resulting tree belongs to the Build's
 * pools and its leaves point at the scene's triangles, so both have to outlive any walk. The
 * walkers share one convention: a node's two children lie side by side, the lower one first. The
 * refusal tests count the allocations of a good build, then repeat it with each of them refused in
 * turn.
 */
#include "engine/quor/src/DataStructs/QuorBinaryTreeBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "engine/quor/src/Core/QuorThreadLoopGroup.h"
#include "engine/quor/src/primitive/QuorTriangle.h"
#include "engine/quor/src/primitive/QuorTriangleRayTest.h"
#include "tests/engine/quor/asset/QuorCountingAllocator.h"
#include "tests/engine/quor/asset/QuorLogCapture.h"
#include "tests/engine/quor/rayquerystructs/QuorTestScenes.h"

namespace {

using Quor::BBox;
using Quor::float4;
using Quor::Triangle;
using Builder = Quor::BinaryTreeBuilder<Quor::ITreeNode<Quor::ITreeLeaf>, Quor::ITreeLeaf>;
using Node = Builder::Node;
using quor_test::MeshData;
using quor_test::TestScene;

// One build of the scene tree over a hierarchy, as the ray query structure starts it.
struct Build {
    // The hierarchy root is stored by address, so it has to outlive this object. A region replaces
    // only the space the tree covers, not the box around the objects, which is how a test offers
    // the builder empty space to cut off.
    Build(const Quor::SceneBuildNode& root, const Builder::Options& options = {},
          const BBox* region = nullptr) {
        pools.mMain.mTreeAlloc.setChunkSize(Quor::TreePools::kChunkSize);
        pools.mMain.mLeafAlloc.setChunkSize(Quor::TreePools::kChunkSize);
        objects.mfMinExtent = 1e-4f;
        // Appending allocates and can be refused. Returning here leaves started false and tree
        // null, so a test can tell this case from a failure inside buildTree.
        if (!objects.mObjects.append(
                Quor::BoundedObject{root.mBounds, &root, Quor::kBoundedRenderTree, root.mnWeight}))
            return;
        started = true;
        Builder::BuildNode record;
        record.mBBox = region != nullptr ? *region : root.mBounds;
        record.mObjectBox = root.mBounds;
        // The list starts with a single object, the whole hierarchy, so the range ends at 1 while
        // the weight is that of everything beneath it.
        record.mnEnd = 1;
        record.mnWeight = root.mnWeight;
        tree = Builder::buildTree(pools, objects, record, options, &statistics);
    }
    Quor::TreePools pools;
    Quor::PartitionArray objects;
    // Null both when the list could not be filled and when the build failed; started tells the two
    // apart.
    Node* tree = nullptr;
    bool started = false;
    Builder::Statistics statistics;
};

// Depth first, lower child before upper. The visitor is passed down as the same object rather than
// a copy, so what it gathers carries over from leaf to leaf. The root gets the depth the caller
// passes in.
template <class Visit>
void ForEachLeaf(const Node* node, int depth, Visit&& visit) {
    if (node->isLeaf()) {
        visit(*node, depth);
        return;
    }
    ForEachLeaf(node->children(), depth + 1, visit);
    ForEachLeaf(node->children() + 1, depth + 1, visit);
}

// An empty leaf gives an empty vector, and its entry pointer is not read.
std::vector<const Triangle*> Entries(const Node& leaf) {
    std::vector<const Triangle*> out;
    for (int e = 0; e < leaf.mnCount; ++e)
        out.push_back(leaf.mpEntries[e].mpTriangle);
    return out;
}

// The two-plane walk of the builder's tree exactly as ray casting has always walked it, with a
// count of the triangle tests it makes.
bool PlaneWalk(const Node* root, const BBox& bounds, Quor::RayQueryContext& query, int& tests) {
    const float* o = query.mvOrigin.data();
    const float* d = query.mvDirection.data();
    const float* inv = query.mvInvDirection.data();
    // The nearest of the three planes through which the ray can leave the box. With origin 2,
    // direction +2 (inverse 0.5) and a maximum of 10, that axis gives (10 - 2) * 0.5 = 4. Entry
    // into the box is not computed, so the walk starts at mfTMin even for an origin outside.
    float exit = 1e30f;
    for (int a = 0; a < 3; ++a)
        exit = std::min(exit, ((d[a] >= 0 ? bounds.mvMax[a] : bounds.mvMin[a]) - o[a]) * inv[a]);
    if (exit < 0) return false;
    // The query itself is shortened, even if nothing is hit later. After a miss its mfTMax is
    // therefore not comparable with that of another search.
    query.mfTMax = std::min(query.mfTMax, exit);
    // One bit per axis, set where the direction is negative: (-1, 2, -3) gives 1 | 4 = 5. Zero
    // counts as positive, as it does in the exit test above.
    const int octant = (d[0] < 0 ? 1 : 0) | (d[1] < 0 ? 2 : 0) | (d[2] < 0 ? 4 : 0);
    // A far child put off for later, with the stretch of the ray that lies in it.
    struct Entry {
        float tnear, tfar;
        const Node* node;
    };
    std::vector<Entry> stack;
    float tnear = query.mfTMin, tfar = query.mfTMax;
    const Node* node = root;
    bool hit = false;
    while (true) {
        bool done = false;
        while (!node->isLeaf()) {
            const int a = node->axis();
            // On an axis the ray descends, the upper child comes first: octant 5 on axis 2 gives
            // (5 >> 2) & 1 = 1.
            const int nearChild = (octant >> a) & 1, farChild = 1 - nearChild;
            // The first split is where the lower child ends, the second where the upper one
            // begins. They are separate planes, so there can be a gap between the children. For
            // splits 4 and 6 and a ray from 0 along +1, the near child ends at 4 and the far one
            // starts at 6: the stretch [0, 10] goes on as [0, 4] and stores [6, 10].
            const float splits[2] = {node->mfSplit0, node->mfSplit1};
            const float tNearPlane = (splits[nearChild] - o[a]) * inv[a];
            const float tFarPlane = (splits[farChild] - o[a]) * inv[a];
            if (tnear <= tNearPlane) {
                if (tFarPlane <= tfar)
                    stack.push_back(
                        {std::max(tnear, tFarPlane), tfar, node->children() + farChild});
                // Has to come after the push, which needs the old end of the stretch for the far
                // child.
                tfar = std::min(tfar, tNearPlane);
                node = node->children() + nearChild;
            } else if (tfar < tFarPlane) {
                // The stretch lies wholly in the gap, such as [5, 5.5] between planes at 4 and 6,
                // so neither child is entered.
                done = true;
                break;
            } else {
                tnear = std::max(tnear, tFarPlane);
                node = node->children() + farChild;
            }
        }
        // After a gap the node is still an inner one and has no entries to test, hence the flag.
        if (!done)
            for (int e = 0; e < node->mnCount; ++e) {
                ++tests;
                // The |= runs the test on every entry, even after a hit, since a later triangle in
                // the leaf may be nearer.
                hit |= Quor::TestTriangle<false, Quor::TriangleVisibility::ByRayKind, true>(
                    *node->mpEntries[e].mpTriangle, query);
            }
        bool resumed = false;
        while (!stack.empty()) {
            const Entry top = stack.back();
            stack.pop_back();
            // mfTMax is read afresh because a hit may have shortened it since the push. A stored
            // [6, 10] is dropped after a hit at 5, and becomes [6, 8] after a hit at 8.
            if (top.tnear <= std::min(top.tfar, query.mfTMax)) {
                tnear = top.tnear;
                tfar = std::min(top.tfar, query.mfTMax);
                node = top.node;
                resumed = true;
                break;
            }
        }
        if (!resumed) return hit;
    }
}

// Adds a thousandth of the extent on each side, so an extent of 20 grows by 0.02 both ways. A flat
// axis would gain nothing from that and gets 1e-5 instead. Without the margin, a triangle lying in
// a face of the box could be lost to rounding when PlaneWalk clips the ray at its exit.
BBox Widened(const BBox& box) {
    BBox out = box;
    for (int a = 0; a < 4; ++a) {
        float e = (box.mvMax[a] - box.mvMin[a]) * 0.001f;
        if (e == 0) e = 1e-5f;
        out.mvMin[a] -= e;
        out.mvMax[a] += e;
    }
    return out;
}

TEST(QuorBinaryTreeBuilder, FiveTrianglesMakeOneLeaf) {
    std::mt19937 random(31);
    TestScene scene;
    scene.addInstance(quor_test::RandomSoup(random, 5, 10.0f, 1.0f));
    Build build(scene.hierarchy());
    ASSERT_NE(build.tree, nullptr);
    ASSERT_TRUE(build.tree->isLeaf());
    EXPECT_EQ(build.tree->mnCount, 5);
}

TEST(QuorBinaryTreeBuilder, EmptySpaceIsCutAboveOnTheHighestAxis) {
    std::mt19937 random(32);
    TestScene scene;
    scene.addInstance(quor_test::RandomSoup(random, 20, 1.0f, 0.2f));
    const Quor::SceneBuildNode& root = scene.hierarchy();
    // The region reaches twice as far as the objects on every axis.
    BBox region = root.mBounds;
    for (int a = 0; a < 3; ++a)
        region.mvMax[a] = region.mvMin[a] + 2.0f * (root.mBounds.mvMax[a] - root.mBounds.mvMin[a]);
    // The doubled region leaves the same share of empty space on each of the three axes, so the
    // choice of axis rests on the builder's rule for ties.
    Build build(root, {}, &region);
    ASSERT_NE(build.tree, nullptr);
    ASSERT_FALSE(build.tree->isLeaf());
    EXPECT_EQ(build.tree->axis(), 2);
    // The lower child ends exactly at the objects and the upper one begins at kBigValuef, so a
    // walk has no reason to enter the empty side.
    EXPECT_EQ(build.tree->mfSplit0, root.mBounds.mvMax[2]);
    EXPECT_EQ(build.tree->mfSplit1, Quor::kBigValuef);
    const Node& upper = build.tree->children()[1];
    ASSERT_TRUE(upper.isLeaf());
    // Leaves without entries are a normal part of a tree, so code that walks one has to accept a
    // count of zero.
    EXPECT_EQ(upper.mnCount, 0);
}

TEST(QuorBinaryTreeBuilder, NothingCheapEnoughForcesHalvesInListOrder) {
    // Forty copies of one triangle: no plane separates anything, so the sweep finds nothing
    // cheaper than a leaf.
    MeshData copies;
    for (int i = 0; i < 40; ++i)
        copies.addTriangle(float4(0, 0, 0, 1), float4(1, 0, 0, 1), float4(0, 1, 0.5f, 1));
    TestScene scene;
    scene.addInstance(copies);
    Build build(scene.hierarchy());
    ASSERT_NE(build.tree, nullptr);
    ASSERT_FALSE(build.tree->isLeaf());
    const Node& lower = build.tree->children()[0];
    const Node& upper = build.tree->children()[1];
    ASSERT_TRUE(lower.isLeaf());
    ASSERT_TRUE(upper.isLeaf());
    ASSERT_EQ(lower.mnCount, 20);
    ASSERT_EQ(upper.mnCount, 20);
    for (int e = 0; e < 20; ++e) {
        // Entry e is face e below and face 20 + e above: the list is cut in the middle and neither
        // half is reordered.
        EXPECT_EQ(lower.mpEntries[e].mpTriangle->index, e);
        EXPECT_EQ(upper.mpEntries[e].mpTriangle->index, 20 + e);
    }
}

TEST(QuorBinaryTreeBuilder, FarStraddlingTriangleIsClippedIntoBothSides) {
    std::mt19937 random(33);
    MeshData mesh;
    for (const float offset : {0.0f, 9.0f}) {
        MeshData cluster = quor_test::RandomSoup(random, 200, 1.0f, 0.1f);
        // Positions are stored as x, y, z in turn, so a step of 3 shifts x alone. The second
        // cluster lands 9 units away and leaves a wide gap between the two.
        for (std::size_t v = 0; v < cluster.positions.size(); v += 3)
            cluster.positions[v] += offset;
        mesh.append(cluster);
    }
    // Taken before the triangle is added, the face count is the index that triangle will get: 400,
    // after two clusters of 200.
    const int longFace = mesh.faceCount();
    mesh.addTriangle(float4(0.5f, 0.5f, 0.5f, 1), float4(9.5f, 0.5f, 0.5f, 1),
                     float4(5.0f, 0.6f, 0.5f, 1));
    TestScene scene;
    scene.addInstance(mesh);
    Build build(scene.hierarchy());
    ASSERT_NE(build.tree, nullptr);
    int leavesWithLong = 0;
    ForEachLeaf(build.tree, 0, [&](const Node& leaf, int) {
        for (const Triangle* t : Entries(leaf))
            if (t->index == longFace) ++leavesWithLong;
    });
    EXPECT_GE(leavesWithLong, 2);
    // The statistic counts references from leaves, not distinct triangles, so a triangle held by
    // two leaves pushes it above the face count.
    EXPECT_GT(build.statistics.mnEntries, mesh.faceCount());
}

TEST(QuorBinaryTreeBuilder, LeafEntriesFollowTheExchangeSort) {
    MeshData four;
    for (int i = 0; i < 4; ++i)
        four.addTriangle(float4(0, 0, 0, 1), float4(1, 0, 0, 1), float4(0, 1, 0, 1));
    // Traced by entry: 0 swaps with 1, then 0 with 2, then 2 with 3, then 0 with 2, which leaves
    // 1, 3, 2, 0 with the keys 1, 1, 2, 3.
    four.flags = {3, 1, 2, 1};
    quor_test::RealisedMesh mesh(four, gml::Matrix4f::Identity());
    Triangle* t = mesh.triangles();
    Quor::ITreeLeaf entries[4] = {{&t[0]}, {&t[1]}, {&t[2]}, {&t[3]}};
    Quor::OrderLeafEntries(entries, 4);
    EXPECT_EQ(entries[0].mpTriangle, &t[1]);
    EXPECT_EQ(entries[1].mpTriangle, &t[3]);
    EXPECT_EQ(entries[2].mpTriangle, &t[2]);
    EXPECT_EQ(entries[3].mpTriangle, &t[0]);

    // Large leaves take another route to the same order as the literal sort.
    std::mt19937 random(34);
    for (const int n : {300, 2000}) {
        MeshData many;
        for (int i = 0; i < n; ++i) {
            many.addTriangle(float4(0, 0, 0, 1), float4(1, 0, 0, 1), float4(0, 1, 0, 1));
            // Bit 5 is set at random as well. The key masks it out, so it must not influence the
            // order.
            many.flags.push_back(static_cast<uint8_t>(random() % 16 | (random() % 2) << 5));
        }
        quor_test::RealisedMesh big(many, gml::Matrix4f::Identity());
        std::vector<Quor::ITreeLeaf> fast, literal;
        for (int i = 0; i < n; ++i) {
            fast.push_back({&big.triangles()[i]});
            literal.push_back({&big.triangles()[i]});
        }
        const auto key = [](const Quor::ITreeLeaf& e) { return e.mpTriangle->flags & 15u; };
        // This sort is not stable, and its treatment of equal keys is part of the expected result.
        // Entries A, B, C with keys 2, 2, 1 end as C, B, A, where a stable sort would give C, A,
        // B. Replacing it with std::stable_sort would change what is being checked.
        for (int i = 0; i + 1 < n; ++i)
            for (int j = i + 1; j < n; ++j)
                if (key(literal[i]) > key(literal[j])) std::swap(literal[i], literal[j]);
        Quor::OrderLeafEntries(fast.data(), n);
        // Comparing pointers rather than keys also pins down the order among equal flags.
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(fast[i].mpTriangle, literal[i].mpTriangle) << n << " entries, at " << i;
    }
}

// A scene of every kind of shape under nested groups, with random flag words.
TestScene& MixedScene() {
    // Built once, on first use, and kept until the process ends. The tests that call this share
    // the one scene, so none of them may change it.
    static TestScene* scene = [] {
        auto* s = new TestScene;
        // One generator feeds the soup, its flags and the slivers in turn, so an extra draw in
        // between changes all the shapes after it.
        std::mt19937 random(35);
        MeshData soup = quor_test::RandomSoup(random, 6000, 20.0f, 0.8f);
        for (int f = 0; f < soup.faceCount(); ++f)
            soup.flags.push_back(static_cast<uint8_t>(random() % 16));
        const int group = s->addGroup(0);
        s->addInstance(group, soup, gml::Matrix4f::Identity());
        s->addInstance(group, quor_test::FlatGrid(50, 20.0f, 5.0f), gml::Matrix4f::Identity());
        s->addInstance(s->addGroup(group), quor_test::Slivers(random, 2000, 20.0f, 1e-3f),
                       quor_test::Placement(1, -1, 1, 0, 20, 0));
        s->addInstance(quor_test::Sphere(40, 60, 4.0f, float4(10, 10, 10, 1)));
        return s;
    }();
    return *scene;
}

TEST(QuorBinaryTreeBuilder, EveryTriangleIsInALeafOfOrderedEntriesWithinTheDepthLimit) {
    TestScene& scene = MixedScene();
    Build build(scene.hierarchy());
    ASSERT_NE(build.tree, nullptr);
    // A set, because a triangle clipped into several leaves turns up more than once.
    std::set<const Triangle*> found;
    int deepest = 0;
    ForEachLeaf(build.tree, 0, [&](const Node& leaf, int depth) {
        deepest = std::max(deepest, depth);
        for (int e = 0; e < leaf.mnCount; ++e) {
            found.insert(leaf.mpEntries[e].mpTriangle);
            if (e > 0) {
                EXPECT_LE(leaf.mpEntries[e - 1].mpTriangle->flags & 15u,
                          leaf.mpEntries[e].mpTriangle->flags & 15u);
            }
        }
    });
    EXPECT_EQ(static_cast<int64_t>(found.size()), scene.triangleCount());
    EXPECT_LE(deepest, 60);
    // ForEachLeaf starts at 0, so the builder's statistic also has to count the root as depth
    // zero.
    EXPECT_EQ(deepest, build.statistics.mnMaxDepth);
}

TEST(QuorBinaryTreeBuilder, PlaneWalkOfTheTreeMatchesBruteForce) {
    TestScene& scene = MixedScene();
    const Quor::SceneBuildNode& root = scene.hierarchy();
    Build build(root);
    ASSERT_NE(build.tree, nullptr);
    std::mt19937 random(36);
    int hits = 0;
    for (int i = 0; i < 400; ++i) {
        const float4 from = quor_test::RandomPoint(random, -5.0f, 25.0f);
        Quor::RayQueryContext walked = quor_test::MakeRay(from, quor_test::RandomDirection(random));
        // Copied before the walk, because both searches shorten the ray they are given.
        Quor::RayQueryContext brute = walked;
        int tests = 0;
        const bool hit = PlaneWalk(build.tree, Widened(root.mBounds), walked, tests);
        ASSERT_EQ(hit, quor_test::BruteForceNearest<false>(scene, brute));
        // Distances are compared for hits only, since PlaneWalk shortens mfTMax at the box even on
        // a miss.
        if (hit) {
            ++hits;
            EXPECT_EQ(walked.mfTMax, brute.mfTMax);
        }
    }
    // Guards against rays that nearly all miss, which would let the loop pass without comparing
    // distances.
    EXPECT_GT(hits, 100);
}

// Triangle tests per ray, walking the builder's tree, over scenes ten and a hundred times
// larger: a tree grows logarithmically, the triangles linearly.
TEST(QuorBinaryTreeBuilder, TriangleTestsPerRayGrowFarSlowerThanTheTriangles) {
    double testsPerRay[3];
    const int counts[3] = {2000, 20000, 200000};
    for (int s = 0; s < 3; ++s) {
        std::mt19937 random(37);
        TestScene scene;
        // The same density of triangles in a cube whose volume grows with their number.
        const float extent = 10.0f * std::cbrt(static_cast<float>(counts[s]) / 2000.0f);
        // The sides come to 10, about 21.5 and about 46.4, which keeps two triangles per unit of
        // volume at each size.
        scene.addInstance(quor_test::RandomSoup(random, counts[s], extent, 0.4f));
        const Quor::SceneBuildNode& root = scene.hierarchy();
        Build build(root);
        ASSERT_NE(build.tree, nullptr);
        int64_t tests = 0;
        for (int i = 0; i < 2000; ++i) {
            Quor::RayQueryContext ray = quor_test::MakeRay(
                quor_test::RandomPoint(random, 0.0f, extent), quor_test::RandomDirection(random));
            int t = 0;
            PlaneWalk(build.tree, Widened(root.mBounds), ray, t);
            tests += t;
        }
        testsPerRay[s] = static_cast<double>(tests) / 2000.0;
    }
    // Ten times the triangles may cost less than 3 times the tests, and a hundred times less than
    // 6, so a walk that degrades towards testing everything fails here.
    EXPECT_LT(testsPerRay[1], 3.0 * testsPerRay[0]) << testsPerRay[0] << " → " << testsPerRay[1];
    EXPECT_LT(testsPerRay[2], 6.0 * testsPerRay[0]) << testsPerRay[0] << " → " << testsPerRay[2];
}

TEST(QuorBinaryTreeBuilder, FailingAnyAllocationOfABuildClearsThePools) {
    std::mt19937 random(38);
    TestScene scene;
    scene.addInstance(quor_test::RandomSoup(random, 400, 10.0f, 1.0f));
    scene.addInstance(scene.addGroup(0), quor_test::FlatGrid(10, 10.0f, 3.0f),
                      gml::Matrix4f::Identity());
    const Quor::SceneBuildNode& root = scene.hierarchy();
    int allocations = 0;
    {
        // The order of declaration matters: the Build is destroyed first and returns its blocks
        // while this allocator is still installed.
        quor_test::CountingAllocator allocator;
        quor_test::ScopedGlobalAllocator scope(&allocator);
        Build build(root);
        ASSERT_NE(build.tree, nullptr);
        allocations = allocator.allocations();
    }
    quor_test::LogCapture log;
    int failures = 0;
    for (int fail = 1; fail <= allocations; ++fail) {
        quor_test::CountingAllocator allocator;
        quor_test::ScopedGlobalAllocator scope(&allocator);
        allocator.failAllocation(fail);
        // Cleared each round, so that the message looked for below comes from this build and not
        // an earlier one.
        log.clear();
        Build build(root);
        // A refused block either fails the build or only costs it a split.
        if (build.tree != nullptr || !build.started) continue;
        ++failures;
        EXPECT_EQ(build.pools.mMain.mTreeAlloc.getChunkCount(), 0);
        EXPECT_EQ(build.pools.mMain.mLeafAlloc.getChunkCount(), 0);
        EXPECT_NE(log.text().find("clearTree done!"), std::string::npos);
    }
    // Without this the test would pass even if no refusal ever made a build fail.
    EXPECT_GT(failures, 0);
}

// The pool's build splits the top levels side by side and hands lighter nodes to single
// workers, each piece with a copy of its objects; whichever block is refused, a failed build
// leaves no pool behind and every block comes back. One worker keeps the order of the
// allocations the same from run to run.
TEST(QuorBinaryTreeBuilder, FailingAnyAllocationOfAPoolBuildClearsEveryPool) {
    std::mt19937 random(39);
    TestScene scene;
    scene.addInstance(quor_test::RandomSoup(random, 300, 10.0f, 1.0f));
    scene.addInstance(quor_test::RandomSoup(random, 300, 10.0f, 0.5f));
    const Quor::SceneBuildNode& root = scene.hierarchy();
    // Created before any counting allocator is installed, so the pool's own setup is neither
    // counted nor refused.
    Quor::ThreadLoopGroup pool(1);
    Builder::Options options;
    options.mpPool = &pool;
    // Low limits, so that a scene of only 600 triangles is still cut into several subtrees. The
    // check on mnSubtrees below confirms that this path is taken.
    options.mnSubtreeWeight = 64;
    options.mnMinSubtreeWeight = 16;
    int allocations = 0;
    {
        quor_test::CountingAllocator allocator;
        quor_test::ScopedGlobalAllocator scope(&allocator);
        Build build(root, options);
        ASSERT_NE(build.tree, nullptr);
        EXPECT_GT(build.statistics.mnSubtrees, 4);
        allocations = allocator.allocations();
    }
    quor_test::LogCapture log;
    int failures = 0;
    for (int fail = 1; fail <= allocations; ++fail) {
        quor_test::CountingAllocator allocator;
        quor_test::ScopedGlobalAllocator scope(&allocator);
        allocator.failAllocation(fail);
        log.clear();
        Build build(root, options);
        if (build.tree != nullptr || !build.started) continue;
        ++failures;
        EXPECT_EQ(build.pools.mMain.mTreeAlloc.getChunkCount(), 0);
        EXPECT_EQ(build.pools.mMain.mLeafAlloc.getChunkCount(), 0);
        EXPECT_NE(log.text().find("clearTree done!"), std::string::npos);
    }
    EXPECT_GT(failures, 0);
}

// The scene tree built with subtrees on the worker pool is the one-thread tree, node for node.
void Serialise(const Node* node, std::vector<uint64_t>& out) {
    if (node->isLeaf()) {
        // An axis is 0 to 2, so 3 in the low two bits marks a leaf: five entries give 5 << 2 | 3 =
        // 23. With the count written before the entries, two different trees cannot produce the
        // same list.
        out.push_back(static_cast<uint64_t>(node->mnCount) << 2 | 3);
        for (int e = 0; e < node->mnCount; ++e)
            out.push_back(reinterpret_cast<uint64_t>(node->mpEntries[e].mpTriangle));
        return;
    }
    out.push_back(static_cast<uint64_t>(node->axis()));
    uint32_t split0, split1;
    // The bits are copied, not the values converted, so the trees have to agree to the last bit,
    // and 0 differs from -0.
    std::memcpy(&split0, &node->mfSplit0, 4);
    std::memcpy(&split1, &node->mfSplit1, 4);
    out.push_back(uint64_t{split0} << 32 | split1);
    Serialise(node->children(), out);
    Serialise(node->children() + 1, out);
}

TEST(QuorBinaryTreeBuilderThreaded, SubtreesOnThePoolGiveTheOneThreadTree) {
    TestScene& scene = MixedScene();
    const Quor::SceneBuildNode& root = scene.hierarchy();
    // Both builds use the same scene, because Serialise writes triangle addresses and these match
    // only within one scene.
    Build alone(root);
    Builder::Options options;
    options.mpPool = Quor::ThreadLoopGroup::create();
    // The soup, grid and slivers alone make 13,000 triangles, enough at this weight for the more
    // than eight subtrees expected below.
    options.mnSubtreeWeight = 1500;
    options.mnMinSubtreeWeight = 100;
    Build together(root, options);
    ASSERT_NE(alone.tree, nullptr);
    ASSERT_NE(together.tree, nullptr);
    EXPECT_GT(together.statistics.mnSubtrees, 8);
    std::vector<uint64_t> a, b;
    Serialise(alone.tree, a);
    Serialise(together.tree, b);
    EXPECT_EQ(a, b);
    // The workers' counts have to be added up into the totals of the single-threaded build.
    EXPECT_EQ(alone.statistics.mnLeaves, together.statistics.mnLeaves);
    EXPECT_EQ(alone.statistics.mnEntries, together.statistics.mnEntries);
}

}  // namespace
