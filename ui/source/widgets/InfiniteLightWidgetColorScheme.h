#pragma once
// The look of the light icons that the overlays push to the border of the view for lights
// without a place of their own on screen (and the infinite light widget's line colour): a
// scheme object of the overlays' style document, element "infinite_light" (see
// KivWidgetColorScheme.h for the document's form). Sizes are layout pixels.

#include "base/math/GmlVector.h"
#include "ui/source/widgets/KivWidgetColorScheme.h"

inline constexpr const char* kKivInfiniteLightSchemeElement = "infinite_light";

struct InfiniteLightWidgetColorScheme : public KivWidgetColorScheme {
    // Applies the defaults.
    explicit InfiniteLightWidgetColorScheme(KivXMLDocProvider* provider = nullptr);
    // The values; the provider is not copied.
    InfiniteLightWidgetColorScheme(const InfiniteLightWidgetColorScheme& other);
    InfiniteLightWidgetColorScheme& operator=(const InfiniteLightWidgetColorScheme& other);

    void InitializeDefaultScheme() override;
    // The document's values over the current ones; false when the element is missing.
    bool LoadScheme(const char* documentName) override;
    TiXmlElement CreateXMLElement() const override;

    gml::Vector4f mLineColor;
    gml::Vector4f mUnselectedIconColor;
    gml::Vector4f mUnselectedIconHoveredColor;
    float mUnselectedIconPixelSize = 45.0f;
    float mHoverOutlineThickness = 5.0f;
    bool mUsePercentageForIconSize = false;
    float mUnselectedIconPercentageSize = 1.0f;  // of the view's smaller side
    bool mUseLightColorForIconColor = true;
    bool mUseOutlineForHover = true;
    bool mUseContrastColorForOutline = false;
    gml::Vector4f mOutlineColor;
};
