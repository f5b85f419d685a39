// The primitive tree's exact layout: its nodes, their bounds bit for bit and the order in which
// the build leaves the list. Queries only see the tree through its layout, so any speed-up of the
// build must leave these unchanged.
//
// Random collections are pinned by a hash of the layout taken from the plain build: a one-pass
// range fold and a median partition of the primitive pointers by centroid, which is also the
// oracle for inputs full of equal centroids, whose split the partition alone decides.

#include "engine/quor/src/primitive/QuorBVHP.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include "engine/quor/src/primitive/QuorPrimitiveCollection.h"
#include "tests/engine/quor/primitive/QuorPrimitiveTestKit.h"

namespace {

using Quor::float4;
using Quor::Primitive;
using quor_test::NewCollection;
using quor_test::Point;
using quor_test::SphereAt;

using Tree = Quor::BVHP<Primitive>;

// Floats from the generator's raw words, so that a seed gives the same collection with every
// standard library.
float Uniform(std::mt19937& random, float lo, float hi) {
    return lo + (hi - lo) * static_cast<float>(random() >> 8) * 0x1p-24f;
}

// Spheres, two-point cones and cylinders, and an open cylinder polyline of a few points, in turn.
void AddMixedPrimitives(Quor::PrimitiveCollection& collection, int count, std::mt19937& random) {
    for (int made = 0; made < count;) {
        const float x = Uniform(random, -30, 30), y = Uniform(random, -30, 30),
                    z = Uniform(random, -10, 10), r = Uniform(random, 0.05f, 0.8f);
        switch (random() % 4) {
            case 0:
                collection.addSphere(SphereAt(x, y, z, r));
                ++made;
                break;
            case 1:
                collection.beginConePolyline(false);
                collection.addConePolyPoint(Point(x, y, z, r));
                collection.addConePolyPoint(Point(x + Uniform(random, -2, 2),
                                                  y + Uniform(random, -2, 2), z,
                                                  Uniform(random, 0.05f, 0.8f)));
                collection.endConePolyline();
                ++made;
                break;
            default: {
                const int points = 2 + static_cast<int>(random() % 6);
                collection.beginCylinderPolyline(false);
                float px = x, py = y;
                for (int p = 0; p < points && made + p - 1 < count; ++p) {
                    collection.addCylinderPoint(Point(px, py, z, r));
                    px += Uniform(random, -3, 3);
                    py += Uniform(random, -3, 3);
                }
                const int before = collection.getNumberOfPrimitives();
                collection.endCylinderPolyline();
                made += collection.getNumberOfPrimitives() - before;
                break;
            }
        }
    }
}

// Rows of touching road segments on a grid, as a printed layer lays them: whole rows and
// columns share a centroid coordinate.
void AddRoadGrid(Quor::PrimitiveCollection& collection, int rows, int segments) {
    for (int r = 0; r < rows; ++r) {
        collection.beginCylinderPolyline(false);
        for (int i = 0; i <= segments; ++i)
            collection.addCylinderPoint(Point(0.5f * i, 0.5f * r, 2.0f, 0.25f));
        collection.endCylinderPolyline();
    }
}

// Each node's four vectors bit for bit (the link lane included), then for every list position
// the primitive's place in the order of construction.
struct Layout {
    std::vector<uint32_t> nodeBits;
    std::vector<int> listOrder;
    bool operator==(const Layout&) const = default;
};

void AppendBits(std::vector<uint32_t>& bits, const float4& v) {
    for (int k = 0; k < 4; ++k)
        bits.push_back(std::bit_cast<uint32_t>(v[k]));
}

Layout LayoutOf(const Tree& tree, const std::vector<Primitive*>& list,
                const std::unordered_map<const Primitive*, int>& madeAs) {
    Layout layout;
    for (int i = 0; i < tree.nodeCount(); ++i) {
        AppendBits(layout.nodeBits, tree.box(i).boundsMin);
        AppendBits(layout.nodeBits, tree.box(i).boundsMax);
        AppendBits(layout.nodeBits, tree.slabs(i).slabMin);
        AppendBits(layout.nodeBits, tree.slabs(i).slabMax);
    }
    for (const Primitive* primitive : list)
        layout.listOrder.push_back(madeAs.at(primitive));
    return layout;
}

uint64_t Fnv1a(const Layout& layout) {
    uint64_t hash = 0xcbf29ce484222325ull;
    const auto mix = [&hash](uint32_t word) {
        for (int b = 0; b < 4; ++b) {
            hash ^= (word >> (8 * b)) & 0xffu;
            hash *= 0x100000001b3ull;
        }
    };
    for (const uint32_t word : layout.nodeBits)
        mix(word);
    for (const int place : layout.listOrder)
        mix(static_cast<uint32_t>(place));
    return hash;
}

// A collection's primitives in their order of construction, and that order by primitive.
struct Made {
    Quor::Ref<Quor::PrimitiveCollection> collection = NewCollection();
    std::vector<Primitive*> list;
    std::unordered_map<const Primitive*, int> madeAs;

