/*
 * Checks the nearest-hit, any-hit and four-lane packet walks over a RayQueryStruct against loops
 * that try each triangle of the scene. Several tests fill a TestScene, build the structure from
 * its hierarchy and send rays through CompareBoth, which tallies disagreements in a Mismatches for
 * ExpectNoMismatch to judge. Distances are compared for exact equality, so a reference has to use
 * the same float arithmetic as the walk. The remaining tests settle single rules on hand-made
 * rays, compare the builds of the walks with each other, and share one structure between threads.
 */
#include "engine/quor/src/renderers/defaultraytracer/QuorTriangleWalks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "engine/quor/src/rayquerystructs/QuorRayQueryStruct.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"
#include "tests/engine/quor/asset/QuorLogCapture.h"
#include "tests/engine/quor/rayquerystructs/QuorTestScenes.h"
#include "tests/engine/quor/renderers/defaultraytracer/QuorWalkBuilds.h"

namespace {

using Quor::float4;
using Quor::RayQueryContext;
using Quor::RayQueryStruct;
using quor_test::MakeRay;
using quor_test::MeshData;
using quor_test::TestScene;

// The tally of one test. A ray counts once for each Compare call, so 1500 passed to WalkAll makes
// 3000 rays and, with both culling settings, 6000 comparisons on each build.
struct Mismatches {
    int rays = 0;
    int hits = 0;
    int nearest = 0;
    int any = 0;
};

// Both walks, with and without culling, against the loop over every triangle: the same hit or
// miss, the same distance to the bit, and a reported triangle that really lies there.
template <bool kCull>
void Compare(const RayQueryStruct& structure, const TestScene& scene, const RayQueryContext& ray,
             Mismatches& out) {
    // The walks write the hit and the shortened range into the query, so each one starts from its
    // own copy.
    RayQueryContext walked = ray;
    const bool hit = Quor::findNearestTriangleHit(structure, walked, kCull);
    RayQueryContext reference = ray;
    const bool expected = quor_test::BruteForceNearest<kCull>(scene, reference);
    ++out.rays;
    if (hit) ++out.hits;
    // A wrong verdict or distance already counts as the mismatch; the reported triangle is looked
    // at only when both agree.
    if (hit != expected || (hit && walked.mfTMax != reference.mfTMax)) {
        ++out.nearest;
    } else if (hit) {
        // Ties may pick either triangle; the one reported must give the same hit.
        RayQueryContext again = ray;
        // mpHit is read only after a hit.
        auto* triangle = static_cast<Quor::Triangle*>(walked.mpHit);
        if (!(Quor::TestTriangle<kCull, Quor::TriangleVisibility::ByRayKind, true>(*triangle,
                                                                                   again)) ||
            again.mfTMax != walked.mfTMax)
            ++out.nearest;
    }
    RayQueryContext occlusion = ray;
    // Only yes or no is compared, since an any-hit walk may stop at a different triangle from the
    // loop.
    if (Quor::findAnyTriangleHit(structure, occlusion, kCull) !=
        quor_test::BruteForceAny<kCull>(scene, ray))
        ++out.any;
}

// Each ray with and without culling, on every build of the walks this processor runs.
void CompareBoth(const RayQueryStruct& structure, const TestScene& scene,
                 const RayQueryContext& ray, Mismatches& out) {
    for (const Quor::WalkKernels build : quor_test::RunnableWalkBuilds()) {
        // Lives for one pass of the loop, so both comparisons run on this build and the earlier
        // choice is back before the next.
        const quor_test::ScopedWalkBuild walkingWith(build);
        Compare<true>(structure, scene, ray, out);
        Compare<false>(structure, scene, ray, out);
    }
}

// Random rays from around the scene box, and rays along the six axis directions.
std::vector<RayQueryContext> Rays(std::mt19937& random, const Quor::BBox& box, int count) {
    // Returns two rays for each count, a random one and an axis one in turn.
    std::vector<RayQueryContext> rays;
    const float4 lo = box.mvMin, hi = box.mvMax;
    // Origins reach a fifth of the box's size beyond each side: for a box from 0 to 10 they lie
    // between −2 and 12.
    std::uniform_real_distribution<float> u(-0.2f, 1.2f);
    auto inside = [&] {
        return float4(lo[0] + u(random) * (hi[0] - lo[0]), lo[1] + u(random) * (hi[1] - lo[1]),
                      lo[2] + u(random) * (hi[2] - lo[2]), 1.0f);
    };
    // Axis rays have two direction components of exactly zero, which random directions practically
    // never have.
    const float4 axes[6] = {float4(1, 0, 0, 0),  float4(-1, 0, 0, 0), float4(0, 1, 0, 0),
                            float4(0, -1, 0, 0), float4(0, 0, 1, 0),  float4(0, 0, -1, 0)};
    for (int i = 0; i < count; ++i) {
        rays.push_back(MakeRay(inside(), quor_test::RandomDirection(random), 1e-4f));
        rays.push_back(MakeRay(inside(), axes[i % 6], 1e-4f));
    }
    return rays;
}

Mismatches WalkAll(TestScene& scene, int rays, uint32_t seed) {
    RayQueryStruct structure;
    const Quor::SceneBuildNode& root = scene.hierarchy();
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has one
    // to return.
    EXPECT_TRUE(structure.buildFromHierarchy(root));
    std::mt19937 random(seed);
    Mismatches out;
    for (const RayQueryContext& ray : Rays(random, root.mBounds, rays))
        CompareBoth(structure, scene, ray, out);
    return out;
}

// The last check keeps a test from passing on rays that all miss: 6000 comparisons need more than
// 300 hits.
void ExpectNoMismatch(const Mismatches& m) {
    EXPECT_EQ(m.nearest, 0) << " of " << m.rays << " rays";
    EXPECT_EQ(m.any, 0) << " of " << m.rays << " rays";
    EXPECT_GT(m.hits, m.rays / 20) << "the rays should hit something";
}

TEST(QuorTriangleWalks, RandomSoupMatchesBruteForce) {
    std::mt19937 random(1);
    TestScene scene;
    scene.addInstance(quor_test::RandomSoup(random, 3000, 10.0f, 0.6f));
    // The rays have a seed of their own, so a change to the scene's random draws leaves the ray
    // sequence as it was, apart from its scaling to the bounds.
    ExpectNoMismatch(WalkAll(scene, 1500, 2));
}

TEST(QuorTriangleWalks, FlatMeshesMatchBruteForce) {
    TestScene scene;
    scene.addInstance(quor_test::FlatGrid(40, 10.0f, 0.0f));
    // A coarser grid in the same plane, shifted by half its cell, and one standing in the
    // plane x = 5.
    scene.addInstance(quor_test::FlatGrid(20, 10.0f, 0.0f),
                      quor_test::Placement(1, 1, 1, 0.25f, 0.25f, 0));
    MeshData wall = quor_test::FlatGrid(20, 10.0f, 0.0f);
    // The old x moves to z while x becomes 5, so (2, 3, 0) turns into (5, 3, 2).
    for (std::size_t v = 0; v < wall.positions.size(); v += 3)
        wall.positions[v + 2] = std::exchange(wall.positions[v], 5.0f);
    scene.addInstance(wall);
    ExpectNoMismatch(WalkAll(scene, 1500, 3));
}

TEST(QuorTriangleWalks, SliversMatchBruteForce) {
    std::mt19937 random(4);
    TestScene scene;
    scene.addInstance(quor_test::Slivers(random, 1500, 10.0f, 1e-3f));
    // Both meshes draw from one generator, so swapping these two calls would change the shape of
    // both.
    scene.addInstance(quor_test::RandomSoup(random, 500, 10.0f, 1.0f));
    ExpectNoMismatch(WalkAll(scene, 1500, 5));
}

// Exact copies give equal distances, where the walk and the loop may name different triangles.
// Compare therefore tests the reported triangle again instead of comparing pointers.
TEST(QuorTriangleWalks, CoincidentTrianglesMatchBruteForce) {
    std::mt19937 random(6);
    const MeshData soup = quor_test::RandomSoup(random, 800, 10.0f, 1.0f);
    TestScene scene;
    // The same triangles three times over, and a sphere whose copies overlap exactly.
    scene.addInstance(soup);
    scene.addInstance(soup);
    // Holds each triangle twice in a single mesh, so ties arise inside one instance as well as
    // between instances.
    MeshData doubled = soup;
    doubled.append(soup);
    scene.addInstance(doubled);
    const MeshData ball = quor_test::Sphere(16, 24, 3.0f, float4(5, 5, 5, 1));
    scene.addInstance(ball);
    scene.addInstance(ball);
    ExpectNoMismatch(WalkAll(scene, 1500, 7));
}

TEST(QuorTriangleWalks, NestedAndMirroredInstancesMatchBruteForce) {
    std::mt19937 random(8);
    const MeshData ball = quor_test::Sphere(12, 16, 1.0f, float4(0, 0, 0, 1));
    const MeshData soup = quor_test::RandomSoup(random, 300, 2.0f, 0.4f);
    TestScene scene;
    int group = scene.addGroup(0);
    // Four inner groups, 3 apart along x, each with three instances under the same outer group.
    for (int i = 0; i < 4; ++i) {
        const int inner = scene.addGroup(group);
        const gml::Matrix4f place = quor_test::Placement(1, 1, 1, 3.0f * i, 0, 0);
        scene.addInstance(inner, ball, place);
        // Mirrored: the winding flips, so culling sees the other side.
        scene.addInstance(inner, soup, place * quor_test::Placement(-1, 1, 1, 0, 2.5f, 0));
        // The scale differs by axis, so lengths in the mesh and in the scene are not related by a
        // single factor.
        scene.addInstance(inner, ball, place * quor_test::Placement(0.5f, 2, 1, 0, 0, 3));
    }
    // The build has to succeed with a group that holds no triangles.
    scene.addGroup(0);  // an empty group
    ExpectNoMismatch(WalkAll(scene, 1500, 9));
}

TEST(QuorTriangleWalks, KindTwoRaysAndHiddenTrianglesFollowTheFlags) {
    std::mt19937 random(10);
    MeshData soup = quor_test::RandomSoup(random, 1200, 10.0f, 1.0f);
    // Covers each combination of the low four flag bits, drawn separately for each face.
    std::uniform_int_distribution<int> pick(0, 15);
    for (int f = 0; f < soup.faceCount(); ++f)
        soup.flags.push_back(static_cast<uint8_t>(pick(random)));
    TestScene scene;
    scene.addInstance(soup);
    RayQueryStruct structure;
    ASSERT_TRUE(structure.buildFromHierarchy(scene.hierarchy()));
    Mismatches out;
    // Taken by value, because the kind bits are changed between the two comparisons.
    for (RayQueryContext ray : Rays(random, scene.hierarchy().mBounds, 700)) {
        // Has to run before the kind bits are replaced, so that the same ray is also compared
        // under the kind MakeRay gave it.
        CompareBoth(structure, scene, ray, out);
        ray.mnKindBits = Quor::kRayKindTransparent | (5u << 12);
        CompareBoth(structure, scene, ray, out);
    }
    ExpectNoMismatch(out);
}

TEST(QuorTriangleWalks, IgnoredTriangleIsSkipped) {
    TestScene scene;
    MeshData two;
    // Two parallel triangles facing the ray, at z = 0 and z = -1.
    two.addTriangle(float4(0, 0, 0, 1), float4(1, 0, 0, 1), float4(0, 1, 0, 1));
    two.addTriangle(float4(0, 0, -1, 1), float4(1, 0, -1, 1), float4(0, 1, -1, 1));
    scene.addInstance(two);
    RayQueryStruct structure;
    ASSERT_TRUE(structure.buildFromHierarchy(scene.hierarchy()));
    // Hits are reported as pointers to the mesh's own triangles, so they can be checked by
    // address.
    Quor::Triangle* triangles = scene.meshes()[0]->triangles();

    // Starts at z = 1 and looks down −z, so the triangles lie at distances 1 and 2.
    RayQueryContext ray = MakeRay(float4(0.2f, 0.2f, 1, 1), float4(0, 0, -1, 0));
    ASSERT_TRUE(Quor::findNearestTriangleHit(structure, ray, true));
    EXPECT_EQ(ray.mpHit, &triangles[0]);
    EXPECT_EQ(ray.mfTMax, 1.0f);

    RayQueryContext skipping = MakeRay(float4(0.2f, 0.2f, 1, 1), float4(0, 0, -1, 0));
    // With the nearer triangle ignored the walk has to go on to the one behind it, not report a
    // miss.
    skipping.mpIgnore = &triangles[0];
    ASSERT_TRUE(Quor::findNearestTriangleHit(structure, skipping, true));
    EXPECT_EQ(skipping.mpHit, &triangles[1]);
    EXPECT_EQ(skipping.mfTMax, 2.0f);

    // The range ends at 1.5, between the two triangles: ignoring the first leaves nothing to hit.
    RayQueryContext shadow = MakeRay(float4(0.2f, 0.2f, 1, 1), float4(0, 0, -1, 0), 0, 1.5f);
    shadow.mpIgnore = &triangles[0];
    EXPECT_FALSE(Quor::findAnyTriangleHit(structure, shadow, true));
    // The same query is walked again, so the miss before has to have left a range that still
    // reaches distance 1.
    shadow.mpIgnore = nullptr;
    EXPECT_TRUE(Quor::findAnyTriangleHit(structure, shadow, true));
    EXPECT_EQ(shadow.mpHit, &triangles[0]);
}

// Both triangles lie in z = 0 and are met at distance 1, so only the order of testing decides. The
// second has sides of 2, which makes its weight 0.2 / 2 = 0.1, where the first would give 0.2; the
// barycentric check thus shows that the weights belong to the reported triangle.
TEST(QuorTriangleWalks, LaterOfTwoEqualHitsInALeafWins) {
    TestScene scene;
    MeshData twins;
    twins.addTriangle(float4(0, 0, 0, 1), float4(1, 0, 0, 1), float4(0, 1, 0, 1));
    twins.addTriangle(float4(0, 0, 0, 1), float4(2, 0, 0, 1), float4(0, 2, 0, 1));
    scene.addInstance(twins);
    RayQueryStruct structure;
    ASSERT_TRUE(structure.buildFromHierarchy(scene.hierarchy()));
    RayQueryContext ray = MakeRay(float4(0.2f, 0.2f, 1, 1), float4(0, 0, -1, 0));
    ASSERT_TRUE(Quor::findNearestTriangleHit(structure, ray, false));
    EXPECT_EQ(ray.mpHit, &scene.meshes()[0]->triangles()[1]);
    EXPECT_FLOAT_EQ(ray.mvBarycentric[1], 0.1f);
}

TEST(QuorTriangleWalks, FarEndStopsAtTheRootBounds) {
    TestScene scene;
    scene.addInstance(quor_test::FlatGrid(4, 1.0f, 0.0f));
    RayQueryStruct structure;
    ASSERT_TRUE(structure.buildFromHierarchy(scene.hierarchy()));
    const Quor::BBox& bounds = structure.getRootBounds();

    // Passing beside the grid: a miss whose far end is the exit from the root bounds.
    RayQueryContext beside = MakeRay(float4(-1, 0.5f, 0, 1), float4(1, 0, 1e-3f, 0));
    EXPECT_FALSE(Quor::findNearestTriangleHit(structure, beside, false));
    // The ray starts at x = −1 and z = 0, hence the + 1 and − 0, and leaves through whichever face
    // comes first. Multiplying by the stored reciprocals rather than dividing matters, since the
    // result is compared exactly.
    const float exit = std::min((bounds.mvMax[0] + 1.0f) * beside.mvInvDirection[0],
                                (bounds.mvMax[2] - 0.0f) * beside.mvInvDirection[2]);
    EXPECT_EQ(beside.mfTMax, exit);

    // Starting beyond the bounds and leaving: the walk is skipped, the range untouched.
    RayQueryContext away = MakeRay(float4(3, 0.5f, 0, 1), float4(1, 0, 0, 0));
    EXPECT_FALSE(Quor::findNearestTriangleHit(structure, away, false));
    // 1e16 is the far end MakeRay sets by default; unlike the ray above, this one is not shortened
    // to the bounds.
    EXPECT_EQ(away.mfTMax, 1e16f);
    EXPECT_FALSE(Quor::findAnyTriangleHit(structure, away, false));
    EXPECT_EQ(away.mfTMax, 1e16f);
}

TEST(QuorTriangleWalks, EmptySceneIsMissedByEveryRay) {
    TestScene scene;
    scene.addGroup(0);
    RayQueryStruct structure;
    ASSERT_TRUE(structure.buildFromHierarchy(scene.hierarchy()));
    // The bounds of nothing are inverted, with the minimum above the maximum, so that no ray can
    // enter them.
    EXPECT_GT(structure.getRootBounds().mvMin[0], structure.getRootBounds().mvMax[0]);
    std::mt19937 random(11);
    for (int i = 0; i < 100; ++i) {
        RayQueryContext ray =
            MakeRay(quor_test::RandomPoint(random, -10, 10), quor_test::RandomDirection(random));
        EXPECT_FALSE(Quor::findNearestTriangleHit(structure, ray, false));
        EXPECT_FALSE(Quor::findAnyTriangleHit(structure, ray, false));
    }
}

// A NaN or infinite coordinate anywhere in a ray's origin or direction: every walk misses and
// leaves the query's range alone, and a packet lane reads as outside the bounds while its
// neighbours find what they find alone. Such distances are NaN, which the box test alone would
// take as entering every child slot, empty ones too.
TEST(QuorTriangleWalks, NonFiniteRaysMissEveryWalk) {
    std::mt19937 random(21);
    TestScene scene;
    scene.addInstance(quor_test::RandomSoup(random, 400, 10.0f, 1.0f));
    RayQueryStruct structure;
    ASSERT_TRUE(structure.buildFromHierarchy(scene.hierarchy()));
    // A finite ray that runs up through the soup; each case below spoils exactly one of its six
    // coordinates.
    const float4 origin(5, 5, -20, 1), direction(0.01f, 0.02f, 1, 0);
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (const float value : bad) {
        // 0 to 2 choose x, y, z of the origin, 3 to 5 those of the direction.
        for (int coordinate = 0; coordinate < 6; ++coordinate) {
            float4 o = origin, d = direction;
            (coordinate < 3 ? o : d)[coordinate % 3] = value;
            for (const bool cull : {false, true}) {
                RayQueryContext ray = MakeRay(o, d);
                EXPECT_FALSE(Quor::findNearestTriangleHit(structure, ray, cull)) << coordinate;
                EXPECT_EQ(ray.mfTMax, 1e16f);
                EXPECT_FALSE(Quor::findAnyTriangleHit(structure, ray, cull)) << coordinate;
                EXPECT_EQ(ray.mfTMax, 1e16f);
            }
            // The bad lane in a coherent packet (all lanes alike) and in one that is not.
            for (const bool coherent : {true, false}) {
                // Identical but for lane 2, which holds the bad ray in packet and its finite
                // counterpart in alone.
                Quor::TrianglePacket packet, alone;
                for (int lane = 0; lane < 4; ++lane) {
                    // In the mixed packet lanes 1 and 3 look down −z, starting from z = −20 + 40 =
                    // 20 on the far side of the soup.
                    const float4 laneDirection =
                        coherent || lane % 2 == 0 ? direction : direction * float4(1, 1, -1, 0);
                    const float4 laneOrigin =
                        origin +
                        float4(0.5f * lane, 0.3f * lane, coherent ? 0.0f : 40.0f * (lane % 2), 0);
                    const RayQueryContext good = MakeRay(laneOrigin, laneDirection);
                    // The added (1.0, 0.6) is the offset lane 2 gets above (2 × 0.5, 2 × 0.3), so
                    // the lane differs from its counterpart only in the bad coordinate, which
                    // stays NaN or infinite under the addition.
                    const RayQueryContext ray =
                        lane == 2 ? MakeRay(o + float4(1.0f, 0.6f, 0, 0), d) : good;
                    for (int a = 0; a < 3; ++a) {
                        packet.mvOrigin[a][lane] = ray.mvOrigin[a];
                        packet.mvDirection[a][lane] = ray.mvDirection[a];
                        packet.mvInvDirection[a][lane] = ray.mvInvDirection[a];
                        alone.mvOrigin[a][lane] = good.mvOrigin[a];
                        alone.mvDirection[a][lane] = good.mvDirection[a];
                        alone.mvInvDirection[a][lane] = good.mvInvDirection[a];
                    }
                    packet.mvTMin[lane] = alone.mvTMin[lane] = 0.0f;
                    packet.mvTMax[lane] = alone.mvTMax[lane] = 1e16f;
                }
                const int mask = Quor::findNearestTriangleHits(structure, packet, false);
                const int expected = Quor::findNearestTriangleHits(structure, alone, false);
                // The mask has one bit per lane and ~4 clears lane 2: if all four lanes hit alone,
                // 15 becomes 11.
                EXPECT_EQ(mask, expected & ~4) << coordinate;
                // A near end beyond the hit distance marks a lane outside the bounds. The
                // comparison is false for NaN, so the walk has to leave ordinary numbers here.
                EXPECT_GT(packet.mvTNear[2], packet.mvTHit[2]) << coordinate;
                for (const int lane : {0, 1, 3}) {
                    EXPECT_EQ(packet.mvTHit[lane], alone.mvTHit[lane]) << coordinate;
                    EXPECT_EQ(packet.mpHits[lane], alone.mpHits[lane]) << coordinate;
                }
            }
        }
    }
}

// Camera packets: each lane's nearest hit under the tile loop's test, with its tolerant edges,
// against the loop over every triangle.
TEST(QuorTriangleWalks, CameraPacketsMatchBruteForceLaneByLane) {
    std::mt19937 random(13);
    MeshData soup = quor_test::RandomSoup(random, 2000, 10.0f, 0.8f);
    for (int f = 0; f < soup.faceCount(); ++f)
        soup.flags.push_back(f % 7 == 0 ? 8 : 3);  // some hidden from camera rays
    TestScene scene;
    scene.addInstance(soup);
    scene.addInstance(quor_test::FlatGrid(20, 10.0f, 5.0f));
    RayQueryStruct structure;
    ASSERT_TRUE(structure.buildFromHierarchy(scene.hierarchy()));
    // The packets take turns on the builds this processor runs.
    const std::vector<Quor::WalkKernels> builds = quor_test::RunnableWalkBuilds();
    int mismatches = 0, hits = 0, lanes = 0;
    for (int p = 0; p < 600; ++p) {
        for (const bool cull : {false, true}) {
            // Both culling settings of one p use the same build. The list needs at least one
            // entry, or the modulo would divide by zero.
            const quor_test::ScopedWalkBuild walkingWith(builds[p % builds.size()]);
            Quor::TrianglePacket packet;
            float4 origins[4], directions[4];
            for (int lane = 0; lane < 4; ++lane) {
                origins[lane] = quor_test::RandomPoint(random, -3.0f, 13.0f);
                // Every third packet looks along z with neighbouring lanes in opposite directions,
                // so its lanes cannot share one order of travel.
                directions[lane] = p % 3 == 0 ? float4(0, 0, lane % 2 ? 1.0f : -1.0f, 0)
                                              : quor_test::RandomDirection(random);
                // The lanes are filled from the finished query, so that they hold the direction
                // and reciprocals as MakeRay stored them.
                RayQueryContext fixed = MakeRay(origins[lane], directions[lane]);
                for (int a = 0; a < 3; ++a) {
                    packet.mvOrigin[a][lane] = fixed.mvOrigin[a];
                    packet.mvDirection[a][lane] = fixed.mvDirection[a];
                    packet.mvInvDirection[a][lane] = fixed.mvInvDirection[a];
                }
                // One lane starts later than its neighbours, to show that the near end is kept per
                // lane; the check on lane 3 below relies on it.
                packet.mvTMin[lane] = lane == 3 ? 2.0f : 0.0f;
                packet.mvTMax[lane] = 1e16f;
            }
            const int mask = Quor::findNearestTriangleHits(structure, packet, cull);
            EXPECT_EQ(mask, packet.mnHitMask);
            for (int lane = 0; lane < 4; ++lane) {
                float o[3], d[3];
                for (int a = 0; a < 3; ++a) {
                    o[a] = packet.mvOrigin[a][lane];
                    d[a] = packet.mvDirection[a][lane];
                }
                // Uses the near end the walk has written. For a lane outside the bounds the far
                // end of −1 leaves an empty range, so the loop finds nothing either.
                float tHit = packet.mvTNear[lane] <= packet.mvTHit[lane] ? 1e16f : -1.0f;
                tHit = std::min(tHit, packet.mvTMax[lane]);
                float u = 0, v = 0;
                bool expected = false;
                // tHit is passed by reference and shortened by each hit, so after the loop it is
                // the nearest distance whatever the order of triangles.
                scene.forEachTriangle([&](Quor::Triangle& triangle) {
                    // Culling is a template argument and must be a constant, hence one call for
                    // each setting.
                    const bool hit = cull ? Quor::TestTriangleForCameraRay<true>(
                                                triangle, o, d, packet.mvTNear[lane], tHit, u, v)
                                          : Quor::TestTriangleForCameraRay<false>(
                                                triangle, o, d, packet.mvTNear[lane], tHit, u, v);
                    expected |= hit;
                });
                ++lanes;
                const bool walked = (mask >> lane) & 1;
                // Only the distance is compared, not the triangle, as two triangles may tie; on a
                // miss the distance is not looked at.
                if (walked != expected || (walked && packet.mvTHit[lane] != tHit)) ++mismatches;
                if (walked) {
                    ++hits;
                    EXPECT_NE(packet.mpHits[lane], nullptr);
                    EXPECT_EQ(packet.mpHits[lane]->flags & 8u, 0u);
                } else {
                    EXPECT_EQ(packet.mpHits[lane], nullptr);
                }
                if (lane == 3) {
                    EXPECT_GE(packet.mvTNear[lane], 2.0f);
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0) << " of " << lanes << " lanes";
    // 600 packets × 2 settings × 4 lanes make 4800 lanes, so more than 480 have to hit.
    EXPECT_GT(hits, lanes / 10);
}

// Everything a walk writes, as bits, so that two builds can be compared exactly.
struct WalkAnswers {
    // In order of writing: two runs match only if they made the same calls with the same results.
    std::vector<uint32_t> bits;

    // Bits tell 0 from −0 and let a NaN equal itself, which a float comparison would not.
    void add(float value) { bits.push_back(std::bit_cast<uint32_t>(value)); }
    void add(uint32_t value) { bits.push_back(value); }
    void add(const void* pointer) {
        // Addresses mean something only between runs over the same structure in one process.
        const auto address = reinterpret_cast<std::uintptr_t>(pointer);
        bits.push_back(static_cast<uint32_t>(address));
        bits.push_back(static_cast<uint32_t>(address >> 32));
    }
};

// Cast and occlusion rays, and camera packets both coherent and not, on one build.
WalkAnswers WalkEverything(const RayQueryStruct& structure, Quor::WalkKernels build) {
    const quor_test::ScopedWalkBuild walkingWith(build);
    // Without this check a build that could not be selected would be compared with itself under
    // another name.
    EXPECT_TRUE(walkingWith.chosen());
    // Seeded afresh in each call, so every build is given the same rays and packets in the same
    // order.
    std::mt19937 random(29);
    const Quor::BBox& box = structure.getRootBounds();
    WalkAnswers out;
    for (const RayQueryContext& ray : Rays(random, box, 3000)) {
        for (const bool cull : {false, true}) {
            RayQueryContext nearest = ray;
            // The braces turn the bool into uint32_t, without which the float and uint32_t
            // overloads would be equally good matches.
            out.add(uint32_t{Quor::findNearestTriangleHit(structure, nearest, cull)});
            out.add(nearest.mfTMax);
            out.add(nearest.mvBarycentric[1]);
            out.add(nearest.mvBarycentric[2]);
            out.add(nearest.mpHit);
            RayQueryContext any = ray;
            out.add(uint32_t{Quor::findAnyTriangleHit(structure, any, cull)});
            out.add(any.mfTMax);
            out.add(any.mpHit);
        }
    }
    for (int p = 0; p < 2000; ++p) {
        Quor::TrianglePacket packet;
        const float4 eye = quor_test::RandomPoint(random, -3.0f, 13.0f);
        const float4 ahead = quor_test::RandomDirection(random);
        for (int lane = 0; lane < 4; ++lane) {
            // Even packets fan out a little around one direction (coherent), odd ones scatter.
            const float4 direction = p % 2 == 0 ? ahead + 0.01f * quor_test::RandomDirection(random)
                                                : quor_test::RandomDirection(random);
            const RayQueryContext ray = MakeRay(eye, direction);
            for (int a = 0; a < 3; ++a) {
                packet.mvOrigin[a][lane] = ray.mvOrigin[a];
                packet.mvDirection[a][lane] = ray.mvDirection[a];
                packet.mvInvDirection[a][lane] = ray.mvInvDirection[a];
            }
            packet.mvTMin[lane] = 0.0f;
            packet.mvTMax[lane] = 1e16f;
        }
        out.add(
            static_cast<uint32_t>(Quor::findNearestTriangleHits(structure, packet, p % 3 == 0)));
        for (int lane = 0; lane < 4; ++lane) {
            out.add(packet.mvTNear[lane]);
            out.add(packet.mvTHit[lane]);
            // A missed lane adds only its range. The mask was added before, so runs that disagree
            // on which lanes hit still differ.
            if ((packet.mnHitMask >> lane & 1) == 0) continue;
            out.add(packet.mvU[lane]);
            out.add(packet.mvV[lane]);
            out.add(packet.mpHits[lane]);
        }
    }
    return out;
}

TEST(QuorTriangleWalks, EveryBuildGivesTheBaselineAnswersToTheBit) {
    std::mt19937 random(31);
    TestScene scene;
    scene.addInstance(quor_test::RandomSoup(random, 4000, 10.0f, 0.5f));
    scene.addInstance(quor_test::FlatGrid(20, 10.0f, 5.0f));
    RayQueryStruct structure;
    ASSERT_TRUE(structure.buildFromHierarchy(scene.hierarchy()));
    // Taken from the same structure as the other runs, because the recorded pointers have to match
    // too.
    const WalkAnswers baseline = WalkEverything(structure, Quor::WalkKernels::Baseline);
    for (const Quor::WalkKernels build : quor_test::RunnableWalkBuilds())
        EXPECT_TRUE(WalkEverything(structure, build).bits == baseline.bits)
            << quor_test::WalkBuildName(build);
}

TEST(QuorTriangleWalks, WideBuildIsChosenExactlyWhereTheProcessorRunsIt) {
    const bool wide = Quor::ProcessorInfo::runsAvx2WithFma();
    // Expects the automatic choice, so no ScopedWalkBuild may be alive when the test starts.
    EXPECT_EQ(Quor::getWalkKernels(), wide ? Quor::WalkKernels::Avx2 : Quor::WalkKernels::Baseline);
    {
        const quor_test::ScopedWalkBuild baseline(Quor::WalkKernels::Baseline);
        EXPECT_TRUE(baseline.chosen());
        EXPECT_EQ(Quor::getWalkKernels(), Quor::WalkKernels::Baseline);
        const quor_test::ScopedWalkBuild avx2(Quor::WalkKernels::Avx2);
        // Where the processor lacks the wide build, the request is refused and the Baseline chosen
        // just above stays in force.
        EXPECT_EQ(avx2.chosen(), wide);
        EXPECT_EQ(Quor::getWalkKernels(),
                  wide ? Quor::WalkKernels::Avx2 : Quor::WalkKernels::Baseline);
    }
    // The scopes ended in reverse order, avx2 before baseline, which brings back the choice in
    // force at the start.
    EXPECT_EQ(Quor::getWalkKernels(), wide ? Quor::WalkKernels::Avx2 : Quor::WalkKernels::Baseline);
}

TEST(QuorTriangleWalksThreaded, ManyThreadsWalkOneTreeAtOnce) {
    std::mt19937 random(12);
    TestScene scene;
    scene.addInstance(quor_test::RandomSoup(random, 4000, 10.0f, 0.5f));
    RayQueryStruct structure;
    ASSERT_TRUE(structure.buildFromHierarchy(scene.hierarchy()));
    const std::vector<RayQueryContext> rays = Rays(random, scene.hierarchy().mBounds, 2000);
    std::vector<float> expected;
    // The expected distances come from this thread alone, before any other starts; the copy keeps
    // the shared rays unchanged.
    for (RayQueryContext ray : rays) {
        Quor::findNearestTriangleHit(structure, ray, true);
        expected.push_back(ray.mfTMax);
    }
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Starting at t in steps of 2, threads 0 and 2 take the even rays and 1 and 3 the odd
            // ones, so from ray 2 on each ray is walked by two threads.
            for (std::size_t i = static_cast<std::size_t>(t); i < rays.size(); i += 2) {
                RayQueryContext ray = rays[i];
                Quor::findNearestTriangleHit(structure, ray, true);
                if (ray.mfTMax != expected[i]) ++wrong;
            }
        });
    // Joined before the count is read and before the locals the threads refer to go out of scope.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
