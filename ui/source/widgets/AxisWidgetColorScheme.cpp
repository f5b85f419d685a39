/*
 * Fills, loads and writes the axis widget's style record. Loading and creating walk the same key
 * table by slot index, so what one writes the other looks up under the same names. Loading applies
 * the built-in defaults first and then lays the element's values over them.
 */
#include "ui/source/widgets/AxisWidgetColorScheme.h"

#include "ui/source/widgets/KivWidgetColorScheme.h"

namespace {

// Indexed by colour slot: the order must follow the slot constants, because colors[slot] is paired
// with kColorKeys[slot] in both directions.
constexpr const char* kColorKeys[AxisWidgetColorScheme::kColorCount] = {
    "selection_color",       "x_rotate_coil_color",   "y_rotate_coil_color",  "z_rotate_coil_color",
    "x_rotate_sector_color", "y_rotate_sector_color", "z_rotate_sector_color"};
constexpr const char* kPixelSizeKey = "pixel_size_on_screen";
constexpr const char* kHighlightScalingKey = "highlight_mesh_scaling";

const gml::Vector4f kYellow(1.0f, 1.0f, 0.0f, 1.0f);
const gml::Vector4f kBlue(0.0f, 0.0f, 1.0f, 1.0f);

}  // namespace

void InitializeAxisWidgetColorSchemeWithDefaultValues(AxisWidgetColorScheme& scheme) {
    // Slots 0 to 3, the selection and the coils, become yellow; slots 4 to 6, the sectors, become
    // blue.
    for (int slot = 0; slot < AxisWidgetColorScheme::kColorCount; ++slot)
        scheme.colors[slot] = slot < kKivAxisFirstSectorSlot ? kYellow : kBlue;
    scheme.pixelSizeOnScreen = 400.0f;
    scheme.highlightMeshScaling = 1.06f;
}

bool LoadAxisWidgetCustomizationScheme(AxisWidgetColorScheme& scheme, KivXMLDocProvider* provider,
                                       const char* elementName, const char* documentName) {
    // Comes before the lookup, so a false return still leaves a complete default scheme, and the
    // caller's earlier values are lost either way.
    InitializeAxisWidgetColorSchemeWithDefaultValues(scheme);
    const TiXmlElement* group = KivGetParamGroupXMLElement(provider, elementName, documentName);
    if (group == nullptr) return false;
    for (int slot = 0; slot < AxisWidgetColorScheme::kColorCount; ++slot)
        GetColorFromXMLElement(scheme.colors[slot], kColorKeys[slot], group);
    GetFloatValueFromXMLElement(scheme.pixelSizeOnScreen, kPixelSizeKey, group);
    GetFloatValueFromXMLElement(scheme.highlightMeshScaling, kHighlightScalingKey, group);
    return true;
}

TiXmlElement CreateAxisWidgetColorSchemeXMLElement(const AxisWidgetColorScheme& scheme) {
    TiXmlElement group(kKivAxisWidgetSchemeElement);
    for (int slot = 0; slot < AxisWidgetColorScheme::kColorCount; ++slot)
        AddColorValueToXMLParentNode(scheme.colors[slot], kColorKeys[slot], &group);
    AddFloatValueToXMLParentNode(scheme.pixelSizeOnScreen, kPixelSizeKey, &group);
    AddFloatValueToXMLParentNode(scheme.highlightMeshScaling, kHighlightScalingKey, &group);
    return group;
}
