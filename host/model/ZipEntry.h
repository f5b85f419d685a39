#pragma once
// One file of a zip archive, read whole: an entry stored as it is or compressed with deflate,
// found by its name in the archive's central directory. What the archive declares (where an
// entry starts, its sizes) is a claim: an entry is read only within the file, and inflated
// into memory as its data gives, never into a buffer of its declared size. Archives of the
// 64-bit extension, spanning several files or encrypted are not read, nor are other
// compression methods.

#include <optional>
#include <string>
#include <string_view>

namespace marvane_host {

// The bytes of the entry of that name in the archive at path, or nullopt when there is no such
// entry or it cannot be read as said above (memory running out included).
std::optional<std::string> ZipEntry(const std::string& path, std::string_view name);

}  // namespace marvane_host
