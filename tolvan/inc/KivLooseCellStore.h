#pragma once
// The element store shared by the loose octree and the loose quadtree: per cell a singly
// linked list of entries (newest first), the entries in one flat array addressed by 1-based
// slot numbers and recycled through a free list, optionally with each element's box.
//
// Geometry is in grid coordinates, where a cell of level L has size 1 / 2^L. Child k of a cell
// lies on the high side of the cell's centre on axis a when bit a of k is set; a position on a
// centre plane goes to the low child. A cell accepts an element whose box lies inside the
// cell's box enlarged on every side by looseness × the cell's size.
//
// Takes no lock; splitting a cell takes a block from the tree's node pool under its mutex.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "base/math/GmlVector.h"
#include "base/source/KivAlloc.h"
#include "tolvan/inc/TreeDataPool.h"
#include "tolvan/inc/TreeFlags.h"

namespace Tlv {

template <typename T, int Axes, bool kKeepsBounds>
class LooseCellStore {
    static_assert(std::is_trivially_copyable_v<T>, "entries move by byte copies");

  public:
    static constexpr int kWidth = 1 << Axes;
    static constexpr uint32_t kFirstCapacity = 256;
    static constexpr uint32_t kFourfoldBelow = 16384;
    static constexpr uint32_t kMaxCapacity = 1u << 28;

    using Vec = gml::Vector<Axes, float, gml::Plain>;
    struct Entry {
        T data;
        uint32_t next;  // 1-based slot of the next entry of the cell or of the free list; 0 ends
    };
    struct Bounds {
        Vec position;
        Vec extent;  // the full size of the element's box per axis
    };

    explicit LooseCellStore(DataPoolManager<unsigned int>& nodes)
        : mHeads(nodes, "pool_cellList") {}
    ~LooseCellStore() { ClearEntries(); }
    LooseCellStore(const LooseCellStore&) = delete;
    LooseCellStore& operator=(const LooseCellStore&) = delete;

    // Capacity 256 when empty, four times while below 16,384, twice from there on; the new
    // slots are chained in ascending order in front of the old free list. False, with the
    // store as it was, when an allocation fails.
    bool Grow() {
        const uint64_t grown = mCapacity == 0               ? kFirstCapacity
                               : mCapacity < kFourfoldBelow ? 4ull * mCapacity
                                                            : 2ull * mCapacity;
        if (grown > kMaxCapacity) return false;
        const auto newCapacity = static_cast<uint32_t>(grown);
        if (!GrowArray(mEntries, newCapacity)) return false;
        if constexpr (kKeepsBounds) {
            if (!GrowArray(mBounds, newCapacity)) return false;
        }
        for (uint32_t slot = mCapacity + 1; slot <= newCapacity; ++slot)
            mEntries[slot - 1].next = slot < newCapacity ? slot + 1 : mFreeHead;
        mFreeHead = mCapacity + 1;
        mCapacity = newCapacity;
        return true;
    }

    void ClearEntries() {
        if (mEntries != nullptr) KivMemoryFree(mEntries);
        if (mBounds != nullptr) KivMemoryFree(mBounds);
        mEntries = nullptr;
        mBounds = nullptr;
        mCapacity = 0;
        mFreeHead = 0;
    }

    uint32_t& Head(unsigned int cell) { return mHeads[cell]; }
    uint32_t Head(unsigned int cell) const { return mHeads[cell]; }
    uint32_t Capacity() const { return mCapacity; }
    uint32_t FreeHead() const { return mFreeHead; }
    const Entry& EntryAt(uint32_t slot) const { return mEntries[slot - 1]; }

    int Count(unsigned int cell) const {
        int count = 0;
        for (uint32_t slot = mHeads[cell]; slot != 0; slot = mEntries[slot - 1].next)
            ++count;
        return count;
    }
    // The cell's data values, newest first.
    template <typename Visit>
    void ForEachInCell(unsigned int cell, Visit&& visit) const {
        for (uint32_t slot = mHeads[cell]; slot != 0; slot = mEntries[slot - 1].next)
            visit(mEntries[slot - 1].data);
    }

    // Files the element in front of the cell's list; false when no slot can be had.
    bool StoreInCell(unsigned int cell, const T& data, const Vec& position, const Vec& extent) {
        if (mFreeHead == 0 && !Grow()) return false;
        const uint32_t slot = mFreeHead;
        Entry& entry = mEntries[slot - 1];
        mFreeHead = entry.next;
        entry.data = data;
        entry.next = mHeads[cell];
        mHeads[cell] = slot;
        if constexpr (kKeepsBounds) mBounds[slot - 1] = Bounds{position, extent};
        return true;
    }

