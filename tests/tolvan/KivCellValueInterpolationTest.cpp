/*
 * Tests interpolation of per-cell values on a refined grid, for one scheme with a stencil slab per
 * refinement mask (255) and one that reduces the masks by symmetry (21). The first two tests work
 * on the tables alone; a type is an 8-bit mask of the refined cells among the eight around a dual
 * cell. The fixture's tests run the lookup on real grids, where values must be written after the
 * last split, so that new nodes have one too. Linear fields are the yardstick because correct
 * weights return them up to rounding.
 */
#include "tolvan/inc/KivCellValueInterpolation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "tolvan/inc/KivGrid3D.h"
#include "tolvan/inc/KivInterpolationTables.h"

namespace {

using Values = Tlv::TreeDataPool<float, unsigned int, 8>;
// Both tables are indexed by the row from KivSplitRow: 0 for no refined cell along the axis, 1 for
// the low side, 2 for the high side, 3 for both. A refined side adds a child centre a quarter cell
// inwards, at 0.25 or 0.75. Short rows of kPoints are padded with zeros, so loops must stop at
// kRowLength.
constexpr int kRowLength[4] = {2, 3, 3, 4};
constexpr float kPoints[4][4] = {{0, 1}, {0, 0.25f, 1}, {0, 0.75f, 1}, {0, 0.25f, 0.75f, 1}};

// Checks every descriptor of a slab against the dual-cell geometry: weights sum to 1 and
// place the corner at the weighted mean of the referenced centres, children only of refined
// cells.
void ExpectSlabReproducesLinearFields(const KivStencilSlab& slab, const KivWeightPool& pool,
                                      int weightSets, int type, const char* scheme) {
    const int rows[3] = {KivSplitRow(type, 0), KivSplitRow(type, 1), KivSplitRow(type, 2)};
    for (int i = 0; i < kRowLength[rows[0]]; ++i)
        for (int j = 0; j < kRowLength[rows[1]]; ++j)
            for (int k = 0; k < kRowLength[rows[2]]; ++k) {
                const float corner[3] = {kPoints[rows[0]][i], kPoints[rows[1]][j],
                                         kPoints[rows[2]][k]};
                const KivStencilDescriptor* d = slab[i][j][k];
                // The ASSERT macros return from this helper only: a bad slab is cut short, but the
                // caller's loop goes on to the next type.
                ASSERT_NE(d, nullptr) << scheme << " type " << type;
                // The index is checked before it is used on the pool. Set 0 is not a valid choice;
                // in the 255 pool it starts with -1.
                ASSERT_GT(d->weightSet, 0);
                ASSERT_LT(d->weightSet, weightSets);
                const float* w = pool[d->weightSet];
                double sum = 0, mean[3] = {0, 0, 0};
                for (int c = 0; c < d->count; ++c) {
                    // Bits 0 to 2 name the cell and bits 3 to 5 its child, the latter only if
                    // kStencilChildCode is set. Cell 1 with child 6 gives (1, 0, 0) + (-0.25,
                    // 0.25, 0.25) = (0.75, 0.25, 0.25).
                    const int code = d->codes[c];
                    const int cell = code & 7;
                    double p[3];
                    for (int a = 0; a < 3; ++a)
                        p[a] = (cell >> a) & 1;
                    if (code & kStencilChildCode) {
                        ASSERT_TRUE((type >> cell) & 1) << "child of an unrefined cell";
                        const int child = (code >> 3) & 7;
                        for (int a = 0; a < 3; ++a)
                            p[a] += ((child >> a) & 1) ? 0.25 : -0.25;
                    }
                    ASSERT_GE(w[c], 0.0f);
                    sum += w[c];
                    for (int a = 0; a < 3; ++a)
                        mean[a] += w[c] * p[a];
                }
                // A sum of 1 reproduces constants and the right mean reproduces the coordinates;
                // together they cover every linear field.
                EXPECT_NEAR(sum, 1.0, 1e-6) << scheme << " type " << type;
                for (int a = 0; a < 3; ++a)
                    EXPECT_NEAR(mean[a], corner[a], 1e-6) << scheme << " type " << type;
            }
}

TEST(KivInterpolationTables, EveryStencilReproducesLinearFields) {
    for (int type = 1; type < 256; ++type)
        ExpectSlabReproducesLinearFields(interp_3d_255::_swc[type], interp_3d_255::_w_pool,
                                         interp_3d_255::kWeightSetCount, type, "255");
    for (int slab = 1; slab <= interp_3d_21::kClassCount; ++slab)
        ExpectSlabReproducesLinearFields(interp_3d_21::_swc[slab], interp_3d_21::_w_pool,
                                         interp_3d_21::kWeightSetCount,
                                         interp_3d_21::symmetryTypes[slab], "21");
    EXPECT_EQ(interp_3d_255::_w_pool[0][0], -1.0f);
    EXPECT_EQ(interp_3d_21::_w_pool[interp_3d_21::kWeightSetCount], nullptr);
}

TEST(KivInterpolationTables, SymmetriesBringEveryTypeToItsRepresentative) {
    for (int type = 1; type < 255; ++type) {
        const auto& perm = interp_3d_21::nodeMap[interp_3d_21::typeToMapIx[type]];
        // typeToSymmetryType_1 counts classes from 0 while symmetryTypes is read from 1, hence the
        // + 1.
        const int rep = interp_3d_21::symmetryTypes[interp_3d_21::typeToSymmetryType_1[type] + 1];
        int mapped = 0;
        // perm sends cell r of the representative to a cell of the type: with only bit 0 set and
        // perm[0] equal to 5, mapped becomes 32.
        for (int r = 0; r < 8; ++r)
            if ((rep >> r) & 1) mapped |= 1 << perm[r];
        EXPECT_EQ(mapped, type);
    }
    // The split rows of the classes: low side only for one refined cell, then both sides on
    // x, on x and y, and on all axes.
    EXPECT_EQ(KivSplitRow(interp_3d_21::symmetryTypes[1], 0), 1);
    EXPECT_EQ(KivSplitRow(interp_3d_21::symmetryTypes[2], 0), 3);
    EXPECT_EQ(KivSplitRow(interp_3d_21::symmetryTypes[2], 1), 1);
    EXPECT_EQ(KivSplitRow(interp_3d_21::symmetryTypes[5], 1), 3);
    EXPECT_EQ(KivSplitRow(interp_3d_21::symmetryTypes[5], 2), 1);
    for (int slab = 6; slab <= 20; ++slab)
        for (int a = 0; a < 3; ++a)
            EXPECT_EQ(KivSplitRow(interp_3d_21::symmetryTypes[slab], a), 3);
}

// A 4 × 4 × 4 grid with a border band of 1, refined at random up to level 3 and then balanced;
// every node holds the linear field at its centre (cell-centre units).
class RefinedGrid : public ::testing::Test {
  protected:
    struct Node {
        unsigned int node;
        int level;
        double centre[3];
        double size;
    };

