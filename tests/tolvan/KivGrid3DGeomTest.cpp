/*
 * Tests a grid that keeps a distance and two bytes per node, and the rules by which its cells are
 * refined, coarsened, copied and interpolated. Nodes are plain indices, and the eight children of
 * a node follow one another from Child0, so the tests address them as child0 + k. Coarsening has
 * two stages: coarsen writes the mean into the parent and lists the node, while the children stay
 * in place. Many tests first store a value that the call under test must change or leave alone.
 */
#include "tolvan/inc/KivGrid3DGeom.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class KivGrid3DGeomTest : public ::testing::Test {
  protected:
    // Also called by hand within a test to start over; node indices taken from the earlier grid
    // must then be fetched again.
    void SetUp() override {
        grid = std::make_unique<KivGrid3DGeom>();
        ASSERT_TRUE(grid->ApplySettings());
    }
    // Splits the node and marks its children mergeable.
    unsigned int Refine(unsigned int node) {
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this method has to
        // return one.
        EXPECT_TRUE(grid->SplitCell(node));
        for (int k = 0; k < 8; ++k)
            grid->Flags(grid->Child(node, k)).Set(Tlv::TreeFlags::kMergeable, true);
        return grid->Child0(node);
    }
    std::unique_ptr<KivGrid3DGeom> grid;
};

TEST_F(KivGrid3DGeomTest, AppliedSettingsLeaveEveryBaseCellUnknown) {
    // Four cells plus a border of 1 on each side: 6 × 6 × 6.
    EXPECT_EQ(grid->BaseCellCount(), 216u);
    int unknown = 0;
    grid->ForEach(Tlv::TreeTraversal::AllCells, [&](unsigned int n) {
        unknown += grid->Distances()[n] == KivGrid3DGeom::kUnknownDistance;
    });
    EXPECT_EQ(unknown, 216);
    EXPECT_EQ(grid->GetOccupancy(1, 2, 3), 0.0f);
}

TEST_F(KivGrid3DGeomTest, RefinementHandsDownDistancesAndBorderBits) {
    const unsigned int border = grid->BaseCell(-1, 2, 0);
    grid->Distances()[border] = 2.5f;
    ASSERT_TRUE(grid->SplitCell(border));
    // The callback is invoked directly here; it is what copies the parent's 2.5 to the children.
    KivGrid3DGeomCallback callback(grid.get());
    callback.OnCellRefined(border);
    const unsigned int child0 = grid->Child0(border);
    for (unsigned int k = 0; k < 8; ++k)
        EXPECT_EQ(grid->Distances()[child0 + k], 2.5f);
    // Clearing the bits first proves that generateChildren sets them itself. Unlike the callback,
    // it resets the distances to unknown instead of handing down 2.5.
    for (unsigned int k = 0; k < 8; ++k)
        grid->Flags(child0 + k).Set(Tlv::TreeFlags::kBorder, false);
    grid->generateChildren(border, child0);
    for (unsigned int k = 0; k < 8; ++k) {
        EXPECT_EQ(grid->Distances()[child0 + k], KivGrid3DGeom::kUnknownDistance);
        EXPECT_TRUE(grid->Flags(child0 + k).Has(Tlv::TreeFlags::kBorder));
        EXPECT_EQ(grid->Flags(child0 + k).Level(), 1);
    }
}

TEST_F(KivGrid3DGeomTest, CoarseningTakesTheMeanOnlyWhenTheRulesAllow) {
    const unsigned int node = grid->BaseCell(1, 1, 1);
    const unsigned int child0 = Refine(node);
    for (unsigned int k = 0; k < 8; ++k)
        grid->Distances()[child0 + k] = static_cast<float>(k);
    EXPECT_TRUE(grid->CanCoarsen(node));
    grid->coarsen(node);
    // (0 + 1 + ... + 7) / 8 = 28 / 8 = 3.5.
    EXPECT_EQ(grid->Distances()[node], 3.5f);
    ASSERT_EQ(grid->CoarseningList().Count(), 1u);
    EXPECT_EQ(grid->CoarseningList()[0], node);
    EXPECT_TRUE(grid->HasChildren(node));  // the children stay until the list is read
    EXPECT_EQ(grid->Distances()[child0 + 7], 7.0f);

    // Flags that stop it.
    grid->Flags(node).Set(Tlv::TreeFlags::kSkipCoarsening, true);
    // The value differs from the mean 3.5, so a write by coarsen would show.
    grid->Distances()[node] = -1.0f;
    grid->coarsen(node);
    EXPECT_EQ(grid->Distances()[node], -1.0f);
    // Each flag is restored before the next is tried, so that every refusal has a single cause.
    grid->Flags(node).Set(Tlv::TreeFlags::kSkipCoarsening, false);
    grid->Flags(node).Set(Tlv::TreeFlags::kKeepRefined, true);
    EXPECT_FALSE(grid->CanCoarsen(node));
    grid->Flags(node).Set(Tlv::TreeFlags::kKeepRefined, false);
    grid->Flags(child0 + 3).Set(Tlv::TreeFlags::kMergeable, false);
    EXPECT_FALSE(grid->CanCoarsen(node));
    grid->Flags(child0 + 3).Set(Tlv::TreeFlags::kMergeable, true);
    EXPECT_FALSE(grid->CanCoarsen(grid->BaseCell(2, 2, 2)));  // no children
    Refine(child0 + 5);
    EXPECT_FALSE(grid->CanCoarsen(node));  // a grandchild
    // Neither the blocked coarsen call nor the CanCoarsen queries added an entry.
    EXPECT_EQ(grid->CoarseningList().Count(), 1u);
}

