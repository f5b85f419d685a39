/*
 * Converts text between UTF-8, UTF-16 and UTF-32 one character at a time, with a 32-bit value in
 * the middle. Convert runs the loop: a reader decodes a character into a Decoded, a writer stores
 * it whole or refuses, and the exported converters are pairings of these. They take bounded ranges
 * and move the caller's cursors, so a stopped conversion can be resumed. The functions on
 * zero-terminated text sit on top: they run the matching converter in lenient mode through
 * ConvertText, which finds the end and terminates the output. UTF-8 input is checked alike in both
 * modes, as its reader takes no flags.
 */
#include "base/source/KivUnicode.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

constexpr uint32_t kHighSurrogateFirst = 0xD800;
constexpr uint32_t kHighSurrogateLast = 0xDBFF;
constexpr uint32_t kLowSurrogateFirst = 0xDC00;
constexpr uint32_t kLowSurrogateLast = 0xDFFF;
constexpr uint32_t kSupplementaryFirst = 0x10000;

bool IsHighSurrogate(uint32_t u) {
    return u >= kHighSurrogateFirst && u <= kHighSurrogateLast;
}
bool IsLowSurrogate(uint32_t u) {
    return u >= kLowSurrogateFirst && u <= kLowSurrogateLast;
}
bool IsSurrogate(uint32_t u) {
    return u >= kHighSurrogateFirst && u <= kLowSurrogateLast;
}

// One character read from the source: how it ended, its value and the units it took.
// replacedIllegal marks a value that the lenient mode replaced but still counts as illegal.
struct Decoded {
    KivConversionResult status = kKivConversionOK;
    uint32_t ch = 0;
    std::ptrdiff_t units = 1;
    bool replacedIllegal = false;
};

// The well-formed UTF-8 sequences (Unicode Standard, table 3-7): the lead byte fixes the
// length and the range of the second byte; every later byte lies in 80..BF. A sequence
// whose bytes are a valid beginning but that the end cuts off is "exhausted", not illegal.
struct Utf8Lead {
    int length;
    unsigned char secondLow;
    unsigned char secondHigh;
};

