#pragma once
// The aligned placement: ray-tracer objects and their large arrays sit on an alignment
// boundary A (16 unless said otherwise) inside blocks that carry no alignment promise.
// A request of n bytes takes a block of n + A bytes at address b; the object starts at the
// first multiple of A strictly above b, 1 to A bytes in, and the byte just before it holds
// the distance back to the block's last unused byte: o = A - 1 - (b mod A) is stored at b + o
// and the object starts at b + o + 1. Releasing reads that byte and gives back the block at
// object - 1 - o, so no size or alignment needs to be remembered. A is a power of two up to 256.
//
// Classes take their memory this way through a class-level operator new and delete: derive from
// GlobalAlignedObject (the application's allocator, the common case) or MallocAlignedObject (the
// C library, for the frame buffer and the texture cache). The operators do not throw: a failed
// allocation makes the new-expression yield null without running the constructor. A class that
// is declared with a larger alignment (alignas(64) for the triangle records) gets it. A class
// that inherits the operators along two paths (Asset and another placed base) names the one it
// uses: using Asset::operator new; using Asset::operator delete;

#include <cstddef>
#include <new>

#include "engine/quor/src/asset/QuorAllocator.h"

namespace Quor {

inline constexpr std::size_t kPlacementAlignment = 16;
inline constexpr std::size_t kMaxPlacementAlignment = 256;  // the offset must fit in its byte

// size bytes on an alignment boundary in a block from allocator, or null when the allocator has
// none or the alignment is not a power of two up to kMaxPlacementAlignment.
void* PlaceAligned(IAllocator& allocator, std::size_t size,
                   std::size_t alignment = kPlacementAlignment) noexcept;

// Gives back the block of an object placed by PlaceAligned; null is ignored.
void ReleaseAligned(IAllocator& allocator, void* object) noexcept;

// The same through GlobalAllocator, resolved at the moment of each call.
void* GlobalPlaceAligned(std::size_t size, std::size_t alignment = kPlacementAlignment) noexcept;
void GlobalReleaseAligned(void* object) noexcept;

// The C library's malloc and free.
void* MallocPlaceAligned(std::size_t size, std::size_t alignment = kPlacementAlignment) noexcept;
void MallocReleaseAligned(void* object) noexcept;

namespace placement_detail {

template <void* (*Place)(std::size_t, std::size_t) noexcept, void (*Release)(void*) noexcept,
          std::size_t Alignment>
class AlignedObject {
    static_assert((Alignment & (Alignment - 1)) == 0 && Alignment <= kMaxPlacementAlignment);

    static constexpr std::size_t AtLeast(std::align_val_t alignment) {
        return static_cast<std::size_t>(alignment) > Alignment ? static_cast<std::size_t>(alignment)
                                                               : Alignment;
    }

  public:
    static void* operator new(std::size_t size) noexcept { return Place(size, Alignment); }
    static void* operator new[](std::size_t size) noexcept { return Place(size, Alignment); }
    static void* operator new(std::size_t size, std::align_val_t alignment) noexcept {
        return Place(size, AtLeast(alignment));
    }
    static void* operator new[](std::size_t size, std::align_val_t alignment) noexcept {
        return Place(size, AtLeast(alignment));
    }
    static void operator delete(void* object) noexcept { Release(object); }
    static void operator delete[](void* object) noexcept { Release(object); }
    static void operator delete(void* object, std::align_val_t) noexcept { Release(object); }
    static void operator delete[](void* object, std::align_val_t) noexcept { Release(object); }

    // Declaring the operators above hides the global placement form; keep it usable.
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}
};

}  // namespace placement_detail

template <std::size_t Alignment = kPlacementAlignment>
using GlobalAlignedObject =
    placement_detail::AlignedObject<&GlobalPlaceAligned, &GlobalReleaseAligned, Alignment>;

template <std::size_t Alignment = kPlacementAlignment>
using MallocAlignedObject =
    placement_detail::AlignedObject<&MallocPlaceAligned, &MallocReleaseAligned, Alignment>;

}  // namespace Quor
