#include "host/model/ZipEntry.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <new>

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

uint32_t Little(std::string_view bytes, std::size_t at, int size) {
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | static_cast<uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// The bytes of the file from at, as many as it holds of count.
std::string Read(std::ifstream& file, uint64_t at, uint64_t count) {
    file.clear();
    file.seekg(static_cast<std::streamoff>(at));
    std::string bytes(count, '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    return bytes;
}

// Where the entry of that name starts, how it is compressed and its compressed size.
struct EntryPlace {
    uint64_t header = 0;
    uint16_t method = 0;
    uint64_t compressed = 0;
};

std::optional<EntryPlace> FindEntry(std::ifstream& file, uint64_t fileBytes,
                                    std::string_view name) {
    const uint64_t tailBytes =
        std::min<uint64_t>(fileBytes, kEndOfDirectoryBytes + kLongestComment);
    const std::string tail = Read(file, fileBytes - tailBytes, tailBytes);
    if (tail.size() < kEndOfDirectoryBytes) return std::nullopt;
    std::size_t end = tail.size() - kEndOfDirectoryBytes + 1;
    do {
        --end;
    } while (end > 0 && Little(tail, end, 4) != kEndOfDirectory);
    if (Little(tail, end, 4) != kEndOfDirectory) return std::nullopt;
    const uint64_t directoryBytes = Little(tail, end + 12, 4);
    const uint64_t directoryAt = Little(tail, end + 16, 4);
    if (directoryAt == kZip64Mark || directoryAt + directoryBytes > fileBytes) return std::nullopt;
    const std::string directory = Read(file, directoryAt, directoryBytes);
    for (std::size_t at = 0; at + kDirectoryEntryBytes <= directory.size();) {
        if (Little(directory, at, 4) != kDirectoryEntry) return std::nullopt;
        const uint16_t flags = static_cast<uint16_t>(Little(directory, at + 8, 2));
        const uint16_t method = static_cast<uint16_t>(Little(directory, at + 10, 2));
        const uint32_t compressed = Little(directory, at + 20, 4);
        const std::size_t nameBytes = Little(directory, at + 28, 2);
        const std::size_t extraBytes = Little(directory, at + 30, 2);
        const std::size_t commentBytes = Little(directory, at + 32, 2);
        const uint32_t header = Little(directory, at + 42, 4);
        const std::size_t next = at + kDirectoryEntryBytes + nameBytes + extraBytes + commentBytes;
        if (next > directory.size()) return std::nullopt;
        if (directory.compare(at + kDirectoryEntryBytes, nameBytes, name) == 0) {
            if ((flags & kEncrypted) != 0 || compressed == kZip64Mark || header == kZip64Mark ||
                (method != kStored && method != kDeflated))
                return std::nullopt;
            return EntryPlace{header, method, compressed};
        }
        at = next;
    }
    return std::nullopt;
}

std::optional<std::string> Inflated(std::string_view compressed) {
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    std::string bytes;
    int status = Z_OK;
    try {
        while (status == Z_OK) {
            const std::size_t had = bytes.size();
            bytes.resize(had + kInflateChunk);
            stream.next_out = reinterpret_cast<Bytef*>(bytes.data() + had);
            stream.avail_out = static_cast<uInt>(kInflateChunk);
            status = inflate(&stream, Z_NO_FLUSH);
            bytes.resize(had + kInflateChunk - stream.avail_out);
            if (status == Z_BUF_ERROR && stream.avail_in == 0) break;  // cut short
        }
    } catch (const std::bad_alloc&) {
        status = Z_MEM_ERROR;
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END) return std::nullopt;
    return bytes;
}

}  // namespace

std::optional<std::string> ZipEntry(const std::string& path, std::string_view name) {
    // An entry that memory cannot hold is no entry: the checks that read it leave the file to
    // the reader, whose read is not short of memory for it.
    const StepsOwnShortage check;
    try {
        std::ifstream file(path, std::ios::binary | std::ios::ate);
        if (!file) return std::nullopt;
        const std::streamoff size = file.tellg();
        if (size <= 0) return std::nullopt;
        const auto fileBytes = static_cast<uint64_t>(size);
        const std::optional<EntryPlace> place = FindEntry(file, fileBytes, name);
        if (!place || place->header + kLocalHeaderBytes > fileBytes) return std::nullopt;
        const std::string header = Read(file, place->header, kLocalHeaderBytes);
        if (header.size() < kLocalHeaderBytes || Little(header, 0, 4) != kLocalHeader)
            return std::nullopt;
        const uint64_t dataAt =
            place->header + kLocalHeaderBytes + Little(header, 26, 2) + Little(header, 28, 2);
        if (dataAt > fileBytes || place->compressed > fileBytes - dataAt) return std::nullopt;
        std::string data = Read(file, dataAt, place->compressed);
        if (place->method == kStored) return data;
        return Inflated(data);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

}  // namespace marvane_host
