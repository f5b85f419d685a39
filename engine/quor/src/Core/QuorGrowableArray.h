#pragma once
// The ray tracer's growable array: an element count apart from the capacity, explicit
// resize, append with doubling (0 → 8 → 16 ...) and unordered removal that halves the
// storage once fewer than half the slots are in use. The acceleration trees, render trees,
// instances, lights and samplers keep their dynamic arrays in it.
//
// Storage comes from GlobalAllocator with the aligned placement, never from the general
// heap, and nothing throws: a failed allocation answers false and leaves the array as it
// was, contents included. Elements are copied by their copy constructor (bit for bit for
// plain records, taking a reference for Ref handles) and destroyed in place; slots above
// size() hold nothing. Elements without a copy constructor (owning std::unique_ptr) are
// moved instead. One owner at a time: nothing is locked.

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "engine/quor/src/Core/QuorArrayAccess.h"
#include "engine/quor/src/asset/QuorAssert.h"

namespace Quor {

template <class T>
class GrowableArray : public ArrayAccess<GrowableArray<T>, T> {
  public:
    static constexpr int kFirstCapacity = 8;

    GrowableArray() = default;
    GrowableArray(const GrowableArray&) = delete;
    GrowableArray& operator=(const GrowableArray&) = delete;
    GrowableArray(GrowableArray&& other) noexcept { swap(other); }
    GrowableArray& operator=(GrowableArray&& other) noexcept {
        if (this != &other) {
            releaseStorage();
            swap(other);
        }
        return *this;
    }
    ~GrowableArray() { releaseStorage(); }

    void swap(GrowableArray& other) noexcept {
        std::swap(mnSize, other.mnSize);
        std::swap(mnCapacity, other.mnCapacity);
        std::swap(mpStorage, other.mpStorage);
    }

    // New storage of exactly newCapacity slots. With keepContents the first
    // min(size, newCapacity) elements move over in order and the rest are dropped; without
    // it the array is emptied first. On failure the array keeps what it had when
    // keepContents asked for it, and is empty without storage otherwise.
    bool resize(int newCapacity, bool keepContents) {
        if (newCapacity < 0) return false;
        if (!keepContents || mpStorage == nullptr) {
            releaseStorage();
            if (newCapacity == 0) return true;
            mpStorage = TakeStorage(newCapacity);
            if (mpStorage == nullptr) return false;
            mnCapacity = newCapacity;
            return true;
        }
        T* fresh = newCapacity == 0 ? nullptr : TakeStorage(newCapacity);
        if (newCapacity != 0 && fresh == nullptr) return false;
        const int kept = std::min(mnSize, newCapacity);
        for (int i = 0; i < kept; ++i)
            new (fresh + i) T(Carried(mpStorage[i]));
        releaseStorage();
        mpStorage = fresh;
        mnSize = kept;
        mnCapacity = newCapacity;
        return true;
    }

    // Adds value at the end, doubling the capacity when full. False, with the array
    // unchanged, when the storage cannot grow.
    bool append(const T& value) {
        if (mnSize == mnCapacity) {
            if (mnCapacity > INT_MAX / 2) return false;
            // value may live in this array: copy it before the old storage goes.
            const T copy(value);
            if (!resize(mnCapacity == 0 ? kFirstCapacity : 2 * mnCapacity, true)) return false;
            new (mpStorage + mnSize) T(copy);
        } else {
            new (mpStorage + mnSize) T(value);
        }
        ++mnSize;
        return true;
    }

    // The same for an element that can only be moved in: on failure it is destroyed.
    bool append(T&& value) requires(!std::is_copy_constructible_v<T>) {
        T moved(std::move(value));
        if (mnSize == mnCapacity) {
            if (mnCapacity > INT_MAX / 2) return false;
            if (!resize(mnCapacity == 0 ? kFirstCapacity : 2 * mnCapacity, true)) return false;
        }
        new (mpStorage + mnSize) T(std::move(moved));
        ++mnSize;
        return true;
    }

    // Unordered removal: the last element takes slot i.
    void removeAt(int i) {
        if (mnSize == 0) {
            QUOR_KIV_REPORT("[ mnSize!=0 ]");
            return;
        }
        if (i < 0 || i >= mnSize) {
            QUOR_KIV_REPORT("[ nX>=0 && nX < mnSize ]");
            return;
        }
        --mnSize;
        if (i != mnSize) mpStorage[i] = Carried(mpStorage[mnSize]);
        mpStorage[mnSize].~T();
        if (mnSize >= kFirstCapacity && 2 * mnSize < mnCapacity) resize(mnCapacity / 2, true);
    }

    void removeLast() { removeAt(mnSize - 1); }

    // Grows with default-constructed elements or shrinks to n elements.
    bool setSize(int n) {
        if (n < 0) return false;
        if (n > mnCapacity && !resize(n, true)) return false;
        while (mnSize > n)
            mpStorage[--mnSize].~T();
        for (; mnSize < n; ++mnSize)
            new (mpStorage + mnSize) T();
        return true;
    }

    // Grows to n elements whose bytes the caller writes, every one, before any is read: an
    // array that several threads fill is spared the pass that would construct it first.
    // Plain records only.
    bool setSizeForOverwrite(
        int n) requires std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T> {
        if (n < 0) return false;
        if (n > mnCapacity && !resize(n, true)) return false;
        mnSize = n;
        return true;
    }

    int capacity() const { return mnCapacity; }
    bool empty() const { return mnSize == 0; }

    // Destroys every element and gives the storage back.
    void clear() { releaseStorage(); }

  private:
    friend class ArrayAccess<GrowableArray<T>, T>;
    using ArrayAccess<GrowableArray<T>, T>::TakeStorage;

    // An element on its way to another slot: copied where it can be, moved otherwise.
    static decltype(auto) Carried(T& element) {
        if constexpr (std::is_copy_constructible_v<T>) {
            return static_cast<const T&>(element);
        } else {
            return std::move(element);
        }
    }

    void releaseStorage() {
        for (int i = 0; i < mnSize; ++i)
            mpStorage[i].~T();
        GlobalReleaseAligned(mpStorage);
        mpStorage = nullptr;
        mnSize = 0;
        mnCapacity = 0;
    }

    // What an access outside the array reaches: a fresh default element of the calling
    // thread's own.
    static T& Stray() {
        thread_local T stray;
        stray = T();
        return stray;
    }

    int32_t mnSize = 0;
    int32_t mnCapacity = 0;
    T* mpStorage = nullptr;
};

}  // namespace Quor
