#include "engine/quor/src/DataStructs/QuorGridTreeBuilder.h"

#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <span>
#include <utility>

#include "engine/quor/src/Core/QuorPoolLoop.h"
#include "engine/quor/src/asset/QuorAlignedPlacement.h"
#include "engine/quor/src/asset/QuorAssert.h"
#include "engine/quor/src/asset/QuorLargePages.h"
#include "engine/quor/src/primitive/QuorTriangle.h"

namespace Quor {

namespace {

constexpr float kMinimumGridExtent = 1e-5f;
// Elements are boxed and binned in blocks of this many when a pool shares the work.
constexpr int kElementsPerBlock = 4096;
constexpr float kOneThird = 0.33333334f;
// A mesh of this many elements built with a pool has its grid cut into about this many blocks
// per worker, each laid out and built as a subtree on its own.
constexpr int kBlockedBuildElements = 16384;
constexpr int kBlocksPerWorker = 4;

int64_t NextPowerOfTwo(int64_t d) {
    int64_t p = 1;
    while (p < d)
        p <<= 1;
    return p;
}

// The reciprocal estimate refined by one Newton step, r0·(2 − e·r0).
__m128 RefinedReciprocal(__m128 e) {
    const __m128 r0 = _mm_rcp_ps(e);
    return _mm_mul_ps(r0, _mm_sub_ps(_mm_set1_ps(2.0f), _mm_mul_ps(e, r0)));
}

// The middle of the box, lo + (hi − lo) / 2.
__m128 CentreOf(const BBox& box) {
    const __m128 lo = _mm_load_ps(box.mvMin.data());
    const __m128 hi = _mm_load_ps(box.mvMax.data());
    return _mm_add_ps(lo, _mm_mul_ps(_mm_sub_ps(hi, lo), _mm_set1_ps(0.5f)));
}

// The axis that the halving of a block of cells cuts: the longest, x before y before z on ties.
int HalvedAxis(const int size[3]) {
    if (size[0] >= size[1] && size[0] >= size[2]) return 0;
    if (size[1] >= size[0] && size[1] >= size[2]) return 1;
    return 2;
}

// Fills summed with the summed-volume table of the cell counts of an n[0] × n[1] × n[2] grid
// (Grid::summed).
void SumCounts(const int64_t n[3], const uint32_t* counts, uint32_t* summed) {
    const int64_t sx = n[0] + 1, sy = n[1] + 1, sz = n[2] + 1;
    std::fill(summed, summed + sx * sy * sz, 0u);
    for (int64_t z = 1; z < sz; ++z) {
        for (int64_t y = 1; y < sy; ++y) {
            const uint32_t* row = counts + n[0] * ((y - 1) + n[1] * (z - 1));
            uint32_t* out = summed + sx * (y + sy * z);
            const uint32_t* before = out - sx;  // row y − 1, already summed over x and y
            uint32_t running = 0;
            for (int64_t x = 1; x < sx; ++x) {
                running += row[x - 1];
                out[x] = running + before[x];
            }
        }
        uint32_t* plane = summed + sx * sy * z;
        const uint32_t* below = plane - sx * sy;
        for (int64_t i = 0; i < sx * sy; ++i)
            plane[i] += below[i];
    }
}

// Gives back what std::malloc gave.
struct FreeArray {
    void operator()(void* block) const { std::free(block); }
};

// An array of count words from std::malloc, large pages advised; null without memory.
std::unique_ptr<uint32_t[], FreeArray> TakeWords(int64_t count) {
    const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(uint32_t);
    std::unique_ptr<uint32_t[], FreeArray> words(static_cast<uint32_t*>(std::malloc(bytes)));
    AdviseLargePagesWithin(words.get(), bytes);
    return words;
}

}  // namespace

template <class Node, class Element>
struct GridTreeBuilder<Node, Element>::Grid {
    int64_t n[3];
    int64_t slice;
    int64_t total;
    uint32_t* counts;  // triangles per cell
    uint32_t* starts;  // first slot of each cell's run in the cell array
    // The summed-volume table: at corner (x, y, z), 0 ≤ x ≤ n[0] and so on, the elements of
    // the cells below it on every axis; null when it could not be had. Sums wrap modulo 2^32,
    // which the differences of isEmpty undo exactly, since no block holds 2^32 elements.
    uint32_t* summed;
    int64_t index(int x, int y, int z) const { return x + y * n[0] + z * slice; }
    int64_t corner(int x, int y, int z) const {
        return x + (n[0] + 1) * (y + (n[1] + 1) * static_cast<int64_t>(z));
    }
    // Whether cells lo ≤ cell < hi hold no element; without the table, never said.
    bool isEmpty(const int lo[3], const int hi[3]) const {
        if (summed == nullptr) return false;
        const auto s = [this](int x, int y, int z) { return summed[corner(x, y, z)]; };
        const uint32_t inside = s(hi[0], hi[1], hi[2]) - s(lo[0], hi[1], hi[2]) -
                                s(hi[0], lo[1], hi[2]) - s(hi[0], hi[1], lo[2]) +
                                s(lo[0], lo[1], hi[2]) + s(lo[0], hi[1], lo[2]) +
                                s(hi[0], lo[1], lo[2]) - s(lo[0], lo[1], lo[2]);
        return inside == 0;
    }
};

// The top levels of the halving as a regular grid of equal blocks: every level halves all its
// blocks alike, since their sizes are the same powers of two.
template <class Node, class Element>
struct GridTreeBuilder<Node, Element>::Blocks {
    int size[3];   // cells per block and axis
    int count[3];  // blocks per axis
    int total;
    int64_t blockOf(const int cell[3]) const {
        return cell[0] / size[0] +
               count[0] * (cell[1] / size[1] + count[1] * static_cast<int64_t>(cell[2] / size[2]));
    }
    int64_t cellWithin(const int cell[3]) const {
        return cell[0] % size[0] +
               size[0] * (cell[1] % size[1] + size[1] * static_cast<int64_t>(cell[2] % size[2]));
    }
};

// Halves the grid as the tree does until there are at least wanted blocks or the blocks are
// single cells.
template <class Node, class Element>
typename GridTreeBuilder<Node, Element>::Blocks GridTreeBuilder<Node, Element>::PlanBlocks(
    const int64_t cells[3], int wanted) {
    Blocks plan{};
    for (int a = 0; a < 3; ++a) {
        plan.size[a] = static_cast<int>(cells[a]);
        plan.count[a] = 1;
    }
    plan.total = 1;
    while (plan.total < wanted && (plan.size[0] > 1 || plan.size[1] > 1 || plan.size[2] > 1)) {
        const int axis = HalvedAxis(plan.size);
        plan.size[axis] /= 2;
        plan.count[axis] *= 2;
        plan.total *= 2;
    }
    return plan;
}

// Nodes handed out one by one from a run taken whole from the pool.
template <class Node, class Element>
struct GridTreeBuilder<Node, Element>::NodeRun {
    Node* first = nullptr;
    Node* next = nullptr;
    Node* end = nullptr;
    Node* take() { return next != end ? next++ : nullptr; }
};

// The elements grouped by block (face order within each), and per block its grid of cells,
// its run of nodes and its subtree.
template <class Node, class Element>
struct GridTreeBuilder<Node, Element>::BlockLayout {
    struct Block {
        Grid grid{};
        NodeRun run;
        Node* root = nullptr;
        int64_t nodes = 0;
        bool failed = false;
    };

