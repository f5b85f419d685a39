/*
 * Feeds UTF-8, UTF-16 and UTF-32 text through six pointer-based converters and six wrappers that
 * take zero-terminated text and a capacity. ConvertAll is the path to the converters: it hands
 * them the addresses of two cursors and afterwards reads from those cursors how much input was
 * taken and how much output was written. Whole-range results are compared with iconv, while
 * ill-formed, cut-off and oversized input is checked against hand-written tables. The wrappers are
 * judged by their bool and by the terminated text they leave behind.
 */
#include "base/source/KivUnicode.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using Units16 = std::vector<unsigned short>;
using Units32 = std::vector<wchar_t>;

// Every Unicode scalar value: U+0000 to U+10FFFF without the surrogates.
Units32 AllScalars() {
    // Gives 0x110000 - 0x800 = 1,112,064 values. U+0000 is among them, so this input only works
    // with converters that find the end by pointer and not by a zero unit.
    Units32 scalars;
    for (uint32_t c = 0; c <= kKivMaxUnicodeScalar; ++c) {
        // The cast keeps values above U+FFFF only where wchar_t has 32 bits, which the "UTF-32LE"
        // reference conversions below need as well.
        if (c < 0xD800 || c > 0xDFFF) scalars.push_back(static_cast<wchar_t>(c));
    }
    return scalars;
}

// The C library's own converter, as an independent reference.
template <typename Out, typename In>
std::vector<Out> Iconv(const char* to, const char* from, const std::vector<In>& input) {
    // Callers name the byte order ("UTF-16LE", "UTF-32LE") because the plain names may make iconv
    // write a byte order mark, which would shift the whole reference by one unit.
    iconv_t cd = iconv_open(to, from);
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    // Four output elements per input element cover the worst case here, a scalar that takes four
    // UTF-8 bytes.
    std::vector<Out> output(input.size() * 4 + 4);
    // iconv wants a non-const char** for its input cursor; it moves the cursor and does not write
    // through it.
    char* in = const_cast<char*>(reinterpret_cast<const char*>(input.data()));
    size_t inLeft = input.size() * sizeof(In);
    char* out = reinterpret_cast<char*>(output.data());
    size_t outLeft = output.size() * sizeof(Out);
    EXPECT_NE(iconv(cd, &in, &inLeft, &out, &outLeft), static_cast<size_t>(-1));
    iconv_close(cd);
    // iconv lowers outLeft by the bytes it wrote, so the rest is unused room. Three ASCII scalars
    // to UTF-8 get 3 * 4 + 4 = 16 bytes, leave outLeft at 13 and so keep 3.
    output.resize(output.size() - outLeft / sizeof(Out));
    return output;
}

// Runs one converter over the whole input into a roomy output.
template <typename In, typename Out, typename Converter>
KivConversionResult ConvertAll(Converter convert, const std::vector<In>& input,
                               std::vector<Out>& output, KivConversionFlags flags,
                               std::size_t* consumed = nullptr, std::size_t room = 0) {
    // A room of 0 means the default size, so this helper cannot ask for an empty target. The
    // assign also wipes what an earlier call left in a reused vector.
    output.assign(room != 0 ? room : input.size() * 4 + 4, Out{});
    const In* source = input.data();
    Out* target = output.data();
    // Both ends are exclusive. The converter moves source and target itself, and the lines after
    // the call rely on those positions even when it stops early.
    const KivConversionResult result = convert(&source, input.data() + input.size(), &target,
                                               output.data() + output.size(), flags);
    // Cuts the vector to the written part, so after an early stop it holds just the converted
    // prefix.
    output.resize(static_cast<std::size_t>(target - output.data()));
    if (consumed != nullptr) *consumed = static_cast<std::size_t>(source - input.data());
    return result;
}

// Used with the braces inside parentheses, which keeps the preprocessor from splitting the list at
// its commas when it stands in a gtest macro.
Units16 U16(std::initializer_list<unsigned short> units) {
    return Units16(units);
}

}  // namespace

