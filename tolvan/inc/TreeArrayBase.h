#pragma once
// The logic shared by the 2D and 3D tree arrays: a box of base cells, each the root of its own
// quadtree (Width 4) or octree (Width 8), with every node taken from one node pool and every
// per-node value held in data pools that grow with it.
//
// Conventions:
// - Base cell (x, y, z) has x from -borderX to resolutionX + borderX - 1 (likewise y, z); the
//   cells outside [0, resolution) form the border band and carry the border flag, which their
//   descendants inherit. Its node number is originCell + z·strideZ + y·strideY + x. The 2D
//   arrays have one layer: resolution z 1, border z 0.
// - The children of a node are one block of Width consecutive nodes starting at a multiple of
//   Width; child k has bit 0 of k set on the high side in x, bit 1 in y, bit 2 in z.
// - A node of level L has an edge of 1/2^L base cells; the level is kept in the node's flags.
// - Traversals visit the base cells z-major (x fastest) and each tree depth first in
//   pre-order, child 0 first.
//
// Threads: one thread builds and changes a tree at a time; only the node pool's single-block
// allocation and return take its mutex (see TreeNodePool).

#include <algorithm>
#include <cstdint>
#include <memory>

#include "tolvan/inc/TreeDataPool.h"
#include "tolvan/inc/TreeFlags.h"
#include "tolvan/inc/TreeNodePool.h"

namespace Tlv {

// Where a node lies: its level and its integer position among the cells of that level,
// counted from the first cell of the box (border band included).
template <int Axes>
struct KivCellPosition {
    static constexpr int kAxes = Axes;
    unsigned int node = ~0u;
    int level = 0;
    int64_t coord[Axes] = {};
};
using KivCell2D = KivCellPosition<2>;
using KivCell3D = KivCellPosition<3>;

enum class TreeTraversal : int {
    InteriorLeaves = 0,
    AllLeaves = 1,
    InteriorCells = 2,
    AllCells = 3
};

// One traversal's state: 8 KiB, as kept in the tree's cursor buffer.
struct TreeCursor {
    static constexpr int kStackSize = 2040;
    int32_t baseX = 0, baseY = 0, baseZ = 0;
    uint32_t stack[kStackSize] = {};  // pending nodes; at most Width - 1 per level
    int32_t depth = 0;
    uint32_t baseCell = ~0u;
    uint32_t node = ~0u;  // the current node, ~0u past the end
    int32_t atBaseCell = 0;
    uint32_t end = ~0u;  // the traversal's last node
};
static_assert(sizeof(TreeCursor) == 8192);

template <typename Id, typename Grid, typename Cell, int Width>
class TreeArrayBase {
  public:
    static constexpr int kChildren = Width;
    static constexpr int kAxes = Cell::kAxes;
    static constexpr Id kNone = static_cast<Id>(~Id(0));
    static constexpr int kTraversals = 4;
    static_assert((Width == 4 && kAxes == 2) || (Width == 8 && kAxes == 3));

    using NodePool = TreeNodePool<Id, Width>;

    virtual ~TreeArrayBase() {
        ReleaseAll();
        mNodePool.ReturnClient(mClient);
    }
    TreeArrayBase(const TreeArrayBase&) = delete;
    TreeArrayBase& operator=(const TreeArrayBase&) = delete;

    // Per-node access. Node numbers must have been handed out to this tree.
    Id Child0(Id node) const { return mChild0[node]; }
    Id Child(Id node, int k) const { return mChild0[node] + static_cast<Id>(k); }
    Id Parent(Id node) const { return mParent[node]; }
    TreeFlags Flags(Id node) const { return mFlags[node]; }
    TreeFlags& Flags(Id node) { return mFlags[node]; }
    int Level(Id node) const { return mFlags[node].Level(); }
    bool HasChildren(Id node) const { return mChild0[node] != kNone; }
    bool IsBaseCell(Id node) const { return mParent[node] == kNone; }
    bool HasGrandchildren(Id node) const {
        if (!HasChildren(node)) return false;
        for (int k = 0; k < Width; ++k)
            if (HasChildren(Child(node, k))) return true;
        return false;
    }

