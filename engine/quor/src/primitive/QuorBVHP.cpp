#include "engine/quor/src/primitive/QuorBVHP.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>

#include "engine/quor/src/Core/QuorLoopThreadFunction.h"
#include "engine/quor/src/Core/QuorThreadLoopGroup.h"
#include "engine/quor/src/asset/QuorAssert.h"
#include "engine/quor/src/primitive/QuorPrimitive.h"

namespace Quor {

namespace {

// Below this many primitives the whole build runs on the calling thread.
constexpr int kParallelBuildCount = 1 << 15;
// Subtrees handed to the workers hold at least this many primitives, and each worker gets
// about this many of them, so that uneven halves even out.
constexpr int kMinimumSubtreeCount = 1 << 12;
constexpr int kSubtreesPerWorker = 4;

// A range of the list and the node that bounds it. Its descendants take the node numbers from
// firstFree on: a range of c primitives has 2c − 2 of them, the right child's subtree first,
// which is the order of a depth-first build that visits the right child first.
struct PendingRange {
    int node;
    int begin;
    int end;
    int firstFree;

    int count() const { return end - begin; }
};

// ⌈log₂ n⌉ + 1 ranges wait at a time, so a signed 32-bit count never needs more.
constexpr int kMaxPendingRanges = 64;

// What the split reads of a primitive, gathered once so that no level calls back into the
// primitives: its box, the sort keys of its centroid and its place in the caller's list. The
// items are partitioned exactly as the list would be, so every range folds its boxes in the
// same order and the tree comes out the same to the bit.
struct alignas(16) SplitItem {
    float4 boundsMin;
    float4 boundsMax;
    float key[3];
    int32_t primitive;
};

// The largest extent, ties going to the later axis.
int SplitAxis(const float4& extent) {
    const float x = extent[0], y = extent[1], z = extent[2];
    if (x <= y) return y <= z ? 2 : 1;
    return x <= z ? 2 : 0;
}

// A centroid coordinate that is not a number sorts with +infinity, so that the order stays a
// strict weak order whatever the client's coordinates.
float SortKey(float coordinate) {
    return std::isnan(coordinate) ? INFINITY : coordinate;
}

float4 WithLink(float4 boundsMin, int32_t link) {
    boundsMin[3] = std::bit_cast<float>(link);
    return boundsMin;
}

// Writes the nodes of a build. Ranges that do not overlap touch disjoint items and nodes, so
// any number of threads may split them at once.
template <class P>
class RangeSplitter {
  public:
    RangeSplitter(const std::vector<P*>& primitives, SplitItem* items, typename BVHP<P>::Box* boxes,
                  typename BVHP<P>::Slabs* slabs, const gml::Matrix4f& slabAxes)
        : mPrimitives(primitives),
          mItems(items),
          mBoxes(boxes),
          mSlabs(slabs),
          mSlabAxes(slabAxes) {}

    // A range of one primitive makes a leaf with the primitive's box and slabs: false. A longer
    // one folds the boxes of its range, which decide its split axis, and partitions the range at
    // its middle (the first ⌈c/2⌉ to the first child): true, with the children's ranges.
    bool splitNode(const PendingRange& range, PendingRange& first, PendingRange& second) const {
        auto& box = mBoxes[range.node];
        if (range.count() == 1) {
            const SplitItem& leaf = mItems[range.begin];
            const P& primitive = *mPrimitives[static_cast<std::size_t>(leaf.primitive)];
            box.boundsMin = WithLink(leaf.boundsMin, -1 - range.begin);
            box.boundsMax = leaf.boundsMax;
            mSlabs[range.node].slabMin = primitive.getSlabMin(mSlabAxes);
            mSlabs[range.node].slabMax = primitive.getSlabMax(mSlabAxes);
            return false;
        }

        float4 lo = float4::Splat(1e16f), hi = float4::Splat(-1e16f);
        for (const SplitItem* i = mItems + range.begin; i != mItems + range.end; ++i) {
            lo = gml::Min(lo, i->boundsMin);
            hi = gml::Max(hi, i->boundsMax);
        }
        box.boundsMin = WithLink(lo, range.firstFree);
        box.boundsMax = hi;

        // Only the membership of the two halves matters: each half is ordered again below it, so
        // a partition at the middle gives the order a full sort would.
        const int axis = SplitAxis(hi - lo);
        const int middle = range.begin + (range.count() + 1) / 2;
        std::nth_element(
            mItems + range.begin, mItems + middle, mItems + range.end,
            [axis](const SplitItem& a, const SplitItem& b) { return a.key[axis] < b.key[axis]; });
        second = {range.firstFree + 1, middle, range.end, range.firstFree + 2};
        first = {range.firstFree, range.begin, middle, range.firstFree + 2 * (range.end - middle)};
        return true;
    }

