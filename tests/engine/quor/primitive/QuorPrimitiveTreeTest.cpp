/*
 * Checks the primitive tree from its structure up to the answers its queries give. One test walks
 * the nodes directly, and others fire random rays at a rotated, unevenly scaled scene and compare
 * the hits with brute force or closed-form geometry. The remaining tests use small hand-placed
 * collections for edge cases such as empty ranges, misses, an empty collection and failed
 * allocations. A collection is filled between beginCollectionConstruction and
 * endCollectionConstruction and queried after that. Queries report the hit distance by overwriting
 * the ray's mfTMax, so comparisons need a fresh or copied ray for each query.
 */
#include "engine/quor/src/primitive/QuorBVHP.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "engine/quor/src/primitive/QuorPrimitiveCollection.h"
#include "engine/quor/src/primitive/QuorPrimitiveTreeWalk.h"
#include "engine/quor/src/primitive/QuorSphere.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"
#include "tests/engine/quor/asset/QuorCountingAllocator.h"
#include "tests/engine/quor/primitive/QuorPrimitiveTestKit.h"

namespace {

using Quor::float4;
using Quor::LocalRayForm;
using Quor::Primitive;
using Quor::PrimitiveCollection;
using Quor::RayQueryContext;
using quor_test::MakeRay;
using quor_test::NewCollection;
using quor_test::NoRenderContext;
using quor_test::SphereAt;

using Tree = Quor::BVHP<Primitive>;

// Whether node outer's fourteen planes enclose node inner's.
bool Encloses(const Tree& tree, int outer, int inner) {
    const Tree::Box &a = tree.box(outer), &b = tree.box(inner);
    const Tree::Slabs &p = tree.slabs(outer), &q = tree.slabs(inner);
    // Only three lanes are compared because the fourth lane of boundsMin carries the node's link
    // bits, not a coordinate. Equal planes count as enclosed: a parent shares each of its planes
    // with at least one child.
    for (int k = 0; k < 3; ++k) {
        if (b.boundsMin[k] < a.boundsMin[k] || b.boundsMax[k] > a.boundsMax[k]) return false;
    }
    // The slabs use all four lanes, one for each slab axis: 2 * 3 box planes and 2 * 4 slab planes
    // make the fourteen.
    for (int k = 0; k < 4; ++k) {
        if (q.slabMin[k] < p.slabMin[k] || q.slabMax[k] > p.slabMax[k]) return false;
    }
    return true;
}

TEST(QuorPrimitiveTree, OneLeafPerPrimitiveWithNestedBoundsAndLogarithmicDepth) {
    std::mt19937 random(11);
    auto collection = NewCollection();
    collection->beginCollectionConstruction();
    quor_test::AddRandomPrimitives(*collection, 1000, 20.0f, random);
    collection->endCollectionConstruction();

    const Tree& tree = collection->getTree();
    // A binary tree with one primitive in each leaf has n leaves and n - 1 inner nodes, here 1000
    // + 999 = 1999.
    ASSERT_EQ(tree.nodeCount(), 2 * 1000 - 1);
    std::vector<int> leafOf(1000, -1);
    std::vector<int> reached(tree.nodeCount(), 0);
    int deepest = 0;
    // An explicit stack walks the tree from the root, node 0, and carries the depth along because
    // the nodes are not asked for it.
    std::vector<std::pair<int, int>> pending = {{0, 0}};  // node, depth
    while (!pending.empty()) {
        const auto [i, depth] = pending.back();
        pending.pop_back();
        ++reached[i];
        deepest = std::max(deepest, depth);
        const Tree::Box& box = tree.box(i);
        if (box.isLeaf()) {
            const int p = box.primitiveIndex();
            ASSERT_TRUE(p >= 0 && p < 1000);
            // The -1 left from the start means no leaf has claimed this primitive yet, so a second
            // claim shows up here and a missing one in the count after the walk.
            EXPECT_EQ(leafOf[p], -1) << "a primitive in two leaves";
            leafOf[p] = i;
            const Primitive& primitive = *collection->getPrimitive(p);
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(box.boundsMin[k], primitive.getBoundsMin()[k]);
                EXPECT_EQ(box.boundsMax[k], primitive.getBoundsMax()[k]);
            }
            // The same slab axes the tree was built with must be passed here, or the primitive's
            // extents would be measured along other directions and the exact comparison would mean
            // nothing.
            EXPECT_EQ(tree.slabs(i).slabMax, primitive.getSlabMax(tree.slabAxes()));
            continue;
        }
        const int first = box.firstChild();
        // This also keeps the walk finite: child indices only grow, so a wrong link cannot lead it
        // round in a cycle. It is an ASSERT so that the walk stops at once.
        ASSERT_GT(first, i) << "a subtree follows its parent";
        // Siblings lie next to each other, so one link is enough to reach both.
        for (const int child : {first, first + 1}) {
            EXPECT_TRUE(Encloses(tree, i, child)) << i << " " << child;
            pending.push_back({child, depth + 1});
        }
    }
    EXPECT_EQ(std::count(leafOf.begin(), leafOf.end(), -1), 0) << "a primitive in no leaf";
    // Counting the entries equal to 1 catches both orphaned nodes (0) and nodes with two parents
    // (2 or more).
    EXPECT_EQ(std::count(reached.begin(), reached.end(), 1), tree.nodeCount())
        << "every node reached exactly once";
    // Halving with the larger part rounded up gives 1000, 500, 250, 125, 63, 32, 16, 8, 4, 2, 1:
    // ten splits down to a single primitive. A split that is not at the median would give a deeper
    // tree.
    EXPECT_EQ(deepest, 10);
    // The list is in the tree's order.
    for (int k = 0; k < 1000; ++k)
        EXPECT_EQ(collection->getPrimitive(k)->index, k);
}