    // The base-grid description.
    int Resolution(int axis) const { return mResolution[axis]; }
    int Border(int axis) const { return mBorder[axis]; }
    int Total(int axis) const { return mTotal[axis]; }
    Id BaseCellCount() const { return mBaseCellCount; }
    Id OriginCell() const { return mOriginCell; }
    Id RunStart() const { return mRunStart; }
    int MaxDepth() const { return mMaxDepth; }
    void SetMaxDepth(int depth) { mMaxDepth = std::clamp(depth, 0, TreeFlags::kMaxLevel); }
    int ClientNumber() const { return mClient; }
    NodePool& Nodes() { return mNodePool; }
    const NodePool& Nodes() const { return mNodePool; }

    // Base cell (x, y, z), coordinates from -border; kNone outside the box.
    Id BaseCell(int x, int y, int z = 0) const {
        const int c[3] = {x, y, z};
        int64_t local[3];
        for (int a = 0; a < 3; ++a) {
            local[a] = static_cast<int64_t>(c[a]) + mBorder[a];
            if (local[a] < 0 || local[a] >= mTotal[a]) return kNone;
        }
        return static_cast<Id>(mRunStart + local[0] + local[1] * mStrideY + local[2] * mStrideZ);
    }
    bool IsInteriorBaseCell(Id baseCell) const {
        int64_t local[3];
        BaseCellLocal(baseCell, local);
        for (int a = 0; a < 3; ++a) {
            const int64_t x = local[a] - mBorder[a];
            if (x < 0 || x >= mResolution[a]) return false;
        }
        return true;
    }

    Cell Locate(Id node) const {
        Cell cell;
        cell.node = node;
        int path[TreeFlags::kMaxLevel + 1];
        int depth = 0;
        Id n = node;
        while (mParent[n] != kNone) {
            path[depth++] = static_cast<int>(n & static_cast<Id>(Width - 1));
            n = mParent[n];
        }
        int64_t local[3];
        BaseCellLocal(n, local);
        cell.level = depth;
        for (int a = 0; a < kAxes; ++a) {
            int64_t c = local[a];
            for (int l = depth - 1; l >= 0; --l)
                c = (c << 1) | ((path[l] >> a) & 1);
            cell.coord[a] = c;
        }
        return cell;
    }

    // The cell `offset` steps away (per axis, in cells of the node's level), or the coarser
    // leaf that covers that place; kNone outside the box. The result is at the node's level
    // or coarser, never finer.
    Id FindCellAtOffset(Id node, const int (&offset)[kAxes]) const {
        const Cell cell = Locate(node);
        int64_t target[kAxes];
        int64_t base[3] = {0, 0, 0};
        for (int a = 0; a < kAxes; ++a) {
            target[a] = cell.coord[a] + offset[a];
            if (target[a] < 0 || target[a] >= (static_cast<int64_t>(mTotal[a]) << cell.level)) {
                return kNone;
            }
            base[a] = target[a] >> cell.level;
        }
        Id n = static_cast<Id>(mRunStart + base[0] + base[1] * mStrideY + base[2] * mStrideZ);
        for (int l = cell.level - 1; l >= 0 && HasChildren(n); --l) {
            int k = 0;
            for (int a = 0; a < kAxes; ++a)
                k |= static_cast<int>((target[a] >> l) & 1) << a;
            n = Child(n, k);
        }
        return n;
    }

    // The neighbour across one face: one step along `axis`, down when direction < 0.
    Id FindNeighbour(Id node, int axis, int direction) const {
        int offset[kAxes] = {};
        offset[axis] = direction < 0 ? -1 : 1;
        return FindCellAtOffset(node, offset);
    }

    // Refines a leaf: a block of children, each a leaf with parent `node`, level + 1 and the
    // node's border bit. The tree's own per-node data of the children is the caller's to set;
    // base-cell and leaf flags and traversals are brought up to date by the flag update.
    // False when the node is at the deepest level, has children or the pool cannot grow.
    bool SplitCell(Id node) {
        const int level = Level(node);
        if (level >= TreeFlags::kMaxLevel || HasChildren(node)) return false;
        const Id child0 = mNodePool.AllocateBlock();
        if (child0 == kNone) return false;
        const uint32_t inherited = mFlags[node].bits & TreeFlags::kBorder;
        for (int k = 0; k < Width; ++k) {
            const Id child = child0 + static_cast<Id>(k);
            mChild0[child] = kNone;
            mParent[child] = node;
            mFlags[child].bits = inherited;
            mFlags[child].SetLevel(level + 1);
        }
        mChild0[node] = child0;
        mTraversalsValid = false;
        return true;
    }

