/*
 * Each sheet has one table whose rows join an XML key to a pointer to member, and two templates
 * walk such a table to read or write any sheet. Loading resets the keyed fields to their defaults,
 * finds the sheet's element and lets ReadKeys overwrite them; saving runs WriteKeys over the same
 * table into a new element. A field without a row is therefore neither loaded nor saved. The
 * constructors apply the defaults too, so a sheet is usable before its first load.
 */
#include "ui/source/widgets/KivWidgetStyleSheets.h"

#include <string>

namespace {

// Appended to the key of a pair to name its highlight child, as in "bend_fill_color_highlight".
// Single colours do not use it; the ring's rows spell out their highlight keys in full.
constexpr const char* kHighlightSuffix = "_highlight";

// A keyed value of a sheet: a float, a colour pair, a single colour, a point or a flag.
template <typename Sheet>
struct Key {
    // One of the four member pointers is set in a row and the others stay null; the one that is
    // set selects the value's type. The flag named point only matters together with colour, as
    // both kinds of value are a Vector4f.
    const char* key;
    float Sheet::*number = nullptr;
    KivColorPair Sheet::*pair = nullptr;
    gml::Vector4f Sheet::*colour = nullptr;  // a colour without highlight, or a point
    bool point = false;
    bool Sheet::*flag = nullptr;
};

// Takes the first non-null member pointer of each row and calls the reader for that type on the
// sheet's field. The fields should already hold their defaults, because the results of the readers
// are not looked at and nothing here supplies a fallback.
template <typename Sheet>
void ReadKeys(Sheet& sheet, const Key<Sheet>* keys, std::size_t count, const TiXmlElement* group) {
    for (std::size_t i = 0; i < count; ++i) {
        const Key<Sheet>& k = keys[i];
        if (k.number != nullptr) {
            GetFloatValueFromXMLElement(sheet.*k.number, k.key, group);
        } else if (k.pair != nullptr) {
            // The two halves of a pair are looked up separately, under the plain key and the
            // suffixed one, so a document can give either without the other.
            GetColorFromXMLElement((sheet.*k.pair).normal, k.key, group);
            // The string is a named local so that the pointer from c_str() stays valid through the
            // call below.
            const std::string highlight = std::string(k.key) + kHighlightSuffix;
            GetColorFromXMLElement((sheet.*k.pair).highlight, highlight.c_str(), group);
        } else if (k.colour != nullptr && k.point) {
            // Points are tested before plain colours. Both have colour set, so in the opposite
            // order a point would be read as a colour.
            Get3DPointFromXMLElement(sheet.*k.colour, k.key, group);
        } else if (k.colour != nullptr) {
            GetColorFromXMLElement(sheet.*k.colour, k.key, group);
        } else if (k.flag != nullptr) {
            GetBooleanValueFromXMLElement(sheet.*k.flag, k.key, group);
        }
    }
}

// The mirror of ReadKeys, with the same branches in the same order; a new kind of value needs a
// branch in both, or it will be saved and not loaded, or the reverse. A pair adds two children,
// any other row one, in table order.
template <typename Sheet>
void WriteKeys(const Sheet& sheet, const Key<Sheet>* keys, std::size_t count, TiXmlElement& group) {
    for (std::size_t i = 0; i < count; ++i) {
        const Key<Sheet>& k = keys[i];
        if (k.number != nullptr) {
            AddFloatValueToXMLParentNode(sheet.*k.number, k.key, &group);
        } else if (k.pair != nullptr) {
            AddColorValueToXMLParentNode((sheet.*k.pair).normal, k.key, &group);
            const std::string highlight = std::string(k.key) + kHighlightSuffix;
            AddColorValueToXMLParentNode((sheet.*k.pair).highlight, highlight.c_str(), &group);
        } else if (k.colour != nullptr && k.point) {
            Add3DPointValueToXMLParentNode(sheet.*k.colour, k.key, &group);
        } else if (k.colour != nullptr) {
            AddColorValueToXMLParentNode(sheet.*k.colour, k.key, &group);
        } else if (k.flag != nullptr) {
            AddBooleanValueToXMLParentNode(sheet.*k.flag, k.key, &group);
        }
    }
}

using Ring = LightIntensityRingStyleSheet;
// This helper and the four below build rows. Brace initialisation sets only the key and leaves the
// other members at their null or false defaults, then the helper sets the one pointer that fits
// the field's type. The compiler thus rejects a row whose helper does not match its field, except
// that Colour and PointKey accept the same type.
template <typename S>
Key<S> Number(const char* key, float S::*field) {
    Key<S> k{key};
    k.number = field;
    return k;
}
template <typename S>
Key<S> Colour(const char* key, gml::Vector4f S::*field) {
    Key<S> k{key};
    k.colour = field;
    return k;
}
// Differs from Colour only in setting the point flag, which sends the row to the 3D point reader
// and writer.
template <typename S>
Key<S> PointKey(const char* key, gml::Vector4f S::*field) {
    Key<S> k{key};
    k.colour = field;
    k.point = true;
    return k;
}
template <typename S>
Key<S> Pair(const char* key, KivColorPair S::*field) {
    Key<S> k{key};
    k.pair = field;
    return k;
}
template <typename S>
Key<S> Flag(const char* key, bool S::*field) {
    Key<S> k{key};
    k.flag = field;
    return k;
}

// Normal and highlight colours are separate Vector4f fields here, so each has its own row and a
// save writes 14 children, one for each row. The runtime fields mValueAngle and mValueVector have
// no row.
const Key<Ring> kRingKeys[] = {
    Number<Ring>("intensity_ring_widget_base_size", &Ring::mBaseSize),
    Number<Ring>("rotator_triangle_handle_pixel_size", &Ring::mRotatorHandleSize),
    Number<Ring>("zero_tick_stick_out_pixel_size", &Ring::mZeroTickStickOut),
    Number<Ring>("intensity_ring_inner_diameter", &Ring::mInnerDiameter),
    Number<Ring>("intensity_ring_outer_diameter", &Ring::mOuterDiameter),
    Number<Ring>("intensity_ring_NIMBO_opacity", &Ring::mLightingEffectsOpacity),
    Colour<Ring>("intensity_ring_edge_color", &Ring::mEdgeColor),
    Colour<Ring>("intensity_ring_edge_color_highlight", &Ring::mEdgeColorHighlight),
    Colour<Ring>("intensity_ring_background_color", &Ring::mBackgroundColor),
    Colour<Ring>("intensity_ring_background_color_highlight", &Ring::mBackgroundColorHighlight),
    Colour<Ring>("intensity_ring_meter_positive_color", &Ring::mPositiveMeterColor),
    Colour<Ring>("intensity_ring_meter_positive_color_highlight",
                 &Ring::mPositiveMeterColorHighlight),
    Colour<Ring>("intensity_ring_meter_negative_color", &Ring::mNegativeMeterColor),
    Colour<Ring>("intensity_ring_meter_negative_color_highlight",
                 &Ring::mNegativeMeterColorHighlight),
};

using Embova = EmbovaControlStyleSheet;
// A Pair row stands for two keys, so its highlight key does not appear in the table:
// "extrude_arrow_color_outline" also covers "extrude_arrow_color_outline_highlight". Some keys,
// such as "rotator_triangle_handle_pixel_size", also occur in the ring's table; they do not clash,
// as each sheet reads from its own element.
const Key<Embova> kEmbovaKeys[] = {
    Number<Embova>("widget_area_size_pixels", &Embova::mWidgetAreaSize),
    Pair<Embova>("bend_fill_color", &Embova::mBendFill),
    Pair<Embova>("bend_outline_color", &Embova::mBendOutline),
    Colour<Embova>("background_wash_color", &Embova::mBackgroundWash),
    Pair<Embova>("twist_full_ring_color", &Embova::mTwistFullRing),
    Pair<Embova>("twist_degree_ring_color", &Embova::mTwistDegreeRing),
    Pair<Embova>("twist_ring_outline_color", &Embova::mTwistRingOutline),
    Pair<Embova>("twist_rotator_triangle_outline_color", &Embova::mTwistRotatorOutline),
    Pair<Embova>("extrude_arrow_color", &Embova::mExtrudeArrow),
    Pair<Embova>("extrude_arrow_color_outline", &Embova::mExtrudeArrowOutline),
    Pair<Embova>("extrude_background_color", &Embova::mExtrudeBackground),
    Pair<Embova>("taper_fill_color", &Embova::mTaperFill),
    Pair<Embova>("taper_wireframe_color", &Embova::mTaperWireframe),
    Pair<Embova>("bevel_icon_fill_color", &Embova::mBevelIconFill),
    Pair<Embova>("bevel_icon_base_fill_color", &Embova::mBevelIconBaseFill),
    Pair<Embova>("bevel_icon_outline_color", &Embova::mBevelIconOutline),
    Pair<Embova>("bevel_full_ring_color", &Embova::mBevelFullRing),
    Pair<Embova>("bevel_degree_ring_color", &Embova::mBevelDegreeRing),
    Pair<Embova>("bevel_ring_outline_color", &Embova::mBevelRingOutline),
    Pair<Embova>("bevel_rotator_triangle_outline_color", &Embova::mBevelRotatorOutline),
    Pair<Embova>("inflate_icon_fill_color", &Embova::mInflateIconFill),
    Pair<Embova>("inflate_icon_base_fill_color", &Embova::mInflateIconBaseFill),
    Pair<Embova>("inflate_icon_outline_color", &Embova::mInflateIconOutline),
    Pair<Embova>("inflate_full_ring_color", &Embova::mInflateFullRing),
    Pair<Embova>("inflate_degree_ring_color", &Embova::mInflateDegreeRing),
    Pair<Embova>("inflate_ring_outline_color", &Embova::mInflateRingOutline),
    Pair<Embova>("inflate_rotator_triangle_outline_color", &Embova::mInflateRotatorOutline),
    Number<Embova>("rotator_triangle_handle_pixel_size", &Embova::mRotatorHandleSize),
    Number<Embova>("zero_tick_stick_out_pixel_size", &Embova::mZeroTickStickOut),
    PointKey<Embova>("twist_ring_center_point", &Embova::mTwistRingCenter),
    Number<Embova>("twist_ring_outer_diameter", &Embova::mTwistRingOuterDiameter),
    Number<Embova>("twist_ring_inner_diameter", &Embova::mTwistRingInnerDiameter),
    PointKey<Embova>("bend_icon_position", &Embova::mBendIconPosition),
    Number<Embova>("bend_icon_size", &Embova::mBendIconSize),
    PointKey<Embova>("shear_icon_position", &Embova::mShearIconPosition),
    Number<Embova>("shear_icon_size", &Embova::mShearIconSize),
    PointKey<Embova>("taper_icon_position", &Embova::mTaperIconPosition),
    Number<Embova>("taper_icon_size", &Embova::mTaperIconSize),
    PointKey<Embova>("bevel_width_icon_position", &Embova::mBevelWidthIconPosition),
    Number<Embova>("bevel_width_icon_size", &Embova::mBevelWidthIconSize),
    PointKey<Embova>("inflate_strength_icon_position", &Embova::mInflateStrengthIconPosition),
    Number<Embova>("inflate_strength_icon_size", &Embova::mInflateStrengthIconSize),
    PointKey<Embova>("bevel_ring_center_point", &Embova::mBevelRingCenter),
    Number<Embova>("bevel_ring_outer_diameter", &Embova::mBevelRingOuterDiameter),
    Number<Embova>("bevel_ring_inner_diameter", &Embova::mBevelRingInnerDiameter),
    PointKey<Embova>("inflate_ring_center_point", &Embova::mInflateRingCenter),
    Number<Embova>("inflate_ring_outer_diameter", &Embova::mInflateRingOuterDiameter),
    Number<Embova>("inflate_ring_inner_diameter", &Embova::mInflateRingInnerDiameter),
    // The host's documents give one key for both stroke offsets.
    PointKey<Embova>("horizontal_arrow_stroke_pixel_offset", &Embova::mHorizontalStrokeOffset),
    PointKey<Embova>("horizontal_arrow_stroke_pixel_offset", &Embova::mVerticalStrokeOffset),
    Number<Embova>("taper_inner_quad_scaledown_factor", &Embova::mTaperInnerQuadScaledownFactor),
    Number<Embova>("extrude_arrow_pixel_size", &Embova::mExtrudeArrowPixelSize),
    Number<Embova>("fade_inactive_control_opacity", &Embova::mFadeInactiveControlOpacity),
    Flag<Embova>("fade_wash_opacity", &Embova::mFadeWashOpacity),
};

// Keeps red, green and blue and replaces the fourth component, so the alpha of the colour passed
// in has no effect.
gml::Vector4f WithAlpha(const gml::Vector4f& rgb, float alpha) {
    return gml::Vector4f(rgb.x(), rgb.y(), rgb.z(), alpha);
}

}  // namespace

