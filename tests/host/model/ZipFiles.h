#pragma once
// Zip archives as the tests write them, for model files that are packages (or are given a
// model's name): each entry stored as it is, or compressed with deflate as one stored block,
// which every inflater reads; with its checksum, and no comment.

#include <cstdint>
#include <string>
#include <vector>

namespace host_tests {

inline uint32_t Crc32(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= static_cast<uint8_t>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void AppendLittle(std::string& bytes, uint32_t value, int size) {
    for (int i = 0; i < size; ++i)
        bytes.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}

struct ZipItem {
    std::string name;
    std::string bytes;
};

enum class ZipMethod : uint16_t { Stored = 0, Deflated = 8 };

inline std::string ZipArchive(const std::vector<ZipItem>& items,
                              ZipMethod method = ZipMethod::Stored) {
    std::string local, directory;
    for (const ZipItem& item : items) {
        std::string data = item.bytes;
        if (method == ZipMethod::Deflated) {
            data = "\x01";  // the last block, stored
            AppendLittle(data, static_cast<uint32_t>(item.bytes.size()), 2);
            AppendLittle(data, static_cast<uint32_t>(~item.bytes.size() & 0xFFFF), 2);
            data += item.bytes;
        }
        std::string fields;  // from the version needed to the extra field's length
        AppendLittle(fields, 20, 2);
        AppendLittle(fields, 0, 2);  // flags
        AppendLittle(fields, static_cast<uint32_t>(method), 2);
        AppendLittle(fields, 0, 4);  // time and date
        AppendLittle(fields, Crc32(item.bytes), 4);
        AppendLittle(fields, static_cast<uint32_t>(data.size()), 4);
        AppendLittle(fields, static_cast<uint32_t>(item.bytes.size()), 4);
        AppendLittle(fields, static_cast<uint32_t>(item.name.size()), 2);
        AppendLittle(fields, 0, 2);
        directory += std::string("PK\x01\x02\x14\x00", 6) + fields;
        directory += std::string(10, '\0');  // no comment, disk 0, attributes
        AppendLittle(directory, static_cast<uint32_t>(local.size()), 4);
        directory += item.name;
        local += std::string("PK\x03\x04", 4) + fields + item.name + data;
    }
    std::string end("PK\x05\x06\x00\x00\x00\x00", 8);
    AppendLittle(end, static_cast<uint32_t>(items.size()), 2);
    AppendLittle(end, static_cast<uint32_t>(items.size()), 2);
    AppendLittle(end, static_cast<uint32_t>(directory.size()), 4);
    AppendLittle(end, static_cast<uint32_t>(local.size()), 4);
    AppendLittle(end, 0, 2);
    return local + directory + end;
}

}  // namespace host_tests
