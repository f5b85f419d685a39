/*
 * Checks a loose quadtree against exhaustive search, and the 2D grid settings that place such a
 * tree in the world. The randomised test works in world coordinates and compares query results
 * with a plain overlap test over the same boxes. The fixture tests use default settings, whose
 * identity mapping lets them pass grid coordinates straight to the tree and reason about exact
 * cells and levels. Queries may return extra elements, so the tests look for misses and duplicates
 * and bound the surplus only on average.
 */
#include "tolvan/inc/KivLooseQuadtree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "tests/tolvan/ScopedFailingAllocations.h"

namespace {

using Vec2 = KivLooseQuadtree<unsigned int>::Vec2;

// Corners of an axis-aligned box, with lo no greater than hi on either axis; Overlap relies on
// that order.
struct Box {
    Vec2 lo, hi;
};

// Closed boxes: touching edges count as overlap, so boxes and queries of zero width or height can
// still be hit.
bool Overlap(const Box& a, const Box& b) {
    for (int i = 0; i < 2; ++i)
        if (a.hi[i] < b.lo[i] || b.hi[i] < a.lo[i]) return false;
    return true;
}

TEST(KivLooseGeomElementQuadtree, QueriesFindEveryOverlappingBoxOnceAndLittleElse) {
    auto tree = std::make_unique<KivLooseGeomElementQuadtree>();
    KivGrid2DSettings settings;
    settings.Set(10.0f, 8.0f, 3.0f, 2.0f, 7, 1, 1, 1.0f);  // world [-2, 8] × [-2, 6]
    ASSERT_TRUE(tree->SetGridSettings(settings));

    std::mt19937 rng(77);
    std::uniform_real_distribution<float> x(-2.0f, 8.0f), y(-2.0f, 6.0f), size(0.0f, 0.3f);
    std::vector<Box> boxes;
    for (unsigned int i = 0; i < 3000; ++i) {
        const Vec2 lo(x(rng), y(rng));
        // Each fifth box is flat in y. A box that starts near x = 8 or y = 6 may reach up to 0.3
        // past the world rectangle, and it must be stored and found like the others.
        const Vec2 hi(lo[0] + size(rng), lo[1] + (i % 5 == 0 ? 0.0f : size(rng)));
        boxes.push_back({lo, hi});
        // Corners in either order.
        ASSERT_TRUE(i % 2 ? tree->InsertBBoxToGrid(i, lo, hi) : tree->InsertBBoxToGrid(i, hi, lo));
    }
    size_t returned = 0;
    for (int q = 0; q < 200; ++q) {
        const Vec2 centre(x(rng), y(rng));
        const Vec2 extent(q % 3 == 0 ? 0.0f : 0.4f * size(rng), 0.4f * size(rng));
        // The tree takes a centre and full extents, while Overlap takes corners, hence half the
        // extent on either side.
        const Box query{Vec2(centre[0] - extent[0] / 2, centre[1] - extent[1] / 2),
                        Vec2(centre[0] + extent[0] / 2, centre[1] + extent[1] / 2)};
        std::vector<unsigned int> found;
        EXPECT_TRUE(tree->GetAllElementsAtBBox(centre, extent, found));
        returned += found.size();
        std::sort(found.begin(), found.end());
        EXPECT_EQ(std::adjacent_find(found.begin(), found.end()), found.end());
        for (unsigned int i = 0; i < boxes.size(); ++i)
            if (Overlap(boxes[i], query)) {
                ASSERT_TRUE(std::binary_search(found.begin(), found.end(), i)) << "box " << i;
            }
    }
    // On average a query may return fewer than 150 of the 3000 boxes. Without this bound a tree
    // that returned everything would pass the checks above.
    EXPECT_LT(returned / 200.0, 0.05 * boxes.size());
}

class KivLooseQuadtreeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tree = std::make_unique<KivLooseQuadtree<unsigned int>>();
        ASSERT_TRUE(tree->SetGridSettings(KivGrid2DSettings()));  // depth 2, identity
    }
    std::vector<unsigned int> Query(const Vec2& c, const Vec2& e) const {
        // Root, root centre and size 1 must describe the same cell, because the walk starts from
        // these values.
        std::vector<unsigned int> out;
        tree->GetAllCellDataAtGridBBox(tree->Root(), KivLooseQuadtree<unsigned int>::RootCentre(),
                                       1.0f, c, e, out);
        return out;
    }
    // The level of the cell holding the value, or -1.
    int LevelOf(unsigned int value) const {
        int level = -1;
        tree->VisitSubtree(tree->Root(), [&](unsigned int cell) {
            tree->ForEachInCell(cell, [&](unsigned int v) {
                if (v == value) level = tree->Level(cell);
            });
        });
        return level;
    }
    std::unique_ptr<KivLooseQuadtree<unsigned int>> tree;
};

