/*
 * Builds ray query structures from generated scenes and from a real instance graph, then checks
 * what they report: root bounds, log lines, rebuild decisions, statistics and nearest hits. Tests
 * on a TestScene hand its hierarchy snapshot straight to buildFromHierarchy, while the fixture
 * tests go through prepare and count the log text it writes. Where allocations are made to fail,
 * the scene is realised before the failing allocator is installed, so that the refusals hit the
 * structure's own build.
 */
#include "engine/quor/src/rayquerystructs/QuorRayQueryStruct.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/quor/src/geometry/QuorGeometryGroupInst.h"
#include "engine/quor/src/geometry/QuorGeometryInst.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorTriangleWalks.h"
#include "engine/quor/src/rendertree/QuorRenderTree.h"
#include "tests/engine/quor/asset/QuorCountingAllocator.h"
#include "tests/engine/quor/asset/QuorLogCapture.h"
#include "tests/engine/quor/geometry/QuorSceneKit.h"
#include "tests/engine/quor/rayquerystructs/QuorTestScenes.h"

namespace {

using Quor::float4;
using Quor::RayQueryStruct;
using quor_test::TestScene;

// The search resumes one character after the last match, so overlapping matches count too: "aa" is
// found twice in "aaa".
int Occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// These texts are matched byte for byte, tabs, newlines and punctuation included, so a change to
// the logged wording must be repeated here.
const char* const kRebuild = "\tQUORLOG: Rebuilding Acceleration structure...\n";
const char* const kRebuilt = "\tQUORLOG: Rebuilding Acceleration OK!.\n";
const char* const kFailed = "\tQUORLOG ERROR!!!!: Failed to build acceleration structure.\n";
// One string holds the five lines, so a match also proves their order and that nothing was logged
// between them.
const char* const kClearTree =
    "\t\t mTreeAlloc.clear()...\n\t\t mLeafAlloc.clear() ...\n\t\t mTreeAlloc.setChunkSize(1024) "
    "...\n\t\t mLeafAlloc.setChunkSize(1024)...\n\t\t clearTree done!..\n";

TEST(QuorRayQueryStruct, StartsWithATinyBoxAndTheOctantTable) {
    RayQueryStruct structure;
    EXPECT_FALSE(structure.isBuilt());
    EXPECT_FALSE(structure.hasTree());
    const Quor::BBox& box = structure.getRootBounds();
    // 1e-20 is far below the precision of a float near 1e-5, so the corners come out as -1e-5 and
    // +1e-5; the sums are spelled out because the comparison is exact.
    EXPECT_EQ(box.mvMin, float4(1e-20f - 1e-5f, 1e-20f - 1e-5f, 1e-20f - 1e-5f, 1.0f));
    EXPECT_EQ(box.mvMax, float4(1e-20f + 1e-5f, 1e-20f + 1e-5f, 1e-20f + 1e-5f, 1.0f));
    // Six vectors in the order min x, max x, min y, max y, min z, max z, with the bound repeated
    // in all four lanes.
    const float4* byAxis = structure.getRootBoundsByAxis();
    for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(byAxis[2 * a], float4::Splat(box.mvMin[a]));
        EXPECT_EQ(byAxis[2 * a + 1], float4::Splat(box.mvMax[a]));
    }
    const auto& octants = structure.getOctantTable();
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 3; ++k) {
            // Bit k of the index fills entry k and its complement fills entry 3 + k: octant 5
            // (binary 101) holds 1, 0, 1, 0, 1, 0.
            EXPECT_EQ(octants[i][k], (i >> k) & 1);
            EXPECT_EQ(octants[i][3 + k], 1 - ((i >> k) & 1));
        }
}

TEST(QuorRayQueryStruct, RootBoundsGrowByAThousandthOrByTenMicronsWhereFlat) {
    TestScene scene;
    scene.addInstance(quor_test::FlatGrid(8, 4.0f, 2.0f));  // x, y in [0, 4], z = 2
    RayQueryStruct structure;
    ASSERT_TRUE(structure.buildFromHierarchy(scene.hierarchy()));
    const Quor::BBox& box = structure.getRootBounds();
    // The x and y extents are 4, so each side moves out by 4 / 1000 = 0.004; the z extent is 0,
    // where a thousandth would add nothing, and 1e-5 is used.
    EXPECT_FLOAT_EQ(box.mvMin[0], -0.004f);
    EXPECT_FLOAT_EQ(box.mvMax[1], 4.004f);
    EXPECT_FLOAT_EQ(box.mvMin[2], 2.0f - 1e-5f);
    EXPECT_FLOAT_EQ(box.mvMax[2], 2.0f + 1e-5f);
    EXPECT_EQ(structure.getRootBoundsByAxis()[5], float4::Splat(box.mvMax[2]));
}