// Walks two circles, 32 to 8 to 16 to 32 and 32 to 16 to 8 to 32, which together use each
// converter once. Checking every intermediate form against iconv catches two converters whose
// errors would cancel out over the circle.
TEST(KivUnicode, EveryScalarRoundTripsThroughAllSixConverters) {
    const Units32 scalars = AllScalars();
    const Bytes referenceUtf8 = Iconv<unsigned char>("UTF-8", "UTF-32LE", scalars);
    const Units16 referenceUtf16 = Iconv<unsigned short>("UTF-16LE", "UTF-32LE", scalars);

    Bytes utf8;
    Units16 utf16;
    Units32 utf32;
    // ASSERT and not EXPECT, because each stage reads the output of the one before it.
    ASSERT_EQ(ConvertAll(KivConvertUTF32toUTF8, scalars, utf8, kKivStrictConversion),
              kKivConversionOK);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing elements of these very long
    // vectors.
    EXPECT_TRUE(utf8 == referenceUtf8);
    ASSERT_EQ(ConvertAll(KivConvertUTF8toUTF16, utf8, utf16, kKivStrictConversion),
              kKivConversionOK);
    EXPECT_TRUE(utf16 == referenceUtf16);
    ASSERT_EQ(ConvertAll(KivConvertUTF16toUTF32, utf16, utf32, kKivStrictConversion),
              kKivConversionOK);
    EXPECT_TRUE(utf32 == scalars);

    ASSERT_EQ(ConvertAll(KivConvertUTF32toUTF16, scalars, utf16, kKivStrictConversion),
              kKivConversionOK);
    EXPECT_TRUE(utf16 == referenceUtf16);
    ASSERT_EQ(ConvertAll(KivConvertUTF16toUTF8, utf16, utf8, kKivStrictConversion),
              kKivConversionOK);
    EXPECT_TRUE(utf8 == referenceUtf8);
    ASSERT_EQ(ConvertAll(KivConvertUTF8toUTF32, utf8, utf32, kKivStrictConversion),
              kKivConversionOK);
    EXPECT_TRUE(utf32 == scalars);
}

// The expected result is the same under both flags: leniency does not extend to ill-formed UTF-8
// input.
TEST(KivUnicode, IllFormedUtf8StopsOnTheOffendingSequence) {
    struct Case {
        Bytes input;
        KivConversionResult result;
        std::size_t consumed;  // bytes converted before the stop
        const char* what;
    };
    // Illegal and exhausted differ in whether more bytes could still complete the sequence. E2 82
    // may yet become E2 82 AC, so it is exhausted; in E2 41 the second byte already rules that
    // out, so it is illegal even at the end. F4 90 80 80 would decode to 0x100000 + 0x10000 =
    // 0x110000, one past the last scalar.
    const Case cases[] = {
        {{'a', 0xC0, 0x80}, kKivSourceIllegal, 1, "overlong two-byte NUL"},
        {{0xC1, 0xBF}, kKivSourceIllegal, 0, "overlong two-byte"},
        {{'a', 'b', 0xE0, 0x80, 0x80}, kKivSourceIllegal, 2, "overlong three-byte"},
        {{0xF0, 0x80, 0x80, 0x80}, kKivSourceIllegal, 0, "overlong four-byte"},
        {{0xED, 0xA0, 0x80}, kKivSourceIllegal, 0, "encoded surrogate"},
        {{0xF4, 0x90, 0x80, 0x80}, kKivSourceIllegal, 0, "above U+10FFFF"},
        {{0xF5, 0x80, 0x80, 0x80}, kKivSourceIllegal, 0, "lead byte F5"},
        {{'x', 0x80}, kKivSourceIllegal, 1, "lone continuation"},
        {{0xE2, 0x41, 0x41}, kKivSourceIllegal, 0, "missing continuation"},
        {{0xE2, 0x41}, kKivSourceIllegal, 0, "missing continuation at the end"},
        {{'a', 0xE2, 0x82}, kKivSourceExhausted, 1, "sequence cut off by the end"},
        {{0xF0, 0x9F, 0x98}, kKivSourceExhausted, 0, "four-byte sequence cut off"},
        {{0xEF, 0xBF, 0xBF, 0xF4, 0x8F, 0xBF, 0xBF}, kKivConversionOK, 7, "U+FFFF, U+10FFFF"},
    };
    for (const Case& c : cases) {
        for (const KivConversionFlags flags : {kKivStrictConversion, kKivLenientConversion}) {
            Units16 out16;
            Units32 out32;
            // 99 exceeds the length of every input in the table, so a count that was never written
            // cannot match by chance.
            std::size_t consumed16 = 99, consumed32 = 99;
            EXPECT_EQ(ConvertAll(KivConvertUTF8toUTF16, c.input, out16, flags, &consumed16),
                      c.result)
                << c.what;
            EXPECT_EQ(consumed16, c.consumed) << c.what;
            EXPECT_EQ(ConvertAll(KivConvertUTF8toUTF32, c.input, out32, flags, &consumed32),
                      c.result)
                << c.what;
            EXPECT_EQ(consumed32, c.consumed) << c.what;
        }
        // The legality check looks at the first sequence only. {'a', E2, 82} therefore counts as
        // legal, since 'a' was converted before the stop, while {F0, 9F, 98} does not, with
        // nothing consumed.
        const bool firstIsLegal = c.consumed > 0 || c.result == kKivConversionOK;
        EXPECT_EQ(KivisLegalUTF8Sequence(c.input.data(), c.input.data() + c.input.size()),
                  firstIsLegal)
            << c.what;
    }
    // The same three bytes are tested with the end moved back: a complete sequence passes, one
    // that reaches past the end fails, and so does an empty range.
    const unsigned char euro[] = {0xE2, 0x82, 0xAC};
    EXPECT_TRUE(KivisLegalUTF8Sequence(euro, euro + 3));
    EXPECT_FALSE(KivisLegalUTF8Sequence(euro, euro + 2)) << "must lie wholly before the end";
    EXPECT_FALSE(KivisLegalUTF8Sequence(euro, euro));
}

