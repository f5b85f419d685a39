#pragma once
// A check made before a binary FBX file is imported: each array property of its node records
// declares how many values it holds, and its reader allocates that many before it inflates or
// copies a byte. An array is refused when its values cannot come out of the bytes it has: as
// they are (no more bytes than it stores), or inflated from a zlib stream (a deflate stream
// gives at most kMostInflatedBytesPerByte for each of its bytes: its longest match, 258
// bytes, takes two bits at the least).
//
// Records are walked as their end offsets nest them, with no recursion. A file this walk
// cannot follow (cut short, an offset out of place, a property type it does not know, an
// array encoding other than raw or zlib) passes: the importer gives its own reason for it.
// Other files pass. Cost: linear in the records, not in the arrays' bytes.

#include <cstdint>
#include <string>
#include <string_view>

namespace marvane_host {

inline constexpr std::uint64_t kMostInflatedBytesPerByte = 1032;

// False with the reason (one line) when an array of the binary FBX file declares more values
// than its bytes can hold.
bool FbxArraysFit(std::string_view file, std::string& reason);

}  // namespace marvane_host
