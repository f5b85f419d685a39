/*
 * Two constant tables tie XML keys to slot numbers and fallback colours, and setting defaults,
 * loading and saving all loop over those tables, so the three stay in step when a row changes.
 * Both loaders write the full defaults before they look for their element, which leaves a complete
 * record even when they return false. The create functions walk the rows in table order and return
 * a new element by value. No state is kept between calls; results go into the caller's record or
 * the returned element.
 */
#include "ui/source/widgets/KivWidgetColorSchemes.h"

#include "ui/source/widgets/KivWidgetColorScheme.h"

namespace {

// The tables below copy these colours, and objects at namespace scope are initialised in order of
// definition, so they must stay above the tables.
const gml::Vector4f kClear(0, 0, 0, 0);
const gml::Vector4f kWhite(1, 1, 1, 1);
const gml::Vector4f kRed(1, 0, 0, 1);
const gml::Vector4f kGreen(0, 1, 0, 1);
const gml::Vector4f kBlue(0, 0, 1, 1);
const gml::Vector4f kCyan(0, 1, 1, 1);
const gml::Vector4f kYellow(1, 1, 0, 1);

// A spot key, the slots it names and their default; slots no key names keep kClear but for
// 42 to 44.
struct SpotKey {
    const char* key;
    int firstSlot;
    int slotCount;
    const int* slots;  // or consecutive from firstSlot when null
    gml::Vector4f fallback;
};
// The cone side colours sit in slots that are not consecutive, hence the explicit lists. Each
// hotspot slot is its falloff counterpart plus 12, for example 7 and 19.
constexpr int kFalloffSideSlots[] = {1, 2, 3, 4, 7, 8};
constexpr int kHotspotSideSlots[] = {13, 14, 15, 16, 19, 20};
const SpotKey kSpotKeys[] = {
    {"faloff_cone_side_line_color", 0, 6, kFalloffSideSlots, kWhite},
    {"no_attenuation_outer_coil_color", 5, 1, nullptr, kRed},
    {"light_source_coil_color", 6, 1, nullptr, kGreen},
    {"attenuation_inner_coil_color", 11, 1, nullptr, kGreen},
    {"attenuation_outer_coil_color", 12, 1, nullptr, kCyan},
    {"hotspot_cone_side_line_color", 0, 6, kHotspotSideSlots, kWhite},
    {"hotspot_control_point_color", 23, 4, nullptr, kYellow},
    {"faloff_control_point_color", 27, 4, nullptr, kYellow},
    {"cone_plane_intersection_color", 31, 1, nullptr, kGreen},
    {"cone_plane_hotspot_intersection_color", 32, 1, nullptr, kBlue},
    {"intersection_ellipse_center_point_color", 33, 1, nullptr, kRed},
    {"intersection_ellipse_long_axis_control_color", 34, 1, nullptr, kBlue},
    {"intersection_ellipse_short_axis_control_color", 35, 1, nullptr, kGreen},
    {"intersection_ellipse_skirt_color", 36, 1, nullptr, gml::Vector4f(0, 1, 0, 0.4f)},
    {"center_line_color", 37, 1, nullptr, kWhite},
    {"faloff_cone_side_line_color_selected", 38, 1, nullptr, kBlue},
    {"hotspot_cone_side_line_color_selected", 39, 1, nullptr, kBlue},
    {"attenuation_coil_color_selected", 40, 1, nullptr, gml::Vector4f(0, 0, 1, 0.15f)},
    {"control_point_color_selected", 41, 1, nullptr, kWhite},
};
constexpr const char* kConePixelSizeKey = "unselected_cone_pixel_size";

// Turns the i-th slot of a row into an index of mColors: i = 2 gives 25 for
// "hotspot_control_point_color" (23 + 2) and 3 for the falloff side list. Nothing checks the
// range, so i must be below slotCount and the result below kColorCount.
int SlotOf(const SpotKey& k, int i) {
    return k.slots != nullptr ? k.slots[i] : k.firstSlot + i;
}

struct PointKey {
    const char* key;
    int slot;
    gml::Vector4f fallback;
    bool defaultFirst;  // a missing or malformed value restores the default
};
const gml::Vector4f kCoilGrey(0.8f, 0.8f, 0.8f, 1.0f);
// Slot 2 has no row because it holds the pixel radius. The three inner coil keys each fill two
// slots, 3 to 5 and again 6 to 8, so a load looks up each of them twice.
const PointKey kPointKeys[] = {
    {"selection_color", 0, kYellow, false},
    {"small_light_sphere_color", 1, kYellow, false},
    {"xy_inner_coil_color", 3, kCoilGrey, false},
    {"yz_inner_coil_color", 4, kCoilGrey, false},
    {"xz_inner_coil_color", 5, kCoilGrey, false},
    {"xy_inner_coil_color", 6, kCoilGrey, false},
    {"yz_inner_coil_color", 7, kCoilGrey, false},
    {"xz_inner_coil_color", 8, kCoilGrey, false},
    {"control_point_color_selected", 9, kYellow, false},
    {"nimbo_center_point_color", 10, gml::Vector4f(0.8f, 0.2f, 0, 1), true},
    {"nimbo_outer_intersection_color", 11, kBlue, true},
    {"nimbo_outer_control_point_color", 12, gml::Vector4f(0, 0.8f, 0.2f, 1), true},
    {"nimbo_inner_intersection_color", 13, kBlue, true},
    {"nimbo_inner_control_point_color", 14, gml::Vector4f(0, 0.2f, 0.8f, 1), true},
};
constexpr const char* kPixelRadiusKey = "small_light_sphere_pixel_radius";
constexpr float kDefaultPixelRadius = 25.0f;

void ApplySpotDefaults(SpotLightWidgetColorScheme& scheme) {
    // Clearing comes first, since it would otherwise wipe the keyed defaults. Slots such as 0, 9
    // and 10, which no row names, end up as kClear.
    for (gml::Vector4f& colour : scheme.mColors)
        colour = kClear;
    for (const SpotKey& k : kSpotKeys)
        for (int i = 0; i < k.slotCount; ++i)
            scheme.mColors[SlotOf(k, i)] = k.fallback;
    scheme.mColors[42] = kRed;
    scheme.mColors[43] = kGreen;
    scheme.mColors[44] = kBlue;
    scheme.mUnselectedConePixelSize = 30.0f;
}

}  // namespace

