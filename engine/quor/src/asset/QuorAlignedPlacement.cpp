/*
 * Reserves one alignment more than asked, so that a boundary and a byte for the offset always fit.
 * The global and malloc variants differ only in the allocator they pass to the same pair of
 * functions.
 */
#include "engine/quor/src/asset/QuorAlignedPlacement.h"

#include <cstdint>
#include <limits>

namespace Quor {

namespace {

bool IsPlacementAlignment(std::size_t alignment) {
    return alignment != 0 && (alignment & (alignment - 1)) == 0 &&
           alignment <= kMaxPlacementAlignment;
}

}  // namespace

void* PlaceAligned(IAllocator& allocator, std::size_t size, std::size_t alignment) noexcept {
    if (!IsPlacementAlignment(alignment)) return nullptr;
    // Keeps size + alignment from wrapping round to a small block.
    if (size > std::numeric_limits<std::size_t>::max() - alignment) return nullptr;
    auto* block = static_cast<unsigned char*>(allocator.allocate(size + alignment));
    if (block == nullptr) return nullptr;
    const std::size_t offset =
        alignment - 1 -
        static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(block) % alignment);
    // With alignment 16 and a block at 0x1009, the remainder is 9, the offset 6 and the object
    // starts at 0x1010. An aligned block gives offset 15.
    block[offset] = static_cast<unsigned char>(offset);
    return block + offset + 1;
}

void ReleaseAligned(IAllocator& allocator, void* object) noexcept {
    if (object == nullptr) return;
    auto* start = static_cast<unsigned char*>(object);
    // Continuing that example, 0x1010 - 1 - 6 is 0x1009 again.
    allocator.free(start - 1 - start[-1]);
}

void* GlobalPlaceAligned(std::size_t size, std::size_t alignment) noexcept {
    return PlaceAligned(GlobalAllocator::resolve(), size, alignment);
}

void GlobalReleaseAligned(void* object) noexcept {
    ReleaseAligned(GlobalAllocator::resolve(), object);
}

void* MallocPlaceAligned(std::size_t size, std::size_t alignment) noexcept {
    Allocator malloc;  // stateless: every one gives and takes the C library's blocks
    return PlaceAligned(malloc, size, alignment);
}

void MallocReleaseAligned(void* object) noexcept {
    Allocator malloc;
    ReleaseAligned(malloc, object);
}

}  // namespace Quor