TEST(QuorRayQueryStruct, EmptySceneKeepsAnInvertedRoot) {
    TestScene scene;
    scene.addGroup(0);
    RayQueryStruct structure;
    ASSERT_TRUE(structure.buildFromHierarchy(scene.hierarchy()));
    // A scene without triangles counts as built, unlike a structure that has not been given a
    // scene.
    EXPECT_TRUE(structure.isBuilt());
    EXPECT_GT(structure.getRootBounds().mvMin[0], structure.getRootBounds().mvMax[0]);
    EXPECT_TRUE(structure.getTree().getRoot().isEmpty());
}

// prepare over the real instance graph: a rebuild when forced or for another root, with the
// rebuild line and the five clear-tree lines each time.
class QuorRayQueryStructPrepare : public ::testing::Test {
  protected:
    quor_test::PlainPreShaders preShaders;
    quor_test::SceneKit kit;
};

TEST_F(QuorRayQueryStructPrepare, RebuildsOnlyWhenForcedOrGivenAnotherRoot) {
    Quor::Ref<Quor::GeometryGroupInst> world(new Quor::GeometryGroupInst);
    world->addChild(kit.instance(kit.bumpyGrid(10)));
    world->addChild(kit.instance(kit.unitSquare(), quor_test::Translation(0, 0, 2)));
    quor_test::LogCapture log;
    RayQueryStruct structure;

    ASSERT_TRUE(structure.prepare(world, false));
    ASSERT_TRUE(structure.prepare(world, false));
    // Both calls share one log, so a count of 1 shows that the second call, unforced and with the
    // same root, reused the tree.
    EXPECT_EQ(Occurrences(log.text(), kRebuild), 1);
    EXPECT_EQ(Occurrences(log.text(), kRebuilt), 1);
    EXPECT_EQ(Occurrences(log.text(), kClearTree), 1);
    EXPECT_TRUE(structure.hasTree());

    log.clear();
    ASSERT_TRUE(structure.prepare(world, true));
    EXPECT_EQ(Occurrences(log.text(), kRebuild), 1);
    EXPECT_EQ(Occurrences(log.text(), kClearTree), 1);

    // Another root rebuilds; an empty one changes nothing and writes nothing.
    Quor::Ref<Quor::GeometryInst> lone = kit.instance(kit.unitSquare());
    log.clear();
    ASSERT_TRUE(structure.prepare(lone, false));
    EXPECT_EQ(Occurrences(log.text(), kRebuild), 1);
    log.clear();
    // The null root must also leave the tree of the lone square in place, because the ray below is
    // traced against it.
    EXPECT_TRUE(structure.prepare(nullptr, false));
    EXPECT_TRUE(log.text().empty());

    // The square at z = 0 lies where the ray from above meets it.
    Quor::RayQueryContext ray = quor_test::MakeRay(float4(0.5f, 0.5f, 1, 1), float4(0, 0, -1, 0));
    EXPECT_TRUE(Quor::findNearestTriangleHit(structure, ray, false));
    // From z = 1 straight down to the square at z = 0 the distance is exactly 1.
    EXPECT_EQ(ray.mfTMax, 1.0f);
}

// A failed build used to leave the structure "built", so that the next prepare answered true
// without a tree; now it stays unbuilt and the next prepare builds again.
TEST_F(QuorRayQueryStructPrepare, FailedRebuildIsTriedAgain) {
    Quor::Ref<Quor::GeometryGroupInst> world(new Quor::GeometryGroupInst);
    world->addChild(kit.instance(kit.bumpyGrid(12)));
    // Asking for the bounds is what realises the geometry; the returned box is not needed.
    world->getRenderTree()->getBoundingBox();  // realised with the ordinary allocator
    quor_test::LogCapture log;
    RayQueryStruct structure;
    {
        quor_test::CountingAllocator allocator;
        // Declared after the allocator, so it is destroyed first and the allocator outlives the
        // scope that refers to it.
        quor_test::ScopedGlobalAllocator scope(&allocator);
        allocator.failAll(true);
        EXPECT_FALSE(structure.prepare(world, false));
        EXPECT_FALSE(structure.isBuilt());
        EXPECT_FALSE(structure.hasTree());
    }
    EXPECT_EQ(Occurrences(log.text(), kFailed), 1);
    log.clear();
    // The call is unforced and the root is the same as before, so the unbuilt state is what has to
    // trigger this rebuild.
    EXPECT_TRUE(structure.prepare(world, false));
    EXPECT_EQ(Occurrences(log.text(), kRebuild), 1);
    EXPECT_TRUE(structure.hasTree());
}

