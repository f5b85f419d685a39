/*
 * Reads typed values from the children of one small TinyXML element and checks the returned bool
 * together with what is left in the output. Outputs are filled with marker values first, so that a
 * written zero can be told from an untouched variable. The fixture parses the document afresh for
 * each test, and the readers get its root element plus a child name.
 */
#include "base/source/KivXMLReaders.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstring>
#include <string>

#include "base/source/KivXMLPointReader.h"

namespace {

// A parsed document whose root element holds the values under test.
class KivXMLReadersTest : public ::testing::Test {
  protected:
    KivXMLReadersTest() {
        // Several children are edge cases: one has no attributes, one carries value where flag is
        // expected, Count appears twice, and Tint and Corner have missing or non-numeric
        // components.
        mDocument.Parse(
            "<PreviewVolumeNoiseDisplay>"
            "  <NoiseOn flag=\"2\"/>"
            "  <NoiseOff flag=\"0\"/>"
            "  <ValueInsteadOfFlag value=\"1\"/>"
            "  <NoiseMagnitude value=\" 0.25 metres\"/>"
            "  <CubicCentimeterLookupScale value=\"big\"/>"
            "  <HigherFrequencyLookupOffset/>"
            "  <Count value=\"-3\"/>"
            "  <Count value=\"99\"/>"
            "  <Title value=\"abc\"/>"
            "  <Tint G=\"0.5\"/>"
            "  <Corner X=\"1.5\" Y=\"oops\" Z=\"-2\"/>"
            "</PreviewVolumeNoiseDisplay>");
        // The root belongs to mDocument and lives only as long as the fixture. It is null if
        // parsing found no element, which the first test asserts against.
        mRoot = mDocument.RootElement();
    }

