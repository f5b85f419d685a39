#pragma once
// What the kernel's two arrays (QuorArray1D.h, QuorGrowableArray.h) share: storage from
// GlobalAllocator with the aligned placement, and element access by index. The array keeps
// the fields mnSize and mpStorage itself, so that each has its own field order, and answers
// Stray() for an index outside 0 .. mnSize − 1 after the assertion report.

#include <algorithm>
#include <cstddef>

#include "engine/quor/src/asset/QuorAlignedPlacement.h"
#include "engine/quor/src/asset/QuorAssert.h"

namespace Quor {

template <class Array, class T>
class ArrayAccess {
  public:
    T& operator[](int nX) {
        if (nX < 0 || nX >= self().mnSize) return Report();
        return self().mpStorage[nX];
    }
    const T& operator[](int nX) const {
        if (nX < 0 || nX >= self().mnSize) return Report();
        return self().mpStorage[nX];
    }

    int size() const { return self().mnSize; }
    T* data() { return self().mpStorage; }
    const T* data() const { return self().mpStorage; }
    T* begin() { return self().mpStorage; }
    T* end() { return self().mpStorage + self().mnSize; }
    const T* begin() const { return self().mpStorage; }
    const T* end() const { return self().mpStorage + self().mnSize; }

  protected:
    ArrayAccess() = default;

    // Room for count elements, or null.
    static T* TakeStorage(int count) {
        return static_cast<T*>(GlobalPlaceAligned(static_cast<std::size_t>(count) * sizeof(T),
                                                  std::max(kPlacementAlignment, alignof(T))));
    }

  private:
    Array& self() { return static_cast<Array&>(*this); }
    const Array& self() const { return static_cast<const Array&>(*this); }

    // An access outside the array reads or writes the calling thread's own stray element, so
    // nothing real is touched.
    static T& Report() {
        QUOR_KIV_REPORT("[ nX>=0 && nX < mnSize ]");
        return Array::Stray();
    }
};

}  // namespace Quor