    // The whole subtree below root, depth first, the right child first.
    bool buildSubtree(const PendingRange& root) const {
        PendingRange pending[kMaxPendingRanges];
        int top = 0;
        pending[0] = root;
        while (top >= 0) {
            PendingRange second;
            if (!splitNode(pending[top], pending[top], second)) {
                --top;
                continue;
            }
            if (top + 1 >= kMaxPendingRanges) {
                QUOR_KIV_REPORT("[ false ]", "primitive tree index out of range!");
                return false;
            }
            pending[++top] = second;
        }
        return true;
    }

  private:
    const std::vector<P*>& mPrimitives;
    SplitItem* mItems;
    typename BVHP<P>::Box* mBoxes;
    typename BVHP<P>::Slabs* mSlabs;
    const gml::Matrix4f& mSlabAxes;
};

// The pool's body for one batch of ranges: either one node each, whose children go to
// children[2i] and children[2i + 1] (an empty range for none), or each range's whole subtree.
template <class P>
class SplitBody final : public LoopThreadFunction {
  public:
    SplitBody(const RangeSplitter<P>& splitter, const PendingRange* ranges, PendingRange* children)
        : mSplitter(splitter), mRanges(ranges), mChildren(children) {}

    void runIndex(int /*thread*/, int index) override {
        if (mChildren == nullptr) {
            if (!mSplitter.buildSubtree(mRanges[index])) mbFailed = true;
            return;
        }
        PendingRange& first = mChildren[2 * index];
        PendingRange& second = mChildren[2 * index + 1];
        if (!mSplitter.splitNode(mRanges[index], first, second)) first = second = {};
    }

    bool failed() const { return mbFailed.load(std::memory_order_relaxed); }

  private:
    const RangeSplitter<P>& mSplitter;
    const PendingRange* mRanges;
    PendingRange* mChildren;
    std::atomic<bool> mbFailed{false};
};

// Runs body over [0, count) on the pool, or here without one. False when a worker's share
// failed; nothing is run twice.
bool RunOnPool(ThreadLoopGroup* pool, LoopThreadFunction& body, int count) {
    if (pool != nullptr && pool->getNumThreads() > 0 && pool->getMaxThreads() > 0 && count > 1) {
        LoopThreadFunction* previous = pool->getThreadFunction();
        pool->setThreadFunction(&body);
        const bool ran = pool->run(0, count, true, 0);
        pool->setThreadFunction(previous);
        return ran;
    }
    for (int i = 0; i < count; ++i)
        body.runIndex(0, i);
    return true;
}

// Runs work(begin, end) over [0, n) in blocks of kBlockCount, on the pool when there is one.
constexpr int kBlockCount = 1 << 14;

template <class Work>
class BlockBody final : public LoopThreadFunction {
  public:
    BlockBody(int n, const Work& work) : mnCount(n), mWork(work) {}
    void runIndex(int /*thread*/, int index) override {
        const int begin = index * kBlockCount;
        mWork(begin, std::min(mnCount, begin + kBlockCount));
    }

  private:
    int mnCount;
    const Work& mWork;
};

template <class Work>
bool ForEachBlock(ThreadLoopGroup* pool, int n, const Work& work) {
    BlockBody<Work> body(n, work);
    return RunOnPool(pool, body, (n + kBlockCount - 1) / kBlockCount);
}

template <class P>
bool GatherSplitItems(const std::vector<P*>& primitives, GrowableArray<SplitItem>& items,
                      ThreadLoopGroup* pool) {
    const int n = static_cast<int>(primitives.size());
    if (!items.resize(n, false) || !items.setSizeForOverwrite(n)) return false;
    SplitItem* const item = items.data();
    return ForEachBlock(pool, n, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            const P& primitive = *primitives[static_cast<std::size_t>(i)];
            const float4 centroid = primitive.getCentroid();
            item[i].boundsMin = primitive.getBoundsMin();
            item[i].boundsMax = primitive.getBoundsMax();
            for (int k = 0; k < 3; ++k)
                item[i].key[k] = SortKey(centroid[k]);
            item[i].primitive = i;
        }
    });
}

