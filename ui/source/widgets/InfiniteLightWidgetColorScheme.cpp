/*
 * Keeps the light icon style in step with its XML form through three tables, one per value type,
 * that pair a key with a pointer to member. Assignment, loading and writing all loop over these
 * tables, so one row enters a field in all three. The defaults are the exception: they are set
 * field by field.
 */
#include "ui/source/widgets/InfiniteLightWidgetColorScheme.h"

namespace {

using Scheme = InfiniteLightWidgetColorScheme;

struct ColourKey {
    const char* key;
    gml::Vector4f Scheme::*field;
};
struct NumberKey {
    const char* key;
    float Scheme::*field;
};
struct FlagKey {
    const char* key;
    bool Scheme::*field;
};

// A field without a row in its table would be skipped by copying as well as by loading and
// writing.
const ColourKey kColours[] = {
    {"line_color", &Scheme::mLineColor},
    {"unselected_icon_color", &Scheme::mUnselectedIconColor},
    {"unselected_icon_hovered_color", &Scheme::mUnselectedIconHoveredColor},
    {"outline_color", &Scheme::mOutlineColor},
};
const NumberKey kNumbers[] = {
    {"unselected_icon_pixel_size", &Scheme::mUnselectedIconPixelSize},
    {"unselected_icon_hover_outline_thickness", &Scheme::mHoverOutlineThickness},
    {"unselected_icon_percentage_size", &Scheme::mUnselectedIconPercentageSize},
};
const FlagKey kFlags[] = {
    {"use_percentage_for_icon_size", &Scheme::mUsePercentageForIconSize},
    {"use_light_color_for_icon_color", &Scheme::mUseLightColorForIconColor},
    {"use_outline_for_hover", &Scheme::mUseOutlineForHover},
    {"use_contrast_color_for_outline", &Scheme::mUseContrastColorForOutline},
};

}  // namespace

InfiniteLightWidgetColorScheme::InfiniteLightWidgetColorScheme(KivXMLDocProvider* provider)
    : KivWidgetColorScheme(provider) {
    // A virtual call made during construction runs this class's version, even when the object is
    // of a derived type.
    InitializeDefaultScheme();
}

// The base gets a null provider, and the assignment then fills the fields. No defaults are needed
// first, since each field of this struct has a table row.
InfiniteLightWidgetColorScheme::InfiniteLightWidgetColorScheme(
    const InfiniteLightWidgetColorScheme& other)
    : KivWidgetColorScheme(nullptr) {
    *this = other;
}

// Does not call the base class's assignment, so the target keeps its own base state, including the
// provider it was built with.
InfiniteLightWidgetColorScheme& InfiniteLightWidgetColorScheme::operator=(
    const InfiniteLightWidgetColorScheme& other) {
    for (const ColourKey& k : kColours)
        this->*k.field = other.*k.field;
    for (const NumberKey& k : kNumbers)
        this->*k.field = other.*k.field;
    for (const FlagKey& k : kFlags)
        this->*k.field = other.*k.field;
    return *this;
}

void InfiniteLightWidgetColorScheme::InitializeDefaultScheme() {
    mLineColor = gml::Vector4f(0.7f, 0.0f, 0.0f, 1.0f);
    mUnselectedIconColor = gml::Vector4f(0.5f, 0.0f, 0.0f, 1.0f);
    mUnselectedIconHoveredColor = gml::Vector4f(0.9f, 0.0f, 0.0f, 1.0f);
    mUnselectedIconPixelSize = 45.0f;
    mHoverOutlineThickness = 5.0f;
    mUsePercentageForIconSize = false;
    mUnselectedIconPercentageSize = 1.0f;
    mUseLightColorForIconColor = true;
    mUseOutlineForHover = true;
    mUseContrastColorForOutline = false;
    mOutlineColor = gml::Vector4f(0.0f, 1.0f, 0.0f, 1.0f);
}

// Unlike the axis scheme's loader, this does not restore the defaults first: a second load starts
// from what the first one left. Call InitializeDefaultScheme before it to start afresh. When the
// element is missing nothing changes.
bool InfiniteLightWidgetColorScheme::LoadScheme(const char* documentName) {
    const TiXmlElement* group =
        GetParamGroupXMLElement(kKivInfiniteLightSchemeElement, documentName);
    if (group == nullptr) return false;
    for (const ColourKey& k : kColours)
        GetColorFromXMLElement(this->*k.field, k.key, group);
    for (const NumberKey& k : kNumbers)
        GetFloatValueFromXMLElement(this->*k.field, k.key, group);
    for (const FlagKey& k : kFlags)
        GetBooleanValueFromXMLElement(this->*k.field, k.key, group);
    return true;
}

TiXmlElement InfiniteLightWidgetColorScheme::CreateXMLElement() const {
    TiXmlElement group(kKivInfiniteLightSchemeElement);
    for (const ColourKey& k : kColours)
        AddColorValueToXMLParentNode(this->*k.field, k.key, &group);
    for (const NumberKey& k : kNumbers)
        AddFloatValueToXMLParentNode(this->*k.field, k.key, &group);
    for (const FlagKey& k : kFlags)
        AddBooleanValueToXMLParentNode(this->*k.field, k.key, &group);
    return group;
}
