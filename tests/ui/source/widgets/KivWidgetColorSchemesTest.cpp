// The value readers' rules (bad values keep defaults, negative alpha, non-numbers), and the
// schemes and style sheets read from a document: defaults without one, overrides with one,
// the multi-slot spot keys, the point light's restored defaults and the stroke offsets' one
// key.

#include "ui/source/widgets/KivWidgetColorSchemes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ui/source/widgets/KivWidgetColorScheme.h"
#include "ui/source/widgets/KivXMLDocProvider.h"

namespace {

std::string gDocument;

// Serves the same text whatever name is asked for. A text that would fill the buffer completely is
// refused, because no terminating zero is copied.
short ServeDocument(const char*, char* buffer, int size) {
    if (gDocument.size() >= static_cast<std::size_t>(size)) return 1;
    std::memcpy(buffer, gDocument.data(), gDocument.size());
    return 0;
}

// Reports failure without touching the buffer, which stands for a host that has no such document
// at all.
short ServeNothing(const char*, char*, int) {
    return -1;
}

// Returns a copy of the root element. TinyXML clones the children and attributes with it, so the
// copy stays valid after the local document is destroyed. The text must contain a root element,
// since the pointer is used directly.
TiXmlElement Parsed(const char* text) {
    TiXmlDocument document;
    document.Parse(text);
    return *document.RootElement();
}

void ExpectColour(const gml::Vector4f& c, float r, float g, float b, float a) {
    EXPECT_NEAR(c.x(), r, 1e-6f);
    EXPECT_NEAR(c.y(), g, 1e-6f);
    EXPECT_NEAR(c.z(), b, 1e-6f);
    EXPECT_NEAR(c.w(), a, 1e-6f);
}

}  // namespace

TEST(WidgetValueReaders, ColoursFloatsFlagsAndPointsFollowTheirRules) {
    const TiXmlElement group = Parsed(
        "<g><noA R='255' G='0' B='51'/><big R='256' G='0' B='0'/><noG R='1' B='1'/>"
        "<neg R='0' G='0' B='0' A='-10'/><f value='x1'/><f2/><f3 value='2.5'/>"
        "<b flag='7'/><b2 flag='no'/><p X='1' Z='3'/></g>");
    // Four different components, so a fallback taken over only in part or in the wrong order would
    // show.
    const gml::Vector4f fallback(0.1f, 0.2f, 0.3f, 0.4f);
    gml::Vector4f c;
    EXPECT_TRUE(GetColorFromXMLElementWithDefault(c, fallback, "noA", &group));
    // 51 / 255 is 0.2, and a colour without A is opaque.
    ExpectColour(c, 1, 0, 0.2f, 1);
    // One component above 255, one component absent, and no such element. In each case the whole
    // fallback is taken; the components that were readable are not mixed into it.
    for (const char* bad : {"big", "noG", "missing"}) {
        EXPECT_FALSE(GetColorFromXMLElementWithDefault(c, fallback, bad, &group)) << bad;
        EXPECT_EQ(c, fallback) << bad;
    }
    EXPECT_TRUE(GetColorFromXMLElement(c, "neg", &group));
    // Alpha is not held to the 0 to 255 range of the other components: -10 passes as about -0.039
    // and still counts as read.
    EXPECT_FLOAT_EQ(c.w(), -10.0f / 255);

    float f = 9.0f;
    // Present but not numeric counts as found and gives 0, while an element without the attribute
    // returns false and gives the default. The starting 9 tells both apart from a value left
    // alone.
    EXPECT_TRUE(GetFloatValueFromXMLElementWithDefault(f, 5.0f, "f", &group));
    EXPECT_EQ(f, 0.0f);  // not a number
    EXPECT_FALSE(GetFloatValueFromXMLElementWithDefault(f, 5.0f, "f2", &group));
    EXPECT_EQ(f, 5.0f);
    EXPECT_TRUE(GetFloatValueFromXMLElement(f, "f3", &group));
    EXPECT_EQ(f, 2.5f);

    bool flag = false;
    EXPECT_TRUE(GetBooleanValueFromXMLElement(flag, "b", &group));
    EXPECT_TRUE(flag);
    // The text 'no' is found, so the default of true is not used, and as it is not a number it
    // reads as false. Only the absent b3 below brings the default in.
    EXPECT_TRUE(GetBooleanValueFromXMLElementWithDefault(flag, true, "b2", &group));
    EXPECT_FALSE(flag);
    EXPECT_FALSE(GetBooleanValueFromXMLElementWithDefault(flag, true, "b3", &group));
    EXPECT_TRUE(flag);

    gml::Vector4f p;
    EXPECT_TRUE(Get3DPointFromXMLElement(p, "p", &group));
    // The absent Y reads as 0 instead of making the point fail.
    EXPECT_EQ(p, gml::Point(1, 0, 3));

    // Room for three characters and the terminator: 'abc' just fits, 'abcd' would need five bytes
    // and is refused.
    char text[4];
    const TiXmlElement named = Parsed("<n name='abc' long='abcd'/>");
    EXPECT_TRUE(KivGetStringAttributeFromXMLElement(text, sizeof(text), &named, "name"));
    EXPECT_STREQ(text, "abc");
    EXPECT_FALSE(KivGetStringAttributeFromXMLElement(text, sizeof(text), &named, "long"));
}