// ED must be tested before the range E1..EF that contains it. The raised lower bounds after E0 and
// F0 rule out overlong forms: E0 9F BF would spell 7FF, which two bytes can hold.
Utf8Lead LeadOf(unsigned char b) {
    if (b < 0x80) return {1, 0, 0};
    if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
    if (b == 0xE0) return {3, 0xA0, 0xBF};
    if (b == 0xED) return {3, 0x80, 0x9F};  // no encoded surrogates
    if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
    if (b == 0xF0) return {4, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
    if (b == 0xF4) return {4, 0x80, 0x8F};  // nothing above U+10FFFF
    return {0, 0, 0};                       // continuation bytes, C0, C1, F5..FF
}

// Indexed by sequence length; entry 0 is not reached, since length 0 returns earlier.
constexpr unsigned char kLeadPayloadMask[5] = {0, 0x7F, 0x1F, 0x0F, 0x07};

// For E2 82 AC the lead gives length 3 and payload 0x2; the next byte makes (0x2 << 6) | 0x02 =
// 0x82, and the last (0x82 << 6) | 0x2C = 0x20AC. The caller guarantees one readable byte; further
// ones are checked against end.
Decoded ReadUtf8(const unsigned char* s, const unsigned char* end) {
    Decoded d;
    const Utf8Lead lead = LeadOf(s[0]);
    if (lead.length == 0) {
        d.status = kKivSourceIllegal;
        return d;
    }
    uint32_t ch = s[0] & kLeadPayloadMask[lead.length];
    for (int i = 1; i < lead.length; ++i) {
        // The end is tested byte by byte, so a wrong byte before the cut counts as illegal: E2 28
        // is illegal, while E2 82 alone is exhausted.
        if (s + i >= end) {
            d.status = kKivSourceExhausted;
            return d;
        }
        const unsigned char low = i == 1 ? lead.secondLow : 0x80;
        const unsigned char high = i == 1 ? lead.secondHigh : 0xBF;
        if (s[i] < low || s[i] > high) {
            d.status = kKivSourceIllegal;
            return d;
        }
        ch = (ch << 6) | (s[i] & 0x3F);
    }
    d.ch = ch;
    d.units = lead.length;
    return d;
}

// The pair D83D DE00 gives (0x3D << 10) + 0x200 + 0x10000 = 0x1F600. An unpaired surrogate is
// illegal in strict mode and passes through as its own value in lenient mode, except a high one at
// the very end, which is exhausted in both modes because its partner may still come.
Decoded ReadUtf16(const unsigned short* s, const unsigned short* end, KivConversionFlags flags) {
    Decoded d;
    const uint32_t u = s[0];
    d.ch = u;
    if (IsHighSurrogate(u)) {
        if (s + 1 >= end) {
            d.status = kKivSourceExhausted;
        } else if (IsLowSurrogate(s[1])) {
            d.ch = ((u - kHighSurrogateFirst) << 10) + (s[1] - kLowSurrogateFirst) +
                   kSupplementaryFirst;
            d.units = 2;
        } else if (flags == kKivStrictConversion) {
            d.status = kKivSourceIllegal;
        }
    } else if (IsLowSurrogate(u) && flags == kKivStrictConversion) {
        d.status = kKivSourceIllegal;
    }
    return d;
}

// UTF-32 toward UTF-16: surrogate values and values beyond the code space are illegal when
// strict and become U+FFFD when lenient.
Decoded ReadUtf32ForUtf16(const wchar_t* s, KivConversionFlags flags) {
    Decoded d;
    // As unsigned, a negative wchar_t becomes a large value and fails the range test.
    d.ch = static_cast<uint32_t>(s[0]);
    if (IsSurrogate(d.ch) || d.ch > kKivMaxUnicodeScalar) {
        if (flags == kKivStrictConversion) {
            d.status = kKivSourceIllegal;
        } else {
            d.ch = kKivReplacementCharacter;
        }
    }
    return d;
}

// UTF-32 toward UTF-8: lenient mode encodes surrogate values unchanged; a value beyond the
// code space becomes U+FFFD and the conversion goes on, reporting the input as illegal.
Decoded ReadUtf32ForUtf8(const wchar_t* s, KivConversionFlags flags) {
    Decoded d;
    d.ch = static_cast<uint32_t>(s[0]);
    const bool beyond = d.ch > kKivMaxUnicodeScalar;
    if (flags == kKivStrictConversion && (beyond || IsSurrogate(d.ch))) {
        d.status = kKivSourceIllegal;
    } else if (beyond) {
        d.ch = kKivReplacementCharacter;
        d.replacedIllegal = true;
    }
    return d;
}

// Checks the room for the whole character before storing anything, so a failure leaves t and the
// target unchanged.
bool WriteUtf8(uint32_t ch, unsigned char*& t, const unsigned char* end) {
    const std::ptrdiff_t length = ch < 0x80 ? 1 : ch < 0x800 ? 2 : ch < kSupplementaryFirst ? 3 : 4;
    if (end - t < length) return false;
    constexpr unsigned char kLeadMarks[5] = {0, 0x00, 0xC0, 0xE0, 0xF0};
    // Filled from the last byte back, each step taking the low six bits: 20AC stores AC, then 82,
    // and the remaining 2 joins the mark E0 as E2.
    for (std::ptrdiff_t i = length - 1; i > 0; --i) {
        t[i] = static_cast<unsigned char>(0x80 | (ch & 0x3F));
        ch >>= 6;
    }
    t[0] = static_cast<unsigned char>(kLeadMarks[length] | ch);
    t += length;
    return true;
}

bool WriteUtf16(uint32_t ch, unsigned short*& t, const unsigned short* end) {
    if (ch < kSupplementaryFirst) {
        if (end - t < 1) return false;
        *t++ = static_cast<unsigned short>(ch);
        return true;
    }
    // A pair is written whole or not at all; with one unit of room the conversion stops before the
    // character. 1F600 less 10000 is F600, which splits into 3D and 200 and gives D83D DE00.
    if (end - t < 2) return false;
    ch -= kSupplementaryFirst;
    *t++ = static_cast<unsigned short>(kHighSurrogateFirst + (ch >> 10));
    *t++ = static_cast<unsigned short>(kLowSurrogateFirst + (ch & 0x3FF));
    return true;
}

bool WriteUtf32(uint32_t ch, wchar_t*& t, const wchar_t* end) {
    if (end - t < 1) return false;
    *t++ = static_cast<wchar_t>(ch);
    return true;
}

// The loop shared by the six converters: read one character, write it whole or stop.
template <typename In, typename Out, typename Read, typename Write>
KivConversionResult Convert(const In** sourceStart, const In* sourceEnd, Out** targetStart,
                            Out* targetEnd, Read read, Write write) {
    KivConversionResult result = kKivConversionOK;
    const In* s = *sourceStart;
    Out* t = *targetStart;
    while (s < sourceEnd) {
        const Decoded d = read(s, sourceEnd);
        if (d.status != kKivConversionOK) {
            result = d.status;
            break;
        }
        // The character read but not written is not consumed: calling again with the returned
        // source cursor and a fresh target loses nothing.
        if (!write(d.ch, t, targetEnd)) {
            result = kKivTargetExhausted;
            break;
        }
        s += d.units;
        // Kept while the loop goes on, until a later stop overwrites it with its own reason.
        if (d.replacedIllegal) result = kKivSourceIllegal;
    }
    *sourceStart = s;
    *targetStart = t;
    return result;
}

template <typename Unit>
std::size_t TextLength(const Unit* text) {
    std::size_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

// Runs a converter over a zero-terminated text into dst[0, capacity - 1) and terminates
// the output after the last unit written. Returns the converter's result; the source
// cursor ends after the last character converted.
template <typename In, typename Out, typename Converter>
KivConversionResult ConvertText(const In*& cursor, Out* dst, int capacity, Converter convert) {
    const In* sourceEnd = cursor + TextLength(cursor);
    Out* t = dst;
    // capacity must be at least 1, which the callers check through HasRoom. Capacity 1 leaves an
    // empty target range, so the output is just the terminator.
    const KivConversionResult result =
        convert(&cursor, sourceEnd, &t, dst + (capacity - 1), kKivLenientConversion);
    *t = 0;
    return result;
}

bool HasRoom(const void* src, const void* dst, int capacity) {
    return src != nullptr && dst != nullptr && capacity > 0;
}

// Stores one zero unit; the void pointer has lost its type, so the callers pass the size of their
// unit.
void TerminateIfPossible(void* dst, int capacity, std::size_t unitBytes) {
    if (dst != nullptr && capacity > 0) std::memset(dst, 0, unitBytes);
}

}  // namespace

// The unnamed flags are ignored: ill-formed UTF-8 stops the conversion in lenient mode as well.
KivConversionResult KivConvertUTF8toUTF16(const unsigned char** sourceStart,
                                          const unsigned char* sourceEnd,
                                          unsigned short** targetStart, unsigned short* targetEnd,
                                          KivConversionFlags) {
    return Convert(sourceStart, sourceEnd, targetStart, targetEnd, ReadUtf8, WriteUtf16);
}

KivConversionResult KivConvertUTF8toUTF32(const unsigned char** sourceStart,
                                          const unsigned char* sourceEnd, wchar_t** targetStart,
                                          wchar_t* targetEnd, KivConversionFlags) {
    return Convert(sourceStart, sourceEnd, targetStart, targetEnd, ReadUtf8, WriteUtf32);
}

KivConversionResult KivConvertUTF16toUTF8(const unsigned short** sourceStart,
                                          const unsigned short* sourceEnd,
                                          unsigned char** targetStart, unsigned char* targetEnd,
                                          KivConversionFlags flags) {
    return Convert(
        sourceStart, sourceEnd, targetStart, targetEnd,
        [flags](const unsigned short* s, const unsigned short* e) {
            return ReadUtf16(s, e, flags);
        },
        WriteUtf8);
}

KivConversionResult KivConvertUTF16toUTF32(const unsigned short** sourceStart,
                                           const unsigned short* sourceEnd, wchar_t** targetStart,
                                           wchar_t* targetEnd, KivConversionFlags flags) {
    return Convert(
        sourceStart, sourceEnd, targetStart, targetEnd,
        [flags](const unsigned short* s, const unsigned short* e) {
            return ReadUtf16(s, e, flags);
        },
        WriteUtf32);
}

KivConversionResult KivConvertUTF32toUTF8(const wchar_t** sourceStart, const wchar_t* sourceEnd,
                                          unsigned char** targetStart, unsigned char* targetEnd,
                                          KivConversionFlags flags) {
    return Convert(
        sourceStart, sourceEnd, targetStart, targetEnd,
        [flags](const wchar_t* s, const wchar_t*) { return ReadUtf32ForUtf8(s, flags); },
        WriteUtf8);
}

KivConversionResult KivConvertUTF32toUTF16(const wchar_t** sourceStart, const wchar_t* sourceEnd,
                                           unsigned short** targetStart, unsigned short* targetEnd,
                                           KivConversionFlags flags) {
    return Convert(
        sourceStart, sourceEnd, targetStart, targetEnd,
        [flags](const wchar_t* s, const wchar_t*) { return ReadUtf32ForUtf16(s, flags); },
        WriteUtf16);
}

// Judges the first sequence alone; what follows it is not looked at. An empty range and a sequence
// cut off by sourceEnd are both refused.
bool KivisLegalUTF8Sequence(const unsigned char* source, const unsigned char* sourceEnd) {
    if (source == nullptr || source >= sourceEnd) return false;
    return ReadUtf8(source, sourceEnd).status == kKivConversionOK;
}

bool KivUtf8ToUtf16(const char* src, unsigned short* dst, int capacity) {
    if (!HasRoom(src, dst, capacity)) {
        TerminateIfPossible(dst, capacity, sizeof(*dst));
        return true;
    }
    const unsigned char* cursor = reinterpret_cast<const unsigned char*>(src);
    // False for malformed input alone: a text cut to fit, or one ending inside a sequence, gives
    // true. The characters before the stop remain in dst.
    return ConvertText(cursor, dst, capacity, KivConvertUTF8toUTF16) != kKivSourceIllegal;
}

bool KivUtf8ToUtf32(const char* src, wchar_t* dst, int capacity) {
    if (!HasRoom(src, dst, capacity)) {
        TerminateIfPossible(dst, capacity, sizeof(*dst));
        return true;
    }
    const unsigned char* cursor = reinterpret_cast<const unsigned char*>(src);
    return ConvertText(cursor, dst, capacity, KivConvertUTF8toUTF32) != kKivSourceIllegal;
}

bool KivUtf16ToUtf8(const unsigned short* src, char* dst, int capacity) {
    if (!HasRoom(src, dst, capacity)) {
        TerminateIfPossible(dst, capacity, sizeof(*dst));
        return true;
    }
    // The result is dropped: truncation and a high surrogate at the end of the text, which is left
    // out, both give true. src is this function's own copy of the pointer, so moving it does not
    // affect the caller.
    ConvertText(src, reinterpret_cast<unsigned char*>(dst), capacity, KivConvertUTF16toUTF8);
    return true;
}

bool KivUtf16ToUtf32(const unsigned short* src, wchar_t* dst, int capacity) {
    if (!HasRoom(src, dst, capacity)) {
        TerminateIfPossible(dst, capacity, sizeof(*dst));
        return true;
    }
    ConvertText(src, dst, capacity, KivConvertUTF16toUTF32);
    return true;
}

bool KivUtf32ToUtf8(const wchar_t* src, char* dst, int capacity) {
    if (!HasRoom(src, dst, capacity)) {
        TerminateIfPossible(dst, capacity, sizeof(*dst));
        return true;
    }
    // src must stay at the start, because the check below covers the characters from src to where
    // cursor stopped.
    const wchar_t* cursor = src;
    ConvertText(cursor, reinterpret_cast<unsigned char*>(dst), capacity, KivConvertUTF32toUTF8);
    // The converter's result only keeps the last reason it stopped; the answer is whether
    // any character actually converted lay beyond the code space.
    return std::none_of(src, cursor,
                        [](wchar_t w) { return static_cast<uint32_t>(w) > kKivMaxUnicodeScalar; });
}

bool KivUtf32ToUtf16(const wchar_t* src, unsigned short* dst, int capacity) {
    if (!HasRoom(src, dst, capacity)) {
        TerminateIfPossible(dst, capacity, sizeof(*dst));
        return true;
    }
    // Surrogates and values beyond the code space become U+FFFD here and the answer is still true,
    // whereas toward UTF-8 a replaced value gives false.
    ConvertText(src, dst, capacity, KivConvertUTF32toUTF16);
    return true;
}
