#include "host/model/ModelDeclaredCounts.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <limits>
#include <string_view>
#include <vector>

#include "host/model/LowerCase.h"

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

struct PlyElement {
    std::string name;
    uint64_t count = 0;
    uint64_t properties = 0;
};

// "ply", the format line, then "element NAME COUNT" lines, each followed by its
// "property …" lines, up to "end_header".
bool PlyCountsFit(std::string_view header, uint64_t fileBytes, std::string& reason) {
    HeaderWords words(header, false);
    std::string_view word;
    if (!words.Next(word) || word != "ply") return true;
    bool binary = false;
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
        } else if (word == "element") {
            PlyElement element;
            if (!words.Next(word)) return true;
            element.name = word;
            if (!words.Next(word) || !ReadCount(word, element.count)) return true;
            elements.push_back(element);
        } else if (word == "property") {
            if (elements.empty()) return true;
            ++elements.back().properties;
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
    if (least <= SaturatingSum(body, binary ? 0 : 1)) return true;
    std::string declared;
    for (const PlyElement& element : elements) {
        if (element.properties == 0) continue;
        if (!declared.empty()) declared += " and ";
        declared += std::to_string(element.count) + " " + element.name + " elements";
    }
    reason = TooMany(declared, fileBytes);
    return false;
}

}  // namespace

bool DeclaredCountsFit(const std::string& path, std::string& reason) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) return true;
    const std::streamoff size = file.tellg();
    if (size <= 0) return true;
    const auto fileBytes = static_cast<uint64_t>(size);
    std::string header(std::min<uint64_t>(fileBytes, kHeaderBytes), '\0');
    file.seekg(0);
    file.read(header.data(), static_cast<std::streamsize>(header.size()));
    header.resize(static_cast<std::size_t>(file.gcount()));
    return OffCountsFit(header, fileBytes, reason) && PlyCountsFit(header, fileBytes, reason);
}

}  // namespace marvane_host
