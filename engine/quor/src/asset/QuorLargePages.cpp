/*
 * Rounds a memory range to whole large pages and passes it to the system as a hint, ignoring the
 * outcome.
 */
#include "engine/quor/src/asset/QuorLargePages.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace Quor {

void AdviseLargePages(void* start, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const std::size_t whole = bytes & ~(kLargePageSize - 1);
    if (whole > 0) madvise(start, whole, MADV_HUGEPAGE);
#else
    (void)start;
    (void)bytes;
#endif
}

void AdviseLargePagesWithin(void* block, std::size_t bytes) {
    if (block == nullptr) return;
    const auto first = reinterpret_cast<std::uintptr_t>(block);
    // Start rounds up and end rounds down. A 4 MiB block at address 3 MiB gives 4 to 6 MiB, one
    // page; a block covering no whole page gives end <= start.
    const std::uintptr_t start = (first + kLargePageSize - 1) & ~(kLargePageSize - 1);
    const std::uintptr_t end = (first + bytes) & ~(kLargePageSize - 1);
    if (end > start) AdviseLargePages(reinterpret_cast<void*>(start), end - start);
}

}  // namespace Quor