    std::unique_ptr<Block[]> blocks;
    int count = 0;
    // Elements in block order, null for a single block; block b holds [starts[b], starts[b+1]).
    std::unique_ptr<int32_t[]> order;
    std::unique_ptr<int[]> starts;
    // Every block's cell counts, run starts and summed-volume table, block b's in slice b of one
    // array each, so that large pages spare the workers most page faults. Without the table's
    // memory no block has one.
    std::unique_ptr<uint32_t[], FreeArray> counts, runStarts, summed;
    int64_t cellsPerBlock = 0;
    int64_t cornersPerBlock = 0;

    // The three arrays for the blocks of plan; false without memory for the first two.
    bool takeCellArrays(const Blocks& plan) {
        cellsPerBlock = int64_t{plan.size[0]} * plan.size[1] * plan.size[2];
        cornersPerBlock = int64_t{plan.size[0] + 1} * (plan.size[1] + 1) * (plan.size[2] + 1);
        counts = TakeWords(cellsPerBlock * count);
        runStarts = TakeWords(cellsPerBlock * count);
        summed = TakeWords(cornersPerBlock * count);
        return counts != nullptr && runStarts != nullptr;
    }

    std::span<Block> all() const { return {blocks.get(), static_cast<std::size_t>(count)}; }
    int begin(int b) const { return starts[b]; }
    int end(int b) const { return starts[b + 1]; }
    int element(int k) const { return order != nullptr ? order[k] : k; }