// The colour fields have no initialisers of their own, so this call gives them their first values.
// A virtual call made in a constructor runs this class's version, even when the object being built
// is of a derived class.
LightIntensityRingStyleSheet::LightIntensityRingStyleSheet(KivXMLDocProvider* provider)
    : KivWidgetColorScheme(provider) {
    InitializeDefaultScheme();
}

// The numbers repeat the member initialisers in the header, and since the constructor calls this,
// the values here are the ones that count. The runtime value angle and vector are left alone, so a
// reload does not reset them.
void LightIntensityRingStyleSheet::InitializeDefaultScheme() {
    mBaseSize = 120.0f;
    mRotatorHandleSize = 15.0f;
    mZeroTickStickOut = 5.0f;
    mInnerDiameter = 77.0f;
    mOuterDiameter = 96.0f;
    mLightingEffectsOpacity = 1.0f;
    // Edge and background share black and both meters share white; in each case the highlight is
    // the same colour with alpha raised from 0.4 to 1.
    mEdgeColor = mBackgroundColor = gml::Vector4f(0, 0, 0, 0.4f);
    mEdgeColorHighlight = mBackgroundColorHighlight = gml::Vector4f(0, 0, 0, 1);
    mPositiveMeterColor = mNegativeMeterColor = gml::Vector4f(1, 1, 1, 0.4f);
    mPositiveMeterColorHighlight = mNegativeMeterColorHighlight = gml::Vector4f(1, 1, 1, 1);
}