// The list in the items' final order.
template <class P>
bool ReorderList(std::vector<P*>& primitives, const GrowableArray<SplitItem>& items,
                 ThreadLoopGroup* pool) {
    const int n = items.size();
    GrowableArray<P*> original;
    if (!original.resize(n, false) || !original.setSizeForOverwrite(n)) return false;
    P** const from = original.data();
    const SplitItem* const item = items.data();
    return ForEachBlock(pool, n,
                        [&](int begin, int end) {
                            std::copy(primitives.begin() + begin, primitives.begin() + end,
                                      from + begin);
                        }) &&
           ForEachBlock(pool, n, [&](int begin, int end) {
               for (int i = begin; i < end; ++i)
                   primitives[static_cast<std::size_t>(i)] = from[item[i].primitive];
           });
}

// Splits level by level, every range of a level at once, until each pending range is small
// enough to be one worker's subtree; then builds those subtrees, largest first. Each range's
// nodes and items are its own, so the tree is the one the calling thread alone would build.
template <class P>
bool SplitOnPool(const RangeSplitter<P>& splitter, int n, ThreadLoopGroup* pool) {
    const int workers = std::max(1, pool->getMaxThreads());
    const int subtreeCount = std::max(kMinimumSubtreeCount, n / (kSubtreesPerWorker * workers));
    GrowableArray<PendingRange> level, children, subtrees;
    if (!level.append({0, 0, n, 1})) return false;
    while (!level.empty()) {
        if (!children.resize(2 * level.size(), false) || !children.setSize(2 * level.size()))
            return false;
        SplitBody<P> body(splitter, level.data(), children.data());
        if (!RunOnPool(pool, body, level.size())) return false;
        level.setSize(0);
        for (const PendingRange& child : children) {
            if (child.count() <= 0) continue;
            if (!(child.count() > subtreeCount ? level : subtrees).append(child)) return false;
        }
    }
    std::sort(subtrees.begin(), subtrees.end(),
              [](const PendingRange& a, const PendingRange& b) { return a.count() > b.count(); });
    SplitBody<P> body(splitter, subtrees.data(), nullptr);
    return RunOnPool(pool, body, subtrees.size()) && !body.failed();
}

// Bottom up: an inner node's slabs are its two children's joined. Children always follow their
// parent in the node array, so one backward sweep finds them done.
template <class P>
void FoldSlabsUpward(const typename BVHP<P>::Box* boxes, typename BVHP<P>::Slabs* slabs,
                     int nodes) {
    for (int i = nodes - 1; i >= 0; --i) {
        if (boxes[i].isLeaf()) continue;
        const auto& first = slabs[boxes[i].firstChild()];
        const auto& second = slabs[boxes[i].firstChild() + 1];
        slabs[i].slabMin = gml::Min(first.slabMin, second.slabMin);
        slabs[i].slabMax = gml::Max(first.slabMax, second.slabMax);
    }
}

}  // namespace

template <class P>
gml::Matrix4f BVHP<P>::SlabAxes() {
    const float k = 1.0f / std::sqrt(3.0f);
    const float rows[4][3] = {{k, k, k}, {k, -k, k}, {-k, k, k}, {-k, -k, k}};
    gml::Matrix4f axes;
    for (int j = 0; j < 4; ++j)
        for (int c = 0; c < 3; ++c)
            axes(j, c) = rows[j][c];
    return axes;
}

template <class P>
bool BVHP<P>::build(std::vector<P*>& primitives) {
    clear();
    const std::size_t count = primitives.size();
    if (count == 0) return true;
    if (count > static_cast<std::size_t>(INT_MAX / 2)) return false;
    const int n = static_cast<int>(count);
    const int nodes = 2 * n - 1;
    // Large trees spread over the pool, which also spreads the first touch of their fresh
    // memory; the nodes and items are written whole before anything reads them.
    ThreadLoopGroup* const pool = n >= kParallelBuildCount ? ThreadLoopGroup::create() : nullptr;
    GrowableArray<SplitItem> items;
    if (!mBoxes.resize(nodes, false) || !mBoxes.setSizeForOverwrite(nodes) ||
        !mSlabs.resize(nodes, false) || !mSlabs.setSizeForOverwrite(nodes) ||
        !GatherSplitItems(primitives, items, pool)) {
        clear();
        return false;
    }
    const RangeSplitter<P> splitter(primitives, items.data(), mBoxes.data(), mSlabs.data(),
                                    mSlabAxes);
    const bool split =
        pool != nullptr ? SplitOnPool(splitter, n, pool) : splitter.buildSubtree({0, 0, n, 1});
    if (!split || !ReorderList(primitives, items, pool)) {
        clear();
        return false;
    }
    FoldSlabsUpward<P>(mBoxes.data(), mSlabs.data(), nodes);
    return true;
}

template class BVHP<Primitive>;

}  // namespace Quor
