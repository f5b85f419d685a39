#pragma once
// The style sheets of the two offscreen-rendered widgets: the light intensity ring
// ("light_intensity_ring") and the extrusion control ("embova_control"). Each is a scheme
// object of the overlays' style document (see KivWidgetColorScheme.h): loading first applies
// every default, then reads the sheet's element; colours come in normal and "_highlight"
// pairs. Besides the keyed values each sheet carries runtime fields that the overlay renderer
// fills before a prepare and that no key loads. Widgets are given a per-frame copy.

#include "base/math/GmlVector.h"
#include "ui/source/widgets/KivWidgetColorScheme.h"

inline constexpr const char* kKivIntensityRingSheetElement = "light_intensity_ring";
inline constexpr const char* kKivEmbovaControlSheetElement = "embova_control";

struct LightIntensityRingStyleSheet : public KivWidgetColorScheme {
    explicit LightIntensityRingStyleSheet(KivXMLDocProvider* provider = nullptr);

    void InitializeDefaultScheme() override;
    bool LoadScheme(const char* documentName) override;
    TiXmlElement CreateXMLElement() const override;

    float mBaseSize = 120.0f;
    float mRotatorHandleSize = 15.0f;
    float mZeroTickStickOut = 5.0f;
    float mInnerDiameter = 77.0f;
    float mOuterDiameter = 96.0f;
    float mLightingEffectsOpacity = 1.0f;
    gml::Vector4f mEdgeColor, mEdgeColorHighlight;
    gml::Vector4f mBackgroundColor, mBackgroundColorHighlight;
    gml::Vector4f mPositiveMeterColor, mPositiveMeterColorHighlight;
    gml::Vector4f mNegativeMeterColor, mNegativeMeterColorHighlight;
    // Runtime: the value shown, in degrees, and the vector that follows it.
    float mValueAngle = 0.0f;
    gml::Vector4f mValueVector{0.0f, 0.0f, 0.0f, 0.0f};
};

// A colour of the extrusion control with its highlight twin.
struct KivColorPair {
    gml::Vector4f normal;
    gml::Vector4f highlight;
};

struct EmbovaControlStyleSheet : public KivWidgetColorScheme {
    explicit EmbovaControlStyleSheet(KivXMLDocProvider* provider = nullptr);

    void InitializeDefaultScheme() override;
    bool LoadScheme(const char* documentName) override;
    TiXmlElement CreateXMLElement() const override;

    float mWidgetAreaSize = 256.0f;
    KivColorPair mBendFill, mBendOutline;
    gml::Vector4f mBackgroundWash;
    KivColorPair mTwistFullRing, mTwistDegreeRing, mTwistRingOutline, mTwistRotatorOutline;
    KivColorPair mExtrudeArrow, mExtrudeArrowOutline, mExtrudeBackground;
    KivColorPair mTaperFill, mTaperWireframe;
    KivColorPair mBevelIconFill, mBevelIconBaseFill, mBevelIconOutline;
    KivColorPair mBevelFullRing, mBevelDegreeRing, mBevelRingOutline, mBevelRotatorOutline;
    KivColorPair mInflateIconFill, mInflateIconBaseFill, mInflateIconOutline;
    KivColorPair mInflateFullRing, mInflateDegreeRing, mInflateRingOutline, mInflateRotatorOutline;
    float mRotatorHandleSize = 15.0f;
    float mZeroTickStickOut = 5.0f;
    gml::Vector4f mTwistRingCenter;
    float mTwistRingOuterDiameter = 96.0f, mTwistRingInnerDiameter = 77.0f;
    gml::Vector4f mBendIconPosition;
    float mBendIconSize = 14.0f;
    gml::Vector4f mShearIconPosition;
    float mShearIconSize = 14.0f;
    gml::Vector4f mTaperIconPosition;
    float mTaperIconSize = 12.0f;
    gml::Vector4f mBevelWidthIconPosition;
    float mBevelWidthIconSize = 20.0f;
    gml::Vector4f mInflateStrengthIconPosition;
    float mInflateStrengthIconSize = 20.0f;
    gml::Vector4f mBevelRingCenter;
    float mBevelRingOuterDiameter = 96.0f, mBevelRingInnerDiameter = 77.0f;
    gml::Vector4f mInflateRingCenter;
    float mInflateRingOuterDiameter = 96.0f, mInflateRingInnerDiameter = 77.0f;
    // Both read from and written as one key ("horizontal_arrow_stroke_pixel_offset").
    gml::Vector4f mHorizontalStrokeOffset, mVerticalStrokeOffset;
    float mTaperInnerQuadScaledownFactor = 0.55f;
    float mExtrudeArrowPixelSize = 22.0f;
    float mFadeInactiveControlOpacity = 0.25f;
    bool mFadeWashOpacity = true;
    // Runtime, filled by the overlay renderer before each prepare.
    float mTwistAngle = 0.0f;
    float mBevelAngle = 0.0f;
    float mInflateAngle = 0.0f;
    bool mShowShearIcon = false;
};