// Builds a collection of many random primitives under a placement that rotates, scales unevenly and
// moves them.
Quor::Ref<PrimitiveCollection> PlacedScene(int count, unsigned seed) {
    std::mt19937 random(seed);
    auto collection = NewCollection();
    collection->setMatrix(quor_test::SkewedPlacement());
    collection->beginCollectionConstruction();
    quor_test::AddRandomPrimitives(*collection, count, 12.0f, random);
    collection->endCollectionConstruction();
    return collection;
}

// Random rays through the scene's region: free directions, some with exact zero lanes, and both
// open and finite ranges.
std::vector<RayQueryContext> SceneRays(int count, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> place(-25.0f, 25.0f);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<RayQueryContext> rays;
    for (int i = 0; i < count; ++i) {
        const float4 origin(place(random), place(random), place(random), 1.0f);
        float4 direction = quor_test::RandomDirection(random);
        // The zeroed lane rotates with i: ray 7 loses y, ray 14 loses z, ray 21 loses x. The
        // direction is not normalised again, so these rays also cover directions of another
        // length.
        if (i % 7 == 0) direction[i % 3] = 0.0f;
        // This replaces the whole direction, so it wins where both conditions hold, as at i = 77.
        // Ray 11 points along +z and ray 22 along -z, each with two exact zero lanes.
        if (i % 11 == 0) direction = float4(0, 0, i % 2 ? 1.0f : -1.0f, 0);
        float tMin = 1e-9f, tMax = 1e16f;
        // A third of the rays get a finite range: draws of 0.5 and 0.2 give [15, 21]. The two
        // draws happen only for these rays, so changing the condition shifts the random numbers of
        // all later rays.
        if (i % 3 == 1) {
            tMin = 30.0f * unit(random);
            tMax = tMin + 30.0f * unit(random);
        }
        rays.push_back(MakeRay(origin, direction, tMin, tMax));
    }
    return rays;
}

// Tallies that show a comparison was not passed by rays that mostly miss: rays counts each ray
// once, and hits counts it at most once although it is queried in two forms.
struct Counts {
    int hits = 0;
    int rays = 0;
};

// The last argument of the query selects the local ray form, so the plain walk is tested with
// Segment and the stack walk with Unit. Brute force uses the same form, which is why the primitive
// and the distance can be compared exactly rather than within a tolerance.
TEST(QuorPrimitiveTree, NearestHitFormsAgreeWithBruteForce) {
    const auto collection = PlacedScene(2000, 5);
    Counts counts;
    for (const RayQueryContext& ray : SceneRays(2000, 6)) {
        for (const LocalRayForm form : {LocalRayForm::Segment, LocalRayForm::Unit}) {
            float localT = 0.0f;
            Primitive* expected = quor_test::BruteNearest(*collection, ray, form, &localT);
            RayQueryContext query = MakeRay(ray.mvOrigin, ray.mvDirection, ray.mfTMin, ray.mfTMax);
            Primitive* found =
                form == LocalRayForm::Segment
                    ? collection->intersects(query, NoRenderContext(), false)
                    : collection->intersectsWithStack(query, NoRenderContext(), true);
            ASSERT_EQ(found, expected);
            if (expected != nullptr) {
                // The brute-force distance is in the local ray's own measure. It is taken to world
                // space through the same local ray and placement before it is compared with what
                // the query wrote.
                const Quor::LocalRay local = Quor::MakeLocalRay(
                    form, *collection->getInverseMatrix(), collection->getSlabAxes(), ray);
                EXPECT_EQ(query.mfTMax, Quor::WorldDistance(local, *collection->getMatrix(), localT,
                                                            ray.mvDirection));
                counts.hits += form == LocalRayForm::Segment;
            }
        }
        ++counts.rays;
    }
    EXPECT_GT(counts.hits, counts.rays / 10) << "the rays should meet the scene often";
}