    TiXmlDocument mDocument;
    TiXmlElement* mRoot = nullptr;
};

// True means that the child and its attribute exist, not that the text was a number. A caller
// therefore cannot tell "big" from a real 0.
TEST_F(KivXMLReadersTest, NumberReadersDistinguishMissingFromWrongType) {
    ASSERT_NE(mRoot, nullptr);
    float magnitude = 7.0f;
    EXPECT_TRUE(KivGetFloatFromXML(mRoot, "NoiseMagnitude", magnitude));
    EXPECT_EQ(magnitude, 0.25f) << "leading blanks and trailing text around the number";

    float scale = 7.0f;
    EXPECT_TRUE(KivGetFloatFromXML(mRoot, "CubicCentimeterLookupScale", scale));
    EXPECT_EQ(scale, 0.0f) << "text that is no number reads as 0";

    float offset = 7.0f;
    EXPECT_FALSE(KivGetFloatFromXML(mRoot, "HigherFrequencyLookupOffset", offset));
    EXPECT_EQ(offset, 7.0f) << "a missing attribute leaves the output";
    EXPECT_FALSE(KivGetFloatFromXML(mRoot, "Missing", offset));
    EXPECT_FALSE(KivGetFloatFromXML(mRoot, "noisemagnitude", offset)) << "names are exact";
    EXPECT_EQ(offset, 7.0f);

    double precise = 0.0;
    EXPECT_TRUE(KivGetDoubleFromXML(mRoot, "NoiseMagnitude", precise));
    // 0.25 is exact in binary, so float and double can both be compared without a tolerance.
    EXPECT_EQ(precise, 0.25);
}

// Of the two Count children, -3 comes first and wins over 99.
TEST_F(KivXMLReadersTest, IntegerReadersTakeTheFirstChildOfTheName) {
    int count = 0;
    EXPECT_TRUE(KivGetIntegerFromXML(mRoot, "Count", count));
    EXPECT_EQ(count, -3);
    unsigned int wrapped = 0;
    EXPECT_TRUE(KivGetIntegerFromXML(mRoot, "Count", wrapped));
    // The unsigned reader accepts negative text and wraps it: -3 becomes 4294967293 with a 32-bit
    // int.
    EXPECT_EQ(wrapped, static_cast<unsigned int>(-3));
    // Text that is no number overwrites the earlier -3 with 0 and still counts as success.
    EXPECT_TRUE(KivGetIntegerFromXML(mRoot, "CubicCentimeterLookupScale", count));
    EXPECT_EQ(count, 0);
}

// Any non-zero flag is stored as 1, as the "2" of NoiseOn shows. The value attribute is no
// substitute: without flag the read fails and the output keeps its 9.
TEST_F(KivXMLReadersTest, BooleanReadsTheFlagAttribute) {
    unsigned char on = 9;
    EXPECT_TRUE(KivGetBooleanFromXML(mRoot, "NoiseOn", on));
    EXPECT_EQ(on, 1);
    unsigned char off = 9;
    EXPECT_TRUE(KivGetBooleanFromXML(mRoot, "NoiseOff", off));
    EXPECT_EQ(off, 0);
    unsigned char untouched = 9;
    EXPECT_FALSE(KivGetBooleanFromXML(mRoot, "ValueInsteadOfFlag", untouched));
    EXPECT_EQ(untouched, 9);
}

// The size includes the terminator, so "abc" needs 4. Smaller sizes are refused without writing a
// shortened text, and the single check at the end covers all three refusals.
TEST_F(KivXMLReadersTest, StringIsCopiedWholeOrNotAtAll) {
    char out[8];
    std::strcpy(out, "zzzzzzz");
    EXPECT_TRUE(KivGetStringFromXML(mRoot, "Title", out, 4)) << "exactly size - 1 characters";
    EXPECT_STREQ(out, "abc");

    std::strcpy(out, "zzzzzzz");
    EXPECT_FALSE(KivGetStringFromXML(mRoot, "Title", out, 3));
    EXPECT_FALSE(KivGetStringFromXML(mRoot, "Title", out, 1));
    EXPECT_FALSE(KivGetStringFromXML(mRoot, "HigherFrequencyLookupOffset", out, 8));
    EXPECT_STREQ(out, "zzzzzzz");
}

// Unlike the single-value readers, these treat a missing attribute as 0 and still succeed. Tint
// has only G, so the 9s in the other two components are replaced by 0.
TEST_F(KivXMLReadersTest, ColourAndPointComponentsDefaultToZero) {
    KivColor tint{9.0f, 9.0f, 9.0f};
    EXPECT_TRUE(KivGetRGBFromXML(mRoot, "Tint", tint));
    EXPECT_EQ(tint, (KivColor{0.0f, 0.5f, 0.0f}));

    double corner[3] = {9, 9, 9};
    EXPECT_TRUE(KivGet3DPointDoubleFromXML(mRoot, "Corner", corner));
    EXPECT_EQ(corner[0], 1.5);
    EXPECT_EQ(corner[1], 0.0);
    EXPECT_EQ(corner[2], -2.0);

    float point[3] = {9, 9, 9};
    EXPECT_TRUE(KivGet3DPointFromXML(mRoot, "Corner", point));
    EXPECT_EQ(point[0], 1.5f);
    EXPECT_EQ(point[1], 0.0f);
    EXPECT_EQ(point[2], -2.0f);

    // NoiseOn has none of X, Y and Z. Success says only that the child exists, and the point
    // becomes all zeros.
    EXPECT_TRUE(KivGet3DPointFromXML(mRoot, "NoiseOn", point)) << "any child will do";
    EXPECT_EQ(point[0], 0.0f);
    // With the child missing, the colour read earlier stays as it was.
    EXPECT_FALSE(KivGetRGBFromXML(mRoot, "Missing", tint));
    EXPECT_EQ(tint, (KivColor{0.0f, 0.5f, 0.0f}));
}

TEST_F(KivXMLReadersTest, EveryReaderRefusesANodeThatIsNoElement) {
    TiXmlNode* document = &mDocument;  // a node, but not an element
    float value = 5.0f;
    double point[3] = {5, 5, 5};
    float floats[3] = {5, 5, 5};
    KivColor colour{5.0f, 5.0f, 5.0f};
    char out[8] = "keep";
    // The cast gives both list entries the type TiXmlNode*, without which the list's type could
    // not be deduced.
    for (TiXmlNode* node : {static_cast<TiXmlNode*>(nullptr), document}) {
        EXPECT_FALSE(KivGetFloatFromXML(node, "NoiseMagnitude", value));
        EXPECT_FALSE(KivGetStringFromXML(node, "Title", out, 8));
        EXPECT_FALSE(KivGetRGBFromXML(node, "Tint", colour));
        EXPECT_FALSE(KivGet3DPointDoubleFromXML(node, "Corner", point));
        EXPECT_FALSE(KivGet3DPointFromXML(node, "Corner", floats));
    }
    // A null name is refused too, even on a valid element. The checks below cover the loop's calls
    // as well.
    EXPECT_FALSE(KivGetFloatFromXML(mRoot, nullptr, value));
    EXPECT_EQ(value, 5.0f);
    EXPECT_STREQ(out, "keep");
    EXPECT_EQ(floats[0], 5.0f);
}

TEST_F(KivXMLReadersTest, PointElementReaderGivesAPoint) {
    gml::Vector<4, float, gml::Simd> point;
    ASSERT_TRUE(Get3DPointFromXMLElement(point, "Corner", mRoot));
    // The fourth component is 1, which makes this a point in homogeneous coordinates; the
    // unreadable Y becomes 0 as in the other point readers.
    EXPECT_EQ(point, (gml::Vector<4, float, gml::Simd>(1.5f, 0.0f, -2.0f, 1.0f)));
    EXPECT_FALSE(Get3DPointFromXMLElement(point, "Missing", mRoot));
    EXPECT_FALSE(Get3DPointFromXMLElement(point, nullptr, mRoot));
    EXPECT_FALSE(Get3DPointFromXMLElement(point, "Corner", nullptr));
    // The three failed reads leave the earlier point in place.
    EXPECT_EQ(point[0], 1.5f);
}

}  // namespace
