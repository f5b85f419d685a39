#pragma once
// Large pages for the big read-mostly arrays of the acceleration structures. A walk touches
// cache lines scattered over many megabytes, and with small pages nearly every step also misses
// the address translation buffer; where the system offers large pages on request (Linux's
// transparent huge pages), advising them for such an array avoids that. Elsewhere the advice is
// a no-op. Advising is only a hint: nothing fails when it is refused.

#include <cstddef>

namespace Quor {

inline constexpr std::size_t kLargePageSize = std::size_t(2) << 20;

// Asks for large pages under [start, start + bytes), start a multiple of kLargePageSize.
void AdviseLargePages(void* start, std::size_t bytes);

}  // namespace Quor
