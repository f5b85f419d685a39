/*
 * Carries zero-terminated text between 8-, 16- and 32-bit units, and trims, splits, compares and
 * encodes byte strings. The overloads for wider units mostly pick types; the templates in the
 * unnamed namespace do the work. Copies and comparisons both read units through UnitValue, so a
 * text copied to a wider type compares equal to its source. Conversions that must keep whole
 * characters go to the KivUnicode functions instead. In-place edits work on the caller's bytes,
 * except the name clean-up, which builds its result in engine buffers.
 */
#include "base/source/KivString.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>
#include <vector>

#include "base/source/KivAlloc.h"
#include "base/source/KivUnicode.h"

namespace {

// The value a unit carries across widths: bytes widen as signed values to 16 bits, 16-bit
// units widen without sign, 32-bit units are taken as they are.
uint32_t UnitValue(char c) {
    // The step through signed char gives the same result whether plain char is signed or not. Byte
    // E9 becomes FFE9; without the cut to 16 bits it would become FFFFFFE9 and match no 16-bit
    // unit.
    return static_cast<unsigned short>(static_cast<short>(static_cast<signed char>(c)));
}
uint32_t UnitValue(unsigned short u) {
    return u;
}
uint32_t UnitValue(wchar_t w) {
    return static_cast<uint32_t>(w);
}

// A unit stored into a destination unit type keeps the low bits of its value.
template <typename To, typename From>
To ConvertUnit(From unit) {
    return static_cast<To>(UnitValue(unit));
}

template <typename Unit>
unsigned long Length(const Unit* text) {
    if (text == nullptr) return 0;
    unsigned long n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

template <typename To, typename From>
void CopyUnbounded(To* dst, const From* src) {
    if (dst == nullptr || src == nullptr) return;
    std::size_t i = 0;
    for (; src[i] != 0; ++i)
        dst[i] = ConvertUnit<To>(src[i]);
    dst[i] = 0;
}

template <typename To, typename From>
void CopyBounded(To* dst, unsigned int capacity, const From* src) {
    if (dst == nullptr || src == nullptr || capacity == 0) return;
    unsigned int i = 0;
    // Written as i + 1 < capacity so that one unit stays free for the terminator: capacity 4 turns
    // "hello" into "hel", and capacity 1 stores the terminator alone.
    for (; i + 1 < capacity && src[i] != 0; ++i)
        dst[i] = ConvertUnit<To>(src[i]);
    dst[i] = 0;
}

template <typename A, typename B>
int Compare(const A* a, const B* b) {
    if (a == nullptr || b == nullptr) return 1;
    for (std::size_t i = 0;; ++i) {
        if (UnitValue(a[i]) != UnitValue(b[i])) return 1;
        // The two values are equal here, so one zero means both texts ended together; a shorter
        // text has already differed at its terminator.
        if (a[i] == 0) return 0;
    }
}

bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsPrintable(char c) {
    return c >= 0x20 && c <= 0x7E;
}
char ToLowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Lowered(const std::string& text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), ToLowerAscii);
    return out;
}

// A working buffer from the engine allocator, released on every way out.
class EngineBuffer {
  public:
    explicit EngineBuffer(std::size_t bytes)
        : mBytes(static_cast<char*>(KivMemoryAllocLog(bytes, __FILE__, __LINE__, true))) {}
    ~EngineBuffer() { KivMemoryFree(mBytes); }
    EngineBuffer(const EngineBuffer&) = delete;
    EngineBuffer& operator=(const EngineBuffer&) = delete;
    char* Get() const { return mBytes; }

  private:
    char* mBytes;
};

}  // namespace

unsigned long StringLength3D(const wchar_t* text) {
    return Length(text);
}
unsigned long StringLength3D(const unsigned short* text) {
    return Length(text);
}
unsigned long KivStringLength16(const unsigned short* text) {
    return Length(text);
}
unsigned long KivStringLengthW(const wchar_t* text) {
    return Length(text);
}

void StringCopy3D(unsigned short* dst, const char* src) {
    CopyUnbounded(dst, src);
}
void StringCopy3D(char* dst, const wchar_t* src) {
    CopyUnbounded(dst, src);
}
void StringCopy3D(char* dst, const unsigned short* src) {
    CopyUnbounded(dst, src);
}
void StringCopy3D(unsigned short* dst, const unsigned short* src) {
    CopyUnbounded(dst, src);
}
void StringCopy3D(unsigned short* dst, const wchar_t* src) {
    CopyUnbounded(dst, src);
}
void StringCopy3D(wchar_t* dst, const unsigned short* src) {
    CopyUnbounded(dst, src);
}
void StringCopy3D(wchar_t* dst, const wchar_t* src) {
    CopyUnbounded(dst, src);
}

