/*
 * Checks the MD5 context and digest types against known hashes, feeding the same bytes whole, one
 * at a time and as a vector, and reading the result as a digest object or as 16 raw bytes. Two
 * tables hold the expected texts: short messages, and a generated byte pattern with lengths around
 * the 64-byte block. The remaining tests cover the digest's text form in both directions and the
 * time-based identifiers. Hex texts are compared exactly, so the upper case of the output is part
 * of what is tested.
 */
#include "base/source/KivMD5.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

struct MessageDigest {
    std::string message;
    const char* hex;
};

// RFC 1321, appendix A.5.
const MessageDigest kRfc1321Suite[] = {
    {"", "D41D8CD98F00B204E9800998ECF8427E"},
    {"a", "0CC175B9C0F1B6A831C399E269772661"},
    {"abc", "900150983CD24FB0D6963F7D28E17F72"},
    {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
    {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "D174AB98D277D9F5A5611C2C9F419D9F"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57EDF4A22BE3C955AC49DA2E2107B67A"},
};

// Bytes (7i + 3) mod 256, with digests from an independent MD5 implementation.
const std::pair<unsigned int, const char*> kBlockEdges[] = {
    {55, "52C0E574E1198DE5FE3F8F11440DCB1B"}, {56, "46C9907FC908EE68B1E7B8E71286A518"},
    {63, "A62F6D59E837867693F042F5B8F5A236"}, {64, "7160B8FB5E9E4023D549C3971FBAEEAD"},
    {65, "70BD662E7AEFBDA85A0F7244167B7897"}, {1000, "10046F077F2082AC19676B8079F1CB1A"},
};

// The cast keeps the low eight bits: index 36 gives 255, and index 37 gives 262, stored as 6.
std::vector<unsigned char> PatternBytes(unsigned int n) {
    std::vector<unsigned char> bytes(n);
    for (unsigned int i = 0; i < n; ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + 3);
    return bytes;
}

// The context comes in by reference and is not reset here, so a caller can pass one object
// repeatedly and see what ComputeMD5Digest leaves in it.
std::string Md5Hex(KivMD5Context& context, const std::string& text) {
    context.BlockUpdate(reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<unsigned int>(text.size()));
    return context.ComputeMD5Digest().GetHexString();
}

}  // namespace

TEST(KivMD5, Rfc1321SuiteGivesPublishedUpperCaseDigests) {
    for (const auto& [message, hex] : kRfc1321Suite) {
        KivMD5Context fresh;
        EXPECT_EQ(Md5Hex(fresh, message), hex) << '"' << message << '"';
    }
}

TEST(KivMD5, ReusedContextHashesMessageAfterMessageWithoutReset) {
    KivMD5Context reused;
    for (const auto& [message, hex] : kRfc1321Suite)
        EXPECT_EQ(Md5Hex(reused, message), hex);
    // No digest is computed after these four bytes, so Reset alone has to discard them.
    KivMD5Context dirty;
    dirty.BlockUpdate(reinterpret_cast<const unsigned char*>("junk"), 4);
    dirty.Reset();
    EXPECT_EQ(Md5Hex(dirty, "abc"), "900150983CD24FB0D6963F7D28E17F72");
}

// MD5 padding adds one byte and an 8-byte length. A tail of 55 bytes therefore still fills one
// block exactly (55 + 1 + 8 = 64), while 56 needs a second one; 1000 is 15 blocks and 40 bytes.
TEST(KivMD5, LastBlockEdgesAndByteWiseFeedingMatchTheStandard) {
    for (const auto& [length, hex] : kBlockEdges) {
        const std::vector<unsigned char> bytes = PatternBytes(length);
        KivMD5Context whole;
        whole.BlockUpdate(bytes.data(), length);
        EXPECT_EQ(whole.ComputeMD5Digest().GetHexString(), hex) << length << " bytes at once";

        KivMD5Context byteWise;
        for (const unsigned char b : bytes)
            byteWise.BlockUpdate(&b, 1);
        EXPECT_EQ(byteWise.ComputeMD5Digest().GetHexString(), hex) << length << " one by one";

        KivMD5Context vectorFed;
        vectorFed.BlockUpdate(std::vector<char>(bytes.begin(), bytes.end()));
        unsigned char raw[16];
        vectorFed.ComputeMD5Hash(raw);
        KivMD5Digest fromRaw;
        fromRaw = raw;
        EXPECT_EQ(fromRaw.GetHexString(), hex) << length << " through the vector";
    }
}

TEST(KivMD5, DigestTextReadsEitherCaseAndOnlyFullLength) {
    const std::string upper = "D174AB98D277D9F5A5611C2C9F419D9F";
    std::string lower = upper;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const KivMD5Digest fromUpper(upper);
    EXPECT_EQ(KivMD5Digest(lower), fromUpper);
    EXPECT_EQ(fromUpper.GetHexString(), upper);
    EXPECT_EQ(fromUpper.Bytes()[0], 0xD1);
    EXPECT_EQ(fromUpper.Bytes()[15], 0x9F);
    EXPECT_FALSE(fromUpper.IsClear());

    EXPECT_TRUE(KivMD5Digest(upper.substr(0, 31)).IsClear());
    EXPECT_TRUE(KivMD5Digest(upper + "0").IsClear());
    // Starting from a non-zero digest shows that a text of the wrong length clears the old value
    // instead of keeping it.
    KivMD5Digest reassigned(upper);
    reassigned = std::string("ABC");
    EXPECT_TRUE(reassigned.IsClear());
    EXPECT_EQ(KivMD5Digest().GetHexString(), std::string(32, '0'));

    char out[33];
    out[32] = '#';
    fromUpper.GetHexString(out);
    EXPECT_EQ(std::string(out, 32), upper);
    EXPECT_EQ(out[32], '#') << "no terminator is written";
}

TEST(KivMD5, AssignHexValueReadsPairsLikeScanfAndStopsAtTheText) {
    KivMD5Digest digest;
    // "1G" reads the 1 alone, "G1" gives 0, and the text ends inside the fourth pair.
    digest.AssignHexValue("ab1GG1f");
    // The text is cut at fixed steps of two: ab, 1G, G1 and f give AB, 01, 00 and 0F, and the
    // twelve bytes not reached are zero.
    EXPECT_EQ(digest.GetHexString(), "AB01000F000000000000000000000000");
    digest.AssignHexValue("");
    EXPECT_TRUE(digest.IsClear());
}

TEST(KivMD5, TimeBasedIdsAreUpperCaseHexAndChangeOverTime) {
    const std::string first = GetUniqueTimeBasedMD5Hash();
    ASSERT_EQ(first.size(), 32u);
    for (const char c : first)
        EXPECT_TRUE(std::isdigit(c) || (c >= 'A' && c <= 'F')) << first;
    // Calls close together are allowed to return the same text, so the loop tries up to 1000 times
    // before the test fails.
    std::string later = first;
    for (int i = 0; i < 1000 && later == first; ++i)
        later = GetUniqueTimeBasedMD5Hash();
    EXPECT_NE(later, first);
}
