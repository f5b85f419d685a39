/*
 * Reads single entries out of a zip archive by name. Constructing ZipEntries scans the end of the
 * file for the directory and records where each entry lies; Read then opens the file again, checks
 * the entry's local header and returns its bytes, inflated where they were deflated. Whatever does
 * not fit the file's size or the supported formats gives nullopt, while running out of memory when
 * inflating throws std::bad_alloc, which only the one-shot ZipEntry turns into nullopt.
 */
#include "host/model/ZipEntry.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

#include "host/model/ModelFile.h"
#include "host/model/ReadingMemoryBound.h"

namespace marvane_host {

namespace {

constexpr uint32_t kEndOfDirectory = 0x06054b50;
constexpr uint32_t kDirectoryEntry = 0x02014b50;
constexpr uint32_t kLocalHeader = 0x04034b50;
constexpr std::size_t kEndOfDirectoryBytes = 22;
constexpr std::size_t kLongestComment = 0xFFFF;
constexpr std::size_t kDirectoryEntryBytes = 46;
constexpr std::size_t kLocalHeaderBytes = 30;
constexpr uint16_t kStored = 0, kDeflated = 8;
constexpr uint16_t kEncrypted = 1;
constexpr uint32_t kZip64Mark = 0xFFFFFFFF;
constexpr std::size_t kInflateChunk = 1 << 16;

// Puts a little-endian number together from its highest byte down: 50 4B 05 06 gives 0x06054b50.
// The caller must make sure that at + size lies within bytes.
uint32_t Little(std::string_view bytes, std::size_t at, int size) {
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | static_cast<uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

using Place = ZipEntries::Place;

// The entries that the archive's central directory lists, the first of each name, as far as
// the directory can be read.
std::map<std::string, Place, std::less<>> ReadDirectory(const ModelFile& file, uint64_t fileBytes) {
    std::map<std::string, Place, std::less<>> places;
    // The end record is followed by a comment of at most 65,535 bytes, so it starts within the
    // last 65,557 bytes of the file.
    const uint64_t tailBytes =
        std::min<uint64_t>(fileBytes, kEndOfDirectoryBytes + kLongestComment);
    const std::string tail = file.Bytes(fileBytes - tailBytes, tailBytes);
    if (tail.size() < kEndOfDirectoryBytes) return places;
    // One past the last place where a whole record fits, since the loop steps back before it
    // looks. Searching from the end takes the last signature in the tail.
    std::size_t end = tail.size() - kEndOfDirectoryBytes + 1;
    do {
        --end;
    } while (end > 0 && Little(tail, end, 4) != kEndOfDirectory);
    if (Little(tail, end, 4) != kEndOfDirectory) return places;
    const uint64_t directoryBytes = Little(tail, end + 12, 4);
    const uint64_t directoryAt = Little(tail, end + 16, 4);
    // Both were widened to 64 bits, so their sum cannot wrap round before it is compared.
    if (directoryAt == kZip64Mark || directoryAt + directoryBytes > fileBytes) return places;
    const std::string directory = file.Bytes(directoryAt, directoryBytes);
    for (std::size_t at = 0; at + kDirectoryEntryBytes <= directory.size();) {
        if (Little(directory, at, 4) != kDirectoryEntry) break;
        const uint16_t flags = static_cast<uint16_t>(Little(directory, at + 8, 2));
        const uint16_t method = static_cast<uint16_t>(Little(directory, at + 10, 2));
        const uint32_t compressed = Little(directory, at + 20, 4);
        const std::size_t nameBytes = Little(directory, at + 28, 2);
        const std::size_t extraBytes = Little(directory, at + 30, 2);
        const std::size_t commentBytes = Little(directory, at + 32, 2);
        const uint32_t header = Little(directory, at + 42, 4);
        const std::size_t next = at + kDirectoryEntryBytes + nameBytes + extraBytes + commentBytes;
        // An entry whose variable fields run past the directory ends the listing; those before it
        // stay.
        if (next > directory.size()) break;
        // An entry that cannot be read is still listed, marked so, and Read refuses it.
        const bool readable = (flags & kEncrypted) == 0 && compressed != kZip64Mark &&
                              header != kZip64Mark && (method == kStored || method == kDeflated);
        // emplace leaves an existing name alone, so an unreadable first entry also hides a later
        // one of the same name.
        places.emplace(directory.substr(at + kDirectoryEntryBytes, nameBytes),
                       Place{header, method, compressed, readable});
        at = next;
    }
    return places;
}

// Ends the inflater's stream however the inflating ends.
struct InflateStream {
    z_stream stream{};
    // Set only once inflateInit2 has succeeded, so that inflateEnd never runs on a stream that was
    // not set up.
    bool started = false;
    ~InflateStream() {
        if (started) inflateEnd(&stream);
    }
};

// The inflated bytes; nullopt when the data is no whole deflate stream. Throws std::bad_alloc.
std::optional<std::string> Inflated(std::string_view compressed) {
    InflateStream inflater;
    z_stream& stream = inflater.stream;
    // Negative window bits mean raw deflate data, which is how zip stores it, without a zlib
    // header or checksum.
    const int started = inflateInit2(&stream, -MAX_WBITS);
    if (started == Z_MEM_ERROR) throw std::bad_alloc();
    if (started != Z_OK) return std::nullopt;
    inflater.started = true;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    std::string bytes;
    int status = Z_OK;
    while (status == Z_OK) {
        const std::size_t had = bytes.size();
        bytes.resize(had + kInflateChunk);
        // Set anew on every pass, because resize may have moved the string's memory.
        stream.next_out = reinterpret_cast<Bytef*>(bytes.data() + had);
        stream.avail_out = static_cast<uInt>(kInflateChunk);
        status = inflate(&stream, Z_NO_FLUSH);
        // Trims to what was written: with 65,536 bytes had and 60,000 of the new chunk unused,
        // 71,072 remain.
        bytes.resize(had + kInflateChunk - stream.avail_out);
        if (status == Z_BUF_ERROR && stream.avail_in == 0) break;  // cut short
    }
    if (status == Z_MEM_ERROR) throw std::bad_alloc();
    // Only the stream's own end mark counts as success, so cut or damaged data never returns a
    // partial result.
    if (status != Z_STREAM_END) return std::nullopt;
    return bytes;
}

}  // namespace

std::optional<std::string> ZipEntry(const std::string& path, std::string_view name) {
    // An entry that memory cannot hold is no entry: the checks that read it leave the file to
    // the reader, whose read is not short of memory for it.
    const StepsOwnShortage check;
    try {
        return ZipEntries(path).Read(name);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

ZipEntries::ZipEntries(std::string path) : mPath(std::move(path)) {
    const ModelFile file(mPath);
    // With no places recorded, every Read gives nullopt.
    if (file.Size() == 0) return;
    mFileBytes = file.Size();
    mPlaces = ReadDirectory(file, mFileBytes);
}

std::optional<std::string> ZipEntries::Read(std::string_view name) const {
    const auto found = mPlaces.find(name);
    if (found == mPlaces.end() || !found->second.readable) return std::nullopt;
    const Place& place = found->second;
    if (place.header + kLocalHeaderBytes > mFileBytes) return std::nullopt;
    const ModelFile file(mPath);
    if (!file.Readable()) return std::nullopt;
    const std::string header = file.Bytes(place.header, kLocalHeaderBytes);
    if (header.size() < kLocalHeaderBytes || Little(header, 0, 4) != kLocalHeader)
        return std::nullopt;
    // The name and extra lengths come from the local header, as its extra field may differ in
    // length from the directory's. A header at 1000 with 8 and 20 bytes of them puts the data at
    // 1058.
    const uint64_t dataAt =
        place.header + kLocalHeaderBytes + Little(header, 26, 2) + Little(header, 28, 2);
    // The first test must come first: it keeps the subtraction from going below zero.
    if (dataAt > mFileBytes || place.compressed > mFileBytes - dataAt) return std::nullopt;
    std::string data = file.Bytes(dataAt, place.compressed);
    if (place.method == kStored) return data;
    return Inflated(data);
}

}  // namespace marvane_host
