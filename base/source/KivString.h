#pragma once
// Text functions on caller-owned, zero-terminated buffers and on std::string.
//
// Three widths: byte strings (char; UTF-8 or ASCII), 16-bit text (unsigned short units) and
// 32-bit text (wchar_t units). The cross-width copies, appends and comparisons work unit by
// unit: a narrower destination keeps the low bits of each unit, 16-bit units widen to
// 32 bits without sign, and a byte widens as a signed value (so 0x80..0xFF become units
// FF80..FFFF; callers pass ASCII names). Unicode-aware conversion lives in KivUnicode.h.
//
// Null pointers: lengths give 0, copies and appends do nothing, comparisons report the texts
// as different. Bounded functions take the capacity of the destination in its own units,
// write at most capacity - 1 units and terminate; a capacity of 0 writes nothing.
//
// Byte classification is that of the C locale; bytes 0x80..0xFF are never spaces, digits,
// letters or printable. No state; any thread.

#include <string>

// Lengths: units before the terminator.
unsigned long StringLength3D(const wchar_t* text);
unsigned long StringLength3D(const unsigned short* text);
unsigned long KivStringLength16(const unsigned short* text);
unsigned long KivStringLengthW(const wchar_t* text);

// Unbounded copies with the terminator; the destination holds the whole text.
void StringCopy3D(unsigned short* dst, const char* src);
void StringCopy3D(char* dst, const wchar_t* src);
void StringCopy3D(char* dst, const unsigned short* src);
void StringCopy3D(unsigned short* dst, const unsigned short* src);
void StringCopy3D(unsigned short* dst, const wchar_t* src);
void StringCopy3D(wchar_t* dst, const unsigned short* src);
void StringCopy3D(wchar_t* dst, const wchar_t* src);

// Unbounded appends: the source's units after the destination's text, then the terminator.
void StringAppend3D(unsigned short* dst, const unsigned short* src);
void StringAppend3D(wchar_t* dst, const wchar_t* src);
void StringAppend3D(unsigned short* dst, const wchar_t* src);

// 0 when both texts have the same length and the same unit values, 1 otherwise.
int StringCompare3D(const char* a, const unsigned short* b);
int StringCompare3D(const unsigned short* a, const wchar_t* b);
int StringCompare3D(const wchar_t* a, const unsigned short* b);
int StringCompare3D(const unsigned short* a, const unsigned short* b);
int KivStringCompare16(const unsigned short* a, const unsigned short* b);

// Bounded unit-by-unit copies and append.
void KivStringCopyW16(unsigned short* dst, unsigned int capacity, const wchar_t* src);
void KivStringCopy16W(wchar_t* dst, unsigned int capacity, const unsigned short* src);
// Appends src after dst's text; the whole is cut to capacity - 1 units.
void KivStringAppend16(unsigned short* dst, unsigned int capacity, const unsigned short* src);

// UTF-16 text (for wchar_t input, each unit cut to its low 16 bits first) to UTF-8. The text
// is converted whole or not at all: one that does not fit in capacity bytes with its
// terminator, or that is not well-formed UTF-16, leaves an empty text. True when converted.
bool KivStringCopy16C(char* dst, unsigned int capacity, const unsigned short* src);
bool KivStringCopyWC(char* dst, unsigned int capacity, const wchar_t* src);
// UTF-8 to UTF-16 when the first character of src is a well-formed sequence; otherwise
// byte by byte, one unit per byte.
void KivStringCopyC16(unsigned short* dst, unsigned int capacity, const char* src);

// Byte strings.
bool KivIsSpace(char c);
void KivTrimLeft(char* text);
void KivTrimRight(char* text);
// Replaces every blank, "." and "\\" by "_".
void KivRemoveSpacesC(char* text);
// Takes the first token off text into token (which has room for all of text): up to the
// separator, or with stopAtWhiteSpace up to white space too, letters lowered with toLower.
// The stopping character and every following separator (and white space, with
// stopAtWhiteSpace) are dropped from text. True when the token is not empty; a text that
// begins with a separator yields an empty token, so callers loop until text is empty.
bool KivSplitString(char* token, char* text, bool stopAtWhiteSpace, char separator, bool toLower);
// 0 when both texts have the same length and agree, letters lowered, at positions 0 to
// lastIndex; 1 otherwise and when either is null.
int KivStringCompareCaseInsensitive(const char* a, const char* b, unsigned long lastIndex);
bool KivNonCaseSensitiveAreStringsEqual(const std::string& a, const std::string& b);
// An empty part always occurs.
bool KivNonCaseSensitiveSubstringSearch(const std::string& text, const std::string& part);
// Turns name (maxLength + 1 bytes) into an identifier of at most maxLength characters:
// leading blanks and quotes and trailing white space, quotes and unprintable bytes go, a
// leading digit gets an "N" in front, and everything but ASCII letters and digits becomes
// "_". Its working copies come from the engine allocator, which throws when out of memory.
void KivCleanupName(char* name, unsigned long maxLength);
// A copy of path with every "\\" doubled.
std::string KivFixPathsForJavaScript(const std::string& path);
// Changes nothing; true.
bool KivFixPathsForJavaScript(char* path, unsigned long size);
// Every byte outside RFC 3986's unreserved characters as "%" and two upper-case hex digits.
std::string KivURLEncode(const std::string& text);
// The local time as "YYYY-MM-DD HH_MM_SS_mmm" into out (at least 24 bytes); returns the
// number of characters written.
int KivGetDateTimeTimeAsString(char* out);
// No clock of the engine needs setting up.
void initHighResTimer();