    // Pre-order, child 0 first, over the tree below `root` (root included).
    template <typename Visit>
    void VisitSubtree(Id root, Visit&& visit) const {
        Id stack[TreeFlags::kMaxLevel * (Width - 1) + Width];
        int depth = 0;
        stack[depth++] = root;
        while (depth > 0) {
            const Id n = stack[--depth];
            visit(n);
            const Id child0 = mChild0[n];
            if (child0 == kNone) continue;
            for (int k = Width - 1; k >= 0; --k)
                stack[depth++] = child0 + static_cast<Id>(k);
        }
    }
    // Every base cell, z-major, x fastest; only those inside the resolution when asked.
    template <typename Visit>
    void VisitBaseCells(bool interiorOnly, Visit&& visit) const {
        if (mBaseCellCount == 0) return;
        int lo[3], hi[3];
        BaseRange(interiorOnly, lo, hi);
        for (int z = lo[2]; z < hi[2]; ++z)
            for (int y = lo[1]; y < hi[1]; ++y)
                for (int x = lo[0]; x < hi[0]; ++x)
                    visit(BaseCell(x, y, z));
    }

    // Runs a traversal from its recorded first node to its recorded last node, rebuilding the
    // records first when cells were split or released since they were made.
    template <typename Visit>
    void ForEach(TreeTraversal traversal, Visit&& visit) {
        if (!mTraversalsValid) RebuildTraversals();
        TreeCursor cursor = mCursors[static_cast<int>(traversal)];
        if (cursor.node == kNone) return;
        for (;;) {
            visit(static_cast<Id>(cursor.node));
            if (cursor.node == cursor.end || !Advance(cursor, traversal)) return;
        }
    }
    const TreeCursor& Cursor(TreeTraversal traversal) {
        if (!mTraversalsValid) RebuildTraversals();
        return mCursors[static_cast<int>(traversal)];
    }
    bool TraversalsUpToDate() const { return mTraversalsValid; }

  protected:
    TreeArrayBase()
        : mChild0(mNodePool, "pool_child0ID"),
          mParent(mNodePool, "pool_parentID"),
          mFlags(mNodePool, "pool_flags"),
          mClient(mNodePool.TakeClient()) {
        WriteClientRecord();
    }

    // Releases every node, then builds the box of base cells, each a leaf. False when a size
    // is negative or the pool cannot hold the box: the tree is then left empty.
    bool BuildBaseCells(const int (&resolution)[3], const int (&border)[3]) {
        ReleaseAll();
        int64_t total[3];
        int64_t count = 1;
        for (int a = 0; a < 3; ++a) {
            if (resolution[a] < 0 || border[a] < 0) return false;
            total[a] = static_cast<int64_t>(resolution[a]) + 2 * static_cast<int64_t>(border[a]);
            count *= total[a];
            if (count > static_cast<int64_t>(NodePool::kMaxNodes) / 2) return false;
        }
        Id run = kNone;
        if (count > 0) {
            run = mNodePool.AllocateRun(static_cast<Id>(count));
            if (run == kNone) return false;
        }
        for (int a = 0; a < 3; ++a) {
            mResolution[a] = resolution[a];
            mBorder[a] = border[a];
            mTotal[a] = static_cast<int>(total[a]);
        }
        mStrideY = static_cast<Id>(total[0]);
        mStrideZ = static_cast<Id>(total[0] * total[1]);
        mBaseCellCount = static_cast<Id>(count);
        mRunStart = run;
        const Id offset =
            static_cast<Id>(border[2] * total[0] * total[1] + border[1] * total[0] + border[0]);
        mOriginCell = count > 0 ? run + offset : kNone;
        VisitBaseCells(false, [this](Id cell) {
            mChild0[cell] = kNone;
            mParent[cell] = kNone;
            mFlags[cell].bits = IsInteriorBaseCell(cell) ? 0u : TreeFlags::kBorder;
        });
        mTraversalsValid = false;
        WriteClientRecord();
        return true;
    }

