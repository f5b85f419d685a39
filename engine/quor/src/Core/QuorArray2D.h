#pragma once
// A two-dimensional array of width × height elements stored row by row: the frame buffer's
// pixels, the film filters' tile buffers and the texture levels' tile tables. An array either
// owns its elements (allocated through the global allocator on a 16-byte boundary, value
// initialised, destroyed with the array) or wraps the caller's memory, which it never frees.
// Wrapped memory must be 16-byte aligned so that a float pixel is one aligned vector; a
// misaligned pointer is reported and the array stays empty.
//
// An owning array that finds no memory, or is asked for a negative size, is empty: width and
// height 0 and no data. Not copyable; one thread at a time.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/quor/src/asset/QuorAlignedPlacement.h"
#include "engine/quor/src/asset/QuorAssert.h"

namespace Quor {

class BaseArray2D {
  public:
    virtual ~BaseArray2D() = default;
};

template <class T>
class Array2D : public BaseArray2D {
  public:
    static constexpr std::size_t kAlignment = 16;

    Array2D() = default;

    // Owning: width × height value-initialised elements.
    Array2D(int width, int height) {
        if (width < 0 || height < 0) return;
        const std::size_t count =
            static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        if (count == 0) {
            mnWidth = width;
            mnHeight = height;
            return;
        }
        if (count > SIZE_MAX / sizeof(T)) return;
        void* block = GlobalPlaceAligned(count * sizeof(T), kAlignment);
        if (block == nullptr) return;
        mpData = static_cast<T*>(block);
        std::uninitialized_value_construct_n(mpData, count);
        mnWidth = width;
        mnHeight = height;
        mbOwns = true;
    }

    // Wrapping: the caller's elements, left alone by the destructor.
    Array2D(int width, int height, T* data) {
        if (width < 0 || height < 0 || data == nullptr) return;
        const auto pPixels = data;
        constexpr std::size_t nAlignment = kAlignment;
        if (reinterpret_cast<std::uintptr_t>(pPixels) % nAlignment != 0) {
            QUOR_KIV_REPORT("[ (*((int*)&pPixels) % nAlignment)==0 ]");
            return;
        }
        mpData = data;
        mnWidth = width;
        mnHeight = height;
    }

    ~Array2D() override { release(); }

    Array2D(const Array2D&) = delete;
    Array2D& operator=(const Array2D&) = delete;

    virtual T* getData() const { return mpData; }

    int getWidth() const { return mnWidth; }
    int getHeight() const { return mnHeight; }
    bool ownsData() const { return mbOwns; }

    T& at(int x, int y) { return mpData[static_cast<std::size_t>(y) * mnWidth + x]; }
    const T& at(int x, int y) const { return mpData[static_cast<std::size_t>(y) * mnWidth + x]; }

  private:
    void release() {
        if (mbOwns && mpData != nullptr) {
            std::destroy_n(mpData, static_cast<std::size_t>(mnWidth) * mnHeight);
            GlobalReleaseAligned(mpData);
        }
        mpData = nullptr;
        mnWidth = 0;
        mnHeight = 0;
        mbOwns = false;
    }

    int32_t mnWidth = 0;
    int32_t mnHeight = 0;
    T* mpData = nullptr;
    bool mbOwns = false;
};

}  // namespace Quor