    void SetUp() override {
        grid = std::make_unique<Tlv::KivGrid3D>();
        ASSERT_TRUE(grid->ApplySettings());
        values = std::make_unique<Values>(grid->Nodes(), "values");
    }

    std::vector<Node> Nodes() const {
        std::vector<Node> out;
        // Four cells and the border on both sides make 6 roots per axis, 216 in all.
        for (int z = -1; z < 5; ++z)
            for (int y = -1; y < 5; ++y)
                for (int x = -1; x < 5; ++x)
                    Collect(
                        Node{grid->BaseCell(x, y, z), 0, {double(x), double(y), double(z)}, 1.0},
                        out);
        return out;
    }
    void Collect(const Node& n, std::vector<Node>& out) const {
        // Refined nodes are listed as well as leaves, each parent before its children, so
        // SampleField also gives inner nodes a value.
        out.push_back(n);
        if (!grid->HasChildren(n.node)) return;
        for (int k = 0; k < 8; ++k) {
            Node c{grid->Child(n.node, k), n.level + 1, {}, n.size / 2};
            // A child's centre lies a quarter of the parent's edge away: from centre 2 and size 1,
            // child 7 gets 2.25 and size 0.5 on each axis.
            for (int a = 0; a < 3; ++a)
                c.centre[a] = n.centre[a] + (((k >> a) & 1) ? n.size / 4 : -n.size / 4);
            Collect(c, out);
        }
    }

    void RefineAndBalance(std::mt19937& rng, int splits) {
        for (int i = 0; i < splits; ++i) {
            std::vector<unsigned int> leaves;
            // The leaves are gathered again for each split, since a split turns one leaf into
            // eight. The list must not be empty, or size() - 1 would wrap.
            for (const Node& n : Nodes())
                if (!grid->HasChildren(n.node) && n.level < 3) leaves.push_back(n.node);
            ASSERT_TRUE(grid->SplitCell(
                leaves[std::uniform_int_distribution<size_t>(0, leaves.size() - 1)(rng)]));
        }
        // Splitting a leaf can leave a coarser neighbour two levels behind, so passes repeat until
        // the grid is balanced.
        while (!grid->IsBalanced()) {
            for (const Node& n : Nodes()) {
                if (grid->HasChildren(n.node)) continue;
                for (int a = 0; a < 3; ++a)
                    for (int d : {-1, 1}) {
                        const unsigned int nb = grid->FindNeighbour(n.node, a, d);
                        // Nodes() is a snapshot, and an earlier face may have split this leaf
                        // already; the second HasChildren test keeps it from being split twice.
                        if (nb != Tlv::KivGrid3D::kNone && grid->HasGrandchildren(nb) &&
                            !grid->HasChildren(n.node)) {
                            ASSERT_TRUE(grid->SplitCell(n.node));
                        }
                    }
            }
        }
    }

    static double Field(const double (&p)[3]) { return 1.5 + 0.7 * p[0] - 1.3 * p[1] + 2.1 * p[2]; }

    void SampleField() {
        for (const Node& n : Nodes())
            (*values)[n.node] = static_cast<float>(Field(n.centre));
    }

