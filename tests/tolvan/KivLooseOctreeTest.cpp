#include "tolvan/inc/KivLooseOctree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "tests/tolvan/ScopedFailingAllocations.h"

namespace {

using Octree = KivLooseOctree<unsigned int, true>;
using Vec3 = Octree::Vec3;

// Grid coordinates equal world coordinates: the unit cube at the origin.
KivGrid3DSettings UnitCube(int depth) {
    KivGrid3DSettings s;
    s.Set(1, 1, 1, 0.5f, 0.5f, 0.5f, depth, 1, 1, 1);
    s.SetBoundary(0, 0, 0);
    return s;
}

std::unique_ptr<Octree> MakeOctree(float looseness, int depth) {
    auto tree = std::make_unique<Octree>(looseness);
    EXPECT_TRUE(tree->SetGridSettings(UnitCube(depth)));
    return tree;
}

bool Insert(Octree& tree, unsigned int id, const Vec3& p, const Vec3& e = Vec3(0, 0, 0)) {
    return tree.InsertDataToCellAtGridPos(id, tree.Root(), Octree::RootCentre(), p, e);
}

std::vector<unsigned int> Query(const Octree& tree, const Vec3& p, float radius) {
    std::vector<unsigned int> out;
    tree.GetAllCellDataAroundGridPoint(tree.Root(), Octree::RootCentre(), 1.0f, radius, p, out);
    return out;
}
std::vector<unsigned int> QueryNear(const Octree& tree, const Vec3& p, float radius) {
    std::vector<unsigned int> out;
    tree.GetCellDataNearGridPoint(tree.Root(), Octree::RootCentre(), 1.0f, radius, p, out);
    return out;
}

// The distance from a point to an axis-aligned box given by centre and full size.
float DistanceToBox(const Vec3& q, const Vec3& centre, const Vec3& extent) {
    float sq = 0.0f;
    for (int a = 0; a < 3; ++a) {
        const float d = std::max(0.0f, std::fabs(q[a] - centre[a]) - extent[a] / 2);
        sq += d * d;
    }
    return std::sqrt(sq);
}

TEST(KivLooseOctree, QueriesFindEveryElementInReachOnceAndLittleElse) {
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (float looseness : {0.0f, 0.5f}) {
        auto tree = MakeOctree(looseness, 10);
        std::vector<Vec3> position, extent;
        for (unsigned int i = 0; i < 4000; ++i) {
            position.emplace_back(unit(rng), unit(rng), unit(rng));
            const float e = i % 3 == 0 ? 0.0f : 0.02f * unit(rng);
            extent.emplace_back(e, e * unit(rng), e);
            ASSERT_TRUE(Insert(*tree, i, position[i], extent[i]));
        }
        size_t returned = 0, returnedNear = 0;
        for (int q = 0; q < 200; ++q) {
            const Vec3 p(unit(rng), unit(rng), unit(rng));
            const float radius = q % 4 == 0 ? 0.0f : 0.03f * unit(rng);
            std::vector<unsigned int> found = Query(*tree, p, radius);
            std::vector<unsigned int> near = QueryNear(*tree, p, radius);
            returned += found.size();
            returnedNear += near.size();
            for (std::vector<unsigned int>* result : {&found, &near}) {
                std::sort(result->begin(), result->end());
                EXPECT_EQ(std::adjacent_find(result->begin(), result->end()), result->end());
                for (unsigned int i = 0; i < position.size(); ++i)
                    if (DistanceToBox(p, position[i], extent[i]) <= radius) {
                        ASSERT_TRUE(std::binary_search(result->begin(), result->end(), i))
                            << "element " << i << " missed, looseness " << looseness
                            << (result == &near ? ", box query" : ", sphere query");
                    }
            }
        }
        EXPECT_LT(returned / 200.0, 0.05 * position.size()) << "looseness " << looseness;
        // A box lies inside its circumscribed sphere: the box query keeps fewer cells.
        EXPECT_LT(returnedNear, returned) << "looseness " << looseness;
    }
}

// Every cell of the tree in visiting order, each with whether it has children and its values.
std::vector<std::vector<unsigned int>> Layout(const Octree& tree) {
    std::vector<std::vector<unsigned int>> cells;
    tree.VisitSubtree(tree.Root(), [&](unsigned int cell) {
        std::vector<unsigned int> entry = {cell, tree.HasChildren(cell) ? 1u : 0u};
        tree.ForEachInCell(cell, [&](unsigned int v) { entry.push_back(v); });
        cells.push_back(std::move(entry));
    });
    return cells;
}

// Inserting through the cursor builds the tree, cell for cell and entry for entry, that
// inserting each point from the root builds: for points in spatial order (where the cursor
// skips most of each path), in random order, on centre planes and the cube's faces, outside
// the cube, piled up at the depth limit, and in a loose tree (where it always starts at the
// root).
TEST(KivLooseOctree, PointCursorBuildsTheTreeOfInsertsFromTheRoot) {
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<Vec3> lattice, scattered, special;
    for (int z = 0; z < 8; ++z)
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                lattice.emplace_back((x + 0.3f * unit(rng)) / 20, (y + 0.3f * unit(rng)) / 20,
                                     (z + 0.3f * unit(rng)) / 8);
    for (int i = 0; i < 3000; ++i)
        scattered.emplace_back(unit(rng), unit(rng), unit(rng));
    for (float a : {0.0f, 0.25f, 0.5f, 0.625f, 1.0f})
        for (float b : {0.0f, 0.5f, 0.75f, 1.0f})
            for (int copy = 0; copy < 3; ++copy)
                special.emplace_back(a, b, copy == 2 ? 0.5f : a);
    for (int i = 0; i < 9; ++i)
        special.emplace_back(0.3f, 0.3f, 0.3f);  // more than a leaf holds, at one place
    special.emplace_back(-0.1f, 0.5f, 0.5f);
    special.emplace_back(0.5f, 1.2f, 0.5f);
    special.emplace_back(std::nanf(""), 0.5f, 0.5f);
    special.insert(special.end(), lattice.begin(), lattice.begin() + 400);
    struct Case {
        const char* name;
        const std::vector<Vec3>* points;
        float looseness;
    };
    for (const Case& c : {Case{"lattice", &lattice, 0.0f}, Case{"scattered", &scattered, 0.0f},
                          Case{"special", &special, 0.0f}, Case{"loose", &lattice, 0.5f}}) {
        SCOPED_TRACE(c.name);
        auto fromRoot = MakeOctree(c.looseness, 6);
        auto withCursor = MakeOctree(c.looseness, 6);
        Octree::PointCursor cursor(*withCursor);
        for (unsigned int i = 0; i < c.points->size(); ++i) {
            ASSERT_TRUE(Insert(*fromRoot, i, (*c.points)[i]));
            ASSERT_TRUE(cursor.Insert(i, (*c.points)[i]));
        }
        EXPECT_GT(Layout(*fromRoot).size(), 8u);
        EXPECT_EQ(Layout(*withCursor), Layout(*fromRoot));
    }
}

// The path query answers only where no other cell could hold an element in reach, and then
// holds every element in reach; elsewhere (near a leaf's side, in a loose tree) it leaves the
// list alone.
TEST(KivLooseOctree, PathQueryAnswersWellInsideLeavesWithEveryElementInReach) {
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    auto tree = MakeOctree(0.0f, 10);
    // Pairs of elements a little apart, so that many queries have a neighbour in reach and
    // some of those neighbours lie across a leaf's side.
    std::vector<Vec3> position, extent;
    std::uniform_real_distribution<float> nudge(-0.001f, 0.001f);
    for (unsigned int i = 0; i < 4000; ++i) {
        if (i % 2 == 0) {
            position.emplace_back(unit(rng), unit(rng), unit(rng));
        } else {
            const Vec3& twin = position[i - 1];
            position.emplace_back(twin[0] + nudge(rng), twin[1] + nudge(rng), twin[2] + nudge(rng));
        }
        const float e = i % 3 == 0 ? 0.0f : 0.002f * unit(rng);
        extent.emplace_back(e, e * unit(rng), e);
        ASSERT_TRUE(Insert(*tree, i, position[i], extent[i]));
    }
    const std::vector<unsigned int> marker = {123456u};
    int answered = 0;
    for (int q = 0; q < 2000; ++q) {
        // Half the queries sit on elements, as the welder's do.
        const Vec3 p = q % 2 == 0 ? position[static_cast<std::size_t>(q) % position.size()]
                                  : Vec3(unit(rng), unit(rng), unit(rng));
        const float radius = q % 4 < 2 ? 0.0f : 0.004f * unit(rng);
        std::vector<unsigned int> found = marker;
        if (!tree->GetCellDataOnPathToGridPoint(radius, p, found)) {
            EXPECT_EQ(found, marker);
            continue;
        }
        ++answered;
        ASSERT_EQ(found.front(), marker.front());
        std::sort(found.begin(), found.end());
        EXPECT_EQ(std::adjacent_find(found.begin(), found.end()), found.end());
        for (unsigned int i = 0; i < position.size(); ++i)
            if (DistanceToBox(p, position[i], extent[i]) <= radius) {
                ASSERT_TRUE(std::binary_search(found.begin(), found.end(), i))
                    << "element " << i << " missed by query " << q;
            }
    }
    EXPECT_GT(answered, 1500);

    // The grid's centre lies on the side of every child of the root.
    std::vector<unsigned int> found;
    EXPECT_FALSE(tree->GetCellDataOnPathToGridPoint(0.0f, Vec3(0.5f, 0.5f, 0.5f), found));
    EXPECT_TRUE(found.empty());
    // In a loose tree a neighbour's element may reach into the leaf.
    auto loose = MakeOctree(0.5f, 10);
    ASSERT_TRUE(Insert(*loose, 0, Vec3(0.3f, 0.3f, 0.3f)));
    EXPECT_FALSE(loose->GetCellDataOnPathToGridPoint(0.0f, Vec3(0.3f, 0.3f, 0.3f), found));
    EXPECT_TRUE(found.empty());
}

// The query as a recursive walk: a cell is culled when the point lies outside the sphere
// around its enlarged box widened by the radius; its values come before its children's,
// children 0 to 7, each centred a quarter of the cell's size off its centre per axis. False
// when the cell itself is culled.
bool RecursiveQuery(const Octree& tree, unsigned int cell, const Vec3& centre, float size,
                    float radius, const Vec3& p, std::vector<unsigned int>& out) {
    if (tree.Level(cell) != 0) {
        float sq = 0.0f;
        for (int a = 0; a < 3; ++a)
            sq += (p[a] - centre[a]) * (p[a] - centre[a]);
        const float reach =
            (tree.Looseness() * size + size / 2) * Octree::kSqrt3 * (1.0f + Octree::kCullMargin) +
            radius;
        if (sq > reach * reach) return false;
    }
    tree.ForEachInCell(cell, [&](unsigned int v) { out.push_back(v); });
    if (!tree.HasChildren(cell)) return true;
    for (int k = 0; k < 8; ++k) {
        Vec3 c = centre;
        for (int a = 0; a < 3; ++a)
            c[a] += ((k >> a) & 1) ? size / 4 : -size / 4;
        RecursiveQuery(tree, tree.Child(cell, k), c, size / 2, radius, p, out);
    }
    return true;
}

TEST(KivLooseOctree, QueriesReturnTheCellsOfARecursiveWalkInItsOrder) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (float looseness : {0.0f, 0.5f}) {
        // The deepest tree there is: a cluster split down to level 31 in a random cloud.
        auto tree = MakeOctree(looseness, Tlv::TreeFlags::kMaxLevel);
        const Vec3 cluster(0.3f, 0.7f, 0.55f);
        unsigned int id = 0;
        for (; id < 6; ++id)
            ASSERT_TRUE(Insert(*tree, id, cluster));
        for (; id < 3000; ++id) {
            const float e = id % 4 == 0 ? 0.05f * unit(rng) : 0.0f;
            ASSERT_TRUE(Insert(*tree, id, Vec3(unit(rng), unit(rng), unit(rng)), Vec3(e, e, e)));
        }
        for (int q = 0; q < 300; ++q) {
            const Vec3 p = q % 3 == 0 ? cluster : Vec3(unit(rng), unit(rng), unit(rng));
            const float radius = q % 5 == 0 ? 2.0f : q % 2 == 0 ? 0.0f : 0.05f * unit(rng);
            std::vector<unsigned int> expected;
            RecursiveQuery(*tree, tree->Root(), Octree::RootCentre(), 1.0f, radius, p, expected);
            EXPECT_EQ(Query(*tree, p, radius), expected) << "query " << q;
        }
        // From a cell below the root, and a start cell that is itself culled.
        const unsigned int child = tree->Child(tree->Root(), 2);
        const Vec3 centre(0.25f, 0.75f, 0.25f);
        int culled = 0;
        for (const Vec3& p : {cluster, Vec3(0.2f, 0.6f, 0.3f), Vec3(0.9f, 0.1f, 0.9f)}) {
            std::vector<unsigned int> expected, found;
            const bool reached = RecursiveQuery(*tree, child, centre, 0.5f, 0.01f, p, expected);
            EXPECT_EQ(tree->GetAllCellDataAroundGridPoint(child, centre, 0.5f, 0.01f, p, found),
                      reached);
            EXPECT_EQ(found, expected);
            culled += reached ? 0 : 1;
        }
        EXPECT_EQ(culled, 1);
    }
}