    void Record() {
        for (int i = 0; i < collection->getNumberOfPrimitives(); ++i) {
            list.push_back(collection->getPrimitive(i));
            madeAs[list.back()] = i;
        }
    }
};

// The plain build: every inner node folds its range once in its present order, then the range
// is partitioned at its middle by the centroid on the box's longest axis (ties to the later
// axis).
Layout PlainBuildLayout(std::vector<Primitive*> list,
                        const std::unordered_map<const Primitive*, int>& madeAs) {
    const int n = static_cast<int>(list.size());
    const gml::Matrix4f axes = Tree::SlabAxes();
    std::vector<float4> lo(2 * n - 1), hi(2 * n - 1), slo(2 * n - 1), shi(2 * n - 1);
    std::vector<int> link(2 * n - 1);
    struct Range {
        int node, begin, end;
    };
    std::vector<Range> pending = {{0, 0, n}};
    int nextFree = 1;
    while (!pending.empty()) {
        const Range range = pending.back();
        pending.pop_back();
        const int i = range.node;
        if (range.end - range.begin == 1) {
            const Primitive& leaf = *list[range.begin];
            lo[i] = leaf.getBoundsMin();
            hi[i] = leaf.getBoundsMax();
            slo[i] = leaf.getSlabMin(axes);
            shi[i] = leaf.getSlabMax(axes);
            link[i] = -1 - range.begin;
            continue;
        }
        lo[i] = slo[i] = float4::Splat(1e16f);
        hi[i] = shi[i] = float4::Splat(-1e16f);
        for (int p = range.begin; p < range.end; ++p) {
            lo[i] = gml::Min(lo[i], list[p]->getBoundsMin());
            hi[i] = gml::Max(hi[i], list[p]->getBoundsMax());
            slo[i] = gml::Min(slo[i], list[p]->getSlabMin(axes));
            shi[i] = gml::Max(shi[i], list[p]->getSlabMax(axes));
        }
        link[i] = nextFree;
        nextFree += 2;
        const float4 extent = hi[i] - lo[i];
        const int axis = extent[0] <= extent[1] ? (extent[1] <= extent[2] ? 2 : 1)
                                                : (extent[0] <= extent[2] ? 2 : 0);
        const auto key = [axis](const Primitive* p) {
            const float c = p->getCentroid()[axis];
            return std::isnan(c) ? INFINITY : c;
        };
        const int middle = range.begin + (range.end - range.begin + 1) / 2;
        std::nth_element(
            list.begin() + range.begin, list.begin() + middle, list.begin() + range.end,
            [&key](const Primitive* a, const Primitive* b) { return key(a) < key(b); });
        pending.push_back({link[i], range.begin, middle});
        pending.push_back({link[i] + 1, middle, range.end});
    }
    Layout layout;
    for (int i = 0; i < 2 * n - 1; ++i) {
        float4 boundsMin = lo[i];
        boundsMin[3] = std::bit_cast<float>(link[i]);
        AppendBits(layout.nodeBits, boundsMin);
        AppendBits(layout.nodeBits, hi[i]);
        AppendBits(layout.nodeBits, slo[i]);
        AppendBits(layout.nodeBits, shi[i]);
    }
    for (const Primitive* primitive : list)
        layout.listOrder.push_back(madeAs.at(primitive));
    return layout;
}

TEST(QuorPrimitiveTreeLayout, RandomCollectionsKeepTheirPinnedLayout) {
    struct Case {
        int count;
        uint32_t seed;
        uint64_t hash;
    };
    const Case cases[] = {
        {1, 1, 0x221ade7d28baf72d},    {2, 2, 0x436fb4b0077aafd3},
        {3, 3, 0x12086edf5bb01448},    {5, 4, 0xfa11a0f924d41342},
        {17, 5, 0xc45acd0a0494e5cb},   {1000, 6, 0x415a62a57a861946},
        {4099, 7, 0x3a384ab2d04308c2}, {65537, 8, 0xc0217c805b398b91},
    };
    for (const Case& c : cases) {
        std::mt19937 random(c.seed);
        Made made;
        made.collection->beginCollectionConstruction();
        AddMixedPrimitives(*made.collection, c.count, random);
        made.Record();
        ASSERT_EQ(static_cast<int>(made.list.size()), c.count);
        made.collection->endCollectionConstruction();

        const Tree& tree = made.collection->getTree();
        std::vector<Primitive*> built;
        for (int i = 0; i < c.count; ++i)
            built.push_back(made.collection->getPrimitive(i));
        const Layout layout = LayoutOf(tree, built, made.madeAs);
        EXPECT_EQ(Fnv1a(layout), c.hash)
            << c.count << " primitives: 0x" << std::hex << Fnv1a(layout);
        EXPECT_TRUE(layout == PlainBuildLayout(made.list, made.madeAs)) << c.count;
    }
}

TEST(QuorPrimitiveTreeLayout, EqualCentroidsSplitAsThePlainBuildSplitsThem) {
    const struct { int rows, segments; } grids[] = {{1, 9}, {4, 4}, {7, 30}, {33, 33}, {100, 101}};
    for (const auto& grid : grids) {
        Made made;
        made.collection->beginCollectionConstruction();
        AddRoadGrid(*made.collection, grid.rows, grid.segments);
        made.Record();
        const Layout expected = PlainBuildLayout(made.list, made.madeAs);

        std::vector<Primitive*> list = made.list;
        Tree tree;
        ASSERT_TRUE(tree.build(list));
        EXPECT_TRUE(LayoutOf(tree, list, made.madeAs) == expected)
            << grid.rows << " rows of " << grid.segments;
    }
}

// Trees this large are split over the worker pool: the same tree, whatever the threads.
TEST(QuorPrimitiveTreeLayoutThreaded, WorkersBuildThePlainTree) {
    for (int round = 0; round < 2; ++round) {
        std::mt19937 random(90 + round);
        Made made;
        made.collection->beginCollectionConstruction();
        if (round == 0)
            AddMixedPrimitives(*made.collection, 40000, random);
        else
            AddRoadGrid(*made.collection, 300, 150);
        made.Record();
        const Layout expected = PlainBuildLayout(made.list, made.madeAs);

        std::vector<Primitive*> list = made.list;
        Tree tree;
        ASSERT_TRUE(tree.build(list));
        EXPECT_TRUE(LayoutOf(tree, list, made.madeAs) == expected) << round;
    }
}

}  // namespace
