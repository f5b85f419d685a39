#include "host/model/ObjBadFaceLines.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "host/model/LowerCase.h"
#include "host/model/ObjObjectLines.h"
#include "host/model/RepeatedWarnings.h"

namespace marvane_host {

namespace {

// Indices of more digits are not plain: how the reader takes them is not known for sure.
constexpr std::size_t kMostIndexDigits = 9;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    for (std::size_t at = 0; at < text.size();) {
        while (at < text.size() && IsBlank(text[at]))
            ++at;
        const std::size_t start = at;
        while (at < text.size() && !IsBlank(text[at]))
            ++at;
        if (at > start) words.push_back(text.substr(start, at - start));
    }
    return words;
}

// Skips a run of digits; false when there is none.
bool SkipDigits(std::string_view word, std::size_t& at) {
    const std::size_t start = at;
    while (at < word.size() && IsDigit(word[at]))
        ++at;
    return at > start;
}

// "-?D+(.D+)?([eE][-+]?D+)?": a number that every reader takes as one.
bool IsPlainNumber(std::string_view word) {
    std::size_t at = word.starts_with('-') ? 1 : 0;
    if (!SkipDigits(word, at)) return false;
    if (at < word.size() && word[at] == '.' && (++at, !SkipDigits(word, at))) return false;
    if (at < word.size() && (word[at] == 'e' || word[at] == 'E')) {
        ++at;
        if (at < word.size() && (word[at] == '-' || word[at] == '+')) ++at;
        if (!SkipDigits(word, at)) return false;
    }
    return at == word.size();
}

// "-?D{1,9}" as its value.
std::optional<int64_t> PlainIndex(std::string_view word) {
    const bool negative = word.starts_with('-');
    const std::string_view digits = word.substr(negative ? 1 : 0);
    if (digits.empty() || digits.size() > kMostIndexDigits ||
        !std::all_of(digits.begin(), digits.end(), IsDigit))
        return std::nullopt;
    int64_t value = 0;
    for (const char c : digits)
        value = value * 10 + (c - '0');
    return negative ? -value : value;
}

// A face corner "V", "V/T", "V//N" or "V/T/N": its vertex index, when it is plain.
std::optional<int64_t> CornersVertex(std::string_view corner) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t slash = corner.find('/', start);
        parts.push_back(corner.substr(start, slash - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    if (parts.size() > 3) return std::nullopt;
    for (std::size_t p = 1; p < parts.size(); ++p) {
        const bool mayBeEmpty = p == 1 && parts.size() == 3;
        if (!(mayBeEmpty && parts[p].empty()) && !PlainIndex(parts[p])) return std::nullopt;
    }
    return PlainIndex(parts[0]);
}

// A face line whose corners are all plain: whether one of them names no vertex among the
// vertices before it, and the largest index of a vertex anywhere in the file.
struct PlainFace {
    std::size_t start = 0;
    bool namesNone = false;
    int64_t largest = 0;
};

std::optional<PlainFace> ReadFace(std::string_view body, std::size_t start,
                                  std::size_t verticesBefore) {
    const std::vector<std::string_view> corners = Words(body.substr(1));
    if (corners.empty()) return std::nullopt;
    PlainFace face{start};
    for (const std::string_view corner : corners) {
        const std::optional<int64_t> vertex = CornersVertex(corner);
        if (!vertex) return std::nullopt;
        face.namesNone = face.namesNone || *vertex == 0 ||
                         (*vertex < 0 && static_cast<uint64_t>(-*vertex) > verticesBefore);
        face.largest = std::max(face.largest, *vertex);
    }
    return face;
}

// What a line is to the count of vertices.
enum class VertexLine { None, One, Unknown };

VertexLine ReadVertexLine(std::string_view body) {
    const std::size_t first = std::find_if_not(body.begin(), body.end(), IsBlank) - body.begin();
    if (first == body.size() || body[first] != 'v') return VertexLine::None;
    if (first > 0) return VertexLine::Unknown;
    if (body.size() > 1 && !IsBlank(body[1])) {
        const bool otherKeyword = body[1] == 't' || body[1] == 'n' || body[1] == 'p';
        return otherKeyword && (body.size() == 2 || IsBlank(body[2])) ? VertexLine::None
                                                                      : VertexLine::Unknown;
    }
    const std::vector<std::string_view> numbers = Words(body.substr(1));
    const bool counted = numbers.size() == 3 || numbers.size() == 4 || numbers.size() == 6;
    return counted && std::all_of(numbers.begin(), numbers.end(), IsPlainNumber)
               ? VertexLine::One
               : VertexLine::Unknown;
}

bool IsFaceLine(std::string_view body) {
    return body.size() > 1 && body[0] == 'f' && IsBlank(body[1]);
}

}  // namespace

std::size_t LeaveOutFacesNamingNoVertex(std::string& text) {
    if (!LinesAreReadAsSplitHere(text)) return 0;
    std::size_t vertices = 0;
    std::vector<PlainFace> faces;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view body = std::string_view(text).substr(start, end - start);
        if (body.ends_with('\r')) body.remove_suffix(1);
        if (body.ends_with('\\')) return 0;  // continued on the next line
        const VertexLine vertex = ReadVertexLine(body);
        if (vertex == VertexLine::Unknown) return 0;
        vertices += vertex == VertexLine::One ? 1 : 0;
        if (IsFaceLine(body))
            if (std::optional<PlainFace> face = ReadFace(body, start, vertices))
                faces.push_back(*face);
        start = end + 1;
    }
    std::size_t leftOut = 0;
    for (const PlainFace& face : faces)
        if (face.namesNone || static_cast<uint64_t>(face.largest) > vertices) {
            text[face.start] = '#';
            ++leftOut;
        }
    return leftOut;
}

RespelledObj ObjFileRespelled(const std::string& path) {
    if (Lower(std::filesystem::path(path).extension().string()) != ".obj") return {};
    std::error_code failed;
    const std::uintmax_t size = std::filesystem::file_size(path, failed);
    if (failed) return {};
    // The respellings spare the reader a refusal or time: where the text does not fit in
    // memory beside what the reader builds, the reader takes the file as it is.
    try {
        std::ifstream file(path, std::ios::binary);
        std::string text(size, '\0');
        if (!file.read(text.data(), static_cast<std::streamsize>(size)) ||
            file.peek() != std::char_traits<char>::eof())
            return {};
        const std::size_t leftOut = LeaveOutFacesNamingNoVertex(text);
        if (leftOut == 0) {
            std::optional<ObjForTheReader> grouped = ObjWithObjectLinesAsGroups(std::move(text));
            return {grouped ? std::optional<std::string>(std::move(grouped->text)) : std::nullopt};
        }
        std::optional<ObjForTheReader> grouped = ObjWithObjectLinesAsGroups(text);
        return {grouped ? std::move(grouped->text) : std::move(text), leftOut};
    } catch (const std::bad_alloc&) {
        return {};
    }
}

std::string FacesNamingNoVertexWarning(std::size_t leftOut) {
    if (leftOut == 0) return {};
    return WithThousands(leftOut) +
           (leftOut == 1 ? " face names a vertex that the file does not have; left out"
                         : " faces name a vertex that the file does not have; left out");
}

}  // namespace marvane_host