    // Descends from `cell` (centre `centre`) to the deepest cell whose enlarged box holds the
    // element, at most to the tree's depth limit, and files it there. A leaf holding
    // `cellCapacity` entries or more is split on the way, and the entries that fit a child
    // move down into it. False when the element could not be stored.
    template <typename Tree>
    bool Insert(Tree& tree, const T& data, unsigned int cell, Vec centre, const Vec& position,
                const Vec& extent, float looseness, int cellCapacity) {
        // A split gives its children the level of the cell plus one, so the level is counted
        // on the way down instead of being read back from the flags.
        int level = tree.Level(cell);
        const int maxDepth = tree.MaxDepth();
        float size = 1.0f / static_cast<float>(1u << level);
        for (;;) {
            const float half = size / 2;
            const float quarter = half / 2;
            const float enlarged = looseness * size + half;
            // ChooseChild and Fits written out and unrolled, so that the child's centre stays in
            // registers, and without branches: which side of a centre plane a point lies on is
            // a coin toss at every level. The child's centre is c ± q to the bit: a product
            // with ±1 is exact.
            int k = 0;
            bool fits = true;
            float childCentre[Axes];
#pragma GCC unroll 3
            for (int a = 0; a < Axes; ++a) {
                const int high = position[a] > centre[a] ? 1 : 0;
                childCentre[a] = centre[a] + quarter * static_cast<float>(2 * high - 1);
                k |= high << a;
                fits &= !(std::fabs(2 * (position[a] - childCentre[a])) > enlarged - extent[a]);
            }
            if (!fits || level >= maxDepth) return StoreInCell(cell, data, position, extent);
            if (!tree.HasChildren(cell)) {
                if ((cellCapacity > 0 && HoldsFewerThan(cell, cellCapacity)) ||
                    !tree.SplitCell(cell)) {
                    return StoreInCell(cell, data, position, extent);
                }
                for (int c = 0; c < kWidth; ++c)
                    mHeads[tree.Child(cell, c)] = 0;
                if constexpr (kKeepsBounds)
                    MoveDown(tree, cell, centre, size, looseness, cellCapacity);
            }
            cell = tree.Child(cell, k);
            for (int a = 0; a < Axes; ++a)
                centre[a] = childCentre[a];
            size = half;
            ++level;
        }
    }

    struct ChildChoice {
        int k;
        Vec centre;
    };
    static ChildChoice ChooseChild(const Vec& centre, float childSize, const Vec& position) {
        ChildChoice choice{0, centre};
        const float quarter = childSize / 2;
        for (int a = 0; a < Axes; ++a) {
            if (position[a] > centre[a]) {
                choice.centre[a] = centre[a] + quarter;
                choice.k |= 1 << a;
            } else {
                choice.centre[a] = centre[a] - quarter;
            }
        }
        return choice;
    }
    // |2 (p − child centre)| ≤ L − e on every axis, where L is twice the half-size of the
    // child's enlarged box; a comparison with a NaN counts as fitting.
    static bool Fits(const Vec& childCentre, float enlarged, const Vec& position,
                     const Vec& extent) {
        for (int a = 0; a < Axes; ++a)
            if (std::fabs(2 * (position[a] - childCentre[a])) > enlarged - extent[a]) return false;
        return true;
    }

  private:
    bool HoldsFewerThan(unsigned int cell, int count) const {
        int held = 0;
        for (uint32_t slot = mHeads[cell]; slot != 0 && held < count;
             slot = mEntries[slot - 1].next)
            ++held;
        return held < count;
    }

    template <typename Record>
    bool GrowArray(Record*& array, uint32_t newCapacity) {
        const uint64_t newBytes = static_cast<uint64_t>(newCapacity) * sizeof(Record);
        const uint64_t oldBytes = static_cast<uint64_t>(mCapacity) * sizeof(Record);
        // A first growth that failed half-way leaves a block that holds nothing; reallocating
        // from a size of 0 would not release it.
        if (array != nullptr && oldBytes == 0) {
            KivMemoryFree(array);
            array = nullptr;
        }
        void* grown = array == nullptr ? KIV_ALLOC(newBytes, false)
                                       : KivMemoryReAlloc(array, newBytes, oldBytes);
        if (grown == nullptr) return false;
        array = static_cast<Record*>(grown);
        return true;
    }

    // Moves each entry of a freshly split cell that fits a child into that child. An entry
    // is copied out before its re-insertion, which may move the arrays, and stays where it
    // is when the re-insertion cannot store it.
    template <typename Tree>
    void MoveDown(Tree& tree, unsigned int cell, const Vec& centre, float size, float looseness,
                  int cellCapacity) {
        const float half = size / 2;
        uint32_t previous = 0;
        uint32_t slot = mHeads[cell];
        while (slot != 0) {
            const Entry entry = mEntries[slot - 1];
            const Bounds bounds = mBounds[slot - 1];
            const ChildChoice child = ChooseChild(centre, half, bounds.position);
            const bool moved =
                Fits(child.centre, looseness * size + half, bounds.position, bounds.extent) &&
                Insert(tree, entry.data, tree.Child(cell, child.k), child.centre, bounds.position,
                       bounds.extent, looseness, cellCapacity);
            if (moved) {
                if (previous == 0) {
                    mHeads[cell] = entry.next;
                } else {
                    mEntries[previous - 1].next = entry.next;
                }
                mEntries[slot - 1].next = mFreeHead;
                mFreeHead = slot;
            } else {
                previous = slot;
            }
            slot = entry.next;
        }
    }

    TreeDataPool<uint32_t, unsigned int, kWidth> mHeads;  // 1-based first entry, 0 for none
    Entry* mEntries = nullptr;
    Bounds* mBounds = nullptr;
    uint32_t mCapacity = 0;
    uint32_t mFreeHead = 0;
};

}  // namespace Tlv
