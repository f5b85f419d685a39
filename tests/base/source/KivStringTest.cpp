/*
 * Checks the helpers that copy, compare, cut, split and clean zero-terminated texts made of bytes,
 * 16-bit units or wchar_t. Most of them write into arrays the caller supplies, so the tests fill
 * some arrays with marker values first to show what was left alone. Several calls in a row often
 * work on the same array, and each then starts from the text the previous one left. The wide
 * literals above 0xFFFF need a wchar_t of more than 16 bits.
 */
#include "base/source/KivString.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Units16 = std::vector<unsigned short>;

// Copying up to the zero unit lets one vector comparison check both length and content; the text
// must be terminated.
Units16 Text16(const unsigned short* text) {
    Units16 units;
    for (; *text != 0; ++text)
        units.push_back(*text);
    return units;
}

}  // namespace

// A byte is widened with its sign, so 0x80 (-128) becomes 0xFF80. Narrowing keeps the low bits:
// 0x12345 becomes 0x2345 in 16 bits and 0x45 in 8.
TEST(KivString, CrossWidthCopiesKeepLowBitsAndWidenBytesSigned) {
    unsigned short u16[8];
    StringCopy3D(u16, "A\x80z");
    EXPECT_TRUE(Text16(u16) == Units16({'A', 0xFF80, 'z'}));

    const wchar_t wide[] = {0x12345, 0x41, 0};
    StringCopy3D(u16, wide);
    EXPECT_TRUE(Text16(u16) == Units16({0x2345, 0x41}));

    char bytes[8];
    StringCopy3D(bytes, wide);
    EXPECT_EQ(bytes[0], 0x45);
    EXPECT_EQ(bytes[1], 'A');
    EXPECT_EQ(bytes[2], 0);

    const unsigned short high[] = {0xFFFF, 0x0142, 0};
    wchar_t widened[4];
    StringCopy3D(widened, high);
    EXPECT_EQ(widened[0], 0xFFFF) << "16-bit units widen without sign";
    EXPECT_EQ(widened[1], 0x0142);
    EXPECT_EQ(StringLength3D(widened), 2u);
    StringCopy3D(bytes, high);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF);
    EXPECT_EQ(bytes[1], 0x42);

    StringAppend3D(u16, wide);
    EXPECT_TRUE(Text16(u16) == Units16({0x2345, 0x41, 0x2345, 0x41}));
    EXPECT_EQ(KivStringLength16(u16), 4u);
    EXPECT_EQ(KivStringLength16(nullptr), 0u);
    StringCopy3D(u16, static_cast<const char*>(nullptr));  // does nothing
    EXPECT_EQ(KivStringLength16(u16), 4u);
}

// The result is 0 for equal and 1 for different, with no order: "ab" against "abc" gives 1 both
// ways round, so it cannot serve for sorting. A null differs even from another null.
TEST(KivString, ComparisonsNeedSameLengthAndUnitsAndNullsDiffer) {
    const unsigned short abc[] = {'a', 'b', 'c', 0};
    const unsigned short ab[] = {'a', 'b', 0};
    const unsigned short signedByte[] = {0xFF80, 0};
    EXPECT_EQ(StringCompare3D("abc", abc), 0);
    EXPECT_EQ(StringCompare3D("ab", abc), 1);
    EXPECT_EQ(StringCompare3D(abc, ab), 1);
    EXPECT_EQ(StringCompare3D("\x80", signedByte), 0);
    EXPECT_EQ(StringCompare3D(abc, L"abc"), 0);
    EXPECT_EQ(StringCompare3D(L"abd", abc), 1);
    EXPECT_EQ(KivStringCompare16(abc, abc), 0);
    EXPECT_EQ(KivStringCompare16(nullptr, nullptr), 1);
    EXPECT_EQ(StringCompare3D(static_cast<const char*>(nullptr), abc), 1);
}

TEST(KivString, BoundedCopiesAndAppendCutAndTerminate) {
    unsigned short u16[4] = {9, 9, 9, 9};
    KivStringCopyW16(u16, 0, L"abc");
    EXPECT_EQ(u16[0], 9) << "a capacity of 0 writes nothing";
    // The capacity counts the terminator: 3 takes two letters and the zero, and the fourth unit
    // keeps its 9.
    KivStringCopyW16(u16, 3, L"abcdef");
    EXPECT_TRUE(Text16(u16) == Units16({'a', 'b'}));
    EXPECT_EQ(u16[3], 9);

    wchar_t wide[4];
    KivStringCopy16W(wide, 4, u16);
    EXPECT_STREQ(wide, L"ab");

    unsigned short text[6] = {'x', 'y', 0};
    const unsigned short more[] = {'1', '2', '3', '4', 0};
    // The capacity is that of the whole array, not of the added part: 2 units present, 3 added and
    // the terminator make 6, so the '4' is dropped.
    KivStringAppend16(text, 6, more);
    EXPECT_TRUE(Text16(text) == Units16({'x', 'y', '1', '2', '3'}));
    KivStringAppend16(text, 3, more);
    EXPECT_TRUE(Text16(text) == Units16({'x', 'y'})) << "the whole result is cut";
}