// A shadow query may stop at any occluder, so the four variants need not return the same
// primitive. Only whether something was found is compared, and then that the distance lies in the
// ray's range.
TEST(QuorPrimitiveTree, ShadowFormsAgreeWithBruteForce) {
    const auto collection = PlacedScene(2000, 7);
    int occluded = 0;
    for (const RayQueryContext& ray : SceneRays(2000, 8)) {
        const bool expected = quor_test::BruteAny(*collection, ray);
        for (const bool stack : {false, true}) {
            for (const bool cull : {false, true}) {
                RayQueryContext query =
                    MakeRay(ray.mvOrigin, ray.mvDirection, ray.mfTMin, ray.mfTMax);
                Primitive* found =
                    stack ? (cull ? collection->inShadowCullWithStack(query, NoRenderContext())
                                  : collection->inShadowWithStack(query, NoRenderContext()))
                          : (cull ? collection->inShadowCull(query, NoRenderContext())
                                  : collection->inShadow(query, NoRenderContext()));
                ASSERT_EQ(found != nullptr, expected);
                if (found == nullptr) {
                    EXPECT_EQ(query.mfTMax, ray.mfTMax) << "a miss writes nothing";
                    continue;
                }
                // The slack is relative, for rounding between local and world space: a range of
                // [20, 40] accepts distances from 19.998 to 40.004.
                EXPECT_GE(query.mfTMax, ray.mfTMin * 0.9999f);
                EXPECT_LE(query.mfTMax, ray.mfTMax * 1.0001f);
            }
        }
        // Counted once per ray, outside the loops over the variants.
        occluded += expected;
    }
    EXPECT_GT(occluded, 150);
}

// Here the reference does not come from the primitives' own intersection code, so an error shared
// by the tree and brute force would still show.
TEST(QuorPrimitiveTree, NearestDistancesMatchClosedForms) {
    const auto collection = PlacedScene(2000, 9);
    const gml::Matrix4f placement = *collection->getMatrix();
    std::mt19937 random(10);
    std::uniform_real_distribution<float> place(-25.0f, 25.0f);
    int compared = 0;
    for (int r = 0; r < 2000; ++r) {
        const float4 origin(place(random), place(random), place(random), 1.0f);
        const float4 direction = quor_test::RandomDirection(random);
        const quor_test::WideRay local = quor_test::ToObjectSpace(placement, origin, direction);

        bool inside = false;
        std::optional<double> reference;
        for (int i = 0; i < collection->getNumberOfPrimitives() && !inside; ++i) {
            const Primitive& p = *collection->getPrimitive(i);
            // A start inside a primitive, or within 1e-3 of one, ends the scan and drops the ray,
            // as an entry distance is not well defined there.
            inside = quor_test::ClosedFormDepth(p, local.origin) < 1e-3;
            // Only primitives whose box the line passes near can be hit.
            const float4 lo = p.getBoundsMin(), hi = p.getBoundsMax();
            const quor_test::Vec3 centre = {0.5 * (lo[0] + hi[0]), 0.5 * (lo[1] + hi[1]),
                                            0.5 * (lo[2] + hi[2])};
            const quor_test::Vec3 half = {0.5 * (hi[0] - lo[0]), 0.5 * (hi[1] - lo[1]),
                                          0.5 * (hi[2] - lo[2])};
            const quor_test::Vec3 oc = quor_test::Sub(centre, local.origin);
            // The division by the squared length is needed because the uneven scale of the
            // placement leaves the object-space direction without unit length.
            const double along = quor_test::Dot(oc, local.direction) /
                                 quor_test::Dot(local.direction, local.direction);
            const quor_test::Vec3 closest =
                quor_test::Sub(oc, {along * local.direction[0], along * local.direction[1],
                                    along * local.direction[2]});
            // The box is replaced by the sphere around it: with half extents 1, 2, 2 its radius is
            // 3, and the primitive is skipped when the line passes more than 3.001 from the
            // centre. The test can keep too many primitives but drops none that could be hit.
            if (std::sqrt(quor_test::Dot(closest, closest)) >
                std::sqrt(quor_test::Dot(half, half)) + 1e-3)
                continue;
            reference = quor_test::Earliest(reference, quor_test::ClosedFormEntry(p, local, 500));
        }
        if (inside) continue;
        for (const bool stack : {false, true}) {
            RayQueryContext query = MakeRay(origin, direction);
            Primitive* found =
                stack ? collection->intersectsWithStack(query, NoRenderContext(), false)
                      : collection->intersects(query, NoRenderContext(), false);
            ASSERT_EQ(found != nullptr, reference.has_value()) << r;
            if (!reference) continue;
            // The tolerance grows with distance: 0.002 at a distance of 9, about 0.02 at 99.
            EXPECT_NEAR(query.mfTMax, *reference, 2e-4 * (1.0 + *reference)) << r;
            ++compared;
        }
    }
    // A ray that hits adds two comparisons, one for each walk, so this asks for more than 250 such
    // rays.
    EXPECT_GT(compared, 500);
}

