#pragma once
// The light widgets' colour records: the spot light's 45 colour slots and cone size, and the
// point light's slots (one of them its small sphere's pixel radius). Plain records that the
// widgets read by slot number, with built-in defaults that the "spotlight" and "point_light"
// elements of the overlays' style document may override (see KivWidgetColorScheme.h for the
// document's form). The axis widget's record is in AxisWidgetColorScheme.h.

#include <tinyxml.h>

#include "base/math/GmlVector.h"
#include "ui/source/widgets/AxisWidgetColorScheme.h"
#include "ui/source/widgets/KivWidgetStyleSheets.h"

class KivXMLDocProvider;

inline constexpr const char* kKivSpotLightSchemeElement = "spotlight";
inline constexpr const char* kKivPointLightSchemeElement = "point_light";

struct SpotLightWidgetColorScheme {
    static constexpr int kColorCount = 45;
    gml::Vector4f mColors[kColorCount];
    float mUnselectedConePixelSize = 30.0f;
};

struct PointLightWidgetColorScheme {
    static constexpr int kSlotCount = 15;
    static constexpr int kPixelRadiusSlot = 2;

    const gml::Vector4f& Color(int slot) const { return mSlots[slot]; }
    float PixelRadius() const { return mSlots[kPixelRadiusSlot].x(); }
    void SetPixelRadius(float radius) {
        mSlots[kPixelRadiusSlot] = gml::Vector4f(radius, 0.0f, 0.0f, 0.0f);
    }

    // Slot 2 holds the pixel radius in x; the others are RGBA colours.
    gml::Vector4f mSlots[kSlotCount];
};

// The spot record's defaults come with its loader; its initialiser leaves it as it is.
void InitializeSpotLightSchemeWithDefaultValues(SpotLightWidgetColorScheme& scheme);
// The defaults, then the "spotlight" element: a key that names several slots is read from
// its first child into all of them. False when the element is missing.
bool LoadCustomSpotlightColorScheme(SpotLightWidgetColorScheme& scheme, KivXMLDocProvider* provider,
                                    const char* documentName);
// One child per slot that a key names.
TiXmlElement CreateSpotLightColorSchemeXMLElement(const SpotLightWidgetColorScheme& scheme);

void InitializePointLightSchemeWithDefaultValues(PointLightWidgetColorScheme& scheme);
// The defaults, then the "point_light" element; the five lighting-effects colours fall back
// to their defaults when missing or malformed. False when the element is missing.
bool LoadPointLightCustomizationScheme(PointLightWidgetColorScheme& scheme,
                                       KivXMLDocProvider* provider, const char* documentName);
TiXmlElement CreatePointLightColorSchemeXMLElement(const PointLightWidgetColorScheme& scheme);