    // Returns every node to the pool, the base run last; the tree is empty afterwards, so a
    // second release gives nothing back twice.
    void ReleaseAll() {
        if (mBaseCellCount == 0) return;
        VisitBaseCells(false, [this](Id cell) { ReleaseDescendants(cell); });
        mNodePool.ReleaseRun(mRunStart, RoundedBaseCellCount());
        mBaseCellCount = 0;
        mRunStart = kNone;
        mOriginCell = kNone;
        for (int a = 0; a < 3; ++a)
            mTotal[a] = 0;
        mStrideY = 0;
        mStrideZ = 0;
        mTraversalsValid = false;
        WriteClientRecord();
    }

    // Gives back the node's subtree, deepest blocks first; the node becomes a leaf. The
    // children's other per-node values are left as they are.
    void ReleaseDescendants(Id node) {
        const Id child0 = mChild0[node];
        if (child0 == kNone) return;
        for (int k = 0; k < Width; ++k)
            ReleaseDescendants(child0 + static_cast<Id>(k));
        mNodePool.ReleaseBlock(child0);
        mChild0[node] = kNone;
        mFlags[node].Set(TreeFlags::kLeaf, true);
        mTraversalsValid = false;
    }

    // The base-cell bit on base cells only, the leaf bit exactly on nodes without children.
    void RefreshFlags() {
        VisitBaseCells(false, [this](Id base) {
            VisitSubtree(base, [this, base](Id n) {
                mFlags[n].Set(TreeFlags::kBaseCell, n == base);
                mFlags[n].Set(TreeFlags::kLeaf, !HasChildren(n));
            });
        });
    }

    // Records the first node (with the state leading to it) and the last node of each
    // traversal; a box without base cells gives traversals without nodes.
    void RebuildTraversals() {
        if (!mCursors) mCursors = std::make_unique<TreeCursor[]>(kTraversals);
        for (int t = 0; t < kTraversals; ++t) {
            const auto traversal = static_cast<TreeTraversal>(t);
            TreeCursor& begin = mCursors[t];
            begin = TreeCursor{};
            int lo[3], hi[3];
            BaseRange(IsInteriorTraversal(traversal), lo, hi);
            begin.baseX = lo[0] - 1;
            begin.baseY = lo[1];
            begin.baseZ = lo[2];
            if (mBaseCellCount == 0 || !Advance(begin, traversal)) {
                begin.node = kNone;
                begin.end = kNone;
                continue;
            }
            TreeCursor walker = begin;
            Id last = begin.node;
            while (Advance(walker, traversal))
                last = walker.node;
            begin.end = last;
        }
        mTraversalsValid = true;
    }

    // No interior leaf has a face neighbour whose children have children.
    bool CheckBalanced() const {
        bool balanced = true;
        VisitBaseCells(true, [&](Id base) {
            if (!balanced) return;
            VisitSubtree(base, [&](Id n) {
                if (!balanced || HasChildren(n)) return;
                for (int a = 0; a < kAxes && balanced; ++a) {
                    for (int direction : {-1, 1}) {
                        const Id neighbour = FindNeighbour(n, a, direction);
                        if (neighbour != kNone && HasGrandchildren(neighbour)) balanced = false;
                    }
                }
            });
        });
        return balanced;
    }

    // 0 on every node under the interior base cells, then 1 added to each interior leaf.
    template <typename Pool>
    void MarkValues(Pool& values) {
        VisitBaseCells(true, [&](Id base) { VisitSubtree(base, [&](Id n) { values[n] = 0; }); });
        ForEach(TreeTraversal::InteriorLeaves, [&](Id n) { values[n] += 1; });
    }

    Id RoundedBaseCellCount() const {
        return (mBaseCellCount + static_cast<Id>(Width - 1)) / Width * Width;
    }

    NodePool mNodePool;
    TreeDataPool<Id, Id, Width> mChild0;
    TreeDataPool<Id, Id, Width> mParent;
    TreeDataPool<TreeFlags, Id, Width> mFlags;

