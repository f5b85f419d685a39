#pragma once
// The axis widget's colours and sizes: the selection colour, the three rotation rings' coil
// and sector colours, its size on screen and the scale of a highlighted handle mesh. A plain
// record with built-in defaults that the "object_axis_widget" element of the overlays'
// style document may override (see KivWidgetColorScheme.h for the document's form).

#include <tinyxml.h>

#include "base/math/GmlVector.h"

class KivXMLDocProvider;

inline constexpr const char* kKivAxisWidgetSchemeElement = "object_axis_widget";

struct AxisWidgetColorScheme {
    static constexpr int kColorCount = 7;
    // Slot 0 selection, 1 to 3 the x, y and z rotate coils, 4 to 6 the rotate sectors.
    gml::Vector4f colors[kColorCount];
    float pixelSizeOnScreen = 400.0f;
    float highlightMeshScaling = 1.06f;
};

inline constexpr int kKivAxisSelectionSlot = 0;
inline constexpr int kKivAxisFirstCoilSlot = 1;
inline constexpr int kKivAxisFirstSectorSlot = 4;

void InitializeAxisWidgetColorSchemeWithDefaultValues(AxisWidgetColorScheme& scheme);
// The defaults, then the values of the named element of the provider's document; false when
// the element is missing.
bool LoadAxisWidgetCustomizationScheme(AxisWidgetColorScheme& scheme, KivXMLDocProvider* provider,
                                       const char* elementName, const char* documentName);
TiXmlElement CreateAxisWidgetColorSchemeXMLElement(const AxisWidgetColorScheme& scheme);