// The end of dst is found before copying, and the copy then overwrites that terminator, so src
// must not be dst itself: the loop would lose the zero it stops at.
void StringAppend3D(unsigned short* dst, const unsigned short* src) {
    if (dst != nullptr) CopyUnbounded(dst + Length(dst), src);
}
void StringAppend3D(wchar_t* dst, const wchar_t* src) {
    if (dst != nullptr) CopyUnbounded(dst + Length(dst), src);
}
void StringAppend3D(unsigned short* dst, const wchar_t* src) {
    if (dst != nullptr) CopyUnbounded(dst + Length(dst), src);
}

int StringCompare3D(const char* a, const unsigned short* b) {
    return Compare(a, b);
}
int StringCompare3D(const unsigned short* a, const wchar_t* b) {
    return Compare(a, b);
}
int StringCompare3D(const wchar_t* a, const unsigned short* b) {
    return Compare(a, b);
}
int StringCompare3D(const unsigned short* a, const unsigned short* b) {
    return Compare(a, b);
}
int KivStringCompare16(const unsigned short* a, const unsigned short* b) {
    return Compare(a, b);
}

void KivStringCopyW16(unsigned short* dst, unsigned int capacity, const wchar_t* src) {
    CopyBounded(dst, capacity, src);
}

void KivStringCopy16W(wchar_t* dst, unsigned int capacity, const unsigned short* src) {
    CopyBounded(dst, capacity, src);
}

void KivStringAppend16(unsigned short* dst, unsigned int capacity, const unsigned short* src) {
    if (dst == nullptr || src == nullptr || capacity == 0) return;
    // Capping at capacity - 1 keeps capacity - kept at 1 or more. With capacity 8 and 5 units
    // present, 3 places remain: two units of src and the terminator. A full buffer gets its
    // terminator rewritten and nothing else.
    const unsigned int kept =
        static_cast<unsigned int>(std::min<unsigned long>(KivStringLength16(dst), capacity - 1));
    CopyBounded(dst + kept, capacity - kept, src);
}

bool KivStringCopy16C(char* dst, unsigned int capacity, const unsigned short* src) {
    if (dst == nullptr || src == nullptr || capacity == 0) return false;
    const unsigned short* cursor = src;
    unsigned char* target = reinterpret_cast<unsigned char*>(dst);
    // The target end holds back one byte for the terminator. Strict mode makes an unpaired
    // surrogate fail, and a target too small fails as well, so both end in the branch that empties
    // dst.
    const KivConversionResult result =
        KivConvertUTF16toUTF8(&cursor, src + KivStringLength16(src), &target,
                              target + (capacity - 1), kKivStrictConversion);
    if (result != kKivConversionOK) {
        dst[0] = 0;
        return false;
    }
    *target = 0;
    return true;
}

bool KivStringCopyWC(char* dst, unsigned int capacity, const wchar_t* src) {
    if (dst == nullptr || src == nullptr || capacity == 0) return false;
    std::vector<unsigned short> units(KivStringLengthW(src) + 1);
    CopyUnbounded(units.data(), src);
    return KivStringCopy16C(dst, capacity, units.data());
}

void KivStringCopyC16(unsigned short* dst, unsigned int capacity, const char* src) {
    if (dst == nullptr || src == nullptr || capacity == 0) return;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(src);
    // Looks at the first character alone; a malformed sequence further on ends the converted text
    // there. An empty src is not a legal sequence either and takes the other branch, which stores
    // just the terminator.
    if (KivisLegalUTF8Sequence(bytes, bytes + std::strlen(src))) {
        // The converter takes a signed capacity; without the clamp a value above INT_MAX would
        // turn negative and count as no room.
        KivUtf8ToUtf16(src, dst, static_cast<int>(std::min<unsigned int>(capacity, INT_MAX)));
    } else {
        CopyBounded(dst, capacity, src);
    }
}

bool KivIsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

void KivTrimLeft(char* text) {
    if (text == nullptr) return;
    std::size_t first = 0;
    while (text[first] != 0 && KivIsSpace(text[first]))
        ++first;
    // The ranges overlap, hence memmove; the + 1 brings the terminator along. For a text of
    // nothing but spaces, the terminator is all that moves.
    if (first > 0) std::memmove(text, text + first, std::strlen(text + first) + 1);
}

void KivTrimRight(char* text) {
    if (text == nullptr) return;
    std::size_t n = std::strlen(text);
    while (n > 0 && KivIsSpace(text[n - 1]))
        --n;
    text[n] = 0;
}

void KivRemoveSpacesC(char* text) {
    if (text == nullptr) return;
    for (char* c = text; *c != 0; ++c) {
        if (*c == ' ' || *c == '.' || *c == '\\') *c = '_';
    }
}