TEST(KivString, CopyToUtf8ConvertsWholeOrLeavesAnEmptyText) {
    const unsigned short cafe[] = {'c', 'a', 'f', 0xE9, 0};  // 5 bytes in UTF-8
    char out[8] = "#######";
    // Five bytes and the terminator need exactly 6. With 5 the text is not cut, which could split
    // the two bytes of é, but emptied.
    EXPECT_TRUE(KivStringCopy16C(out, 6, cafe));
    EXPECT_STREQ(out, "caf\xC3\xA9");
    EXPECT_FALSE(KivStringCopy16C(out, 5, cafe)) << "one byte short of the terminator";
    EXPECT_STREQ(out, "");

    // Half a surrogate pair has no UTF-8 form, so the 'a' before it is not kept either.
    const unsigned short loneSurrogate[] = {'a', 0xD800, 0};
    EXPECT_FALSE(KivStringCopy16C(out, 8, loneSurrogate));
    EXPECT_STREQ(out, "");

    // 0x10020AC is reduced to 0x20AC, three bytes in UTF-8. With the 'o' and the terminator that
    // makes 5, so a capacity of 4 fails.
    const wchar_t wide[] = {'o', 0x10020AC, 0};  // the upper bits are dropped first
    EXPECT_TRUE(KivStringCopyWC(out, 8, wide));
    EXPECT_STREQ(out, "o\xE2\x82\xAC");
    EXPECT_FALSE(KivStringCopyWC(out, 4, wide));
    EXPECT_STREQ(out, "");

    out[0] = '#';
    EXPECT_FALSE(KivStringCopy16C(out, 0, cafe));
    EXPECT_EQ(out[0], '#');
}

// The choice is made for the whole text. In the second one 0xE9 would have to be followed by
// continuation bytes, but 't' is none, so each byte is widened with its sign and 0xE9 becomes
// 0xFFE9.
TEST(KivString, CopyFromBytesDecodesUtf8OrWidensByteByByte) {
    unsigned short u16[8];
    KivStringCopyC16(u16, 8, "\xC3\xA9t\xC3\xA9");
    EXPECT_TRUE(Text16(u16) == Units16({0xE9, 't', 0xE9}));
    KivStringCopyC16(u16, 8, "\xE9t\xE9");  // Latin-1, not UTF-8
    EXPECT_TRUE(Text16(u16) == Units16({0xFFE9, 't', 0xFFE9}));
    KivStringCopyC16(u16, 3, "\xE9t\xE9");
    EXPECT_TRUE(Text16(u16) == Units16({0xFFE9, 't'}));
    KivStringCopyC16(u16, 8, "");
    EXPECT_EQ(u16[0], 0);
}

TEST(KivString, TrimmingAndSpaceClassificationFollowTheCLocale) {
    for (const char c : {' ', '\t', '\n', '\v', '\f', '\r'})
        EXPECT_TRUE(KivIsSpace(c));
    // 0xA0 and 0x85 are spaces in some other character sets and must not count here.
    for (const char c : {'a', '\0', '\xA0', '\x85'})
        EXPECT_FALSE(KivIsSpace(c));

    char text[] = " \t name \r\n";
    KivTrimLeft(text);
    EXPECT_STREQ(text, "name \r\n");
    KivTrimRight(text);
    EXPECT_STREQ(text, "name");
    char blanks[] = " \t ";
    KivTrimRight(blanks);
    EXPECT_STREQ(blanks, "");

    // Despite the name, nothing is removed: space, dot and backslash each become an underscore,
    // and the length stays the same.
    char path[] = "a b.c\\d";
    KivRemoveSpacesC(path);
    EXPECT_STREQ(path, "a_b_c_d");
}

// The text is shortened in place, so repeated calls walk through it. The first flag makes blanks
// separate as well, and the last one lowers the token's letters.
TEST(KivString, SplitTakesOneTokenAndDropsTheSeparatorsAfterIt) {
    char token[32];
    char pair[] = "a,,b";
    EXPECT_TRUE(KivSplitString(token, pair, false, ',', false));
    EXPECT_STREQ(token, "a");
    EXPECT_STREQ(pair, "b");
    EXPECT_TRUE(KivSplitString(token, pair, false, ',', false));
    EXPECT_STREQ(token, "b");
    EXPECT_STREQ(pair, "");
    EXPECT_FALSE(KivSplitString(token, pair, false, ',', false));

    char leading[] = "  Key Value";
    // A text that starts with a separator gives an empty token and false, although the blanks are
    // dropped and more text follows. False therefore does not always mean the end; the next call
    // finds "key".
    EXPECT_FALSE(KivSplitString(token, leading, true, ',', false));
    EXPECT_STREQ(token, "");
    EXPECT_STREQ(leading, "Key Value");
    EXPECT_TRUE(KivSplitString(token, leading, true, ',', true));
    EXPECT_STREQ(token, "key");
    EXPECT_STREQ(leading, "Value");

    char mixed[] = "x, \ty";
    EXPECT_TRUE(KivSplitString(token, mixed, true, ',', false));
    EXPECT_STREQ(mixed, "y");
}