TEST(KivLooseOctree, CoincidentPointsSplitDownToTheDepthLimit) {
    auto tree = MakeOctree(0.0f, 16);
    const Vec3 p(0.3f, 0.6f, 0.1f);
    for (unsigned int i = 0; i < 6; ++i)
        ASSERT_TRUE(Insert(*tree, i, p));
    int holders = 0;
    tree->ForEach(Tlv::TreeTraversal::AllCells, [&](unsigned int cell) {
        if (tree->EntryCount(cell) == 0) return;
        ++holders;
        EXPECT_EQ(tree->Level(cell), 16);
        EXPECT_EQ(tree->EntryCount(cell), 6);
    });
    EXPECT_EQ(holders, 1);
    EXPECT_EQ(Query(*tree, p, 0.0f).size(), 6u);
}

TEST(KivLooseOctree, PointsOnCellCornersAndCentrePlanesAreFound) {
    auto tree = MakeOctree(0.0f, 12);
    std::mt19937 rng(8);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // Dyadic corners of many levels, the grid's centre among them, in a cloud that splits.
    std::vector<Vec3> corners = {Vec3(0.5f, 0.5f, 0.5f), Vec3(0.25f, 0.5f, 0.75f),
                                 Vec3(0.375f, 0.625f, 0.5f), Vec3(0.5f, 0.1f, 0.9f)};
    unsigned int id = 0;
    for (const Vec3& c : corners)
        ASSERT_TRUE(Insert(*tree, id++, c));
    for (int i = 0; i < 3000; ++i)
        ASSERT_TRUE(Insert(*tree, id++, Vec3(unit(rng), unit(rng), unit(rng))));
    for (unsigned int i = 0; i < corners.size(); ++i) {
        const auto found = Query(*tree, corners[i], 0.0f);
        EXPECT_NE(std::find(found.begin(), found.end(), i), found.end()) << "corner " << i;
    }
    // A point on the root's centre planes is filed in child 0.
    const unsigned int child0 = tree->Child0(tree->Root());
    ASSERT_NE(child0, Octree::kNone);
    bool inChild0 = false;
    tree->VisitSubtree(child0, [&](unsigned int cell) {
        tree->ForEachInCell(cell, [&](unsigned int v) { inChild0 |= v == 0; });
    });
    EXPECT_TRUE(inChild0);
}