// A surrogate without its partner is an error in strict mode and is passed on as its own value in
// lenient mode. A high surrogate as the very last unit is exhausted in both modes, because its low
// half could still follow.
TEST(KivUnicode, LoneUtf16SurrogatesAreIllegalWhenStrictAndPassWhenLenient) {
    struct Case {
        Units16 input;
        KivConversionResult strict;
        std::size_t strictConsumed;
        KivConversionResult lenient;
        Units32 lenientOut;
    };
    // The valid pair decodes as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. In the cut-off case the
    // lenient output is just 'a': the pending high surrogate is neither written nor replaced.
    const Case cases[] = {
        {U16({'a', 0xD800, 'b'}), kKivSourceIllegal, 1, kKivConversionOK, {'a', 0xD800, 'b'}},
        {U16({0xDC00, 'b'}), kKivSourceIllegal, 0, kKivConversionOK, {0xDC00, 'b'}},
        {U16({'a', 0xD83D}), kKivSourceExhausted, 1, kKivSourceExhausted, {'a'}},
        {U16({0xD83D, 0xDE00}), kKivConversionOK, 2, kKivConversionOK, {0x1F600}},
    };
    for (const Case& c : cases) {
        Units32 out;
        std::size_t consumed = 99;
        EXPECT_EQ(ConvertAll(KivConvertUTF16toUTF32, c.input, out, kKivStrictConversion, &consumed),
                  c.strict);
        EXPECT_EQ(consumed, c.strictConsumed);
        EXPECT_EQ(ConvertAll(KivConvertUTF16toUTF32, c.input, out, kKivLenientConversion),
                  c.lenient);
        EXPECT_TRUE(out == c.lenientOut);
    }
    // The lenient result ED A0 80 is a form that the UTF-8 readers reject under either flag, as
    // the test above shows, so such output cannot be converted back.
    Bytes utf8;
    EXPECT_EQ(ConvertAll(KivConvertUTF16toUTF8, U16({0xD800, 'b'}), utf8, kKivLenientConversion),
              kKivConversionOK);
    EXPECT_TRUE(utf8 == Bytes({0xED, 0xA0, 0x80, 'b'}));
}