TEST(QuorPrimitiveTree, SmallCollectionsAreFoundByEveryQuery) {
    // One primitive makes the root itself a leaf, and two make the smallest tree with an inner
    // node.
    for (const int count : {1, 2}) {
        auto collection = NewCollection();
        collection->beginCollectionConstruction();
        collection->addSphere(SphereAt(0, 0, 10, 1));
        if (count == 2) collection->addSphere(SphereAt(0, 0, 5, 1));
        collection->endCollectionConstruction();
        // The spheres have radius 1, so the ray from the origin enters them at 10 - 1 = 9 and 5 -
        // 1 = 4.
        const float nearest = count == 2 ? 4.0f : 9.0f;
        RayQueryContext a = MakeRay(float4(0, 0, 0, 1), float4(0, 0, 1, 0));
        RayQueryContext b = a, c = a, d = a;
        ASSERT_NE(collection->intersects(a, NoRenderContext(), false), nullptr);
        ASSERT_NE(collection->intersectsWithStack(b, NoRenderContext(), false), nullptr);
        EXPECT_NEAR(a.mfTMax, nearest, 1e-5f);
        EXPECT_NEAR(b.mfTMax, nearest, 1e-5f);
        EXPECT_NE(collection->inShadow(c, NoRenderContext()), nullptr);
        EXPECT_NE(collection->inShadowWithStack(d, NoRenderContext()), nullptr);
        // With two spheres a shadow query may report the farther one, so either entry distance is
        // accepted.
        EXPECT_TRUE(c.mfTMax == 4.0f || c.mfTMax == 9.0f) << c.mfTMax;
    }
}

TEST(QuorPrimitiveTree, AxisParallelRaysAreTestedByDivision) {
    auto collection = NewCollection();
    collection->beginCollectionConstruction();
    collection->addSphere(SphereAt(0, 0, 0, 1));
    collection->addSphere(SphereAt(5, 0, 0, 1));
    collection->endCollectionConstruction();
    const Quor::LocalRay parallel = Quor::MakeLocalRay(
        LocalRayForm::Segment, *collection->getInverseMatrix(), collection->getSlabAxes(),
        MakeRay(float4(-10, 0, 0, 1), float4(1, 0, 0, 0)));
    // The two exact zero lanes of the direction call for division; the diagonal ray below has no
    // zero lane and does not.
    EXPECT_TRUE(parallel.ray.byDivision);
    RayQueryContext along = MakeRay(float4(-10, 0, 0, 1), float4(1, 0, 0, 0));
    EXPECT_NE(collection->intersects(along, NoRenderContext(), false), nullptr);
    EXPECT_NEAR(along.mfTMax, 9.0f, 1e-5f);
    // Parallel to y beside the boxes' x range: the root is not entered, nothing is written.
    RayQueryContext beside = MakeRay(float4(7, -10, 0, 1), float4(0, 1, 0, 0));
    EXPECT_EQ(collection->intersects(beside, NoRenderContext(), false), nullptr);
    // The boxes span x from -1 to 6 and the ray runs at x = 7. Since the root is not entered, even
    // the cap at 1e12 that a nearest-hit miss otherwise writes must not appear.
    EXPECT_EQ(beside.mfTMax, 1e16f);

    const float k = 1.0f / std::sqrt(3.0f);
    const Quor::LocalRay diagonal = Quor::MakeLocalRay(
        LocalRayForm::Unit, *collection->getInverseMatrix(), collection->getSlabAxes(),
        MakeRay(float4(-10, -10, -10, 1), float4(k, k, k, 0)));
    EXPECT_FALSE(diagonal.ray.byDivision);
}

