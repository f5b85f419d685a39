#include "host/model/ObjObjectLines.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace marvane_host {

namespace {

// The reader's own name for the object it makes for faces that come before any object line.
constexpr std::string_view kReadersDefaultObject = "defaultobject";

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// One line of the text, without its line break ("\n" or "\r\n").
struct Line {
    std::size_t start = 0;  // in the text
    std::string_view body;
};

// "o NAME" or "g NAME", exactly: the keyword at the line's start, one space, a plain name.
struct NameLine {
    char keyword = 0;  // 'o', 'g', or 0 for another line
    bool plain = false;
    std::string_view name;
};

NameLine ReadNameLine(std::string_view body) {
    NameLine line;
    const std::size_t first = std::find_if_not(body.begin(), body.end(), IsBlank) - body.begin();
    if (first == body.size() || (body[first] != 'o' && body[first] != 'g')) return line;
    line.keyword = body[first];
    const std::string_view name = body.size() > 2 ? body.substr(2) : std::string_view();
    line.plain = first == 0 && body.size() > 2 && body[1] == ' ' &&
                 std::all_of(name.begin(), name.end(), IsPlainNameByte);
    line.name = name;
    return line;
}

// Walks the lines as the reader would take them, keeping what it keeps: the names of the
// objects so far, and the current group both as the file has it and as the reader will have
// it once object lines are respelled.
class Respelling {
  public:
    Respelling() { mObjects.emplace(kReadersDefaultObject); }

    // False where no respelling gives the reader the same objects.
    bool Take(const Line& line) {
        if (line.body.ends_with('\\')) return false;  // continued on the next line
        const NameLine named = ReadNameLine(line.body);
        if (named.keyword == 0) return true;
        if (mStopped) {
            mLookups += named.keyword == 'o';
            return true;
        }
        if (!named.plain) {
            // A name not known for sure: the objects after it are not known either.
            mLookups += named.keyword == 'o';
            mStopped = true;
            return mFileGroup == mReaderGroup;
        }
        return named.keyword == 'o' ? ObjectLine(line, named.name) : GroupLine(line, named.name);
    }

    std::size_t Lookups() const { return mLookups; }
    bool Changed() const { return !mEdits.empty(); }

    void Apply(std::string& text) const {
        for (const auto& [at, keyword] : mEdits)
            text[at] = keyword;
    }

  private:
    bool ObjectLine(const Line& line, std::string_view name) {
        if (!mObjects.emplace(name).second) {
            ++mLookups;  // reopened: the reader finds it
            return true;
        }
        mEdits.emplace_back(line.start, 'g');
        mReaderGroup = std::string(name);
        return true;
    }

    bool GroupLine(const Line& line, std::string_view name) {
        const bool fileSkips = name == mFileGroup, readerSkips = name == mReaderGroup;
        if (fileSkips && readerSkips) return true;
        if (fileSkips) {
            mEdits.emplace_back(line.start, '#');
            return true;
        }
        if (readerSkips) return false;
        mFileGroup = mReaderGroup = std::string(name);
        mObjects.emplace(name);
        return true;
    }

    std::unordered_set<std::string> mObjects;
    std::string mFileGroup, mReaderGroup;
    std::vector<std::pair<std::size_t, char>> mEdits;  // the keyword's place, its new spelling
    std::size_t mLookups = 0;
    bool mStopped = false;
};

}  // namespace

bool IsPlainNameByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte != 0x7f && c != '#' && c != '\\';
}

bool LinesAreReadAsSplitHere(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF") || text.starts_with("\xFE\xFF") ||
        text.starts_with("\xFF\xFE"))
        return false;
    if (text.find('\0') != std::string_view::npos) return false;
    for (std::size_t at = text.find('\r'); at != std::string_view::npos;
         at = text.find('\r', at + 1))
        if (at + 1 >= text.size() || text[at + 1] != '\n') return false;
    return true;
}

std::optional<ObjForTheReader> ObjWithObjectLinesAsGroups(std::string text) {
    const std::optional<std::size_t> lookups = RespellObjectLinesAsGroups(text);
    if (!lookups) return std::nullopt;
    return ObjForTheReader{std::move(text), *lookups};
}

std::optional<std::size_t> RespellObjectLinesAsGroups(std::string& text) {
    if (!LinesAreReadAsSplitHere(text)) return std::nullopt;
    Respelling respelling;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view body = std::string_view(text).substr(start, end - start);
        if (body.ends_with('\r')) body.remove_suffix(1);
        if (!respelling.Take({start, body})) return std::nullopt;
        start = end + 1;
    }
    if (!respelling.Changed()) return std::nullopt;
    respelling.Apply(text);
    return respelling.Lookups();
}

}  // namespace marvane_host