TEST(KivUnicode, Utf32OutsideTheScalarsIsIllegalOrReplaced) {
    const Units32 input = {'a', 0xD800, 0x110000, 'b'};
    Units16 utf16;
    Bytes utf8;
    std::size_t consumed = 99;
    EXPECT_EQ(ConvertAll(KivConvertUTF32toUTF16, input, utf16, kKivStrictConversion, &consumed),
              kKivSourceIllegal);
    // The stop lies on the surrogate at index 1, before the larger value is reached.
    EXPECT_EQ(consumed, 1u);
    EXPECT_EQ(ConvertAll(KivConvertUTF32toUTF8, input, utf8, kKivStrictConversion, &consumed),
              kKivSourceIllegal);
    EXPECT_EQ(consumed, 1u);

    // Toward UTF-16 both bad values turn into U+FFFD and the result is still OK, so the caller
    // gets no sign of the replacement.
    EXPECT_EQ(ConvertAll(KivConvertUTF32toUTF16, input, utf16, kKivLenientConversion),
              kKivConversionOK);
    EXPECT_TRUE(utf16 == U16({'a', 0xFFFD, 0xFFFD, 'b'}));
    // Toward UTF-8 a surrogate value is encoded as it is; a value beyond the code space
    // becomes U+FFFD, the conversion goes on and reports the input illegal.
    EXPECT_EQ(ConvertAll(KivConvertUTF32toUTF8, input, utf8, kKivLenientConversion, &consumed),
              kKivSourceIllegal);
    // All four values are consumed although the result says illegal. In this one direction the
    // result does not mean that the conversion stopped there.
    EXPECT_EQ(consumed, 4u);
    EXPECT_TRUE(utf8 == Bytes({'a', 0xED, 0xA0, 0x80, 0xEF, 0xBF, 0xBD, 'b'}));
}

// A character is written whole or not at all, and the source cursor stays on the one that did not
// fit, so a caller could go on from there with a new target.
TEST(KivUnicode, FullTargetStopsBeforeTheCharacterThatDoesNotFit) {
    std::size_t consumed = 99;
    Units16 utf16;
    EXPECT_EQ(ConvertAll(KivConvertUTF32toUTF16, Units32{'a', 0x1F600}, utf16, kKivStrictConversion,
                         &consumed, 2),
              kKivTargetExhausted);
    EXPECT_EQ(consumed, 1u) << "a pair needs two units";
    EXPECT_TRUE(utf16 == U16({'a'}));

    // U+20AC needs three UTF-8 bytes, but after 'a' only two of the three are left; they stay
    // unused.
    Bytes utf8;
    EXPECT_EQ(ConvertAll(KivConvertUTF16toUTF8, U16({'a', 0x20AC}), utf8, kKivStrictConversion,
                         &consumed, 3),
              kKivTargetExhausted);
    EXPECT_EQ(consumed, 1u);
    EXPECT_TRUE(utf8 == Bytes({'a'}));

    Units32 utf32;
    EXPECT_EQ(ConvertAll(KivConvertUTF8toUTF32, Bytes{'a', 'b', 'c'}, utf32, kKivStrictConversion,
                         &consumed, 2),
              kKivTargetExhausted);
    EXPECT_EQ(consumed, 2u);
}

// The capacity counts units including the terminator. False is kept for ill-formed input: a cut at
// the capacity or a sequence broken off by the end of the text still returns true.
TEST(KivUnicode, Utf8WrappersCutAtCharactersAndReportIllFormedInput) {
    unsigned short out16[16];
    // The fourth byte begins a sequence the end cuts off.
    EXPECT_TRUE(KivUtf8ToUtf16("abc\xE2\x82", out16, 16));
    EXPECT_TRUE(std::vector<unsigned short>(out16, out16 + 4) == U16({'a', 'b', 'c', 0}));
    // The part before the bad sequence is kept and terminated even though the call fails.
    EXPECT_FALSE(KivUtf8ToUtf16("ab\xC0\x80", out16, 16));
    EXPECT_TRUE(std::vector<unsigned short>(out16, out16 + 3) == U16({'a', 'b', 0}));
    // A capacity of 4 gives three digits and the zero. The lost text is not reported.
    EXPECT_TRUE(KivUtf8ToUtf16("0123456789", out16, 4));
    EXPECT_TRUE(std::vector<unsigned short>(out16, out16 + 4) == U16({'0', '1', '2', 0}));

    wchar_t out32[8];
    // C3 A9 is (3 << 6) + 0x29 = 0xE9, and the four bytes after it make 0x1F600, so two characters
    // and the terminator fill three elements.
    EXPECT_TRUE(KivUtf8ToUtf32("\xC3\xA9\xF0\x9F\x98\x80", out32, 8));
    EXPECT_EQ(out32[0], 0xE9);
    EXPECT_EQ(out32[1], 0x1F600);
    EXPECT_EQ(out32[2], 0);
    EXPECT_FALSE(KivUtf8ToUtf32("a\xED\xA0\x80", out32, 8));
    EXPECT_EQ(out32[0], 'a');
    EXPECT_EQ(out32[1], 0);
}