TEST_F(KivLooseQuadtreeTest, APointDescendsToTheDepthLimit) {
    const unsigned int freeBefore = tree->Nodes().FreeCount();
    ASSERT_TRUE(tree->InsertDataAtGridPos(7, Vec2(0.3f, 0.8f), Vec2(0.0f, 0.0f)));
    EXPECT_EQ(freeBefore - tree->Nodes().FreeCount(), 8u);  // two levels of four children
    EXPECT_EQ(LevelOf(7), 2);
    // On the root's centre line in x, high in y: child 2.
    ASSERT_TRUE(tree->InsertDataAtGridPos(8, Vec2(0.5f, 0.7f), Vec2(0.0f, 0.0f)));
    // x = 0.5 ties to the low half, leaving bit 0 clear, and y = 0.7 is in the high half, setting
    // bit 1: binary 10 is child 2.
    bool inChild2 = false;
    tree->VisitSubtree(tree->Child(tree->Root(), 2), [&](unsigned int cell) {
        tree->ForEachInCell(cell, [&](unsigned int v) { inChild2 |= v == 8; });
    });
    EXPECT_TRUE(inChild2);
}

TEST_F(KivLooseQuadtreeTest, LargeElementsStayAtTheRootAndLooseCellsTakeStraddlers) {
    // At 2.1 wide the element exceeds the whole unit grid, so no child can take it. The query at
    // (50, 50) still returns it, as entries of the root are reported however far away the query
    // lies.
    ASSERT_TRUE(tree->InsertDataAtGridPos(1, Vec2(0.5f, 0.5f), Vec2(2.1f, 0.1f)));
    EXPECT_EQ(LevelOf(1), 0);
    EXPECT_EQ(Query(Vec2(50.0f, 50.0f), Vec2(0.0f, 0.0f)), std::vector<unsigned int>{1});
    // Crosses the centre line by 0.2, less than half a child's size.
    ASSERT_TRUE(tree->InsertDataAtGridPos(2, Vec2(0.45f, 0.25f), Vec2(0.5f, 0.1f)));
    EXPECT_EQ(LevelOf(2), 1);
    // The element spans x from 0.2 to 0.7 but is filed below the half that ends at 0.5. The query
    // at 0.68 lies in the other half, so it succeeds only if cells are tested by their enlarged
    // boxes. Element 1 at the root is returned too, hence the search for a single value.
    const auto hits = Query(Vec2(0.68f, 0.25f), Vec2(0.0f, 0.0f));
    EXPECT_NE(std::find(hits.begin(), hits.end(), 2u), hits.end());
}

TEST_F(KivLooseQuadtreeTest, ElementsThatCannotBeStoredAreReported) {
    {
        ScopedFailingAllocations fail;
        EXPECT_FALSE(tree->InsertDataAtGridPos(3, Vec2(0.3f, 0.3f), Vec2(0.0f, 0.0f)));
        EXPECT_FALSE(tree->ReallocateMemory());
    }
    // The failing allocator is gone once the scope closes. The same insertion must now work, and
    // the single result shows that the failed attempt left no entry behind.
    EXPECT_TRUE(tree->InsertDataAtGridPos(3, Vec2(0.3f, 0.3f), Vec2(0.0f, 0.0f)));
    EXPECT_EQ(Query(Vec2(0.3f, 0.3f), Vec2(0.0f, 0.0f)), std::vector<unsigned int>{3});
}

}  // namespace

namespace {

TEST(KivGrid2DSettings, MatricesPlaceTheGridAndSingularOnesKeepTheInverse) {
    KivGrid2DSettings s;
    EXPECT_EQ(s.resolutionX, 1);
    EXPECT_EQ(s.maxDepth, 2);
    s.Set(8.0f, 4.0f, 1.0f, 2.0f, 5, 4, 2, 1.0f);
    float world[2], grid[2];
    // The grid is 8 × 4 around (1, 2), so its far corner is (1 + 4, 2 + 2) = (5, 4). Cells are 8 /
    // 4 = 2 wide, which turns the vector (2, 2) into (1, 1) with no translation applied.
    s.GridToWorldPoint({4.0f, 2.0f}, world);  // the far corner of the grid
    EXPECT_FLOAT_EQ(world[0], 5.0f);
    EXPECT_FLOAT_EQ(world[1], 4.0f);
    s.WorldToGridPoint({-3.0f, 0.0f}, grid);
    EXPECT_NEAR(grid[0], 0.0f, 1e-6f);
    EXPECT_NEAR(grid[1], 0.0f, 1e-6f);
    s.WorldToGridVector({2.0f, 2.0f}, grid);
    EXPECT_FLOAT_EQ(grid[0], 1.0f);
    EXPECT_FLOAT_EQ(grid[1], 1.0f);

    float before[9];
    std::copy(std::begin(s.worldToGrid), std::end(s.worldToGrid), before);
    s.Set(1e-4f, 1e-4f, 0.0f, 0.0f, 2, 1, 1, 1.0f);  // determinant 1e-8
    // The forward matrix takes the new size while the inverse keeps its previous values, so after
    // such a call the two no longer undo each other.
    EXPECT_TRUE(std::equal(std::begin(before), std::end(before), std::begin(s.worldToGrid)));
    EXPECT_FLOAT_EQ(s.gridToWorld[0], 1e-4f);
    // This overload leaves the matrices alone: recomputing them for a changed resolution would
    // alter the 1e-4 cell width checked below.
    s.Set(3, 7, 9);
    EXPECT_EQ(s.resolutionY, 9);
    EXPECT_FLOAT_EQ(s.gridToWorld[0], 1e-4f);
}

}  // namespace
