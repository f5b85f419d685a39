/*
 * Runs one set of typed tests over the 2D and the 3D tree grid, checking neighbour search,
 * balance, traversal order, flags and release of nodes. The fixture builds a grid, splits random
 * leaves, and lists the nodes with boxes that it computes itself from the base-cell layout and
 * child numbering. Slow, simple searches over that list give the expected answers for the grid's
 * own methods. The list is a snapshot, so it must be taken again after a split, a release or a
 * rebuild.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "tolvan/inc/KivGrid2D.h"
#include "tolvan/inc/KivGrid3D.h"

namespace {

// Must equal the value the grids return for "no node", since results are compared with it
// directly.
constexpr unsigned int kNone = ~0u;

// Adapts the 2D grid to the interface the shared tests use. The third entry of the size and border
// arrays is ignored, and kWidth is the number of children per split, 2 to the power kAxes.
struct Grid2DTraits {
    using Grid = Tlv::KivGrid2D;
    static constexpr int kAxes = 2;
    static constexpr int kWidth = 4;
    static bool Build(Grid& g, const int (&n)[3], const int (&b)[3]) {
        return g.BuildBaseGrid(n[0], n[1], b[0], b[1]);
    }
    static void MarkLeaves(Grid& g, Tlv::TreeDataPool<float, unsigned int, 4>& p) {
        g.MarkLeaves(p);
    }
};
// The 3D counterpart: it passes on all three axes, and hides that the grid's methods have other
// names here.
struct Grid3DTraits {
    using Grid = Tlv::KivGrid3D;
    static constexpr int kAxes = 3;
    static constexpr int kWidth = 8;
    static bool Build(Grid& g, const int (&n)[3], const int (&b)[3]) {
        return g.SetDimensions(n[0], n[1], n[2], b[0], b[1], b[2]);
    }
    static void MarkLeaves(Grid& g, Tlv::TreeDataPool<float, unsigned int, 8>& p) {
        g.MarkInteriorLeaves(p);
    }
};

// Every node of a grid with its box in base-cell units (the box's first cell at 0), worked
// out from the base-cell layout and the child numbering alone.
template <int Axes>
struct NodeBox {
    unsigned int node;
    int level;
    // Lowest corner. Sizes are powers of two, down to 1/16 at level 4, so these coordinates are
    // exact in double and can be compared without a tolerance.
    double lo[3];
    double size;
    // Taken from the base cell and handed down to its descendants: a subtree is wholly interior or
    // wholly border.
    bool interior;
};

template <typename Traits>
class TreeArrayTest : public ::testing::Test {
  protected:
    static constexpr int A = Traits::kAxes;
    static constexpr int W = Traits::kWidth;
    using Box = NodeBox<A>;

    void SetUp() override { grid = std::make_unique<typename Traits::Grid>(); }

    // In 2D the z axis is forced to one layer without a border, so loops over three axes also
    // serve the 2D grid. A test may call this repeatedly to replace the grid. A failed assertion
    // leaves only this helper, not the calling test, and res, border and total then keep their old
    // values.
    void Build(const int (&n)[3], const int (&b)[3]) {
        int nn[3] = {n[0], n[1], A == 3 ? n[2] : 1};
        int bb[3] = {b[0], b[1], A == 3 ? b[2] : 0};
        ASSERT_TRUE(Traits::Build(*grid, nn, bb));
        for (int a = 0; a < 3; ++a) {
            res[a] = nn[a];
            border[a] = bb[a];
            total[a] = nn[a] + 2 * bb[a];
        }
    }
    // Coordinates count from the first interior cell, so they are negative in the lower border
    // band. The negative offset wraps in the cast, and the unsigned addition brings it back: with
    // 4 cells per axis in 3D, (-1, -1, -1) gives -16 - 4 - 1 = -21, which is the start of the run.
    unsigned int BaseId(int x, int y, int z) const {
        return grid->OriginCell() + static_cast<unsigned int>((z * total[1] + y) * total[0] + x);
    }

    // Base cells in z-major order, each tree in pre-order with child 0 first.
    std::vector<Box> AllNodes() const {
        std::vector<Box> out;
        for (int z = -border[2]; z < res[2] + border[2]; ++z)
            for (int y = -border[1]; y < res[1] + border[1]; ++y)
                for (int x = -border[0]; x < res[0] + border[0]; ++x) {
                    // Adding the border shifts the origin to the first cell of the band, so box
                    // coordinates start at 0 and are never negative.
                    Box box{BaseId(x, y, z),
                            0,
                            {double(x + border[0]), double(y + border[1]), double(z + border[2])},
                            1.0,
                            false};
                    box.interior =
                        x >= 0 && x < res[0] && y >= 0 && y < res[1] && z >= 0 && z < res[2];
                    Collect(box, out);
                }
        return out;
    }
    // Pre-order: a node goes in before its children. Bit a of the child number selects the upper
    // half along axis a, so child 5 (binary 101) is high in x, low in y and high in z.
    void Collect(const Box& box, std::vector<Box>& out) const {
        out.push_back(box);
        if (!grid->HasChildren(box.node)) return;
        for (int k = 0; k < W; ++k) {
            Box child = box;
            child.node = grid->Child(box.node, k);
            child.level = box.level + 1;
            child.size = box.size / 2;
            for (int a = 0; a < A; ++a)
                child.lo[a] += ((k >> a) & 1) ? child.size : 0.0;
            Collect(child, out);
        }
    }
    // Half-open on each axis, so a point on a face shared by two cells of one level belongs to
    // just one of them. Only the grid's own axes are compared.
    static bool Contains(const Box& box, const double (&p)[3]) {
        for (int a = 0; a < A; ++a)
            if (p[a] < box.lo[a] || p[a] >= box.lo[a] + box.size) return false;
        return true;
    }

    // Splits random cells up to level 4.
    void RefineRandomly(std::mt19937& rng, int splits) {
        // Leaves are gathered afresh for each split, since the previous one removed a leaf and
        // added its children. Border cells can be chosen as well. At least one leaf below level 4
        // must remain, because the upper bound of the draw is the number of leaves minus one.
        for (int i = 0; i < splits; ++i) {
            const std::vector<Box> nodes = AllNodes();
            std::vector<unsigned int> leaves;
            for (const Box& b : nodes)
                if (!grid->HasChildren(b.node) && b.level < 4) leaves.push_back(b.node);
            const auto pick = std::uniform_int_distribution<size_t>(0, leaves.size() - 1)(rng);
            ASSERT_TRUE(grid->SplitCell(leaves[pick]));
        }
    }

    // The deepest node of level at most `maxLevel` containing the point, or kNone.
    static unsigned int Covering(const std::vector<Box>& nodes, const double (&p)[3],
                                 int maxLevel) {
        unsigned int best = kNone;
        int bestLevel = -1;
        // Nodes containing a point form a single chain with at most one node per level, so the
        // result doesn't depend on the order of the list. A point outside the border band matches
        // nothing and yields kNone.
        for (const Box& b : nodes)
            if (b.level <= maxLevel && b.level > bestLevel && Contains(b, p)) {
                best = b.node;
                bestLevel = b.level;
            }
        return best;
    }

    // Balanced means that no interior leaf has, in the equal-sized region across one of its faces,
    // a node two or more levels deeper. The whole region counts, not just the part touching the
    // leaf: beside a leaf of size 1, splitting the far half of a split neighbour is enough. Border
    // leaves are not examined themselves, but deep nodes in the border do count against an
    // interior leaf.
    bool BruteForceBalanced(const std::vector<Box>& nodes) const {
        for (const Box& leaf : nodes) {
            if (!leaf.interior || grid->HasChildren(leaf.node)) continue;
            for (int a = 0; a < A; ++a)
                for (int d : {-1, 1}) {
                    Box region = leaf;
                    region.lo[a] += d * leaf.size;
                    for (const Box& b : nodes) {
                        double centre[3] = {0, 0, 0};
                        for (int c = 0; c < A; ++c)
                            centre[c] = b.lo[c] + b.size / 2;
                        // Testing the centre avoids edge cases: a node this much smaller lies
                        // either entirely in the region or entirely outside, and its centre is
                        // never on the region's boundary.
                        if (b.level >= leaf.level + 2 && Contains(region, centre)) return false;
                    }
                }
        }
        return true;
    }

    std::unique_ptr<typename Traits::Grid> grid;
    // Interior cells, border width per side and their sum over both sides, per axis, as of the
    // last successful Build.
    int res[3] = {}, border[3] = {}, total[3] = {};
};

using GridKinds = ::testing::Types<Grid2DTraits, Grid3DTraits>;
// Each test below is instantiated once per grid kind; values that differ between them are chosen
// by A.
TYPED_TEST_SUITE(TreeArrayTest, GridKinds);

TYPED_TEST(TreeArrayTest, BaseGridLayoutAndFlags) {
    constexpr int A = TestFixture::A;
    this->Build({2, 2, 2}, {1, 1, 1});
    const unsigned int cells = A == 3 ? 64u : 16u;
    EXPECT_EQ(this->grid->BaseCellCount(), cells);
    // Two interior cells and a border on both sides make 4 per axis. The first interior cell
    // follows one layer, one row and one cell: 16 + 4 + 1 = 21, or 4 + 1 = 5 in 2D. Cell (1, 1, 1)
    // is the same step further on, at 42 or 10.
    EXPECT_EQ(this->grid->OriginCell(), this->grid->RunStart() + (A == 3 ? 21u : 5u));
    EXPECT_EQ(this->grid->BaseCell(1, 1, A == 3 ? 1 : 0),
              this->grid->RunStart() + (A == 3 ? 42u : 10u));
    int borderCells = 0;
    for (const auto& box : this->AllNodes()) {
        const Tlv::TreeFlags f = this->grid->Flags(box.node);
        borderCells += f.Has(Tlv::TreeFlags::kBorder);
        EXPECT_EQ(f.Has(Tlv::TreeFlags::kBorder), !box.interior);
        EXPECT_TRUE(f.Has(Tlv::TreeFlags::kBaseCell) && f.Has(Tlv::TreeFlags::kLeaf));
        EXPECT_EQ(f.Level(), 0);
    }
    // The total less the interior: 64 - 8 = 56, or 16 - 4 = 12 in 2D.
    EXPECT_EQ(borderCells, A == 3 ? 56 : 12);
    const Tlv::TreeClientRecord& r = this->grid->Nodes().Client(this->grid->ClientNumber());
    EXPECT_EQ(r.originCell, this->grid->OriginCell());
    EXPECT_EQ(r.baseCellCount, cells);
    EXPECT_EQ(r.strideY, 4u);

    // Without a border band the first base cell is the run's first node.
    this->Build({3, 2, 2}, {0, 0, 0});
    EXPECT_EQ(this->grid->OriginCell(), this->grid->RunStart());
    for (const auto& box : this->AllNodes())
        EXPECT_FALSE(this->grid->Flags(box.node).Has(Tlv::TreeFlags::kBorder));
}

TYPED_TEST(TreeArrayTest, FindNeighbourAgreesWithBruteForceOnRandomTrees) {
    constexpr int A = TestFixture::A;
    std::mt19937 rng(99 + A);
    for (int trial = 0; trial < 6; ++trial) {
        // With no border in y, interior cells also have sides with nothing beyond them, which
        // exercises the kNone result.
        this->Build({3, 2, 2}, {1, 0, 1});
        this->RefineRandomly(rng, A == 3 ? 25 : 60);
        const auto nodes = this->AllNodes();
        int checked = 0, coarser = 0;
        for (const auto& box : nodes) {
            for (int a = 0; a < A; ++a)
                for (int d : {-1, 1}) {
                    double p[3] = {0, 0, 0};
                    // The centre moved by one cell size across the face. The node covering that
                    // point, no deeper than the box itself, is the neighbour: one of equal size
                    // where it exists, else the coarser leaf there.
                    for (int c = 0; c < A; ++c)
                        p[c] = box.lo[c] + box.size / 2 + (c == a ? d * box.size : 0.0);
                    const unsigned int expected = TestFixture::Covering(nodes, p, box.level);
                    ASSERT_EQ(this->grid->FindNeighbour(box.node, a, d), expected)
                        << "node " << box.node << " axis " << a << " direction " << d;
                    ++checked;
                    if (expected != kNone && this->grid->Level(expected) < box.level) ++coarser;
                }
        }
        // Guards against trees too uniform to reach the case of a larger neighbour.
        EXPECT_GT(coarser, 0);
        EXPECT_GT(checked, 100);
    }
}

TYPED_TEST(TreeArrayTest, IsBalancedAgreesWithBruteForceOnRandomTrees) {
    constexpr int A = TestFixture::A;
    std::mt19937 rng(5 + A);
    // Both outcomes must turn up, or a method with a constant answer could pass. Trials with no
    // split or one split are bound to be balanced, as imbalance takes a level 2 node.
    int unbalanced = 0, balanced = 0;
    for (int trial = 0; trial < 40; ++trial) {
        this->Build({2, 2, 2}, {1, 1, 1});
        EXPECT_TRUE(this->grid->IsBalanced());
        this->RefineRandomly(rng, trial % 8);
        const bool expected = this->BruteForceBalanced(this->AllNodes());
        EXPECT_EQ(this->grid->IsBalanced(), expected) << "trial " << trial;
        (expected ? balanced : unbalanced)++;
    }
    EXPECT_GT(balanced, 5);
    EXPECT_GT(unbalanced, 5);

    // Two levels deep next to an unrefined interior leaf.
    this->Build({2, 2, 2}, {1, 1, 1});
    const unsigned int cell = this->grid->BaseCell(1, 0, 0);
    ASSERT_TRUE(this->grid->SplitCell(cell));
    EXPECT_TRUE(this->grid->IsBalanced());
    // Until now level 1 cells adjoined base leaves, a difference of one. This split creates level
    // 2 nodes beside the unsplit interior cell (0, 0, 0), a difference of two.
    ASSERT_TRUE(this->grid->SplitCell(this->grid->Child0(cell)));
    EXPECT_FALSE(this->grid->IsBalanced());
}

TYPED_TEST(TreeArrayTest, TraversalsFollowTheBaseOrderAndPreOrder) {
    std::mt19937 rng(3);
    this->Build({2, 3, 2}, {1, 1, 1});
    this->RefineRandomly(rng, 12);
    const auto nodes = this->AllNodes();
    using T = Tlv::TreeTraversal;
    for (T t : {T::InteriorLeaves, T::AllLeaves, T::InteriorCells, T::AllCells}) {
        const bool interior = t == T::InteriorLeaves || t == T::InteriorCells;
        const bool leaves = t == T::InteriorLeaves || t == T::AllLeaves;
        std::vector<unsigned int> expected, visited;
        // The filtered list keeps its order, so the comparison checks the sequence of visits as
        // well as the set of nodes.
        for (const auto& box : nodes)
            if ((!interior || box.interior) && (!leaves || !this->grid->HasChildren(box.node))) {
                expected.push_back(box.node);
            }
        this->grid->ForEach(t, [&](unsigned int n) { visited.push_back(n); });
        EXPECT_EQ(visited, expected) << "traversal " << static_cast<int>(t);
    }
}

TYPED_TEST(TreeArrayTest, UnrefinedInteriorTraversalRunsFromFirstToLastInteriorCell) {
    constexpr int A = TestFixture::A;
    this->Build({2, 2, 2}, {1, 1, 1});
    const Tlv::TreeCursor& c = this->grid->Cursor(Tlv::TreeTraversal::InteriorLeaves);
    EXPECT_EQ(c.node, this->grid->BaseCell(0, 0, 0));
    // The end of a cursor is the last node to visit, not one past it.
    EXPECT_EQ(c.end, this->grid->BaseCell(1, 1, A == 3 ? 1 : 0));

    // An empty box has traversals without nodes.
    this->Build({0, 0, 0}, {0, 0, 0});
    EXPECT_EQ(this->grid->Cursor(Tlv::TreeTraversal::AllCells).node, kNone);
    int visits = 0;
    this->grid->ForEach(Tlv::TreeTraversal::AllCells, [&](unsigned int) { ++visits; });
    EXPECT_EQ(visits, 0);
    EXPECT_TRUE(this->grid->IsBalanced());
}

TYPED_TEST(TreeArrayTest, MarkLeavesCountsInteriorLeavesAndSparesTheBorder) {
    std::mt19937 rng(17);
    this->Build({2, 2, 2}, {1, 1, 1});
    this->RefineRandomly(rng, 10);
    Tlv::TreeDataPool<float, unsigned int, TestFixture::W> values(this->grid->Nodes(), "marks");
    // The fill value is neither 0 nor 1, so a border node that was written to can be told from one
    // left alone.
    for (const auto& box : this->AllNodes())
        values[box.node] = -5.0f;
    TypeParam::MarkLeaves(*this->grid, values);
    for (const auto& box : this->AllNodes()) {
        const float expected =
            !box.interior ? -5.0f : (this->grid->HasChildren(box.node) ? 0.0f : 1.0f);
        EXPECT_EQ(values[box.node], expected);
    }
}

TYPED_TEST(TreeArrayTest, ReleasingFreesEveryNodeOnceAndFlagsFollowTheTree) {
    std::mt19937 rng(23);
    this->Build({3, 2, 2}, {1, 1, 1});
    this->RefineRandomly(rng, 30);
    auto& pool = this->grid->Nodes();
    EXPECT_LT(pool.FreeCount(), pool.NodeCapacity());

    // Release one subtree: its blocks return and the cell is a leaf again.
    const auto nodes = this->AllNodes();
    // A refined base cell is sure to exist: the first random split has only base cells to choose
    // from.
    const auto refined = std::find_if(nodes.begin(), nodes.end(), [&](const auto& b) {
        return b.level == 0 && this->grid->HasChildren(b.node);
    });
    ASSERT_NE(refined, nodes.end());
    const unsigned int freeBefore = pool.FreeCount();
    // Counted before the release, while the parent links can still be climbed to the base cell.
    // The cell itself is left out, because it stays in the grid and only its descendants return to
    // the pool.
    const size_t descendants = std::count_if(nodes.begin(), nodes.end(), [&](const auto& b) {
        unsigned int n = b.node;
        while (this->grid->Parent(n) != kNone)
            n = this->grid->Parent(n);
        return n == refined->node && b.node != n;
    });
    // The two grids name these methods differently. The branch not taken is discarded at compile
    // time, so it may call a method that this grid type lacks.
    if constexpr (TestFixture::A == 3) {
        this->grid->ReleaseChildren(refined->node);
    } else {
        this->grid->ReleaseSubtree(refined->node);
    }
    EXPECT_EQ(pool.FreeCount(), freeBefore + descendants);
    EXPECT_TRUE(this->grid->Flags(refined->node).Has(Tlv::TreeFlags::kLeaf));

    if constexpr (TestFixture::A == 3) {
        this->grid->UpdateFlags();
    } else {
        this->grid->UpdateCellFlags();
    }
    // The nodes are listed again, as the earlier list still holds the released ones. Flags are
    // then compared with the structure found by walking the tree.
    for (const auto& box : this->AllNodes()) {
        const Tlv::TreeFlags f = this->grid->Flags(box.node);
        EXPECT_EQ(f.Has(Tlv::TreeFlags::kBaseCell), box.level == 0);
        EXPECT_EQ(f.Has(Tlv::TreeFlags::kLeaf), !this->grid->HasChildren(box.node));
        EXPECT_EQ(f.Level(), box.level);
        EXPECT_EQ(f.Has(Tlv::TreeFlags::kBorder), !box.interior);
    }

    if constexpr (TestFixture::A == 3) {
        this->grid->Clear();
        this->grid->Clear();  // a second release gives nothing back twice
    } else {
        this->grid->ReleaseCells();
        this->grid->ReleaseCells();
    }
    // With the grid emptied, base cells included, the pool has its full capacity free again; a
    // node leaked or returned twice would upset the count.
    EXPECT_EQ(pool.FreeCount(), pool.NodeCapacity());
    EXPECT_EQ(this->grid->BaseCellCount(), 0u);
}

}  // namespace