TEST(KivUnicode, Utf16AndUtf32WrappersFollowTheirLenientRules) {
    const unsigned short loneHigh[] = {0xD800, 'A', 0};
    char utf8[16];
    EXPECT_TRUE(KivUtf16ToUtf8(loneHigh, utf8, 16));
    // The literal is split because 'A' is a hex digit and would otherwise be read as part of the
    // \x80 escape.
    EXPECT_STREQ(utf8,
                 "\xED\xA0\x80"
                 "A");

    const unsigned short ascii[] = {'h', 'e', 'l', 'l', 'o', 0};
    wchar_t wide[8];
    EXPECT_TRUE(KivUtf16ToUtf32(ascii, wide, 8));
    EXPECT_STREQ(wide, L"hello");

    const wchar_t emoji[] = {0x1F600, 0};
    unsigned short utf16[4];
    EXPECT_TRUE(KivUtf32ToUtf16(emoji, utf16, 4));
    EXPECT_TRUE(std::vector<unsigned short>(utf16, utf16 + 3) == U16({0xD83D, 0xDE00, 0}));
    // 'a', a surrogate pair and the terminator need four units. With three the whole pair is
    // dropped, so no lone high surrogate is left at the end.
    const wchar_t aEmoji[] = {'a', 0x1F600, 0};
    EXPECT_TRUE(KivUtf32ToUtf16(aEmoji, utf16, 3)) << "room for one more unit only";
    EXPECT_TRUE(std::vector<unsigned short>(utf16, utf16 + 2) == U16({'a', 0}));
    const wchar_t beyond[] = {0x110000, 0xDFFF, 0};
    EXPECT_TRUE(KivUtf32ToUtf16(beyond, utf16, 4));
    EXPECT_TRUE(std::vector<unsigned short>(utf16, utf16 + 3) == U16({0xFFFD, 0xFFFD, 0}));

    // Toward UTF-8 a value beyond the code space makes the call return false, yet the text is
    // complete: U+FFFD for 0x110000, then 0xDFFF encoded as ED BF BF.
    EXPECT_FALSE(KivUtf32ToUtf8(beyond, utf8, 16));
    EXPECT_STREQ(utf8, "\xEF\xBF\xBD\xED\xBF\xBF");
    EXPECT_TRUE(KivUtf32ToUtf8(L"\u00e9t\u00e9", utf8, 16));
    EXPECT_STREQ(utf8, "\xC3\xA9t\xC3\xA9");
    // Capacity 3 holds "ab" and the terminator, so conversion ends before 0x110000. The result
    // depends on the values reached, not on the whole source text.
    const wchar_t cutBeforeBeyond[] = {'a', 'b', 0x110000, 0};
    EXPECT_TRUE(KivUtf32ToUtf8(cutBeforeBeyond, utf8, 3)) << "the value beyond was never met";
    EXPECT_STREQ(utf8, "ab");
}

// With a capacity of zero or less even the terminator is left out and the call still returns true,
// so a caller must not read the buffer on the strength of the result alone. The fill values reveal
// any write.
TEST(KivUnicode, WrappersWithoutCapacityWriteNothing) {
    unsigned short out16[2] = {0x7777, 0x7777};
    wchar_t out32[2] = {0x7777, 0x7777};
    char out8[2] = {'#', '#'};
    const unsigned short text16[] = {'a', 0};
    EXPECT_TRUE(KivUtf8ToUtf16("a", out16, 0));
    EXPECT_TRUE(KivUtf8ToUtf32("a", out32, 0));
    EXPECT_TRUE(KivUtf16ToUtf8(text16, out8, 0));
    // A negative capacity counts as none. Taken as an unsigned number it would be huge, and the
    // text would be written.
    EXPECT_TRUE(KivUtf16ToUtf32(text16, out32, -1));
    EXPECT_TRUE(KivUtf32ToUtf8(L"a", out8, 0));
    EXPECT_TRUE(KivUtf32ToUtf16(L"a", out16, 0));
    EXPECT_EQ(out16[0], 0x7777);
    EXPECT_EQ(out32[0], 0x7777);
    EXPECT_EQ(out8[0], '#');

    EXPECT_TRUE(KivUtf8ToUtf16("abc", out16, 1));
    EXPECT_EQ(out16[0], 0) << "a capacity of one holds the terminator only";
    EXPECT_EQ(out16[1], 0x7777);
}
