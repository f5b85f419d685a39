#pragma once
// Where the ray tracer's memory comes from. The application hands the context an IAllocator;
// GlobalAllocator keeps the one in use for the whole process and falls back to the C library
// when none has been set. Each allocation and each release resolves the allocator anew, so a
// block goes back to whichever allocator is current when it is released: the application gives
// every context allocators that can release each other's blocks.
//
// Nothing here locks; the allocator is set between renders on the application's thread.

#include <cstddef>

namespace Quor {

// The application's memory interface. It has no destructor slot: the ray tracer never owns it.
class IAllocator {
  public:
    // A block of at least size bytes, with no alignment promise, or null.
    virtual void* allocate(std::size_t size) = 0;
    // Gives back a block that allocate returned.
    virtual void free(void* block) = 0;

  protected:
    ~IAllocator() = default;
};

// The C library's malloc and free.
class Allocator final : public IAllocator {
  public:
    constexpr Allocator() = default;
    void* allocate(std::size_t size) override;
    void free(void* block) override;
};

class GlobalAllocator {
  public:
    // The allocator in use; null until the context (or the first allocation) sets it.
    static IAllocator* mpAllocator;
    // The fallback that an unset allocator resolves to.
    static Allocator mAllocator;

    // The allocator in use, setting the fallback first when none is set.
    static IAllocator& resolve();

    static void* allocate(std::size_t size) { return resolve().allocate(size); }
    static void free(void* block) { resolve().free(block); }
};

}  // namespace Quor