TEST(KivLooseOctree, LargeElementsStayHighAndLooseCellsTakeStraddlers) {
    auto tree = MakeOctree(0.5f, 6);
    ASSERT_TRUE(Insert(*tree, 1, Vec3(0.5f, 0.5f, 0.5f), Vec3(2.5f, 0.1f, 0.1f)));
    // Far outside the cube the root's own entries are still returned.
    const auto far = Query(*tree, Vec3(40.0f, -30.0f, 9.0f), 0.0f);
    EXPECT_EQ(far, std::vector<unsigned int>{1});
    EXPECT_EQ(tree->EntryCount(tree->Root()), 1);

    // Straddling the centre plane by up to half a child's size still goes down (looseness
    // 0.5): the child's enlarged box is twice its size.
    for (unsigned int i = 0; i < 6; ++i)
        ASSERT_TRUE(Insert(*tree, 10 + i, Vec3(0.45f, 0.3f, 0.3f), Vec3(0.45f, 0.1f, 0.1f)));
    EXPECT_EQ(tree->EntryCount(tree->Root()), 1);
    ASSERT_TRUE(tree->HasChildren(tree->Root()));
    EXPECT_EQ(tree->EntryCount(tree->Child0(tree->Root())), 6);
}

TEST(KivLooseOctree, BaseResolutionFoldsIntoDepth) {
    Octree tree(0.0f);
    KivGrid3DSettings s;  // 4 × 4 × 4, depth 6
    ASSERT_TRUE(tree.SetGridSettings(s));
    EXPECT_EQ(tree.MaxDepth(), 8);
    EXPECT_EQ(tree.Settings().maxTreeDepth, 8);
    EXPECT_EQ(tree.Resolution(0), 1);
    EXPECT_EQ(tree.Resolution(2), 1);
    // The whole box maps onto the unit cube.
    const gml::Vector4f corner = tree.Settings().worldToGrid * gml::Point(0.5f, 0.5f, 0.5f);
    EXPECT_NEAR(corner[0], 1.0f, 1e-6f);
}

