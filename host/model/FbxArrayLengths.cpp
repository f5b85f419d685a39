#include "host/model/FbxArrayLengths.h"

#include <vector>

#include "host/model/ByteCursor.h"

namespace marvane_host {

namespace {

constexpr std::string_view kBinaryFbxMagic("Kaydara FBX Binary  \0\x1a\0", 23);
// From this version on, a record's three counts are 64-bit words.
constexpr std::uint32_t kWideRecordsVersion = 7500;

enum class ArrayEncoding : std::uint32_t { Raw = 0, Zlib = 1 };

struct Record {
    std::uint64_t end = 0;  // offset of the byte after it
    std::uint64_t properties = 0;
    std::uint64_t propertyBytes = 0;
    std::string_view name;
};

std::uint64_t SaturatingProduct(std::uint64_t a, std::uint64_t b) {
    std::uint64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

template <class Word>
bool ReadCounts(ByteCursor& at, Record& record) {
    Word end = 0, properties = 0, propertyBytes = 0;
    if (!at.Read(end) || !at.Read(properties) || !at.Read(propertyBytes)) return false;
    record = {end, properties, propertyBytes, {}};
    return true;
}

// A record's header and name; false at the end of the bytes.
bool ReadRecord(ByteCursor& at, bool wide, Record& record) {
    std::uint8_t nameBytes = 0;
    if (!(wide ? ReadCounts<std::uint64_t>(at, record) : ReadCounts<std::uint32_t>(at, record)) ||
        !at.Read(nameBytes))
        return false;
    record.name = at.Bytes(nameBytes);
    return at.Skip(nameBytes);
}

bool IsEndOfList(const Record& record) {
    return record.end == 0 && record.properties == 0 && record.propertyBytes == 0 &&
           record.name.empty();
}

// The bytes of one value of an array type, 0 for a type that is not an array.
std::uint64_t ArrayValueBytes(char type) {
    switch (type) {
        case 'b':
        case 'c':
            return 1;
        case 'i':
        case 'f':
            return 4;
        case 'l':
        case 'd':
            return 8;
        default:
            return 0;
    }
}

// The bytes of a scalar type, 0 for a type that is not a scalar.
std::uint64_t ScalarBytes(char type) {
    switch (type) {
        case 'C':
            return 1;
        case 'Y':
            return 2;
        case 'I':
        case 'F':
            return 4;
        case 'L':
        case 'D':
            return 8;
        default:
            return 0;
    }
}

enum class Verdict { Fits, TooMany, Unfollowed };

// One array's header and bytes: whether its count fits what they can give.
Verdict CheckArray(ByteCursor& at, char type, const Record& record, std::string& reason) {
    std::uint32_t count = 0, encoding = 0, stored = 0;
    if (!at.Read(count) || !at.Read(encoding) || !at.Read(stored)) return Verdict::Unfollowed;
    std::uint64_t most = 0;
    if (encoding == static_cast<std::uint32_t>(ArrayEncoding::Raw))
        most = stored;
    else if (encoding == static_cast<std::uint32_t>(ArrayEncoding::Zlib))
        most = SaturatingProduct(stored, kMostInflatedBytesPerByte);
    else
        return Verdict::Unfollowed;
    if (!at.Skip(stored)) return Verdict::Unfollowed;
    if (SaturatingProduct(count, ArrayValueBytes(type)) <= most) return Verdict::Fits;
    reason = "its array " + Shown(record.name) + " declares " + std::to_string(count) +
             " values, more than its " + std::to_string(stored) +
             (encoding == static_cast<std::uint32_t>(ArrayEncoding::Zlib) ? " compressed" : "") +
             " bytes can hold";
    return Verdict::TooMany;
}

Verdict CheckProperties(ByteCursor at, const Record& record, std::string& reason) {
    for (std::uint64_t p = 0; p < record.properties; ++p) {
        std::uint8_t type = 0;
        if (!at.Read(type)) return Verdict::Unfollowed;
        const char kind = static_cast<char>(type);
        if (ArrayValueBytes(kind) > 0) {
            if (const Verdict verdict = CheckArray(at, kind, record, reason);
                verdict != Verdict::Fits)
                return verdict;
        } else if (kind == 'S' || kind == 'R') {
            std::uint32_t length = 0;
            if (!at.Read(length) || !at.Skip(length)) return Verdict::Unfollowed;
        } else if (ScalarBytes(kind) == 0 || !at.Skip(ScalarBytes(kind))) {
            return Verdict::Unfollowed;
        }
    }
    return Verdict::Fits;
}

}  // namespace

bool FbxArraysFit(std::string_view file, std::string& reason) {
    if (!file.starts_with(kBinaryFbxMagic)) return true;
    ByteCursor at(file, kBinaryFbxMagic.size());
    std::uint32_t version = 0;
    if (!at.Read(version)) return true;
    const bool wide = version >= kWideRecordsVersion;
    // The ends of the records whose children are being walked, the file's own end first.
    std::vector<std::uint64_t> ends = {file.size()};
    while (!ends.empty()) {
        if (at.At() >= ends.back()) {
            ends.pop_back();
            continue;
        }
        Record record;
        const std::size_t start = at.At();
        if (!ReadRecord(at, wide, record)) return true;
        if (IsEndOfList(record)) {
            // The rest of the parent's bytes close it; the file's own list ends the walk.
            if (ends.size() == 1) return true;
            at = ByteCursor(file, ends.back());
            continue;
        }
        const std::size_t properties = at.At();
        if (record.end <= start || record.end > ends.back() ||
            record.propertyBytes > record.end - properties)
            return true;
        switch (CheckProperties(
            ByteCursor(file.substr(0, properties + record.propertyBytes), properties), record,
            reason)) {
            case Verdict::TooMany:
                return false;
            case Verdict::Unfollowed:
                return true;
            case Verdict::Fits:
                break;
        }
        at = ByteCursor(file, properties + record.propertyBytes);
        ends.push_back(record.end);
    }
    return true;
}

}  // namespace marvane_host