bool LightIntensityRingStyleSheet::LoadScheme(const char* documentName) {
    // Resetting before the lookup discards whatever an earlier load had set. When the element is
    // missing, the sheet therefore holds pure defaults and not a mix of old and new values.
    InitializeDefaultScheme();
    const TiXmlElement* group =
        GetParamGroupXMLElement(kKivIntensityRingSheetElement, documentName);
    if (group == nullptr) return false;
    ReadKeys(*this, kRingKeys, std::size(kRingKeys), group);
    return true;
}

// Uses the same element name and table as LoadScheme, so that a saved element can be found and
// read back by it.
TiXmlElement LightIntensityRingStyleSheet::CreateXMLElement() const {
    TiXmlElement group(kKivIntensityRingSheetElement);
    WriteKeys(*this, kRingKeys, std::size(kRingKeys), group);
    return group;
}

// As with the ring sheet, the colours, pairs and points have no initialisers in the header and get
// their first values from this call.
EmbovaControlStyleSheet::EmbovaControlStyleSheet(KivXMLDocProvider* provider)
    : KivWidgetColorScheme(provider) {
    InitializeDefaultScheme();
}

// Sets each field that has a row in kEmbovaKeys; a new row needs a default here as well, or a
// reload would keep the old value when the key is absent. The angles and mShowShearIcon are
// runtime fields and keep their values.
void EmbovaControlStyleSheet::InitializeDefaultScheme() {
    // Channels are given as fractions of 8-bit values, so cyan's red of 204 / 255 is 0.8. The
    // alpha of 1 in these base colours is replaced wherever they go through the pair helper below.
    const gml::Vector4f orange(250.0f / 256.0f, 175.0f / 256.0f, 64.0f / 256.0f, 1.0f);
    const gml::Vector4f cyan(204.0f / 255.0f, 239.0f / 255.0f, 252.0f / 255.0f, 1.0f);
    const gml::Vector4f blue(82.0f / 255.0f, 99.0f / 255.0f, 243.0f / 255.0f, 1.0f);
    const gml::Vector4f night(20.0f / 255.0f, 20.0f / 255.0f, 50.0f / 255.0f, 1.0f);
    const gml::Vector4f slate(135.0f / 255.0f, 176.0f / 255.0f, 189.0f / 255.0f, 1.0f);
    const gml::Vector4f black(0, 0, 0, 1), white(1, 1, 1, 1);
    // Builds both halves from one base colour, which differ only in alpha: pair(black, 0.5f, 1.0f)
    // gives black at half alpha and opaque black as its highlight.
    const auto pair = [](const gml::Vector4f& c, float normal, float highlight) {
        return KivColorPair{WithAlpha(c, normal), WithAlpha(c, highlight)};
    };
    mWidgetAreaSize = 256.0f;
    // A normal alpha of 0 keeps the orange components but makes the colour fully transparent,
    // while its highlight is opaque. The extrude background and the taper fill use the same pair.
    mBendFill = pair(orange, 0.0f, 1.0f);
    mBendOutline = pair(black, 0.5f, 1.0f);
    mBackgroundWash = gml::Vector4f(1, 1, 1, 0.15f);
    mTwistFullRing = pair(cyan, 0.5f, 1.0f);
    mTwistDegreeRing = pair(blue, 0.5f, 1.0f);
    mTwistRingOutline = pair(night, 0.65f, 1.0f);
    // Both alphas are 1, so normal and highlight are equal and this colour does not change between
    // the two by default.
    mTwistRotatorOutline = pair(white, 1.0f, 1.0f);
    mExtrudeArrow = pair(slate, 0.85f, 1.0f);
    mExtrudeArrowOutline = pair(black, 0.85f, 1.0f);
    mExtrudeBackground = pair(orange, 0.0f, 1.0f);
    mTaperFill = pair(orange, 0.0f, 1.0f);
    mTaperWireframe = pair(black, 0.85f, 1.0f);
    mBevelIconFill = pair(orange, 0.85f, 1.0f);
    // This pair and its inflate twin are the only ones whose highlight stays translucent, at 0.45.
    mBevelIconBaseFill = pair(white, 0.25f, 0.45f);
    mBevelIconOutline = pair(black, 0.85f, 1.0f);
    mBevelFullRing = pair(cyan, 0.85f, 1.0f);
    mBevelDegreeRing = pair(blue, 0.85f, 1.0f);
    mBevelRingOutline = pair(night, 0.85f, 1.0f);
    mBevelRotatorOutline = pair(white, 1.0f, 1.0f);
    mInflateIconFill = pair(orange, 0.85f, 1.0f);
    mInflateIconBaseFill = pair(white, 0.25f, 0.45f);
    mInflateIconOutline = pair(black, 0.75f, 1.0f);
    mInflateFullRing = pair(cyan, 0.85f, 1.0f);
    mInflateDegreeRing = pair(blue, 0.85f, 1.0f);
    mInflateRingOutline = pair(night, 0.85f, 1.0f);
    mInflateRotatorOutline = pair(white, 1.0f, 1.0f);
    mRotatorHandleSize = 15.0f;
    mZeroTickStickOut = 5.0f;
    // Positions are points with z = 0, held in Vector4f fields. The bevel and inflate rings
    // further down have the same diameters as this one and lie 15 to either side of its centre in
    // x, at 75 and 105.
    mTwistRingCenter = gml::Point(90, 90, 0);
    mTwistRingOuterDiameter = 96.0f;
    mTwistRingInnerDiameter = 77.0f;
    mBendIconPosition = gml::Point(86, 60, 0);
    mBendIconSize = 14.0f;
    // Shear has the same default position and size as bend, so the two icons coincide unless the
    // document moves one of them.
    mShearIconPosition = gml::Point(86, 60, 0);
    mShearIconSize = 14.0f;
    mTaperIconPosition = gml::Point(90, 112, 0);
    mTaperIconSize = 12.0f;
    // The bevel and inflate icons are placed symmetrically about x = 90, at 70 and 110, in line
    // with the twist ring's centre.
    mBevelWidthIconPosition = gml::Point(70, 90, 0);
    mBevelWidthIconSize = 20.0f;
    mInflateStrengthIconPosition = gml::Point(110, 90, 0);
    mInflateStrengthIconSize = 20.0f;
    mBevelRingCenter = gml::Point(75, 90, 0);
    mBevelRingOuterDiameter = 96.0f;
    mBevelRingInnerDiameter = 77.0f;
    mInflateRingCenter = gml::Point(105, 90, 0);
    mInflateRingOuterDiameter = 96.0f;
    mInflateRingInnerDiameter = 77.0f;
    // The two offsets get equal defaults, in keeping with the single key that loads both;
    // different values here would become equal as soon as a document gave that key.
    mHorizontalStrokeOffset = gml::Point(1, 1, 0);
    mVerticalStrokeOffset = gml::Point(1, 1, 0);
    mTaperInnerQuadScaledownFactor = 0.55f;
    mExtrudeArrowPixelSize = 22.0f;
    mFadeInactiveControlOpacity = 0.25f;
    mFadeWashOpacity = true;
}

bool EmbovaControlStyleSheet::LoadScheme(const char* documentName) {
    // The defaults must come before ReadKeys, which would otherwise have its values overwritten,
    // and before the early return, so that a false result still leaves a full set of defaults.
    InitializeDefaultScheme();
    const TiXmlElement* group =
        GetParamGroupXMLElement(kKivEmbovaControlSheetElement, documentName);
    if (group == nullptr) return false;
    ReadKeys(*this, kEmbovaKeys, std::size(kEmbovaKeys), group);
    return true;
}

// The stroke offset key has two rows, so it is written twice, first with the horizontal and then
// with the vertical value. Angles and the shear flag have no rows and are not part of the element.
TiXmlElement EmbovaControlStyleSheet::CreateXMLElement() const {
    TiXmlElement group(kKivEmbovaControlSheetElement);
    WriteKeys(*this, kEmbovaKeys, std::size(kEmbovaKeys), group);
    return group;
}
