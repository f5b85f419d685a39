/*
 * Checks how a colour scheme for mesh repair types is filled from an XML document and how a single
 * colour survives being written to XML and read back. Most tests hand a fake host function to a
 * provider and the provider to a scheme, then call LoadScheme and compare the colours. The fake
 * host copies a shared global text when it is asked, so a test must set that text before the
 * request that should see it. The text and the request count are cleared before each fixture test,
 * which keeps the tests independent of their order.
 */
#include "ui/source/widgets/MeshRepairTypeColorScheme.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/opengl_core/ResourceFolderProvider.h"
#include "ui/source/widgets/KivXMLDocProvider.h"

namespace {

// The document the fake host serves, and how often it was asked.
std::string gServedText;
int gRequests = 0;

// Ignores the requested name, so any document name gets the same text. At most size bytes are
// copied and nothing marks the end of the text in the buffer.
int16_t ServeText(const char*, char* buffer, int32_t size) {
    ++gRequests;
    std::memcpy(buffer, gServedText.data(), std::min<size_t>(gServedText.size(), size));
    return 0;
}

// Counts the request but leaves the buffer untouched; the nonzero result is what tells the
// provider that there is no document.
int16_t Refuse(const char*, char*, int32_t) {
    ++gRequests;
    return -43;
}

// Uses EXPECT rather than ASSERT so that one failure still reports the other components. The
// comparison allows a few units of float rounding, which quotients such as 51 / 255 need.
void ExpectColor(const gml::Vector4f& colour, float r, float g, float b, float a) {
    EXPECT_FLOAT_EQ(colour[0], r);
    EXPECT_FLOAT_EQ(colour[1], g);
    EXPECT_FLOAT_EQ(colour[2], b);
    EXPECT_FLOAT_EQ(colour[3], a);
}

// The alpha of 0.5 also tells a kept default from a loaded colour, because a loaded colour without
// an A attribute gets alpha 1.
void ExpectDefaults(const MeshRepairTypeColorScheme& scheme) {
    ExpectColor(scheme.GetColor(KivMeshRepairType::Original), 1, 0, 0, 0.5f);
    ExpectColor(scheme.GetColor(KivMeshRepairType::Implicit), 0, 1, 0, 0.5f);
    ExpectColor(scheme.GetColor(KivMeshRepairType::GeometryRepair), 0, 0, 1, 0.5f);
    ExpectColor(scheme.GetColor(KivMeshRepairType::HoleFill), 1, 1, 1, 0.5f);
    ExpectColor(scheme.GetColor(KivMeshRepairType::ThinShell), 0, 1, 1, 0.5f);
    ExpectColor(scheme.GetColor(KivMeshRepairType::MinWallThickness), 1, 0, 1, 0.5f);
}

class MeshRepairSchemeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The globals outlive the fixture object, which googletest creates anew for each test, so
        // they have to be reset by hand.
        gServedText.clear();
        gRequests = 0;
    }
};

TEST_F(MeshRepairSchemeTest, MissingDocumentOrElementKeepsDefaults) {
    {
        KivXMLDocProvider provider(nullptr);
        MeshRepairTypeColorScheme scheme(&provider);
        EXPECT_FALSE(scheme.LoadScheme("oncanvascontrols.xml"));
        ExpectDefaults(scheme);
    }
    {
        KivXMLDocProvider provider(&Refuse);
        MeshRepairTypeColorScheme scheme(&provider);
        EXPECT_FALSE(scheme.LoadScheme("oncanvascontrols.xml"));
        ExpectDefaults(scheme);
    }
    {
        // Here the host succeeds and the XML is well formed, but it holds no mesh_repair element,
        // which must count as a failed load.
        gServedText = "<ground_plane><x_color R=\"0\" G=\"0\" B=\"0\"/></ground_plane>";
        KivXMLDocProvider provider(&ServeText);
        MeshRepairTypeColorScheme scheme(&provider);
        EXPECT_FALSE(scheme.LoadScheme("oncanvascontrols.xml"));
        ExpectDefaults(scheme);
    }
    {
        MeshRepairTypeColorScheme scheme(nullptr);
        EXPECT_FALSE(scheme.LoadScheme("oncanvascontrols.xml"));
        ExpectDefaults(scheme);
    }
}