// A first run without failures counts the allocations, then the build is repeated once per
// allocation with that one refused. This relies on the build asking for memory in the same
// sequence each time, hence one snapshot for every run.
TEST(QuorRayQueryStruct, FailingEachAllocationOfASmallBuildNeverCrashes) {
    std::mt19937 random(41);
    TestScene scene;
    scene.addInstance(quor_test::RandomSoup(random, 300, 10.0f, 1.0f));
    scene.addInstance(scene.addGroup(0), quor_test::Sphere(8, 12, 2.0f, float4(5, 5, 5, 1)),
                      gml::Matrix4f::Identity());
    const Quor::SceneBuildNode& root = scene.hierarchy();
    int allocations = 0;
    {
        quor_test::CountingAllocator allocator;
        quor_test::ScopedGlobalAllocator scope(&allocator);
        RayQueryStruct structure;
        ASSERT_TRUE(structure.buildFromHierarchy(root));
        allocations = allocator.allocations();
    }
    quor_test::LogCapture log;
    int failures = 0;
    for (int fail = 1; fail <= allocations; ++fail) {
        quor_test::CountingAllocator allocator;
        quor_test::ScopedGlobalAllocator scope(&allocator);
        allocator.failAllocation(fail);
        RayQueryStruct structure;
        const bool built = structure.buildFromHierarchy(root);
        // Success and the presence of a tree must agree, whichever allocation was refused.
        EXPECT_EQ(built, structure.hasTree());
        if (!built) {
            ++failures;
            continue;
        }
        // A tree that stands despite a refused block still sees the sphere.
        Quor::RayQueryContext ray = quor_test::MakeRay(float4(5, 5, 20, 1), float4(0, 0, -1, 0));
        EXPECT_TRUE(Quor::findNearestTriangleHit(structure, ray, false));
        // The sphere's top vertex lies at z = 5 + 2 = 7, and 20 - 7 = 13. The value also needs the
        // seeded soup to leave that line free above the sphere.
        EXPECT_FLOAT_EQ(ray.mfTMax, 13.0f);
    }
    // Without a single failed build the loop would not have exercised the failure path.
    EXPECT_GT(failures, 0);
}

TEST(QuorRayQueryStructThreaded, LargeScenesBuildOnThePoolAndWalkTheSame) {
    std::mt19937 random(42);
    TestScene scene;
    for (int i = 0; i < 6; ++i)
        scene.addInstance(quor_test::RandomSoup(random, 15000, 30.0f, 0.6f));
    const Quor::SceneBuildNode& root = scene.hierarchy();
    // Stops the test if the scene is too light for the parallel build, since the comparison below
    // would then prove nothing.
    ASSERT_GE(root.mnWeight, RayQueryStruct::kParallelBuildWeight);
    RayQueryStruct alone, together;
    alone.setParallelBuild(false);
    ASSERT_TRUE(alone.buildFromHierarchy(root));
    ASSERT_TRUE(together.buildFromHierarchy(root));
    // The subtree count tells the two builds apart; the entry and pack counts must not depend on
    // how the work was split.
    EXPECT_EQ(alone.getStatistics().mBuild.mnSubtrees, 0);
    EXPECT_GT(together.getStatistics().mBuild.mnSubtrees, 0);
    EXPECT_EQ(alone.getStatistics().mBuild.mnEntries, together.getStatistics().mBuild.mnEntries);
    EXPECT_EQ(alone.getStatistics().mnTrianglePacks, together.getStatistics().mnTrianglePacks);
    for (int i = 0; i < 500; ++i) {
        const Quor::RayQueryContext ray = quor_test::MakeRay(quor_test::RandomPoint(random, 0, 30),
                                                             quor_test::RandomDirection(random));
        // The walk writes its result into the query, so each structure gets its own copy of the
        // ray.
        Quor::RayQueryContext a = ray, b = ray;
        EXPECT_EQ(Quor::findNearestTriangleHit(alone, a, true),
                  Quor::findNearestTriangleHit(together, b, true));
        // Exact equality is intended: both structures stand over the same triangles, so distance
        // and hit pointer must match, not merely come close.
        EXPECT_EQ(a.mfTMax, b.mfTMax);
        EXPECT_EQ(a.mpHit, b.mpHit);
    }
}

TEST(QuorRayQueryStruct, PrintedRenderTreeIsAnIndentedLine) {
    quor_test::SceneKit kit;
    Quor::Ref<Quor::GeometryGroupInst> group(new Quor::GeometryGroupInst);
    ::testing::internal::CaptureStdout();
    // The argument 3 gives six spaces, two per level, and the group without children adds no
    // further line.
    Quor::printRenderTree(group->getRenderTree(), 3);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "      \n");
}

}  // namespace