void InitializeSpotLightSchemeWithDefaultValues(SpotLightWidgetColorScheme&) {}

bool LoadCustomSpotlightColorScheme(SpotLightWidgetColorScheme& scheme, KivXMLDocProvider* provider,
                                    const char* documentName) {
    ApplySpotDefaults(scheme);
    const TiXmlElement* group =
        KivGetParamGroupXMLElement(provider, kKivSpotLightSchemeElement, documentName);
    if (group == nullptr) return false;
    for (const SpotKey& k : kSpotKeys) {
        // Reading into a local, seeded with the row's first default, means that a failed read
        // leaves every slot of the row untouched.
        gml::Vector4f colour = scheme.mColors[SlotOf(k, 0)];
        if (!GetColorFromXMLElement(colour, k.key, group)) continue;
        for (int i = 0; i < k.slotCount; ++i)
            scheme.mColors[SlotOf(k, i)] = colour;
    }
    GetFloatValueFromXMLElement(scheme.mUnselectedConePixelSize, kConePixelSizeKey, group);
    return true;
}

TiXmlElement CreateSpotLightColorSchemeXMLElement(const SpotLightWidgetColorScheme& scheme) {
    TiXmlElement group(kKivSpotLightSchemeElement);
    // A row with six slots yields six children of the same name, 35 colour children in all. Slots
    // without a key, 42 to 44 among them, are not written.
    for (const SpotKey& k : kSpotKeys)
        for (int i = 0; i < k.slotCount; ++i)
            AddColorValueToXMLParentNode(scheme.mColors[SlotOf(k, i)], k.key, &group);
    AddFloatValueToXMLParentNode(scheme.mUnselectedConePixelSize, kConePixelSizeKey, &group);
    return group;
}

void InitializePointLightSchemeWithDefaultValues(PointLightWidgetColorScheme& scheme) {
    // The rows cover slots 0, 1 and 3 to 14; SetPixelRadius then fills slot 2, so all 15 are set.
    for (const PointKey& k : kPointKeys)
        scheme.mSlots[k.slot] = k.fallback;
    scheme.SetPixelRadius(kDefaultPixelRadius);
}

bool LoadPointLightCustomizationScheme(PointLightWidgetColorScheme& scheme,
                                       KivXMLDocProvider* provider, const char* documentName) {
    InitializePointLightSchemeWithDefaultValues(scheme);
    const TiXmlElement* group =
        KivGetParamGroupXMLElement(provider, kKivPointLightSchemeElement, documentName);
    if (group == nullptr) return false;
    for (const PointKey& k : kPointKeys) {
        if (k.defaultFirst)
            GetColorFromXMLElementWithDefault(scheme.mSlots[k.slot], k.fallback, k.key, group);
        else
            GetColorFromXMLElement(scheme.mSlots[k.slot], k.key, group);
    }
    // The radius is stored as the x of a vector, so it is read into a local float and stored again
    // through SetPixelRadius, only when the read succeeds.
    float radius = scheme.PixelRadius();
    if (GetFloatValueFromXMLElement(radius, kPixelRadiusKey, group)) scheme.SetPixelRadius(radius);
    return true;
}

TiXmlElement CreatePointLightColorSchemeXMLElement(const PointLightWidgetColorScheme& scheme) {
    TiXmlElement group(kKivPointLightSchemeElement);
    for (const PointKey& k : kPointKeys)
        AddColorValueToXMLParentNode(scheme.mSlots[k.slot], k.key, &group);
    AddFloatValueToXMLParentNode(scheme.PixelRadius(), kPixelRadiusKey, &group);
    return group;
}
