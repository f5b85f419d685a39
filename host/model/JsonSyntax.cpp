/*
 * Walks a text with one cursor and turns the first place where it breaks JSON's grammar into a
 * message with its position. The walk takes turns between reading a value and reading what may
 * follow it, and both share the cursor and a stack of the closing brackets still awaited, which
 * does the work that recursion would. Each step returns a fault or nothing, and a fault ends the
 * walk at once. The cursor's byte offset becomes a line and column only at the end, so the walk
 * itself counts no lines.
 */
#include "host/model/JsonSyntax.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <optional>
#include <vector>

namespace marvane_host {

namespace {

constexpr std::string_view kWhiteSpace = " \t\n\r";
// The u escape is not in this list because String() reads it apart, with its hex digits.
constexpr std::string_view kEscapes = "\"\\/bfnrt";
constexpr std::size_t kUnicodeEscapeDigits = 4;

// Where cutOff is set, what stays empty and the message is worded from the line alone.
struct Fault {
    std::string what;
    std::size_t at = 0;
    bool cutOff = false;
};

class Walk {
  public:
    explicit Walk(std::string_view text) : mText(text) {}

    // For [1,{"a":2}] Value() opens the array, then reads 1; AfterValue() passes the comma;
    // Value() opens the object and takes "a" and its colon, then reads 2; AfterValue() closes both
    // brackets and, with none left open, sets mDone.
    std::optional<Fault> Check() {
        while (true) {
            bool opened = false;
            if (std::optional<Fault> fault = Value(opened)) return fault;
            // A container just opened: its first item is the next value.
            if (opened) continue;
            if (std::optional<Fault> fault = AfterValue()) return fault;
            if (mDone) return std::nullopt;
        }
    }

  private:
    bool AtEnd() const { return mAt >= mText.size(); }
    char Here() const { return mText[mAt]; }
    void SkipWhiteSpace() {
        while (!AtEnd() && kWhiteSpace.find(Here()) != std::string_view::npos)
            ++mAt;
    }
    Fault CutOff() const { return {"", mText.size(), true}; }

    // The run of letters, digits and signs from here: a word that JSON does not have.
    std::string WordHere() const {
        // The search starts one past the cursor, so the word has at least one character; the
        // cursor must not be at the end.
        const auto end = std::find_if(mText.begin() + static_cast<std::ptrdiff_t>(mAt) + 1,
                                      mText.end(), [](char c) {
                                          // The cast matters wherever these character tests are
                                          // used: a byte of 0x80 or more may be a negative char,
                                          // for which they are undefined.
                                          return std::isalnum(static_cast<unsigned char>(c)) == 0 &&
                                                 c != '.' && c != '+' && c != '-';
                                      });
        return std::string(mText.begin() + static_cast<std::ptrdiff_t>(mAt), end);
    }
    bool StartsWord() const {
        const char c = Here();
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '+' || c == '.';
    }
    Fault Unexpected(std::string_view where) const {
        const char c = Here();
        const std::string shown = StartsWord() ? "\"" + WordHere() + "\""
                                  : std::isprint(static_cast<unsigned char>(c)) != 0
                                      ? "\"" + std::string(1, c) + "\""
                                      : "byte";
        return {"an unexpected " + shown + " " + std::string(where), mAt};
    }
    // Where a value belongs: a word that is not one of JSON's, or something else.
    Fault NotAValue() const {
        if (StartsWord()) return {"\"" + WordHere() + "\", which JSON does not have,", mAt};
        return Unexpected("where a value belongs");
    }

    // One value, or the opening of a container that holds some (opened), with the first
    // member's key when it is an object.
    std::optional<Fault> Value(bool& opened) {
        SkipWhiteSpace();
        if (AtEnd()) return CutOff();
        const char c = Here();
        if (c == '"') return String();
        if (c != '{' && c != '[') return Scalar();
        const char close = c == '{' ? '}' : ']';
        ++mAt;
        SkipWhiteSpace();
        if (AtEnd()) return CutOff();
        // An empty container is a whole value already: nothing is pushed and opened stays false,
        // so AfterValue() runs next.
        if (Here() == close) {
            ++mAt;
            return std::nullopt;
        }
        mOpen.push_back(close);
        opened = true;
        return close == '}' ? MemberKey() : std::nullopt;
    }

