#pragma once
// Quor::GridTreeBuilder<TriTreeNode, Triangle>: builds a transformed mesh's triangle tree
// (QuorTriTreeNode.h) in linear time. Triangle centres are binned into a uniform grid whose
// cell counts per axis are powers of two, aiming at about one triangle per cell, and the grid
// is halved recursively (x before y before z on ties) down to single cells; an occupied cell
// becomes a leaf and a half with no triangles collapses into its sibling. Within a cell the
// triangles keep face order.
//
// The grid never has more than kMaxCellsPerTriangle cells per triangle: a flat or thin mesh,
// whose density rule would ask for up to 2^32 cells, has its largest axis halved until it fits.
//
// The transformed mesh derives from the builder and owns its arrays: the cell array and the
// boxes of its entries outlive a build, because the leaves point into them, and go at the next
// build or with the builder.
// mTreeAlloc holds the nodes; the owner sets its chunk size and clears it before each build.
// A build runs on one thread at a time: the one that prepares the scene, or a worker that
// builds this mesh's tree while others build theirs. Given a pool, a large mesh's grid is cut
// along the halving's top levels into equal blocks: the elements are grouped by block in face
// order, and each block lays out its cells and builds its subtree on a worker, into a run of
// nodes taken beforehand (an occupied cell is a leaf and each inner node joins two non-empty
// halves, so a block with L occupied cells takes 2L − 1 nodes). The top levels then join the
// blocks' subtrees exactly as the halving would have, so the tree is the one-thread build's.

#include <cstdint>
#include <memory>

#include "engine/quor/src/Core/QuorChunkAllocator.h"
#include "engine/quor/src/DataStructs/QuorTriTreeNode.h"
#include "engine/quor/src/Math/QuorFloat4.h"

namespace Quor {

class ThreadLoopGroup;
class Triangle;

template <class Node, class Element>
class GridTreeBuilder {
  public:
    static constexpr int64_t kMaxCellsPerTriangle = 8;

    GridTreeBuilder() = default;
    GridTreeBuilder(const GridTreeBuilder&) = delete;
    GridTreeBuilder& operator=(const GridTreeBuilder&) = delete;
    ~GridTreeBuilder();

    // The tree over elements[0 .. n − 1] (the mesh's records in face order), its nodes taken
    // from mTreeAlloc; null when n < 1 or when memory runs out. With a pool (only from the
    // thread that drives it, never from a worker) the elements are boxed and binned on it; the
    // tree is the same with any pool or none.
    Node* build(int n, Element* elements, ThreadLoopGroup* pool = nullptr);

    // The grid of the last build, for diagnostics.
    int getCellsX() const { return mnCells[0]; }
    int getCellsY() const { return mnCells[1]; }
    int getCellsZ() const { return mnCells[2]; }

    ChunkAllocator<Node> mTreeAlloc;

  protected:
    // Gives back every array, the cell array included (the tree then points nowhere).
    void releaseBuildArrays();

  private:
    struct ElementChunks;
    struct Grid;
    struct Blocks;
    struct NodeRun;
    struct BlockLayout;

    // The arrays of a build over n elements; false when one could not be had.
    bool takeBuildArrays(int n);
    // Gives back the arrays that only a build reads.
    void releaseScratch();
    Node* buildTree(int n, Element* elements, ThreadLoopGroup* pool);
    // Each element's box; returns the box of their centres.
    BBox boxElements(const ElementChunks& chunks);
    static void GridExtents(const BBox& centres, float e[3]);
    // The grid's cell counts per axis for n elements whose centres span centres.
    static Grid SizedGrid(int n, const BBox& centres);
    // Each element's cell within its block and, with several blocks, its block; false when a
    // cell falls outside the grid or memory runs out.
    bool binElements(const Grid& grid, const Blocks& blocks, const BBox& centres,
                     const ElementChunks& chunks, std::unique_ptr<int32_t[]>& blockOf);
    // The blocks' cells laid out, their subtrees built and joined into the tree.
    Node* buildBlocks(const Blocks& blocks, const int32_t* blockOf, const ElementChunks& chunks);
    static Blocks PlanBlocks(const int64_t cells[3], int wanted);
    // Counts, places and sums the cells of block b, and counts the nodes of its subtree.
    void layOutBlock(const Blocks& blocks, BlockLayout& layout, int b);
    // Every block's run of nodes from mTreeAlloc; false when the pool failed.
    bool takeBlockRuns(BlockLayout& layout);
    // The tree over cells lo .. hi − 1 from the blocks' subtrees, as the halving joins them.
    Node* joinBlocks(const Blocks& blocks, const BlockLayout& layout, const int lo[3],
                     const int hi[3], bool& failed);
    Node* buildCells(const Grid& grid, const int lo[3], const int hi[3], NodeRun& run,
                     bool& failed);

    // During a build: the elements, each one's cell within its block, and their boxes in
    // element order.
    Element* mpElements = nullptr;
    int32_t* mpCellIndex = nullptr;
    BBox* mpElementBounds = nullptr;
    // The elements by cell, and their boxes slot by slot.
    Element** mpCellArray = nullptr;
    BBox* mpCellBounds = nullptr;
    int mnCells[3] = {0, 0, 0};
};

extern template class GridTreeBuilder<TriTreeNode, Triangle>;

}  // namespace Quor
