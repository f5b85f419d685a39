#include "host/model/ObjBadFaceLines.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "host/model/LowerCase.h"
#include "host/model/ModelFile.h"
#include "host/model/ObjObjectLines.h"
#include "host/model/ReadingMemoryBound.h"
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

// The next word of the text from at, blanks apart; false at the end.
bool NextWord(std::string_view text, std::size_t& at, std::string_view& word) {
    while (at < text.size() && IsBlank(text[at]))
        ++at;
    const std::size_t start = at;
    while (at < text.size() && !IsBlank(text[at]))
        ++at;
    word = text.substr(start, at - start);
    return at > start;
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
    const std::size_t first = corner.find('/');
    if (first == std::string_view::npos) return PlainIndex(corner);
    const std::string_view rest = corner.substr(first + 1);
    const std::size_t second = rest.find('/');
    const std::string_view coordinate = rest.substr(0, second);
    const bool plainRest =
        second == std::string_view::npos
            ? PlainIndex(coordinate).has_value()
            : (coordinate.empty() || PlainIndex(coordinate)) && PlainIndex(rest.substr(second + 1));
    return plainRest ? PlainIndex(corner.substr(0, first)) : std::nullopt;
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
    PlainFace face{start};
    std::size_t at = 1, corners = 0;
    for (std::string_view corner; NextWord(body, at, corner); ++corners) {
        const std::optional<int64_t> vertex = CornersVertex(corner);
        if (!vertex) return std::nullopt;
        face.namesNone = face.namesNone || *vertex == 0 ||
                         (*vertex < 0 && static_cast<uint64_t>(-*vertex) > verticesBefore);
        face.largest = std::max(face.largest, *vertex);
    }
    return corners > 0 ? std::optional<PlainFace>(face) : std::nullopt;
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
    std::size_t at = 1, numbers = 0;
    for (std::string_view number; NextWord(body, at, number); ++numbers)
        if (!IsPlainNumber(number)) return VertexLine::Unknown;
    return numbers == 3 || numbers == 4 || numbers == 6 ? VertexLine::One : VertexLine::Unknown;
}

bool IsFaceLine(std::string_view body) {
    return body.size() > 1 && body[0] == 'f' && IsBlank(body[1]);
}

}  // namespace

std::size_t LeaveOutFacesNamingNoVertex(std::string& text) {
    if (!LinesAreReadAsSplitHere(text)) return 0;
    std::size_t vertices = 0;
    // The faces that name no vertex, or may name one past the file's last: those whose
    // largest index reaches past the vertices before them.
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
            if (const std::optional<PlainFace> face = ReadFace(body, start, vertices);
                face && (face->namesNone || static_cast<uint64_t>(face->largest) > vertices))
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

ObjRespelling RespellObj(std::string& text) {
    const std::size_t leftOut = LeaveOutFacesNamingNoVertex(text);
    const bool grouped = RespellObjectLinesAsGroups(text).has_value();
    return {leftOut > 0 || grouped, leftOut};
}

RespelledObj ObjFileRespelled(const std::string& path) {
    if (!NamedAsObj(path)) return {};
    // The respellings spare the reader a refusal or time: where memory runs out here, the
    // reader takes the file as it is, and the shortage is this step's, not the read's.
    const StepsOwnShortage fastPath;
    try {
        std::optional<std::string> text = WholeModelFile(path);
        if (!text) return {};
        const ObjRespelling respelling = RespellObj(*text);
        if (!respelling.changed) return {};
        return {std::move(text), respelling.facesLeftOut};
    } catch (const std::bad_alloc&) {
        return {};
    }
}

bool NamedAsObj(const std::string& path) {
    return Lower(std::filesystem::path(path).extension().string()) == ".obj";
}

std::string FacesNamingNoVertexWarning(std::size_t leftOut) {
    if (leftOut == 0) return {};
    return WithThousands(leftOut) +
           (leftOut == 1 ? " face names a vertex that the file does not have; left out"
                         : " faces name a vertex that the file does not have; left out");
}

}  // namespace marvane_host