TEST(WidgetColourSchemes, WithoutADocumentEverySchemeKeepsItsDefaults) {
    KivXMLDocProvider provider(ServeNothing);
    AxisWidgetColorScheme axis;
    // A false return says only that nothing came from a document; the scheme must still hold its
    // full defaults, which the checks after each load sample.
    EXPECT_FALSE(LoadAxisWidgetCustomizationScheme(axis, &provider, kKivAxisWidgetSchemeElement,
                                                   "oncanvascontrols.xml"));
    ExpectColour(axis.colors[4], 0, 0, 1, 1);
    EXPECT_EQ(axis.pixelSizeOnScreen, 400.0f);
    SpotLightWidgetColorScheme spot;
    EXPECT_FALSE(LoadCustomSpotlightColorScheme(spot, &provider, "oncanvascontrols.xml"));
    ExpectColour(spot.mColors[36], 0, 1, 0, 0.4f);
    ExpectColour(spot.mColors[8], 1, 1, 1, 1);
    ExpectColour(spot.mColors[44], 0, 0, 1, 1);
    EXPECT_EQ(spot.mUnselectedConePixelSize, 30.0f);
    PointLightWidgetColorScheme point;
    EXPECT_FALSE(LoadPointLightCustomizationScheme(point, &provider, "oncanvascontrols.xml"));
    EXPECT_EQ(point.PixelRadius(), 25.0f);
    ExpectColour(point.Color(14), 0, 0.2f, 0.8f, 1);
    // The style sheets are handed their provider on construction, so LoadScheme needs only the
    // document's name, unlike the free loading functions above.
    LightIntensityRingStyleSheet ring(&provider);
    EXPECT_FALSE(ring.LoadScheme("oncanvascontrols.xml"));
    EXPECT_EQ(ring.mOuterDiameter, 96.0f);
    EmbovaControlStyleSheet embova(&provider);
    EXPECT_FALSE(embova.LoadScheme("oncanvascontrols.xml"));
    ExpectColour(embova.mBendFill.normal, 0.9765625f, 0.68359375f, 0.25f, 0);
    EXPECT_EQ(embova.mBevelRingCenter, gml::Point(75, 90, 0));
}