    // A stable grouping: each chunk of elements counts its elements per block, and the chunks'
    // runs are laid out block by block, chunk by chunk within a block. False without memory.
    template <class ChunkRange>
    bool group(const Blocks& plan, int n, const int32_t* blockOf, ThreadLoopGroup* pool, int chunks,
               const ChunkRange& chunkRange) {
        count = plan.total;
        blocks.reset(new (std::nothrow) Block[static_cast<std::size_t>(count)]);
        starts.reset(new (std::nothrow) int[static_cast<std::size_t>(count) + 1]);
        if (blocks == nullptr || starts == nullptr) return false;
        if (count == 1) {
            starts[0] = 0;
            starts[1] = n;
            return true;
        }
        order.reset(new (std::nothrow) int32_t[static_cast<std::size_t>(n)]);
        const std::size_t cells =
            static_cast<std::size_t>(chunks) * static_cast<std::size_t>(count);
        std::unique_ptr<int[]> offsets(new (std::nothrow) int[cells]);
        if (order == nullptr || offsets == nullptr) return false;
        RunOnPool(pool, chunks, [&](int chunk) {
            int* row = offsets.get() + static_cast<std::size_t>(chunk) * count;
            std::fill(row, row + count, 0);
            const auto [begin, end] = chunkRange(chunk);
            for (int i = begin; i < end; ++i)
                ++row[blockOf[i]];
        });
        int next = 0;
        for (int b = 0; b < count; ++b) {
            starts[b] = next;
            for (int chunk = 0; chunk < chunks; ++chunk) {
                int& at = offsets[static_cast<std::size_t>(chunk) * count + b];
                const int elements = at;
                at = next;
                next += elements;
            }
        }
        starts[count] = next;
        RunOnPool(pool, chunks, [&](int chunk) {
            int* row = offsets.get() + static_cast<std::size_t>(chunk) * count;
            const auto [begin, end] = chunkRange(chunk);
            for (int i = begin; i < end; ++i)
                order[row[blockOf[i]]++] = i;
        });
        return true;
    }
};

// The elements in chunks of kElementsPerBlock, shared out on the pool when there are several.
template <class Node, class Element>
struct GridTreeBuilder<Node, Element>::ElementChunks {
    int n;
    ThreadLoopGroup* pool;
    int count = (n + kElementsPerBlock - 1) / kElementsPerBlock;
    bool shared() const { return pool != nullptr && count > 1; }
    std::pair<int, int> range(int chunk) const {
        return {chunk * kElementsPerBlock, std::min(n, (chunk + 1) * kElementsPerBlock)};
    }
};

template <class Node, class Element>
GridTreeBuilder<Node, Element>::~GridTreeBuilder() {
    releaseBuildArrays();
}

template <class Node, class Element>
void GridTreeBuilder<Node, Element>::releaseScratch() {
    std::free(mpCellIndex);
    mpCellIndex = nullptr;
    mpElements = nullptr;
    GlobalReleaseAligned(mpElementBounds);
    mpElementBounds = nullptr;
}

template <class Node, class Element>
void GridTreeBuilder<Node, Element>::releaseBuildArrays() {
    releaseScratch();
    GlobalReleaseAligned(mpCellBounds);
    mpCellBounds = nullptr;
    std::free(mpCellArray);
    mpCellArray = nullptr;
}

template <class Node, class Element>
bool GridTreeBuilder<Node, Element>::takeBuildArrays(int n) {
    const auto elements = static_cast<std::size_t>(n);
    mpElementBounds = static_cast<BBox*>(GlobalPlaceAligned(elements * sizeof(BBox)));
    mpCellBounds = static_cast<BBox*>(GlobalPlaceAligned(elements * sizeof(BBox)));
    mpCellIndex = static_cast<int32_t*>(std::malloc(elements * sizeof(int32_t)));
    mpCellArray = static_cast<Element**>(std::malloc(elements * sizeof(Element*)));
    // Every worker writes these at once: large pages spare them a fault for every small one.
    AdviseLargePagesWithin(mpElementBounds, elements * sizeof(BBox));
    AdviseLargePagesWithin(mpCellBounds, elements * sizeof(BBox));
    AdviseLargePagesWithin(mpCellArray, elements * sizeof(Element*));
    return mpElementBounds != nullptr && mpCellBounds != nullptr && mpCellIndex != nullptr &&
           mpCellArray != nullptr;
}

template <class Node, class Element>
Node* GridTreeBuilder<Node, Element>::build(int n, Element* elements, ThreadLoopGroup* pool) {
    releaseBuildArrays();
    mnCells[0] = mnCells[1] = mnCells[2] = 0;
    if (n < 1) return nullptr;
    Node* const root = takeBuildArrays(n) ? buildTree(n, elements, pool) : nullptr;
    // What only the build reads goes; the cell array and its boxes stay with the leaves.
    releaseScratch();
    return root;
}

template <class Node, class Element>
Node* GridTreeBuilder<Node, Element>::buildTree(int n, Element* elements, ThreadLoopGroup* pool) {
    const ElementChunks chunks{n, pool};
    mpElements = elements;
    const BBox centres = boxElements(chunks);
    const Grid grid = SizedGrid(n, centres);
    for (int a = 0; a < 3; ++a)
        mnCells[a] = static_cast<int>(grid.n[a]);
    const Blocks blocks = PlanBlocks(grid.n, pool != nullptr && n >= kBlockedBuildElements
                                                 ? kBlocksPerWorker * pool->getNumThreads()
                                                 : 1);
    std::unique_ptr<int32_t[]> blockOf;
    if (!binElements(grid, blocks, centres, chunks, blockOf)) return nullptr;
    return buildBlocks(blocks, blockOf.get(), chunks);
}

template <class Node, class Element>
BBox GridTreeBuilder<Node, Element>::boxElements(const ElementChunks& chunks) {
    // Each element's box, kept so that a leaf's box is the union of its entries' boxes, read
    // in cell order from one array rather than from the elements' corners all over memory.
    const auto centresOf = [&](int begin, int end) {
        BBox centres;
        for (int i = begin; i < end; ++i) {
            const BBox box = mpElements[i].getBounds();
            mpElementBounds[i] = box;
            float4 centre;
            _mm_store_ps(centre.data(), CentreOf(box));
            centres.grow(centre);
        }
        return centres;
    };
    std::unique_ptr<BBox[]> chunkCentres(chunks.shared() ? new (std::nothrow) BBox[chunks.count]
                                                         : nullptr);
    if (chunkCentres == nullptr) return centresOf(0, chunks.n);
    RunOnPool(chunks.pool, chunks.count, [&](int chunk) {
        const auto [begin, end] = chunks.range(chunk);
        chunkCentres[chunk] = centresOf(begin, end);
    });
    // Joined in chunk order, the chunks' boxes give the box of one pass over all centres.
    BBox centres;
    for (int chunk = 0; chunk < chunks.count; ++chunk)
        centres.grow(chunkCentres[chunk]);
    return centres;
}

template <class Node, class Element>
void GridTreeBuilder<Node, Element>::GridExtents(const BBox& centres, float e[3]) {
    for (int a = 0; a < 3; ++a)
        e[a] = std::max(centres.mvMax[a] - centres.mvMin[a], kMinimumGridExtent);
}

template <class Node, class Element>
typename GridTreeBuilder<Node, Element>::Grid GridTreeBuilder<Node, Element>::SizedGrid(
    int n, const BBox& centres) {
    float e[3];
    GridExtents(centres, e);
    const float density = std::pow(static_cast<float>(n) / (e[0] * e[1] * e[2]), kOneThird);
    Grid grid{};
    for (int a = 0; a < 3; ++a) {
        const double wanted = std::max(1.0, std::ceil(static_cast<double>(density * e[a])));
        grid.n[a] = NextPowerOfTwo(static_cast<int64_t>(std::min(wanted, static_cast<double>(n))));
    }
    // A flat or thin mesh asks for cells in proportion to its area, not its triangles.
    const int64_t cap = std::min<int64_t>(kMaxCellsPerTriangle * n, INT32_MAX);
    while (grid.n[0] * grid.n[1] * grid.n[2] > cap) {
        int widest = 0;
        for (int a = 1; a < 3; ++a)
            if (grid.n[a] > grid.n[widest]) widest = a;
        grid.n[widest] /= 2;
    }
    grid.slice = grid.n[0] * grid.n[1];
    grid.total = grid.slice * grid.n[2];
    return grid;
}

template <class Node, class Element>
bool GridTreeBuilder<Node, Element>::binElements(const Grid& grid, const Blocks& blocks,
                                                 const BBox& centres, const ElementChunks& chunks,
                                                 std::unique_ptr<int32_t[]>& blockOf) {
    if (blocks.total > 1) {
        blockOf.reset(new (std::nothrow) int32_t[static_cast<std::size_t>(chunks.n)]);
        if (blockOf == nullptr) return false;
    }
    float e[3];
    GridExtents(centres, e);
    const __m128 origin = _mm_load_ps(centres.mvMin.data());
    const __m128 cellsPerUnit =
        _mm_mul_ps(_mm_setr_ps(static_cast<float>(grid.n[0]), static_cast<float>(grid.n[1]),
                               static_cast<float>(grid.n[2]), 1.0f),
                   RefinedReciprocal(_mm_setr_ps(e[0], e[1], e[2], 1.0f)));
    // Each element's block and its cell within the block; false when some cell falls outside
    // the grid.
    const auto cellsOf = [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            const __m128 offset = _mm_sub_ps(CentreOf(mpElementBounds[i]), origin);
            alignas(16) int32_t cell[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(cell),
                            _mm_cvttps_epi32(_mm_mul_ps(offset, cellsPerUnit)));
            for (int a = 0; a < 3; ++a)
                cell[a] = std::clamp<int32_t>(cell[a], 0, static_cast<int32_t>(grid.n[a] - 1));
            const int64_t index = grid.index(cell[0], cell[1], cell[2]);
            if (index < 0 || index >= grid.total) return false;
            mpCellIndex[i] = static_cast<int32_t>(blocks.cellWithin(cell));
            if (blockOf != nullptr) blockOf[i] = static_cast<int32_t>(blocks.blockOf(cell));
        }
        return true;
    };
    std::atomic<bool> inside{true};
    if (chunks.shared()) {
        RunOnPool(chunks.pool, chunks.count, [&](int chunk) {
            const auto [begin, end] = chunks.range(chunk);
            if (!cellsOf(begin, end)) inside = false;
        });
    } else {
        inside = cellsOf(0, chunks.n);
    }
    if (inside) return true;
    QUOR_KIV_REPORT("[ nGridIndex < grid.getTotalCellCount() ]");
    QUOR_KIV_REPORT("[ nGridIndex>=0 && nGridIndex<getTotalCellCount() ]");
    return false;
}