// token must be a separate buffer, because it is cleared before text is read. With separator ','
// the text "a,,b" gives token "a" and leaves "b"; the next call gives "b" and leaves an empty
// text.
bool KivSplitString(char* token, char* text, bool stopAtWhiteSpace, char separator, bool toLower) {
    if (token == nullptr) return false;
    token[0] = 0;
    if (text == nullptr || text[0] == 0) return false;
    const auto stops = [&](char c) {
        return c == separator || (stopAtWhiteSpace && KivIsSpace(c));
    };
    std::size_t i = 0;
    for (; text[i] != 0 && !stops(text[i]); ++i)
        token[i] = toLower ? ToLowerAscii(text[i]) : text[i];
    token[i] = 0;
    if (text[i] == 0) {
        text[0] = 0;
    } else {
        std::size_t rest = i + 1;
        while (text[rest] != 0 && stops(text[rest]))
            ++rest;
        std::memmove(text, text + rest, std::strlen(text + rest) + 1);
    }
    return token[0] != 0;
}

int KivStringCompareCaseInsensitive(const char* a, const char* b, unsigned long lastIndex) {
    if (a == nullptr || b == nullptr) return 1;
    const std::size_t length = std::strlen(a);
    if (std::strlen(b) != length) return 1;
    if (length == 0) return 0;
    // Subtracting first and adding 1 after the minimum keeps the largest lastIndex from wrapping
    // to 0; the early return for length 0 protects length - 1 likewise. With length 5 and
    // lastIndex 2, positions 0 to 2 are compared.
    const std::size_t compared = std::min<std::size_t>(length - 1, lastIndex) + 1;
    for (std::size_t i = 0; i < compared; ++i) {
        if (ToLowerAscii(a[i]) != ToLowerAscii(b[i])) return 1;
    }
    return 0;
}

bool KivNonCaseSensitiveAreStringsEqual(const std::string& a, const std::string& b) {
    return Lowered(a) == Lowered(b);
}

bool KivNonCaseSensitiveSubstringSearch(const std::string& text, const std::string& part) {
    return Lowered(text).find(Lowered(part)) != std::string::npos;
}

// For example, with maxLength 16 a quoted "2 bolts" loses its quotes, gets its N, and ends as
// N2_bolts.
void KivCleanupName(char* name, unsigned long maxLength) {
    if (name == nullptr || maxLength == 0) return;
    // The trimmed text, then the identifier with room for a leading "N".
    EngineBuffer trimmed(maxLength + 2);
    EngineBuffer identifier(maxLength + 2);

    const std::size_t length = strnlen(name, maxLength);
    std::size_t first = 0;
    while (first < length && (name[first] == ' ' || name[first] == '"'))
        ++first;
    std::size_t count = length - first;
    std::memcpy(trimmed.Get(), name + first, count);
    const char* text = trimmed.Get();
    // Stops at one character, so a name made of a lone control byte still yields "_"; a name of
    // blanks and quotes alone was skipped entirely above and ends up empty.
    while (count > 1 && (KivIsSpace(text[count - 1]) || text[count - 1] == '"' ||
                         !IsPrintable(text[count - 1]))) {
        --count;
    }

    char* out = identifier.Get();
    std::size_t written = 0;
    if (count > 0 && IsAsciiDigit(text[0])) out[written++] = 'N';
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[i];
        out[written++] = (IsAsciiLetter(c) || IsAsciiDigit(c)) ? c : '_';
    }
    // The added N can make the result one longer than maxLength; the last character is then
    // dropped.
    written = std::min<std::size_t>(written, maxLength);
    std::memcpy(name, out, written);
    name[written] = 0;
}

std::string KivFixPathsForJavaScript(const std::string& path) {
    std::string out;
    out.reserve(path.size() * 2);
    for (const char c : path) {
        out += c;
        if (c == '\\') out += '\\';
    }
    return out;
}

bool KivFixPathsForJavaScript(char*, unsigned long) {
    return true;
}

std::string KivURLEncode(const std::string& text) {
    static constexpr std::string_view kUnreserved =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.~";
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 2);
    for (const char c : text) {
        if (kUnreserved.find(c) != std::string_view::npos) {
            out += c;
        } else {
            // The cast keeps the table index in 0..15: byte C3 gives "%C3", whereas a negative
            // char would shift to a negative index.
            const auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += kHexDigits[byte >> 4];
            out += kHexDigits[byte & 0x0F];
        }
    }
    return out;
}

int KivGetDateTimeTimeAsString(char* out) {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    // Takes 19 characters for a four-digit year; the underscore and three digits make 23, and the
    // terminator fills the 24th byte.
    const std::size_t stamp = std::strftime(out, 24, "%Y-%m-%d %H_%M_%S", &local);
    return static_cast<int>(stamp) +
           std::snprintf(out + stamp, 24 - stamp, "_%03d", static_cast<int>(millis));
}

void initHighResTimer() {}