  private:
    static bool IsInteriorTraversal(TreeTraversal t) {
        return t == TreeTraversal::InteriorLeaves || t == TreeTraversal::InteriorCells;
    }
    static bool IsLeafTraversal(TreeTraversal t) {
        return t == TreeTraversal::InteriorLeaves || t == TreeTraversal::AllLeaves;
    }

    void BaseRange(bool interiorOnly, int (&lo)[3], int (&hi)[3]) const {
        for (int a = 0; a < 3; ++a) {
            lo[a] = interiorOnly ? 0 : -mBorder[a];
            hi[a] = interiorOnly ? mResolution[a] : mResolution[a] + mBorder[a];
        }
    }
    void BaseCellLocal(Id baseCell, int64_t (&local)[3]) const {
        const int64_t offset = static_cast<int64_t>(baseCell) - mRunStart;
        local[2] = mStrideZ == 0 ? 0 : offset / mStrideZ;
        local[1] = mStrideY == 0 ? 0 : (offset - local[2] * mStrideZ) / mStrideY;
        local[0] = offset - local[2] * mStrideZ - local[1] * mStrideY;
    }

    // The next node of the traversal; false past its last base cell.
    bool Advance(TreeCursor& cursor, TreeTraversal traversal) const {
        for (;;) {
            if (cursor.depth > 0) {
                cursor.node = cursor.stack[--cursor.depth];
                cursor.atBaseCell = 0;
            } else {
                if (!NextBaseCell(cursor, IsInteriorTraversal(traversal))) {
                    cursor.node = kNone;
                    return false;
                }
                cursor.node = cursor.baseCell;
                cursor.atBaseCell = 1;
            }
            const Id child0 = mChild0[cursor.node];
            if (child0 == kNone) return true;
            for (int k = Width - 1; k >= 0; --k)
                cursor.stack[cursor.depth++] = child0 + static_cast<Id>(k);
            if (!IsLeafTraversal(traversal)) return true;
        }
    }
    bool NextBaseCell(TreeCursor& cursor, bool interiorOnly) const {
        int lo[3], hi[3];
        BaseRange(interiorOnly, lo, hi);
        if (lo[0] >= hi[0] || lo[1] >= hi[1] || lo[2] >= hi[2]) return false;
        if (++cursor.baseX >= hi[0]) {
            cursor.baseX = lo[0];
            if (++cursor.baseY >= hi[1]) {
                cursor.baseY = lo[1];
                if (++cursor.baseZ >= hi[2]) return false;
            }
        }
        cursor.baseCell = BaseCell(cursor.baseX, cursor.baseY, cursor.baseZ);
        return true;
    }

    void WriteClientRecord() {
        TreeClientRecord& r = mNodePool.Client(mClient);
        r.resolutionX = static_cast<uint32_t>(mResolution[0]);
        r.resolutionY = static_cast<uint32_t>(mResolution[1]);
        r.resolutionZ = static_cast<uint32_t>(mResolution[2]);
        r.borderX = static_cast<uint32_t>(mBorder[0]);
        r.borderY = static_cast<uint32_t>(mBorder[1]);
        r.borderZ = static_cast<uint32_t>(mBorder[2]);
        r.strideY = mStrideY;
        r.strideZ = mStrideZ;
        r.totalX = static_cast<uint32_t>(mTotal[0]);
        r.totalY = static_cast<uint32_t>(mTotal[1]);
        r.totalZ = static_cast<uint32_t>(mTotal[2]);
        r.baseCellCount = mBaseCellCount;
        r.baseCellCountRounded = RoundedBaseCellCount();
        r.originCell = mOriginCell;
        r.runStart = mRunStart;
        r.maxDepth = static_cast<uint32_t>(mMaxDepth);
    }

  protected:
    int mResolution[3] = {0, 0, 0};
    int mBorder[3] = {0, 0, 0};
    int mClient;
    int mTotal[3] = {0, 0, 0};
    Id mStrideY = 0;
    Id mStrideZ = 0;
    Id mOriginCell = kNone;
    Id mRunStart = kNone;
    Id mBaseCellCount = 0;
    int mMaxDepth = 0;

  private:
    bool mTraversalsValid = false;
    std::unique_ptr<TreeCursor[]> mCursors;
};

}  // namespace Tlv