template <class Node, class Element>
Node* GridTreeBuilder<Node, Element>::buildBlocks(const Blocks& blocks, const int32_t* blockOf,
                                                  const ElementChunks& chunks) {
    BlockLayout layout;
    if (!layout.group(blocks, chunks.n, blockOf, chunks.pool, chunks.count,
                      [&chunks](int chunk) { return chunks.range(chunk); }) ||
        !layout.takeCellArrays(blocks))
        return nullptr;
    RunOnPool(chunks.pool, blocks.total, [&](int b) { layOutBlock(blocks, layout, b); });
    if (!takeBlockRuns(layout)) return nullptr;
    RunOnPool(chunks.pool, blocks.total, [&](int b) {
        typename BlockLayout::Block& block = layout.blocks[b];
        block.run.next = block.run.first;
        bool blockFailed = false;
        const int lo[3] = {0, 0, 0};
        block.root = buildCells(block.grid, lo, blocks.size, block.run, blockFailed);
        block.failed = blockFailed;
    });
    for (const typename BlockLayout::Block& block : layout.all())
        if (block.failed) return nullptr;
    bool failed = false;
    const int lo[3] = {0, 0, 0};
    const int hi[3] = {mnCells[0], mnCells[1], mnCells[2]};
    Node* root = joinBlocks(blocks, layout, lo, hi, failed);
    return failed ? nullptr : root;
}