TEST(QuorPrimitiveTree, MissesLeaveTheRangeAsTheQueryKindSays) {
    auto collection = NewCollection();
    collection->beginCollectionConstruction();
    collection->addSphere(SphereAt(0, 0, 0, 1));
    collection->addSphere(SphereAt(3, 0, 0, 1));
    collection->endCollectionConstruction();
    // Through the root's box between the two spheres.
    const float4 origin(1.5f, 0.0f, -5.0f, 1.0f), direction(0, 0, 1, 0);
    // The spheres cover x from -1 to 1 and from 2 to 4, so x = 1.5 enters the root's box, -1 to 4,
    // and still hits nothing.
    RayQueryContext nearest = MakeRay(origin, direction);
    EXPECT_EQ(collection->intersects(nearest, NoRenderContext(), false), nullptr);
    EXPECT_NEAR(nearest.mfTMax, 1e12f, 1e6f) << "the nearest-hit query writes min(tMax, 1e12)";
    RayQueryContext stacked = MakeRay(origin, direction, 1e-9f, 50.0f);
    EXPECT_EQ(collection->intersectsWithStack(stacked, NoRenderContext(), false), nullptr);
    EXPECT_NEAR(stacked.mfTMax, 50.0f, 1e-3f);
    RayQueryContext shadow = MakeRay(origin, direction, 1e-9f, 50.0f);
    EXPECT_EQ(collection->inShadow(shadow, NoRenderContext()), nullptr);
    // Exact equality, unlike the nearest-hit checks above: a shadow miss must leave the range
    // alone, not write back a rounded copy.
    EXPECT_EQ(shadow.mfTMax, 50.0f);
}

TEST(QuorPrimitiveTree, EmptyRangeFindsNothingAndWritesNothing) {
    auto collection = NewCollection();
    collection->beginCollectionConstruction();
    collection->addSphere(SphereAt(0, 0, 7, 1));           // inside the cut-off span
    collection->addSphere(SphereAt(0, 0, 20, 1));          // beyond it
    collection->addSphere(SphereAt(0, 0, 1.5e12f, 1e9f));  // between the far cap and 2e12
    collection->endCollectionConstruction();
    using Query = Primitive* (PrimitiveCollection::*)(RayQueryContext&, const Quor::RenderContext&,
                                                      bool) const;
    // The four queries share one signature, so a table of member pointers runs each of them over
    // both ranges.
    for (const Query query :
         {&PrimitiveCollection::intersects, &PrimitiveCollection::intersectsWithStack,
          &PrimitiveCollection::intersectsShadow,
          &PrimitiveCollection::intersectsShadowWithStack}) {
        // A clipper left [10, 5]: the unit form would have searched backwards from 10. A start
        // beyond the far cap of 1e12 would be searched backwards the same way.
        for (const auto& [tMin, tMax] : {std::pair{10.0f, 5.0f}, std::pair{2e12f, 1e16f}}) {
            RayQueryContext ray = MakeRay(float4(0, 0, 0, 1), float4(0, 0, 1, 0), tMin, tMax);
            EXPECT_EQ((collection.get()->*query)(ray, NoRenderContext(), false), nullptr);
            EXPECT_EQ(ray.mfTMin, tMin);
            EXPECT_EQ(ray.mfTMax, tMax);
        }
    }
}

