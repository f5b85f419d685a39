/*
 * Hints the kernel to back big arrays with huge pages.
 */
#include "engine/quor/src/rayquerystructs/QuorLargePages.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace Quor {

void AdviseLargePages(void* start, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Rounds down to whole large pages: 5 MiB advises 4 MiB.
    const std::size_t whole = bytes & ~(kLargePageSize - 1);
    if (whole > 0) madvise(start, whole, MADV_HUGEPAGE);
#else
    (void)start;
    (void)bytes;
#endif
}

}  // namespace Quor