TEST(KivString, CaseInsensitiveComparisonsLowerAsciiLettersOnly) {
    std::string a(300, 'q'), b(300, 'Q');
    // The only real difference sits at index 290. A limit of 255 stops before it, while a limit of
    // 290 still compares that index.
    b[290] = 'z';
    EXPECT_EQ(KivStringCompareCaseInsensitive(a.c_str(), b.c_str(), 255), 0);
    EXPECT_EQ(KivStringCompareCaseInsensitive(a.c_str(), b.c_str(), 290), 1);
    EXPECT_EQ(KivStringCompareCaseInsensitive("Blend", "blend", 255), 0);
    EXPECT_EQ(KivStringCompareCaseInsensitive("blend", "blends", 255), 1);
    EXPECT_EQ(KivStringCompareCaseInsensitive("", "", 255), 0);
    EXPECT_EQ(KivStringCompareCaseInsensitive(nullptr, "", 255), 1);

    EXPECT_TRUE(KivNonCaseSensitiveAreStringsEqual("Diffuse", "dIFFUSE"));
    EXPECT_FALSE(KivNonCaseSensitiveAreStringsEqual("Diffuse", "Diffuse "));
    EXPECT_TRUE(KivNonCaseSensitiveSubstringSearch("Main_Vertex.GLSL", "vertex.glsl"));
    EXPECT_FALSE(KivNonCaseSensitiveSubstringSearch("main", "mains"));
    EXPECT_TRUE(KivNonCaseSensitiveSubstringSearch("", ""));
}

TEST(KivString, CleanupNameMakesAnIdentifier) {
    struct Case {
        const char* name;
        unsigned long maxLength;
        const char* identifier;
    };
    // Quotes and blanks at the ends go, other unusable characters become underscores, and a
    // leading digit gets an 'N' in front. That letter counts towards the limit, so "1234" with 4
    // becomes "N123". Replacement works byte by byte, so a leading é gives two underscores.
    const Case cases[] = {
        {"\"12 ab\"", 31, "N12_ab"},
        {"  my.mesh-01 \t\"", 31, "my_mesh_01"},
        {"caf\xC3\xA9", 31, "caf"},  // trailing bytes above 0x7F are not printable
        {"\xC3\xA9t\xC3\xA9x", 31, "__t__x"},
        {"abcdefgh", 4, "abcd"},
        {"1234", 4, "N123"},
    };
    for (const Case& c : cases) {
        // The name can grow by the added 'N', so it is edited in an array larger than the text.
        char name[64];
        std::snprintf(name, sizeof(name), "%s", c.name);
        KivCleanupName(name, c.maxLength);
        EXPECT_STREQ(name, c.identifier) << c.name;
    }
    char untouched[] = "a b";
    KivCleanupName(untouched, 0);
    EXPECT_STREQ(untouched, "a b");
}

TEST(KivString, UrlEncodingKeepsOnlyUnreservedCharacters) {
    EXPECT_EQ(KivURLEncode(" "), "%20");
    EXPECT_EQ(KivURLEncode("a-b_c.d~"), "a-b_c.d~");
    EXPECT_EQ(KivURLEncode("\xE9/?"), "%E9%2F%3F");
    EXPECT_EQ(KivFixPathsForJavaScript("C:\\a\\b"), "C:\\\\a\\\\b");
    char path[] = "C:\\a";
    EXPECT_TRUE(KivFixPathsForJavaScript(path, sizeof(path)));
    EXPECT_STREQ(path, "C:\\a");
}

TEST(KivString, DateTimeStampHasMillisecondsAndNoColons) {
    char stamp[24];
    // The result is the length without the terminator: 10 for the date, 8 for the time, 3 for the
    // milliseconds and 2 separators make 23, which fills the array of 24.
    EXPECT_EQ(KivGetDateTimeTimeAsString(stamp), 23);
    // "YYYY-MM-DD HH_MM_SS_mmm": digits everywhere but at the separators.
    const std::string layout = "dddd-dd-dd dd_dd_dd_ddd";
    ASSERT_EQ(std::strlen(stamp), layout.size());
    for (std::size_t i = 0; i < layout.size(); ++i) {
        if (layout[i] == 'd') {
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(stamp[i]))) << stamp;
        } else {
            EXPECT_EQ(stamp[i], layout[i]) << stamp;
        }
    }
}
