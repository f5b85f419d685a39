#pragma once
// The 3D tree array: a box of base cells, each the root of its own octree (eight children per
// refined cell). The shared logic and conventions are in TreeArrayBase; this adds the two
// banks of node lists that deriving grids use (the first list of the first bank is the
// adaptive grid's coarsening list).

#include <array>

#include "tolvan/inc/TreeArrayBase.h"
#include "tolvan/inc/TreeDataPool.h"
#include "tolvan/inc/TreeNodeList.h"

namespace Tlv {

template <typename Id, typename Grid, typename Cell>
class TreeArray3D : public TreeArrayBase<Id, Grid, Cell, 8> {
    using Base = TreeArrayBase<Id, Grid, Cell, 8>;

  public:
    static constexpr int kListBanks = 2;
    static constexpr int kListsPerBank = 128;

    TreeArray3D() = default;

    // Records the first and last node of the four traversals.
    virtual void UpdateIterators() { Base::RebuildTraversals(); }
    ~TreeArray3D() override = default;
    // 0 on every node of the interior base cells, then 1 added to every interior leaf; border
    // cells keep their values.
    virtual void MarkInteriorLeaves(TreeDataPool<float, Id, 8>& values) {
        Base::MarkValues(values);
    }
    // No leaf of an interior base cell has a face neighbour with grandchildren.
    virtual bool IsBalanced() { return Base::CheckBalanced(); }

    // Releases every node, then builds the box of nx × ny × nz interior cells with border
    // bands bx, by, bz. False (and an empty box) when the sizes are negative or the node pool
    // cannot hold them.
    bool SetDimensions(int nx, int ny, int nz, int bx, int by, int bz) {
        const bool built = Base::BuildBaseCells({nx, ny, nz}, {bx, by, bz});
        UpdateIterators();
        UpdateFlags();
        return built;
    }
    void Clear() { Base::ReleaseAll(); }
    void ReleaseChildren(Id node) { Base::ReleaseDescendants(node); }
    void UpdateFlags() { Base::RefreshFlags(); }

    TreeNodeList<Id>& NodeList(int bank, int index) { return mNodeLists[bank][index]; }

  private:
    std::array<std::array<TreeNodeList<Id>, kListsPerBank>, kListBanks> mNodeLists;
};

}  // namespace Tlv