TEST_F(KivGrid3DGeomTest, ANeighbourTwoLevelsDeeperForbidsCoarsening) {
    // Face, edge and corner cells in the node's layer, below and above.
    const int offsets[][3] = {{1, 0, 0},  {0, -1, 0}, {1, 1, 0},  {-1, 1, 0},
                              {0, 0, -1}, {1, 0, -1}, {1, 1, -1}, {-1, -1, -1},
                              {0, 0, 1},  {0, 1, 1},  {1, -1, 1}, {-1, 1, 1}};
    for (const auto& o : offsets) {
        SetUp();
        const unsigned int node = grid->BaseCell(1, 1, 1);
        Refine(node);
        ASSERT_TRUE(grid->CanCoarsen(node));
        const unsigned int neighbour = grid->BaseCell(1 + o[0], 1 + o[1], 1 + o[2]);
        Refine(neighbour);
        EXPECT_TRUE(grid->CanCoarsen(node)) << "one level deeper is allowed";
        // After merging, the node would be a level 0 leaf beside level 2 cells. Child 2 is the
        // high y half, so at offset (1, 1, 0) it does not even touch the node: the neighbour's
        // depth counts, not contact.
        Refine(grid->Child(neighbour, 2));
        EXPECT_FALSE(grid->CanCoarsen(node)) << o[0] << " " << o[1] << " " << o[2];
    }
    // Two cells away does not count.
    SetUp();
    const unsigned int node = grid->BaseCell(1, 1, 1);
    Refine(node);
    const unsigned int far = grid->BaseCell(3, 1, 1);
    Refine(far);
    Refine(grid->Child0(far));
    EXPECT_TRUE(grid->CanCoarsen(node));
}

TEST_F(KivGrid3DGeomTest, CopyCellDataOnlyFromAnotherDistanceGrid) {
    KivGrid3DGeom source;
    ASSERT_TRUE(source.ApplySettings());
    const unsigned int from = source.BaseCell(0, 0, 0);
    source.Distances()[from] = 4.0f;
    source.FirstBytes()[from] = 7;
    source.SecondBytes()[from] = 9;
    const unsigned int to = grid->BaseCell(2, 3, 1);
    // A marker that shows below whether the first byte was overwritten.
    grid->FirstBytes()[to] = 1;

    Tlv::KivGrid3D plain;
    ASSERT_TRUE(plain.ApplySettings());
    grid->CopyCellData(to, &plain, plain.BaseCell(0, 0, 0));
    EXPECT_EQ(grid->Distances()[to], KivGrid3DGeom::kUnknownDistance);

    // The switch is read from the source grid, not from the destination; the distance and the
    // second byte are copied either way.
    source.SetCopiesFirstByte(false);
    grid->CopyCellData(to, &source, from);
    EXPECT_EQ(grid->Distances()[to], 4.0f);
    EXPECT_EQ(grid->SecondBytes()[to], 9);
    EXPECT_EQ(grid->FirstBytes()[to], 1);
    source.SetCopiesFirstByte(true);
    grid->CopyCellData(to, &source, from);
    EXPECT_EQ(grid->FirstBytes()[to], 7);
}

TEST_F(KivGrid3DGeomTest, DistancesInterpolateInGridCoordinates) {
    // A linear distance in grid coordinates, sampled at every cell centre (x + 0.5).
    Refine(grid->BaseCell(2, 1, 1));
    grid->VisitBaseCells(false, [&](unsigned int base) {
        grid->VisitSubtree(base, [&](unsigned int n) {
            const Tlv::KivCell3D c = grid->Locate(n);
            const double edge = 1.0 / (1 << c.level);
            // Coordinates count cells of the node's own level from the outer edge of the border.
            // Base index 3 gives 3.5 - 1 = 2.5, and its low child, index 6 on level 1, gives 6.5 ×
            // 0.5 - 1 = 2.25.
            const double x = (c.coord[0] + 0.5) * edge - 1.0;  // grid coordinates, border 1
            const double y = (c.coord[1] + 0.5) * edge - 1.0;
            grid->Distances()[n] = static_cast<float>(2 * x - y);
        });
    });
    // The x values 2.3 and 2.9 fall in the refined cell's column, 1.2 and 3.4 in the columns
    // beside it.
    for (float x : {1.2f, 2.3f, 2.9f, 3.4f})
        for (float y : {1.1f, 1.6f, 2.0f}) {
            EXPECT_NEAR(grid->InterpolateDistance21_GridCoord(x, y, 1.5f), 2 * x - y, 1e-4f);
            EXPECT_NEAR(grid->InterpolateDistance255_GridCoord(x, y, 1.7f), 2 * x - y, 1e-4f);
        }
}

}  // namespace
