#pragma once
// The 2D tree array: a forest of quadtrees over a rectangular base grid (one layer, four
// children per refined cell). The shared logic and conventions are in TreeArrayBase.

#include "tolvan/inc/TreeArrayBase.h"
#include "tolvan/inc/TreeDataPool.h"

namespace Tlv {

template <typename Id, typename Grid, typename Cell>
class TreeArray2D : public TreeArrayBase<Id, Grid, Cell, 4> {
    using Base = TreeArrayBase<Id, Grid, Cell, 4>;

  public:
    TreeArray2D() = default;

    // Records the first and last node of the four traversals.
    virtual void BuildCursors() { Base::RebuildTraversals(); }
    ~TreeArray2D() override = default;
    // 1 on the leaves inside the resolution, 0 on every other cell there; the border band
    // keeps its values.
    virtual void MarkLeaves(TreeDataPool<float, Id, 4>& values) { Base::MarkValues(values); }
    // No leaf inside the resolution has a face neighbour whose children have children.
    virtual bool IsBalanced() { return Base::CheckBalanced(); }

    // Releases all cells, then builds resX × resY interior cells with a band of bx, by border
    // cells, each a leaf. False (and an empty grid) when the sizes are negative or the node
    // pool cannot hold them.
    bool BuildBaseGrid(int resX, int resY, int boundaryX, int boundaryY) {
        const bool built = Base::BuildBaseCells({resX, resY, 1}, {boundaryX, boundaryY, 0});
        BuildCursors();
        UpdateCellFlags();
        return built;
    }
    void ReleaseCells() { Base::ReleaseAll(); }
    void ReleaseSubtree(Id cell) { Base::ReleaseDescendants(cell); }
    void UpdateCellFlags() { Base::RefreshFlags(); }
};

}  // namespace Tlv
