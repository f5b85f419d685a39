#include "host/model/ModelDeclaredCounts.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <limits>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "host/model/B3dChunkLengths.h"
#include "host/model/BinaryGlTF.h"
#include "host/model/ByteCursor.h"
#include "host/model/FbxArrayLengths.h"
#include "host/model/LowerCase.h"
#include "host/model/ModelFile.h"

namespace marvane_host {

namespace {

// Headers are short; a header longer than this is left to the importer.
constexpr std::size_t kHeaderBytes = 64 * 1024;
constexpr uint64_t kUnreadable = std::numeric_limits<uint64_t>::max();
// The fewest text bytes of an OFF vertex ("0 0 0" and a separator) and of a face ("0" and a
// separator).
constexpr uint64_t kOffVertexBytes = 6;
constexpr uint64_t kOffFaceBytes = 2;
// The fewest bytes of one property of a PLY element: a digit and a separator in text, one
// byte in binary.
constexpr uint64_t kPlyTextPropertyBytes = 2;
constexpr uint64_t kPlyBinaryPropertyBytes = 1;

uint64_t SaturatingProduct(uint64_t a, uint64_t b) {
    uint64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? kUnreadable : product;
}

uint64_t SaturatingSum(uint64_t a, uint64_t b) {
    uint64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? kUnreadable : sum;
}

// Whitespace-separated words of a text header, with where each ends; "#" comments to the
// end of the line are skipped when asked.
class HeaderWords {
  public:
    HeaderWords(std::string_view text, bool comments) : mText(text), mComments(comments) {}

    bool Next(std::string_view& word) {
        for (;;) {
            while (mAt < mText.size() && std::isspace(static_cast<unsigned char>(mText[mAt])))
                ++mAt;
            if (mAt >= mText.size()) return false;
            if (!mComments || mText[mAt] != '#') break;
            while (mAt < mText.size() && mText[mAt] != '\n')
                ++mAt;
        }
        const std::size_t start = mAt;
        while (mAt < mText.size() && !std::isspace(static_cast<unsigned char>(mText[mAt])))
            ++mAt;
        word = mText.substr(start, mAt - start);
        return true;
    }
    // The rest of the current line, after the last word read.
    std::string_view RestOfLine() {
        const std::size_t end = std::min(mText.find('\n', mAt), mText.size());
        const std::string_view rest = mText.substr(mAt, end - mAt);
        mAt = end;
        return rest;
    }
    std::size_t Offset() const { return mAt; }