TEST(KivLooseOctree, ElementsThatCannotBeStoredAreReportedAndKeptEntriesSurvive) {
    auto tree = MakeOctree(0.0f, 8);
    {
        ScopedFailingAllocations fail;
        EXPECT_FALSE(Insert(*tree, 0, Vec3(0.2f, 0.2f, 0.2f)));
    }
    // 251 elements too large for any child stay at the root; five points fill a child.
    unsigned int id = 0;
    for (; id < 251; ++id)
        ASSERT_TRUE(Insert(*tree, id, Vec3(0.5f, 0.5f, 0.5f), Vec3(0.9f, 0.9f, 0.9f)));
    for (int i = 0; i < 5; ++i, ++id)
        ASSERT_TRUE(Insert(*tree, id, Vec3(0.1f + 0.01f * i, 0.1f, 0.1f)));
    ASSERT_EQ(tree->StoreCapacity(), 256u);
    const unsigned int child = tree->Child0(tree->Root());
    ASSERT_EQ(tree->EntryCount(child), 5);
    {
        // The split of the full child finds no slot for the entries it would move down.
        ScopedFailingAllocations fail;
        EXPECT_FALSE(Insert(*tree, id, Vec3(0.12f, 0.1f, 0.1f)));
    }
    EXPECT_EQ(tree->EntryCount(child), 5);
    EXPECT_TRUE(tree->HasChildren(child));
    auto all = Query(*tree, Vec3(0.1f, 0.1f, 0.1f), 2.0f);
    std::sort(all.begin(), all.end());
    ASSERT_EQ(all.size(), 256u);
    for (unsigned int i = 0; i < 256; ++i)
        EXPECT_EQ(all[i], i);
    // With memory back the element goes in.
    EXPECT_TRUE(Insert(*tree, id, Vec3(0.12f, 0.1f, 0.1f)));
    EXPECT_EQ(Query(*tree, Vec3(0.1f, 0.1f, 0.1f), 2.0f).size(), 257u);
}

TEST(KivLooseOctree, RebuildingEmptiesTheStore) {
    auto tree = MakeOctree(0.0f, 8);
    for (unsigned int i = 0; i < 50; ++i)
        ASSERT_TRUE(Insert(*tree, i, Vec3(0.01f * i, 0.5f, 0.5f)));
    ASSERT_TRUE(tree->SetGridSettings(UnitCube(8)));
    EXPECT_EQ(tree->StoreCapacity(), 0u);
    EXPECT_TRUE(Query(*tree, Vec3(0.2f, 0.5f, 0.5f), 1.0f).empty());
    EXPECT_EQ(tree->Nodes().FreeCount() + 8, tree->Nodes().NodeCapacity());

    // A grid that cannot get its nodes reports it and stays empty.
    Octree fresh(0.0f);
    {
        ScopedFailingAllocations fail;
        EXPECT_FALSE(fresh.SetGridSettings(UnitCube(8)));
    }
    EXPECT_EQ(fresh.Root(), Octree::kNone);
    EXPECT_FALSE(Insert(fresh, 1, Vec3(0.5f, 0.5f, 0.5f)));
    EXPECT_TRUE(Query(fresh, Vec3(0.5f, 0.5f, 0.5f), 1.0f).empty());
}

}  // namespace
