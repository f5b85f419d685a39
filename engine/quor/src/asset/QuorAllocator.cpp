/*
 * Forwards to the C library and lazily installs that fallback as the process-wide allocator.
 */
#include "engine/quor/src/asset/QuorAllocator.h"

#include <cstdlib>

namespace Quor {

IAllocator* GlobalAllocator::mpAllocator = nullptr;
// Constant initialisation makes it usable from other files' static constructors.
constinit Allocator GlobalAllocator::mAllocator;

void* Allocator::allocate(std::size_t size) {
    return std::malloc(size);
}

void Allocator::free(void* block) {
    std::free(block);
}

IAllocator& GlobalAllocator::resolve() {
    if (mpAllocator == nullptr) mpAllocator = &mAllocator;
    return *mpAllocator;
}

}  // namespace Quor
