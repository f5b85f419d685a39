#pragma once
// Large pages for the big arrays of the acceleration structures and of their builds. A walk
// touches cache lines scattered over many megabytes, and with small pages nearly every step also
// misses the address translation buffer; a build writes hundreds of megabytes once, from every
// worker at a time, and with small pages takes a page fault for every 4 KiB of them. Where the
// system offers large pages on request (Linux's transparent huge pages), advising them for such
// an array avoids both. Elsewhere the advice is a no-op. Advising is only a hint: nothing fails
// when it is refused.

#include <cstddef>

namespace Quor {

inline constexpr std::size_t kLargePageSize = std::size_t(2) << 20;

// Asks for large pages under [start, start + bytes), start a multiple of kLargePageSize.
void AdviseLargePages(void* start, std::size_t bytes);
// The same for the large pages that lie wholly inside [block, block + bytes), wherever it starts;
// nothing for a null block.
void AdviseLargePagesWithin(void* block, std::size_t bytes);

}  // namespace Quor