  private:
    std::string_view mText;
    bool mComments;
    std::size_t mAt = 0;
};

// A count of decimal digits, kUnreadable when too large for 64 bits; false for a word that
// is not all digits.
bool ReadCount(std::string_view word, uint64_t& count) {
    if (word.empty() ||
        !std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    if (std::from_chars(word.data(), word.data() + word.size(), count).ec != std::errc{})
        count = kUnreadable;
    return true;
}

std::string TooMany(const std::string& declared, uint64_t fileBytes) {
    return "its header declares " + declared + ", more than its " + std::to_string(fileBytes) +
           " bytes can hold";
}

// "OFF" with its optional prefixes (ST, C, N, 4, n), then the vertex and face counts.
bool OffCountsFit(std::string_view header, uint64_t fileBytes, std::string& reason) {
    HeaderWords words(header, true);
    std::string_view word;
    if (!words.Next(word) || word.size() < 3 || word.size() > 8 ||
        Lower(word.substr(word.size() - 3)) != "off")
        return true;
    // "nOFF" gives the dimension before the counts.
    const bool dimension = word.size() > 3 && word[word.size() - 4] == 'n';
    uint64_t vertices = 0;
    uint64_t faces = 0;
    uint64_t ignored = 0;
    if (dimension && (!words.Next(word) || !ReadCount(word, ignored))) return true;
    if (!words.Next(word) || !ReadCount(word, vertices)) return true;  // "OFF BINARY" as well
    if (!words.Next(word) || !ReadCount(word, faces)) return true;
    const uint64_t body = fileBytes - std::min<uint64_t>(words.Offset(), fileBytes);
    // The last element needs no separator after it.
    const uint64_t least = SaturatingSum(SaturatingProduct(vertices, kOffVertexBytes),
                                         SaturatingProduct(faces, kOffFaceBytes));
    if (least <= SaturatingSum(body, 1)) return true;
    reason = TooMany(std::to_string(vertices) + " vertices and " + std::to_string(faces) + " faces",
                     fileBytes);
    return false;
}

// One property of a PLY element: a scalar, or a list of a count and that many items; the
// bytes of each in a binary body, 0 for a type not known here.
struct PlyProperty {
    bool list = false;
    uint64_t countBytes = 0;
    uint64_t itemBytes = 0;
};

struct PlyElement {
    std::string name;
    uint64_t count = 0;
    uint64_t properties = 0;
    std::vector<PlyProperty> layout;
};

uint64_t PlyTypeBytes(std::string_view type) {
    constexpr struct {
        std::string_view name;
        uint64_t bytes;
    } kTypes[] = {{"char", 1},  {"uchar", 1},   {"int8", 1},   {"uint8", 1},
                  {"short", 2}, {"ushort", 2},  {"int16", 2},  {"uint16", 2},
                  {"int", 4},   {"uint", 4},    {"int32", 4},  {"uint32", 4},
                  {"float", 4}, {"float32", 4}, {"double", 8}, {"float64", 8}};
    for (const auto& known : kTypes)
        if (known.name == type) return known.bytes;
    return 0;
}

bool IsPlyFloat(std::string_view type) {
    return type == "float" || type == "float32" || type == "double" || type == "float64";
}

PlyProperty ReadPlyProperty(HeaderWords& words) {
    std::string_view type;
    PlyProperty property;
    if (!words.Next(type)) return property;
    if (type != "list") {
        property.itemBytes = PlyTypeBytes(type);
        return property;
    }
    std::string_view countType, itemType;
    if (!words.Next(countType) || !words.Next(itemType) || IsPlyFloat(countType)) return property;
    return {true, PlyTypeBytes(countType), PlyTypeBytes(itemType)};
}

std::string ListTooLong(const PlyElement& element, uint64_t index, uint64_t declared,
                        uint64_t left) {
    return "its " + element.name + " element " + std::to_string(index) + " declares a list of " +
           std::to_string(declared) + " values, more than the " + std::to_string(left) +
           " bytes after it can hold";
}

enum class ListsVerdict { Fit, TooLong, Unfollowed };

// Every list of a text body against the bytes after its count: an item takes a character
// and a separator at the least.
ListsVerdict PlyTextListsFit(std::string_view body, const std::vector<PlyElement>& elements,
                             std::string& reason) {
    HeaderWords words(body, false);
    std::string_view word;
    for (const PlyElement& element : elements)
        for (uint64_t e = 0; e < element.count; ++e)
            for (const PlyProperty& property : element.layout) {
                uint64_t items = 0;
                if (!words.Next(word)) return ListsVerdict::Unfollowed;
                if (!property.list) continue;
                if (!ReadCount(word, items)) return ListsVerdict::Unfollowed;
                const uint64_t left = body.size() - words.Offset();
                if (SaturatingProduct(items, kPlyTextPropertyBytes) > SaturatingSum(left, 1)) {
                    reason = ListTooLong(element, e, items, left);
                    return ListsVerdict::TooLong;
                }
                for (uint64_t i = 0; i < items; ++i)
                    if (!words.Next(word)) return ListsVerdict::Unfollowed;
            }
    return ListsVerdict::Fit;
}

template <class Word>
bool ReadListCount(ByteCursor& at, ByteOrder order, uint64_t& count) {
    Word word = 0;
    if (!at.Read(word, order)) return false;
    count = word;
    return true;
}

bool ReadListCount(ByteCursor& at, uint64_t bytes, ByteOrder order, uint64_t& count) {
    switch (bytes) {
        case 1:
            return ReadListCount<uint8_t>(at, order, count);
        case 2:
            return ReadListCount<uint16_t>(at, order, count);
        case 4:
            return ReadListCount<uint32_t>(at, order, count);
        default:
            return false;
    }
}

// Every list of a binary body against the bytes after its count.
ListsVerdict PlyBinaryListsFit(std::string_view body, ByteOrder order,
                               const std::vector<PlyElement>& elements, std::string& reason) {
    ByteCursor at(body);
    for (const PlyElement& element : elements) {
        const bool lists = std::any_of(element.layout.begin(), element.layout.end(),
                                       [](const PlyProperty& p) { return p.list; });
        if (!lists) {
            uint64_t row = 0;
            for (const PlyProperty& property : element.layout)
                row += property.itemBytes;
            if (!at.Skip(SaturatingProduct(row, element.count))) return ListsVerdict::Unfollowed;
            continue;
        }
        for (uint64_t e = 0; e < element.count; ++e)
            for (const PlyProperty& property : element.layout) {
                uint64_t items = 1;
                if (property.list && !ReadListCount(at, property.countBytes, order, items))
                    return ListsVerdict::Unfollowed;
                const uint64_t bytes = SaturatingProduct(items, property.itemBytes);
                if (property.list && bytes > at.Left()) {
                    reason = ListTooLong(element, e, items, at.Left());
                    return ListsVerdict::TooLong;
                }
                if (!at.Skip(bytes)) return ListsVerdict::Unfollowed;
            }
    }
    return ListsVerdict::Fit;
}

// "ply", the format line, then "element NAME COUNT" lines, each followed by its
// "property …" lines, up to "end_header"; then, where an element has lists, the body.
bool PlyCountsFit(std::string_view file, std::string& reason) {
    const uint64_t fileBytes = file.size();
    HeaderWords words(file.substr(0, kHeaderBytes), false);
    std::string_view word;
    if (!words.Next(word) || word != "ply") return true;
    bool binary = false;
    ByteOrder order = ByteOrder::LittleEndian;
    std::vector<PlyElement> elements;
    for (;;) {
        if (!words.Next(word)) return true;  // no end of the header within reach
        if (word == "end_header") {
            words.RestOfLine();
            break;
        }
        if (word == "format") {
            if (!words.Next(word)) return true;
            binary = word != "ascii";
            if (word == "binary_big_endian") order = ByteOrder::BigEndian;
        } else if (word == "element") {
            PlyElement element;
            if (!words.Next(word)) return true;
            element.name = word;
            if (!words.Next(word) || !ReadCount(word, element.count)) return true;
            elements.push_back(element);
        } else if (word == "property") {
            if (elements.empty()) return true;
            ++elements.back().properties;
            elements.back().layout.push_back(ReadPlyProperty(words));
        }
        words.RestOfLine();
    }
    const uint64_t propertyBytes = binary ? kPlyBinaryPropertyBytes : kPlyTextPropertyBytes;
    uint64_t least = 0;
    for (const PlyElement& element : elements)
        least = SaturatingSum(
            least,
            SaturatingProduct(element.count, SaturatingProduct(element.properties, propertyBytes)));
    const uint64_t body = fileBytes - std::min<uint64_t>(words.Offset() + 1, fileBytes);
    if (least > SaturatingSum(body, binary ? 0 : 1)) {
        std::string declared;
        for (const PlyElement& element : elements) {
            if (element.properties == 0) continue;
            if (!declared.empty()) declared += " and ";
            declared += std::to_string(element.count) + " " + element.name + " elements";
        }
        reason = TooMany(declared, fileBytes);
        return false;
    }
    const bool known = std::all_of(elements.begin(), elements.end(), [](const PlyElement& e) {
        return std::all_of(e.layout.begin(), e.layout.end(), [](const PlyProperty& p) {
            return p.itemBytes > 0 && (!p.list || p.countBytes > 0);
        });
    });
    if (!known) return true;
    const std::string_view rest = file.substr(std::min<uint64_t>(words.Offset() + 1, fileBytes));
    return (binary ? PlyBinaryListsFit(rest, order, elements, reason)
                   : PlyTextListsFit(rest, elements, reason)) != ListsVerdict::TooLong;
}

// The chunks of a binary glTF, each against the bytes after its header.
bool GlbChunksFit(std::string_view file, std::string& reason) {
    ByteCursor at(file);
    uint32_t magic = 0, version = 0, length = 0;
    if (!at.Read(magic) || magic != kGlbMagic || !at.Read(version) || version != 2 ||
        !at.Read(length))
        return true;
    for (uint32_t chunkLength = 0, type = 0; at.Read(chunkLength) && at.Read(type);) {
        if (chunkLength > at.Left()) {
            const char name[] = {
                static_cast<char>(type & 0xFF), static_cast<char>(type >> 8 & 0xFF),
                static_cast<char>(type >> 16 & 0xFF), static_cast<char>(type >> 24 & 0xFF)};
            reason = "its chunk " + Shown(std::string_view(name, 4)) + " declares " +
                     std::to_string(chunkLength) + " bytes, more than the " +
                     std::to_string(at.Left()) + " bytes after it";
            return false;
        }
        at.Skip(chunkLength);
    }
    return true;
}

}  // namespace

bool DeclaredCountsFit(const std::string& path, std::string& reason) {
    ModelFile file(path);
    const std::optional<std::string_view> bytes = file.Mapped();
    return !bytes || DeclaredCountsFit(*bytes, reason);
}

bool DeclaredCountsFit(std::string_view file, std::string& reason) {
    return OffCountsFit(file.substr(0, kHeaderBytes), file.size(), reason) &&
           PlyCountsFit(file, reason) && GlbChunksFit(file, reason) && FbxArraysFit(file, reason) &&
           B3dChunksFit(file, reason);
}

}  // namespace marvane_host