TEST(WidgetColourSchemes, DocumentValuesOverrideAndBadOnesFallBack) {
    // The groups stand side by side at the top level after a declaration and a comment, so each
    // loader has to find its own by name. The text mixes good values with a component of 999, a
    // word in place of a number and a key given twice.
    gDocument =
        "<?xml version='1.0'?><!-- styles -->"
        "<spotlight><faloff_cone_side_line_color R='255' G='0' B='0'/>"
        "<faloff_cone_side_line_color R='0' G='255' B='0'/>"
        "<unselected_cone_pixel_size value='12'/></spotlight>"
        "<point_light><nimbo_center_point_color R='999' G='0' B='0'/>"
        "<selection_color R='0' G='0' B='255'/>"
        "<small_light_sphere_pixel_radius value='40'/></point_light>"
        "<object_axis_widget><x_rotate_coil_color R='0' G='255' B='0' A='128'/>"
        "<pixel_size_on_screen value='oops'/></object_axis_widget>"
        "<embova_control><horizontal_arrow_stroke_pixel_offset X='2' Y='-1'/>"
        "<bend_fill_color_highlight R='0' G='0' B='255'/><fade_wash_opacity flag='0'/>"
        "</embova_control>";
    KivXMLDocProvider provider(ServeDocument);
    SpotLightWidgetColorScheme spot;
    ASSERT_TRUE(LoadCustomSpotlightColorScheme(spot, &provider, "oncanvascontrols.xml"));
    // The first child of a multi-slot key goes into every one of its slots.
    for (int slot : {1, 2, 3, 4, 7, 8})
        ExpectColour(spot.mColors[slot], 1, 0, 0, 1);
    // A slot that the repeated key does not cover stays white.
    ExpectColour(spot.mColors[13], 1, 1, 1, 1);
    EXPECT_EQ(spot.mUnselectedConePixelSize, 12.0f);

    PointLightWidgetColorScheme point;
    ASSERT_TRUE(LoadPointLightCustomizationScheme(point, &provider, "oncanvascontrols.xml"));
    // 999 is out of range, so the colour is the scheme's default, while the valid selection colour
    // in the same group is still taken. One bad value does not spoil its neighbours.
    ExpectColour(point.Color(10), 0.8f, 0.2f, 0, 1);
    ExpectColour(point.Color(0), 0, 0, 1, 1);
    EXPECT_EQ(point.PixelRadius(), 40.0f);

    AxisWidgetColorScheme axis;
    ASSERT_TRUE(LoadAxisWidgetCustomizationScheme(axis, &provider, kKivAxisWidgetSchemeElement,
                                                  "oncanvascontrols.xml"));
    // The document's A of 128 gives an alpha of about 0.502.
    ExpectColour(axis.colors[1], 0, 1, 0, 128.0f / 255);
    EXPECT_EQ(axis.pixelSizeOnScreen, 0.0f);  // not a number stores 0

    EmbovaControlStyleSheet embova(&provider);
    ASSERT_TRUE(embova.LoadScheme("oncanvascontrols.xml"));
    EXPECT_EQ(embova.mHorizontalStrokeOffset, gml::Point(2, -1, 0));
    // The document has only the horizontal key, yet the vertical offset receives the same value.
    // Its missing Z gives 0.
    EXPECT_EQ(embova.mVerticalStrokeOffset, gml::Point(2, -1, 0));
    ExpectColour(embova.mBendFill.highlight, 0, 0, 1, 1);
    // Despite its name this is a flag, read from the flag attribute, and '0' turns it off.
    EXPECT_FALSE(embova.mFadeWashOpacity);
    gDocument.clear();
}

TEST(WidgetColourSchemes, WrittenSpotSchemeReadsBackIntoTheFirstSlotOfEachKey) {
    KivXMLDocProvider none(ServeNothing);
    SpotLightWidgetColorScheme spot;
    // Called for its defaults, so every slot has a colour to be written; the false return is
    // expected here.
    LoadCustomSpotlightColorScheme(spot, &none, "oncanvascontrols.xml");
    // Slots 1 and 2 share a key but get different colours. Only the first slot's is written, so
    // the blue here is lost and all six slots read back as the magenta of slot 1.
    spot.mColors[2] = gml::Vector4f(0, 0, 1, 1);  // not the key's first slot
    spot.mColors[1] = gml::Vector4f(1, 0, 1, 1);  // its first slot
    spot.mColors[33] = gml::Vector4f(0, 1, 1, 1);
    TiXmlElement element = CreateSpotLightColorSchemeXMLElement(spot);
    TiXmlPrinter printer;
    element.Accept(&printer);
    // The string takes its own copy of the printed text, which therefore does not depend on the
    // printer.
    gDocument = printer.CStr();
    KivXMLDocProvider provider(ServeDocument);
    SpotLightWidgetColorScheme back;
    ASSERT_TRUE(LoadCustomSpotlightColorScheme(back, &provider, "oncanvascontrols.xml"));
    for (int slot : {1, 2, 3, 4, 7, 8})
        ExpectColour(back.mColors[slot], 1, 0, 1, 1);
    ExpectColour(back.mColors[33], 0, 1, 1, 1);
    gDocument.clear();
}
