/*
 * Checks the vertex welder against a slow reference that compares all pairs, and against maps
 * written out by hand. Lists of points, fixed or drawn from a fixed seed, become meshes without
 * polygons. WeldMesh then records its merges in mesh->weldMap, where entry i names the vertex that
 * vertex i welds into. The tests read that array back as a vector and compare it whole, so a wrong
 * target fails just as a missed merge does. The last test welds while allocations fail, and there
 * the map may be absent or hold other merges but must stay well formed.
 */
#include "scene/source/KivMeshVertexWelder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

#include "base/source/KivAlloc.h"
#include "scene/source/KivMesh.h"
#include "tests/scene/CountingAllocatorHooks.h"
#include "tests/scene/MeshShapes.h"

namespace {

using MeshShapes::Point;

// The largest distance, in mesh units, at which two vertices weld; a gap of exactly this size
// still counts. The planted copies below are sized as shares of it.
constexpr double kTolerance = 1e-7;

// The welding rules applied literally, over all pairs.
std::vector<int32_t> BruteForceWeld(const std::vector<Point>& p) {
    std::vector<int32_t> map(p.size());
    std::iota(map.begin(), map.end(), 0);
    for (std::size_t i = 0; i < p.size(); ++i) {
        // A vertex that was absorbed absorbs nothing itself. Without this skip, merges would chain
        // and a vertex could end up farther than the tolerance from its target.
        if (map[i] != static_cast<int32_t>(i)) continue;
        for (std::size_t j = i + 1; j < p.size(); ++j) {
            // The first absorber wins. As i ascends, a vertex within reach of two surviving
            // vertices goes to the one with the lower index.
            if (map[j] != static_cast<int32_t>(j)) continue;
            double sq = 0;
            for (int a = 0; a < 3; ++a) {
                // Subtracting in double keeps the difference from being rounded to float before it
                // is squared and compared with 1e-14.
                const double d = static_cast<double>(p[j][a]) - p[i][a];
                sq += d * d;
            }
            // With a NaN or infinite coordinate, sq becomes NaN or infinite and the comparison is
            // false, so such a vertex keeps its own index on either side of the pair.
            if (sq <= kTolerance * kTolerance) map[j] = static_cast<int32_t>(i);
        }
    }
    return map;
}

// No polygons are passed, because these tests look at vertex positions and the weld map alone.
std::unique_ptr<KivMesh> Cloud(const std::vector<Point>& points) {
    return MeshShapes::FromPolygons(points, {});
}

// A missing map gives an empty vector, which differs from an identity map, so a test that expects
// entries cannot pass by accident.
std::vector<int32_t> WeldMap(const KivMesh& mesh) {
    if (mesh.weldMap == nullptr) return {};
    return std::vector<int32_t>(mesh.weldMap, mesh.weldMap + mesh.vertexCount);
}

bool AnyMerge(const std::vector<int32_t>& map) {
    for (std::size_t i = 0; i < map.size(); ++i)
        if (map[i] != static_cast<int32_t>(i)) return true;
    return false;
}

// A random cloud with `extent` and `centre`, planted with exact copies, copies moved in a
// random direction by a share of the tolerance on both sides of it, short chains along an
// axis, and a group at the centre of the cloud's box (a corner of every octree cell that
// contains it).
std::vector<Point> PlantedCloud(std::mt19937& rng, int count, float extent, Point centre) {
    // Offsets stay within half the extent, so the two corners added below bound the random points.
    std::uniform_real_distribution<float> u(-extent / 2, extent / 2);
    std::vector<Point> points;
    for (int i = 0; i < count; ++i)
        points.push_back({centre[0] + u(rng), centre[1] + u(rng), centre[2] + u(rng)});
    // Fix the box: two opposite corners.
    points.push_back({centre[0] - extent / 2, centre[1] - extent / 2, centre[2] - extent / 2});
    points.push_back({centre[0] + extent / 2, centre[1] + extent / 2, centre[2] + extent / 2});
    Point boxCentre;
    for (int a = 0; a < 3; ++a) {
        const float lo = centre[a] - extent / 2, hi = centre[a] + extent / 2;
        // Built from the same rounded float corners as the two points above. Using centre directly
        // could miss the middle of the box by a rounding step.
        boxCentre[a] = (lo + hi) * 0.5f;
    }

    std::normal_distribution<float> g;
    // Limited to the first count points, so plants start from random points and not from the
    // corners or from earlier plants.
    std::uniform_int_distribution<int> pick(0, count - 1);
    const double shares[] = {0.0, 0.3, 0.9, 0.999, 1.001, 1.2, 2.0};
    for (int k = 0; k < count / 4; ++k) {
        const Point base = points[static_cast<std::size_t>(pick(rng))];
        // Three normal draws divided by their length give a direction that favours no axis; r then
        // sets how far the copy moves.
        float d[3] = {g(rng), g(rng), g(rng)};
        const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // The shares are used in turn: 0.0 plants an exact copy, 0.999 one at 9.99e-8, just inside
        // the tolerance, and 1.001 one just outside. Rounding to float can shift these where
        // coordinates are large.
        const double r = kTolerance * shares[k % std::size(shares)];
        Point moved;
        for (int a = 0; a < 3; ++a)
            moved[a] = static_cast<float>(base[a] + r * d[a] / length);
        points.push_back(moved);
        if (k % 5 == 0) points.push_back(base);
    }
    for (int k = 0; k < 8; ++k) {  // chains: each link within the tolerance of the last
        Point p = points[static_cast<std::size_t>(pick(rng))];
        for (int link = 0; link < 4; ++link) {
            points.push_back(p);
            // Before rounding, the four links lie at 0, 6e-8, 1.2e-7 and 1.8e-7. Neighbours are
            // within reach but points two links apart are not, so the merges depend on which link
            // has the lowest index.
            p[k % 3] += static_cast<float>(0.6 * kTolerance);
        }
    }
    for (int k = 0; k < 4; ++k)
        points.push_back(boxCentre);
    points.push_back(
        {boxCentre[0] + static_cast<float>(0.5 * kTolerance), boxCentre[1], boxCentre[2]});
    // Shuffling matters because the lowest index absorbs: a plant may now come before the point it
    // was copied from.
    std::shuffle(points.begin(), points.end(), rng);
    return points;
}

TEST(KivMeshVertexWelder, MatchesTheRulesAppliedToEveryPair) {
    struct Case {
        unsigned seed;
        int count;
        float extent;
        Point centre;
    };
    // Small extents keep float spacing far below the tolerance, so that near-tolerance
    // plants survive rounding; the large ones weld exact copies only.
    const Case cases[] = {
        {1, 2000, 2e-5f, {0, 0, 0}},     {2, 3000, 1e-4f, {3e-4f, -1e-4f, 0}},
        {3, 1500, 1e-3f, {0, 0, 1e-3f}}, {4, 2000, 20.0f, {5, -7, 1}},
        {5, 500, 1e-6f, {0, 0, 0}},  // dense: many groups
    };
    for (const Case& c : cases) {
        std::mt19937 rng(c.seed);
        const std::vector<Point> points = PlantedCloud(rng, c.count, c.extent, c.centre);
        const std::unique_ptr<KivMesh> mesh = Cloud(points);
        KivMeshVertexWelder welder;
        ASSERT_TRUE(welder.WeldMesh(mesh.get()));
        const std::vector<int32_t> expected = BruteForceWeld(points);
        // Guards the comparison below. Without merges the welder leaves weldMap null and WeldMap
        // returns an empty vector, while the reference would return an identity map.
        ASSERT_TRUE(AnyMerge(expected)) << "seed " << c.seed;
        EXPECT_EQ(WeldMap(*mesh), expected) << "seed " << c.seed;
    }
}

// A soup as a host hands it over, one vertex per corner: every point several times, some
// copies moved by a share of the tolerance, signed zeros and non-finite copies among them.
TEST(KivMeshVertexWelder, ASoupOfCopiesMatchesTheRulesAppliedToEveryPair) {
    std::mt19937 rng(31);
    std::uniform_real_distribution<float> u(-1e-5f, 1e-5f);
    std::uniform_int_distribution<int> copies(1, 6);
    const float nan = std::nanf(""), inf = INFINITY;
    // The two zeros differ in their bits but lie at distance 0, so they have to weld. The NaN and
    // infinite points must each stay alone, though exact copies follow.
    std::vector<Point> points = {{0.0f, 0, 0}, {-0.0f, 0, 0}, {nan, 1, 1}, {inf, 1, 1}};
    for (int i = 0; i < 1500; ++i) {
        const Point p = {u(rng), u(rng), u(rng)};
        for (int c = copies(rng); c > 0; --c)
            points.push_back(p);
        // This copy lies 7e-8 away in x, inside the tolerance; the one below lies 1.3e-7 away in
        // y, outside it.
        if (i % 7 == 0) points.push_back({p[0] + static_cast<float>(0.7 * kTolerance), p[1], p[2]});
        if (i % 11 == 0)
            points.push_back({p[0], p[1] - static_cast<float>(1.3 * kTolerance), p[2]});
    }
    for (int c = 0; c < 3; ++c)
        points.insert(points.end(), {{-0.0f, 0, 0}, {0.0f, 0, 0}, {nan, 1, 1}, {inf, 1, 1}});
    std::shuffle(points.begin(), points.end(), rng);
    const std::unique_ptr<KivMesh> mesh = Cloud(points);
    KivMeshVertexWelder welder;
    ASSERT_TRUE(welder.WeldMesh(mesh.get()));
    EXPECT_EQ(WeldMap(*mesh), BruteForceWeld(points));
}

TEST(KivMeshVertexWelder, MergesDoNotChain) {
    // Vertex 1 is 6e-8 from vertex 0 and merges into it. Vertex 2 is equally close to vertex 1 but
    // 1.2e-7 from vertex 0, so it survives.
    const std::unique_ptr<KivMesh> mesh = Cloud({{0, 0, 0}, {6e-8f, 0, 0}, {1.2e-7f, 0, 0}});
    KivMeshVertexWelder welder;
    ASSERT_TRUE(welder.WeldMesh(mesh.get()));
    EXPECT_EQ(WeldMap(*mesh), (std::vector<int32_t>{0, 0, 2}));
}

TEST(KivMeshVertexWelder, OneRepeatedPointWeldsIntoItsFirstVertex) {
    // Points at one position cannot be told apart by dividing space, however finely, and their
    // bounding box has no extent.
    const std::vector<Point> points(40, Point{1.5f, -2.0f, 7.0f});
    const std::unique_ptr<KivMesh> mesh = Cloud(points);
    KivMeshVertexWelder welder;
    ASSERT_TRUE(welder.WeldMesh(mesh.get()));
    EXPECT_EQ(WeldMap(*mesh), std::vector<int32_t>(40, 0));
}

TEST(KivMeshVertexWelder, WithoutMergesAnEarlierMapStaysAsItWas) {
    const std::unique_ptr<KivMesh> mesh = Cloud({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    KivMeshVertexWelder welder;
    ASSERT_TRUE(welder.WeldMesh(mesh.get()));
    EXPECT_EQ(mesh->weldMap, nullptr);

    mesh->weldMap = static_cast<int32_t*>(KIV_ALLOC(3 * sizeof(int32_t), true));
    // The points are at least 1 apart, so no weld could produce this map; any rewrite by the
    // welder would show.
    const int32_t earlier[3] = {0, 0, 1};
    std::memcpy(mesh->weldMap, earlier, sizeof(earlier));
    ASSERT_TRUE(welder.WeldMesh(mesh.get()));
    EXPECT_EQ(WeldMap(*mesh), (std::vector<int32_t>{0, 0, 1}));
}

TEST(KivMeshVertexWelder, IgnoresTheMeshTransformAndChangesNoPosition) {
    const std::vector<Point> points = {{0, 0, 0}, {1, 1, 1}, {5e-8f, 0, 0}, {1, 1, 1}};
    const std::unique_ptr<KivMesh> mesh = Cloud(points);
    mesh->hasTransform = 1;
    // Scaled by 1000, the gap of 5e-8 between vertices 0 and 2 would grow to 5e-5 and they would
    // no longer merge, so the expected map shows that raw positions are compared.
    const float scale1000[4][4] = {{1000, 0, 0, 0}, {0, 1000, 0, 0}, {0, 0, 1000, 0}, {0, 0, 0, 1}};
    std::memcpy(mesh->transform, scale1000, sizeof(scale1000));
    KivMeshVertexWelder welder;
    ASSERT_TRUE(welder.WeldMesh(mesh.get()));
    EXPECT_EQ(WeldMap(*mesh), (std::vector<int32_t>{0, 1, 0, 1}));
    // Comparing bytes also catches a change between equal values, such as the sign of a zero. The
    // merged vertex 2 keeps its own x of 5e-8.
    for (std::size_t i = 0; i < points.size(); ++i)
        EXPECT_EQ(0, std::memcmp(mesh->vertices[i], points[i].data(), sizeof(float[3])));
}

TEST(KivMeshVertexWelder, NonFiniteVerticesNeitherMergeNorAbsorb) {
    const float nan = std::nanf(""), inf = INFINITY;
    const std::vector<Point> points = {{nan, 0, 0}, {nan, 0, 0}, {inf, 0, 0}, {inf, 0, 0},
                                       {0, 0, 0},   {0, 0, 0},   {0, nan, 0}};
    const std::unique_ptr<KivMesh> mesh = Cloud(points);
    KivMeshVertexWelder welder;
    ASSERT_TRUE(welder.WeldMesh(mesh.get()));
    EXPECT_EQ(WeldMap(*mesh), (std::vector<int32_t>{0, 1, 2, 3, 4, 4, 6}));
}

TEST(KivMeshVertexWelder, AMeshWithoutVerticesIsLeftAlone) {
    KivMesh empty;
    KivMeshVertexWelder welder;
    EXPECT_TRUE(welder.WeldMesh(&empty));
    EXPECT_EQ(empty.weldMap, nullptr);
    // A null mesh counts as success, like an empty one.
    EXPECT_TRUE(welder.WeldMesh(nullptr));
}

// Under any failing allocation the map is either absent (false) or obeys the map's
// invariants, and nothing leaks.
TEST(KivMeshVertexWelder, SurvivesEveryAllocationFailure) {
    std::mt19937 rng(9);
    const std::vector<Point> points = PlantedCloud(rng, 400, 1e-5f, {0, 0, 0});
    const std::vector<int32_t> expected = BruteForceWeld(points);
    ExpectCleanUnderEachAllocationFailure([&](CountingAllocatorHooks& hooks) {
        std::unique_ptr<KivMesh> mesh;
        // Set-up runs inside Reliably, so the mesh exists and the failure under test falls in the
        // welding.
        hooks.Reliably([&] { mesh = Cloud(points); });
        KivMeshVertexWelder welder;
        const bool welded = welder.WeldMesh(mesh.get());
        // There are three outcomes. False requires a failed allocation and no map; true without a
        // failure requires the exact map; true despite a failure allows a missing or different
        // map, which is then checked for form alone.
        if (!welded) {
            EXPECT_TRUE(hooks.FailureHappened());
            EXPECT_EQ(mesh->weldMap, nullptr);
        } else if (!hooks.FailureHappened()) {
            EXPECT_EQ(WeldMap(*mesh), expected);
        } else if (mesh->weldMap != nullptr) {
            for (int v = 0; v < mesh->vertexCount; ++v) {
                const int32_t r = mesh->weldMap[v];
                // Targets never point forwards, and a target maps to itself, so one lookup reaches
                // the surviving vertex. In {0, 0, 2}, vertex 1 leads to 0 and stops there.
                ASSERT_LE(r, v);
                ASSERT_EQ(mesh->weldMap[r], r);
            }
        }
        mesh.reset();
    });
}

}  // namespace