    // Members are destroyed in reverse order, so the pool built on the grid's nodes goes before
    // the grid.
    std::unique_ptr<Tlv::KivGrid3D> grid;
    std::unique_ptr<Values> values;
};

TEST_F(RefinedGrid, UnrefinedBaseCellsInterpolateTrilinearly) {
    for (const Node& n : Nodes())
        (*values)[n.node] = static_cast<float>(n.centre[0] * n.centre[1] + n.centre[2]);
    // At a base-cell centre: that cell's value.
    EXPECT_EQ(InterpolateCellValues21(grid.get(), values.get(), 2, 1, 3), 5.0f);
    EXPECT_EQ(InterpolateCellValues255(grid.get(), values.get(), 2, 1, 3), 5.0f);
    // Bilinear x·y is reproduced by trilinear interpolation between centres.
    EXPECT_NEAR(InterpolateCellValues21(grid.get(), values.get(), 1.25f, 2.5f, 0.75f),
                1.25 * 2.5 + 0.75, 1e-5);
    // Far outside the box the base cells are clamped, not read out of bounds.
    EXPECT_TRUE(std::isfinite(InterpolateCellValues255(grid.get(), values.get(), -60, 9, 1e6f)));
}

TEST_F(RefinedGrid, BothSchemesReproduceALinearFieldAndAgree) {
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> coord(-0.5f, 3.5f);
    int refinedConfigurations = 0;
    for (int trial = 0; trial < 8; ++trial) {
        ASSERT_TRUE(grid->ApplySettings());
        RefineAndBalance(rng, 12 + 4 * trial);
        ASSERT_TRUE(grid->IsBalanced());
        SampleField();
        const std::vector<Node> nodes = Nodes();
        for (int i = 0; i < 4000; ++i) {
            // The coordinates are drawn as floats, so the casts back to float are exact and
            // Field(p) is taken at the very point interpolated.
            const double p[3] = {coord(rng), coord(rng), coord(rng)};
            const float a = InterpolateCellValues21(grid.get(), values.get(), float(p[0]),
                                                    float(p[1]), float(p[2]));
            const float b = InterpolateCellValues255(grid.get(), values.get(), float(p[0]),
                                                     float(p[1]), float(p[2]));
            ASSERT_NEAR(a, Field(p), 2e-4) << p[0] << " " << p[1] << " " << p[2];
            ASSERT_NEAR(b, Field(p), 2e-4) << p[0] << " " << p[1] << " " << p[2];
            ASSERT_NEAR(a, b, 2e-5);

            // How often a refined neighbourhood (a stencil) was needed.
            for (const Node& n : nodes) {
                if (grid->HasChildren(n.node)) continue;
                double off[3];
                bool inside = true;
                for (int c = 0; c < 3; ++c) {
                    // The offset is in units of the leaf's edge: centre 1.125, size 0.25 and p =
                    // 1.2 give 0.3. The half-open range gives a point on a shared face to one leaf
                    // only, which is why the loop may break after a hit.
                    off[c] = (p[c] - n.centre[c]) / n.size;
                    inside = inside && off[c] >= -0.5 && off[c] < 0.5;
                }
                if (!inside || n.level == 0) continue;
                unsigned int cells[8];
                float u = float(off[0]), v = float(off[1]), w = float(off[2]);
                if (ClassifyDualNode(grid.get(), n.node, cells, u, v, w) != 0)
                    ++refinedConfigurations;
                break;
            }
        }
    }
    // Without this count the test could pass on plain trilinear lookups alone.
    EXPECT_GT(refinedConfigurations, 1000);
}

TEST(KivGrid3DSettings, DefaultsMapTheUnitBoxOntoFourCells) {
    KivGrid3DSettings s;
    const gml::Vector4f lo = s.worldToGrid * gml::Point(-0.5f, -0.5f, -0.5f);
    const gml::Vector4f hi = s.worldToGrid * gml::Point(0.5f, 0.5f, 0.5f);
    for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR(lo[a], 0.0f, 1e-5f);
        EXPECT_NEAR(hi[a], 4.0f, 1e-5f);
    }
    EXPECT_EQ(s.gridToWorld(0, 0), 0.25f);
    EXPECT_EQ(s.gridToWorld(1, 3), -0.5f);
    // The base cell of 0.25 halved six times.
    EXPECT_EQ(s.GetMaxTreeDepthCellSize(), 0.00390625f);

    const gml::Matrix4f before = s.worldToGrid;
    s.SetBoundary(3, 0, 2);
    EXPECT_EQ(s.worldToGrid, before);
    s.Set(2, 4, 8, 1, 1, 1, 3, 2, 2, 2);
    // The cells are 1, 2 and 4 long on x, y and z; the longest one decides.
    EXPECT_EQ(s.GetMaxTreeDepthCellSize(), 0.5f);  // (8 / 2) / 2^3
    // The point lands at 1, the middle of two cells, on axes of different length, so it is the
    // centre of the box.
    const gml::Vector4f c = s.worldToGrid * gml::Point(1.0f, 1.0f, 1.0f);
    EXPECT_NEAR(c[0], 1.0f, 1e-5f);
    EXPECT_NEAR(c[2], 1.0f, 1e-5f);
}

}  // namespace