TEST(QuorPrimitiveTree, TransparencyRaysSeeNoAnalyticPrimitive) {
    const auto collection = PlacedScene(200, 12);
    int hitsByOrdinaryRays = 0;
    for (RayQueryContext ray : SceneRays(300, 13)) {
        ray.mnKindBits = Quor::kRayKindTransparent;
        // Copied after the bit is set, so the shadow ray keeps it, while the ordinary one clears
        // it and serves as the control.
        RayQueryContext shadow = ray, ordinary = ray;
        ordinary.mnKindBits = 0;
        EXPECT_EQ(collection->intersects(ray, NoRenderContext(), false), nullptr);
        EXPECT_EQ(collection->inShadow(shadow, NoRenderContext()), nullptr);
        hitsByOrdinaryRays += collection->intersects(ordinary, NoRenderContext(), false) != nullptr;
    }
    // Without at least one ordinary hit, the null results above would prove nothing.
    EXPECT_GT(hitsByOrdinaryRays, 0);
}

TEST(QuorPrimitiveTree, EmptyCollectionAnswersNothing) {
    auto collection = NewCollection();
    collection->beginCollectionConstruction();
    collection->endCollectionConstruction();
    RayQueryContext ray = MakeRay(float4(0, 0, 0, 1), float4(0, 0, 1, 0));
    EXPECT_EQ(collection->intersects(ray, NoRenderContext(), false), nullptr);
    EXPECT_EQ(collection->inShadowWithStack(ray, NoRenderContext()), nullptr);
    // One ray serves both queries because neither may write to it. It keeps 1e16 rather than 1e12,
    // as there is no root to enter.
    EXPECT_EQ(ray.mfTMax, 1e16f);
    EXPECT_TRUE(collection->buildBVH());
}

// A small build as the bridge makes one: spheres, a closed cone polyline and an open cylinder
// chain; answers the number of primitives made.
int SmallBuild(PrimitiveCollection& collection) {
    collection.beginCollectionConstruction();
    collection.setLineProperties(1.0f, 1.5f);
    for (int i = 0; i < 3; ++i)
        collection.addSphere(SphereAt(static_cast<float>(i), 0, 0, 0.4f));
    // Closed, so the last point joins the first and four points give four cones. The open chain
    // below gives nine cylinders from ten points.
    collection.beginConePolyline(true);
    for (int i = 0; i < 4; ++i)
        collection.addConePolyPoint(quor_test::Point(0, static_cast<float>(i), 3, 0.2f + 0.1f * i));
    collection.endConePolyline();
    collection.beginCylinderPolyline(false);
    for (int i = 0; i < 10; ++i)
        collection.addCylinderPoint(quor_test::Point(static_cast<float>(i), 4, 0, 0.3f));
    collection.endCylinderPolyline();
    collection.endCollectionConstruction();
    return collection.getNumberOfPrimitives();
}

TEST(QuorPrimitiveTree, FailingEachAllocationOfASmallBuildInTurnIsSurvived) {
    int failAt = 1;
    // Each round repeats the whole build with a later allocation failing. If a full round makes 30
    // allocations, rounds 1 to 30 each meet a failure and round 31 ends the loop.
    for (;; ++failAt) {
        quor_test::CountingAllocator allocator;
        quor_test::ScopedGlobalAllocator scoped(&allocator);
        allocator.failAllocation(failAt);
        Quor::Ref<PrimitiveCollection> collection(new PrimitiveCollection);
        // The failure can hit the collection object itself, which leaves the reference empty and
        // nothing to query.
        if (collection) {
            try {
                SmallBuild(*collection);
            } catch (int thrown) {
                // A failure inside the build may surface as a thrown int, and -1 is the one value
                // accepted. Finishing without a throw is fine too.
                EXPECT_EQ(thrown, -1);
            }
            // Whatever was built answers queries without harm.
            RayQueryContext ray = MakeRay(float4(1, -5, 0, 1), float4(0, 1, 0, 0));
            // The results are ignored: after a partial build it is not known what should be hit,
            // only that each walk must come back.
            collection->intersects(ray, NoRenderContext(), false);
            collection->intersectsWithStack(ray, NoRenderContext(), false);
            collection->inShadow(ray, NoRenderContext());
            collection->inShadowWithStack(ray, NoRenderContext());
        }
        // Released while the counting allocator is still installed, so the memory goes back to the
        // allocator that gave it.
        collection.reset();
        if (allocator.allocations() < failAt) break;  // the build no longer reached the failure
    }
    // Leaving the loop above 20 means at least twenty different allocations were made to fail.
    EXPECT_GT(failAt, 20);

    // A build outside the loop, without the forced failure, confirms that the sequence makes all
    // 16 primitives.
    auto complete = NewCollection();
    EXPECT_EQ(SmallBuild(*complete), 3 + 4 + 9);
}

}  // namespace
