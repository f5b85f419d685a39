#pragma once
// Conversions between the three Unicode encoding forms the host hands us: UTF-8 in bytes,
// UTF-16 in unsigned short units and UTF-32 in wchar_t units (32 bits here).
//
// The six converters work on [source, sourceEnd) and [target, targetEnd), advance both
// cursors past the last character converted and stop at the first result other than
// kKivConversionOK, with the source cursor on the character that stopped them. A character
// is converted whole or not at all. UTF-8 is checked against the standard's table of
// well-formed byte sequences in both modes; the lenient mode passes lone UTF-16 surrogates
// through as if they were characters and replaces out-of-range UTF-32 values.
//
// The wrappers take zero-terminated text, convert leniently, write at most capacity - 1
// units and always terminate what they wrote; a capacity of 0 or less writes nothing. A
// full destination cuts the text at a character boundary and is not an error.
//
// No state; any thread.

#include <cstdint>

enum KivConversionResult : int {
    kKivConversionOK = 0,
    kKivSourceExhausted = 1,  // the source ends inside a character
    kKivTargetExhausted = 2,  // the next character does not fit
    kKivSourceIllegal = 3,    // the source holds a unit or sequence that is not allowed
};

enum KivConversionFlags : int {
    kKivStrictConversion = 0,
    kKivLenientConversion = 1,
};

inline constexpr uint32_t kKivReplacementCharacter = 0xFFFD;
inline constexpr uint32_t kKivMaxUnicodeScalar = 0x10FFFF;

KivConversionResult KivConvertUTF8toUTF16(const unsigned char** sourceStart,
                                          const unsigned char* sourceEnd,
                                          unsigned short** targetStart, unsigned short* targetEnd,
                                          KivConversionFlags flags);
KivConversionResult KivConvertUTF8toUTF32(const unsigned char** sourceStart,
                                          const unsigned char* sourceEnd, wchar_t** targetStart,
                                          wchar_t* targetEnd, KivConversionFlags flags);
KivConversionResult KivConvertUTF16toUTF8(const unsigned short** sourceStart,
                                          const unsigned short* sourceEnd,
                                          unsigned char** targetStart, unsigned char* targetEnd,
                                          KivConversionFlags flags);
KivConversionResult KivConvertUTF16toUTF32(const unsigned short** sourceStart,
                                           const unsigned short* sourceEnd, wchar_t** targetStart,
                                           wchar_t* targetEnd, KivConversionFlags flags);
KivConversionResult KivConvertUTF32toUTF8(const wchar_t** sourceStart, const wchar_t* sourceEnd,
                                          unsigned char** targetStart, unsigned char* targetEnd,
                                          KivConversionFlags flags);
KivConversionResult KivConvertUTF32toUTF16(const wchar_t** sourceStart, const wchar_t* sourceEnd,
                                           unsigned short** targetStart, unsigned short* targetEnd,
                                           KivConversionFlags flags);

// True when the one sequence that begins at source lies wholly before sourceEnd and is
// well formed. Only the first character is tested.
bool KivisLegalUTF8Sequence(const unsigned char* source, const unsigned char* sourceEnd);

// False when the text holds a sequence that is not well formed (the output stops before
// it); a sequence cut off by the end of the text stops the output too but gives true.
bool KivUtf8ToUtf16(const char* src, unsigned short* dst, int capacity);
bool KivUtf8ToUtf32(const char* src, wchar_t* dst, int capacity);
// Lone surrogates are written in their three-byte form; a high surrogate as the last unit
// ends the text. Always true.
bool KivUtf16ToUtf8(const unsigned short* src, char* dst, int capacity);
// Pairs are combined and lone surrogates copied unchanged. Always true.
bool KivUtf16ToUtf32(const unsigned short* src, wchar_t* dst, int capacity);
// Surrogate values are encoded unchanged; values above U+10FFFF are written as U+FFFD
// and make the result false.
bool KivUtf32ToUtf8(const wchar_t* src, char* dst, int capacity);
// Surrogate values and values above U+10FFFF become U+FFFD. Always true.
bool KivUtf32ToUtf16(const wchar_t* src, unsigned short* dst, int capacity);
