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

// A 3MF package: its content types (models, relationships and PNG images), the relationship
// that names the model part, the model part of that XML, and the other parts given.
inline std::string ThreeMfPackage(const std::string& model, ZipMethod method = ZipMethod::Stored,
                                  const std::vector<ZipItem>& parts = {}) {
    const std::string relationships =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Relationships xmlns=\"http://schemas."
        "openxmlformats.org/package/2006/relationships\"><Relationship Target=\"/3D/"
        "3dmodel.model\" Id=\"rel0\" Type=\"http://schemas.microsoft.com/3dmanufacturing/"
        "2013/01/3dmodel\"/></Relationships>";
    const std::string types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Types xmlns=\"http://schemas."
        "openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default "
        "Extension=\"model\" ContentType=\"application/vnd.ms-package.3dmanufacturing-"
        "3dmodel+xml\"/><Default Extension=\"png\" ContentType=\"image/png\"/></Types>";
    std::vector<ZipItem> items = {{"[Content_Types].xml", types},
                                  {"_rels/.rels", relationships},
                                  {"3D/3dmodel.model", model}};
    items.insert(items.end(), parts.begin(), parts.end());
    return ZipArchive(items, method);
}

}  // namespace host_tests
