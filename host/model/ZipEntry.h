#pragma once
// Files of a zip archive, each read whole: an entry stored as it is or compressed with
// deflate, found by its name in the archive's central directory. What the archive declares
// (where an entry starts, its sizes) is a claim: an entry is read only within the file, and
// inflated into memory as its data gives, never into a buffer of its declared size. Archives
// of the 64-bit extension or spanning several files are not read; entries that are encrypted
// or compressed with another method are held but cannot be read.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace marvane_host {

// The bytes of the entry of that name in the archive at path, or nullopt when there is no such
// entry or it cannot be read as said above (memory running out included).
std::optional<std::string> ZipEntry(const std::string& path, std::string_view name);

// An archive's directory, read once, for many of its entries: a lookup by name reads no more
// of the directory. Memory running out while the directory or an entry is read is thrown as
// std::bad_alloc.
class ZipEntries {
  public:
    // No entries when the file is no archive that can be read as said above.
    explicit ZipEntries(std::string path);

    bool Empty() const { return mPlaces.empty(); }
    bool Holds(std::string_view name) const { return mPlaces.find(name) != mPlaces.end(); }
    // The bytes of the entry of that name; nullopt when it is not held or cannot be read.
    std::optional<std::string> Read(std::string_view name) const;

    // Where an entry starts, how it is compressed and its compressed size; not readable when
    // it is encrypted, of the 64-bit extension or of another method.
    struct Place {
        uint64_t header = 0;
        uint16_t method = 0;
        uint64_t compressed = 0;
        bool readable = false;
    };

  private:
    std::string mPath;
    uint64_t mFileBytes = 0;
    std::map<std::string, Place, std::less<>> mPlaces;  // the first of each name
};

}  // namespace marvane_host