    // What may follow a value: the end, a comma and the next item, or its container's close.
    std::optional<Fault> AfterValue() {
        while (true) {
            SkipWhiteSpace();
            if (mOpen.empty()) {
                if (!AtEnd()) return Fault{"more after the end of the JSON", mAt};
                mDone = true;
                return std::nullopt;
            }
            if (AtEnd()) return CutOff();
            if (Here() == mOpen.back()) {
                mOpen.pop_back();
                ++mAt;
                continue;
            }
            if (Here() != ',') return Unexpected("where a comma or a closing bracket belongs");
            // The comma's place is kept so that the fault points at it and not at the bracket: in
            // [1, ] it is offset 2, column 3.
            const std::size_t comma = mAt++;
            SkipWhiteSpace();
            if (AtEnd()) return CutOff();
            if (Here() == '}' || Here() == ']') return Fault{"a trailing comma", comma};
            // The item's value is the next one to walk.
            return mOpen.back() == '}' ? MemberKey() : std::nullopt;
        }
    }

    // A member's key and colon, leaving its value to walk.
    std::optional<Fault> MemberKey() {
        SkipWhiteSpace();
        if (AtEnd()) return CutOff();
        if (Here() != '"') return Unexpected("where a member's name belongs");
        if (std::optional<Fault> fault = String()) return fault;
        SkipWhiteSpace();
        if (AtEnd()) return CutOff();
        if (Here() != ':') return Unexpected("where a colon belongs");
        ++mAt;
        return std::nullopt;
    }

    // The cursor must be on the opening quote; on success it is left just past the closing one.
    std::optional<Fault> String() {
        ++mAt;
        while (!AtEnd()) {
            const char c = Here();
            if (c == '"') {
                ++mAt;
                return std::nullopt;
            }
            if (static_cast<unsigned char>(c) < 0x20)
                return Fault{"a line break or control character inside a string", mAt};
            if (c != '\\') {
                ++mAt;
                continue;
            }
            if (++mAt >= mText.size()) break;
            if (Here() == 'u') {
                // Each turn steps onto the next digit, so the cursor ends on the fourth, and the
                // step shared with the short escapes moves past it.
                for (std::size_t d = 0; d < kUnicodeEscapeDigits; ++d)
                    if (++mAt >= mText.size() ||
                        std::isxdigit(static_cast<unsigned char>(Here())) == 0)
                        return AtEnd() ? CutOff() : Fault{"a bad escape in a string", mAt};
            } else if (kEscapes.find(Here()) == std::string_view::npos) {
                // One back, to the backslash that begins the escape.
                return Fault{"a bad escape in a string", mAt - 1};
            }
            ++mAt;
        }
        return CutOff();
    }

    // true, false, null or a number as JSON writes them.
    std::optional<Fault> Scalar() {
        // A letter or digit right after the word rules it out, so nullx falls through to the
        // number rules, fails there and is reported whole.
        for (const std::string_view word : {"true", "false", "null"})
            if (mText.substr(mAt).starts_with(word) &&
                (mAt + word.size() >= mText.size() ||
                 std::isalnum(static_cast<unsigned char>(mText[mAt + word.size()])) == 0)) {
                mAt += word.size();
                return std::nullopt;
            }
        const std::size_t start = mAt;
        const auto digits = [&] {
            const std::size_t from = mAt;
            while (!AtEnd() && std::isdigit(static_cast<unsigned char>(Here())) != 0)
                ++mAt;
            return mAt > from;
        };
        // Going back to the start lets the message quote the whole word, such as 1.5.2, and not
        // just its tail.
        const auto fail = [&] {
            mAt = start;
            return NotAValue();
        };
        if (!AtEnd() && Here() == '-') ++mAt;
        // A leading 0 stands alone: in 01 the 1 is left over, and the last check below refuses it.
        if (!AtEnd() && Here() == '0')
            ++mAt;
        else if (!digits())
            return fail();
        if (!AtEnd() && Here() == '.' && (++mAt, !digits())) return fail();
        if (!AtEnd() && (Here() == 'e' || Here() == 'E')) {
            ++mAt;
            if (!AtEnd() && (Here() == '+' || Here() == '-')) ++mAt;
            if (!digits()) return fail();
        }
        if (!AtEnd() && (std::isalnum(static_cast<unsigned char>(Here())) != 0 || Here() == '.'))
            return fail();
        return std::nullopt;
    }

    // A view only: the text must outlive the walk.
    std::string_view mText;
    std::size_t mAt = 0;
    std::vector<char> mOpen;  // the closing bracket of each container open here
    bool mDone = false;
};

}  // namespace

std::string JsonSyntaxFault(std::string_view text) {
    const std::optional<Fault> fault = Walk(text).Check();
    if (!fault) return {};
    const std::string_view before = text.substr(0, fault->at);
    const std::size_t line =
        1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    if (fault->cutOff)
        return "the text ends at line " + std::to_string(line) + " before the JSON does";
    const std::size_t lineStart = before.rfind('\n');
    const std::size_t column =
        fault->at - (lineStart == std::string_view::npos ? 0 : lineStart + 1) + 1;
    return fault->what + " at line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace marvane_host