// Each malformed colour keeps its default; the well-formed ones beside it are read.
TEST_F(MeshRepairSchemeTest, ReadsWellFormedColoursAndKeepsDefaultsForTheRest) {
    // Another top-level element comes first, so the scheme has to find mesh_repair by name instead
    // of taking the first element.
    gServedText =
        "<?xml version=\"1.0\"?>\n"
        "<spotlight><center_line_color R=\"1\" G=\"2\" B=\"3\"/></spotlight>\n"
        "<mesh_repair>\n"
        "  <Original R=\"0\" G=\"51\" B=\"102\"/>\n"           // no A: opaque
        "  <Implicit R=\"256\" G=\"0\" B=\"0\" A=\"255\"/>\n"  // R out of range
        "  <GeometryRepair R=\"10\" B=\"0\"/>\n"               // G missing
        "  <HoleFill R=\"255\" G=\"0\" B=\"0\" A=\"-10\"/>\n"  // negative alpha is accepted
        "  <ThinShell R=\"0\" G=\"0\" B=\"0\" A=\"300\"/>\n"   // alpha out of range
        "  <MinWallThickness R=\"x\" G=\"0\" B=\"0\"/>\n"      // not a number
        "</mesh_repair>\n";
    KivXMLDocProvider provider(&ServeText);
    MeshRepairTypeColorScheme scheme(&provider);
    // Loading succeeds although four of the six colours are rejected: the result does not report
    // single bad colours.
    ASSERT_TRUE(scheme.LoadScheme("oncanvascontrols.xml"));
    // 51 / 255 is 0.2 and 102 / 255 is 0.4; the missing A gives 1, not the default's 0.5.
    ExpectColor(scheme.GetColor(KivMeshRepairType::Original), 0, 0.2f, 0.4f, 1);
    // One bad component rejects the whole colour: the valid G of 0 is not taken either, and green
    // stays 1.
    ExpectColor(scheme.GetColor(KivMeshRepairType::Implicit), 0, 1, 0, 0.5f);
    ExpectColor(scheme.GetColor(KivMeshRepairType::GeometryRepair), 0, 0, 1, 0.5f);
    ExpectColor(scheme.GetColor(KivMeshRepairType::HoleFill), 1, 0, 0, -10.0f / 255.0f);
    ExpectColor(scheme.GetColor(KivMeshRepairType::ThinShell), 0, 1, 1, 0.5f);
    ExpectColor(scheme.GetColor(KivMeshRepairType::MinWallThickness), 1, 0, 1, 0.5f);
    EXPECT_STREQ(scheme.CreateXMLElement().Value(), "mesh_repair");
    EXPECT_EQ(scheme.CreateXMLElement().FirstChild(), nullptr);
}

// One provider keeps one document; a text that does not parse is not kept, so the next
// request asks the host again.
TEST_F(MeshRepairSchemeTest, ProviderCachesOnlyParsedDocuments) {
    // The text ends inside a tag, so the host succeeds but parsing fails.
    gServedText = "<mesh_repair><Original R=\"1\"";
    KivXMLDocProvider provider(&ServeText);
    EXPECT_EQ(provider.GetXMLDoc("oncanvascontrols.xml"), nullptr);
    // A null name is turned down before the host is asked, which is why the count stays at 1.
    EXPECT_EQ(provider.GetXMLDoc(nullptr), nullptr);
    EXPECT_EQ(gRequests, 1);
    gServedText = "<mesh_repair/>";
    TiXmlDocument* first = provider.GetXMLDoc("oncanvascontrols.xml");
    ASSERT_NE(first, nullptr);
    // The name no longer matters once a document is kept. The count of 2 is the failed parse plus
    // the successful one.
    EXPECT_EQ(provider.GetXMLDoc("another.xml"), first);
    EXPECT_EQ(gRequests, 2);
}

// A short text served into the buffer after a longer one still parses: the host
// writes no terminator.
TEST_F(MeshRepairSchemeTest, ShorterTextAfterLongerOneStillParses) {
    gServedText = "<mesh_repair>" + std::string(4000, ' ') + "</mesh_repair>";
    {
        KivXMLDocProvider provider(&ServeText);
        ASSERT_NE(provider.GetXMLDoc("a.xml"), nullptr);
    }
    gServedText = "<mesh_repair><HoleFill R=\"0\" G=\"0\" B=\"0\"/></mesh_repair>";
    // A second provider is needed because the first would answer with its kept document and never
    // fetch the shorter text.
    KivXMLDocProvider provider(&ServeText);
    MeshRepairTypeColorScheme scheme(&provider);
    ASSERT_TRUE(scheme.LoadScheme("a.xml"));
    ExpectColor(scheme.GetColor(KivMeshRepairType::HoleFill), 0, 0, 0, 1);
}

// The shipped document restyles nothing by more than the document's 1/255 steps.
TEST_F(MeshRepairSchemeTest, ShippedDocumentMatchesBuiltInColours) {
    KivXMLDocProvider provider(&kivtest::ServeResourceFolder);
    MeshRepairTypeColorScheme shipped(&provider);
    ASSERT_TRUE(shipped.LoadScheme("oncanvascontrols.xml"));
    const MeshRepairTypeColorScheme builtIn(nullptr);
    // Equality would be too strict: an alpha of 0.5 falls between 127 / 255 and 128 / 255, so no
    // whole number in the document can give it exactly.
    for (int type = 0; type < kKivMeshRepairTypeCount; ++type)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(shipped.GetColors()[type][c], builtIn.GetColors()[type][c], 1.0f / 255.0f)
                << kKivMeshRepairTypeKeys[type] << " component " << c;
}

TEST(WidgetColourValues, WrittenColourReadsBack) {
    TiXmlElement parent("group");
    // Covers clamping and rounding at once: 1.2 is written as 255 and -0.1 as 0, while 0.5 × 255 =
    // 127.5 becomes 128 and 0.25 × 255 = 63.75 becomes 64.
    AddColorValueToXMLParentNode(gml::Vector4f(1.2f, 0.5f, -0.1f, 0.25f), "c", &parent);
    // No component can read back as 9, so one left unwritten would show.
    gml::Vector4f read(9, 9, 9, 9);
    ASSERT_TRUE(GetColorFromXMLElement(read, "c", &parent));
    ExpectColor(read, 1, 128.0f / 255.0f, 0, 64.0f / 255.0f);
    gml::Vector4f fallback(0.1f, 0.2f, 0.3f, 0.4f);
    // False reports that the element is missing, yet the output is still overwritten with the
    // fallback.
    EXPECT_FALSE(GetColorFromXMLElementWithDefault(read, fallback, "missing", &parent));
    ExpectColor(read, 0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_FALSE(GetColorFromXMLElement(read, nullptr, &parent));
    EXPECT_FALSE(GetColorFromXMLElement(read, "c", nullptr));
}

}  // namespace