template <class Node, class Element>
void GridTreeBuilder<Node, Element>::layOutBlock(const Blocks& blocks, BlockLayout& layout, int b) {
    typename BlockLayout::Block& block = layout.blocks[b];
    Grid& grid = block.grid;
    for (int a = 0; a < 3; ++a)
        grid.n[a] = blocks.size[a];
    grid.slice = grid.n[0] * grid.n[1];
    grid.total = grid.slice * grid.n[2];
    grid.counts = layout.counts.get() + b * layout.cellsPerBlock;
    grid.starts = layout.runStarts.get() + b * layout.cellsPerBlock;
    std::fill(grid.counts, grid.counts + grid.total, 0u);
    const int begin = layout.begin(b), end = layout.end(b);
    for (int k = begin; k < end; ++k)
        ++grid.counts[mpCellIndex[layout.element(k)]];
    uint32_t next = static_cast<uint32_t>(begin);
    int64_t occupied = 0;
    for (int64_t c = 0; c < grid.total; ++c) {
        grid.starts[c] = next;
        next += grid.counts[c];
        occupied += grid.counts[c] != 0;
        grid.counts[c] = 0;
    }
    for (int k = begin; k < end; ++k) {
        const int i = layout.element(k);
        const int32_t c = mpCellIndex[i];
        const uint32_t slot = grid.starts[c] + grid.counts[c]++;
        mpCellArray[slot] = mpElements + i;
        mpCellBounds[slot] = mpElementBounds[i];
    }
    grid.summed =
        layout.summed != nullptr ? layout.summed.get() + b * layout.cornersPerBlock : nullptr;
    if (grid.summed != nullptr) SumCounts(grid.n, grid.counts, grid.summed);
    // A binary tree whose inner nodes all have two children: a node per occupied cell and one
    // fewer above them.
    block.nodes = occupied > 0 ? 2 * occupied - 1 : 0;
}

