#pragma once
// An array of exactly size() elements, resized only on request: no spare capacity, no
// growth of its own. Elements are raw memory: resize neither constructs nor clears them,
// so it holds plain records only (the tree builder's split events, numbers). Storage comes
// from GlobalAllocator with the aligned placement; nothing throws, a failed allocation
// answers false. One owner at a time: nothing is locked.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "engine/quor/src/Core/QuorArrayAccess.h"

namespace Quor {

template <class T>
class Array1D : public ArrayAccess<Array1D<T>, T> {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "Array1D holds raw records");

  public:
    Array1D() = default;
    Array1D(const Array1D&) = delete;
    Array1D& operator=(const Array1D&) = delete;
    Array1D(Array1D&& other) noexcept { swap(other); }
    Array1D& operator=(Array1D&& other) noexcept {
        if (this != &other) {
            releaseStorage();
            swap(other);
        }
        return *this;
    }
    ~Array1D() { releaseStorage(); }

    void swap(Array1D& other) noexcept {
        std::swap(mnSize, other.mnSize);
        std::swap(mpStorage, other.mpStorage);
    }

    // Storage for exactly n elements. With keepContents the first min(size, n) elements
    // are copied over, and a failure keeps the array as it was; without it the old
    // elements are given up first, and a failure leaves the array empty.
    bool resize(int n, bool keepContents) {
        if (n < 0) return false;
        if (!keepContents) {
            releaseStorage();
            if (n == 0) return true;
            mpStorage = TakeStorage(n);
            if (mpStorage == nullptr) return false;
            mnSize = n;
            return true;
        }
        T* fresh = n == 0 ? nullptr : TakeStorage(n);
        if (n != 0 && fresh == nullptr) return false;
        const int kept = std::min(mnSize, n);
        if (kept > 0) std::memcpy(fresh, mpStorage, static_cast<std::size_t>(kept) * sizeof(T));
        releaseStorage();
        mpStorage = fresh;
        mnSize = n;
        return true;
    }

  private:
    friend class ArrayAccess<Array1D<T>, T>;
    using ArrayAccess<Array1D<T>, T>::TakeStorage;

    void releaseStorage() {
        GlobalReleaseAligned(mpStorage);
        mpStorage = nullptr;
        mnSize = 0;
    }

    // What an access outside the array reaches: a zeroed element of the calling thread's own.
    static T& Stray() {
        thread_local T stray;
        std::memset(static_cast<void*>(&stray), 0, sizeof(T));
        return stray;
    }

    int32_t mnSize = 0;
    T* mpStorage = nullptr;
};

}  // namespace Quor