template <class Node, class Element>
bool GridTreeBuilder<Node, Element>::takeBlockRuns(BlockLayout& layout) {
    for (typename BlockLayout::Block& block : layout.all()) {
        if (block.nodes == 0) continue;
        block.run.first = mTreeAlloc.allocate(static_cast<uint64_t>(block.nodes));
        if (block.run.first == nullptr) return false;
        block.run.end = block.run.first + block.nodes;
    }
    return true;
}

template <class Node, class Element>
Node* GridTreeBuilder<Node, Element>::joinBlocks(const Blocks& blocks, const BlockLayout& layout,
                                                 const int lo[3], const int hi[3], bool& failed) {
    const int size[3] = {hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
    if (size[0] == blocks.size[0] && size[1] == blocks.size[1] && size[2] == blocks.size[2])
        return layout.blocks[blocks.blockOf(lo)].root;
    const int axis = HalvedAxis(size);
    const int middle = lo[axis] + size[axis] / 2;
    int lowerHi[3] = {hi[0], hi[1], hi[2]};
    int upperLo[3] = {lo[0], lo[1], lo[2]};
    lowerHi[axis] = middle;
    upperLo[axis] = middle;
    Node* lower = joinBlocks(blocks, layout, lo, lowerHi, failed);
    if (failed) return nullptr;
    Node* upper = joinBlocks(blocks, layout, upperLo, hi, failed);
    if (failed) return nullptr;
    if (lower == nullptr) return upper;
    if (upper == nullptr) return lower;
    Node* inner = mTreeAlloc.allocate(1);
    if (inner == nullptr) {
        failed = true;
        return nullptr;
    }
    inner->setInternal(lower, upper);
    return inner;
}

template <class Node, class Element>
Node* GridTreeBuilder<Node, Element>::buildCells(const Grid& grid, const int lo[3], const int hi[3],
                                                 NodeRun& run, bool& failed) {
    const int size[3] = {hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
    // An empty block gives no node, as none of its cells would; the table spares the descent.
    if (size[0] * size[1] * size[2] > 1 && grid.isEmpty(lo, hi)) return nullptr;
    if (size[0] < 2 && size[1] < 2 && size[2] < 2) {
        const int64_t cell = grid.index(lo[0], lo[1], lo[2]);
        if (grid.counts[cell] == 0) return nullptr;
        Node* leaf = run.take();
        if (leaf == nullptr) {
            failed = true;
            return nullptr;
        }
        const int count = static_cast<int>(grid.counts[cell]);
        BBox bounds;
        const BBox* const boxes = mpCellBounds + grid.starts[cell];
        for (const BBox& entry : std::span(boxes, count))
            bounds.grow(entry);
        leaf->setLeaf(count, mpCellArray + grid.starts[cell], bounds, boxes);
        return leaf;
    }
    const int axis = HalvedAxis(size);
    const int middle = lo[axis] + size[axis] / 2;
    int lowerHi[3] = {hi[0], hi[1], hi[2]};
    int upperLo[3] = {lo[0], lo[1], lo[2]};
    lowerHi[axis] = middle;
    upperLo[axis] = middle;
    Node* lower = buildCells(grid, lo, lowerHi, run, failed);
    if (failed) return nullptr;
    Node* upper = buildCells(grid, upperLo, hi, run, failed);
    if (failed) return nullptr;
    if (lower == nullptr) return upper;
    if (upper == nullptr) return lower;
    Node* inner = run.take();
    if (inner == nullptr) {
        failed = true;
        return nullptr;
    }
    inner->setInternal(lower, upper);
    return inner;
}

template class GridTreeBuilder<TriTreeNode, Triangle>;

}  // namespace Quor
