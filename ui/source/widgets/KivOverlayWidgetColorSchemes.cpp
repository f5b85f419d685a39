/*
 * Fills three widget schemes with built-in values, lets the matching elements of a style document
 * replace them key by key, and writes them out again under the same keys. Each LoadScheme finds
 * its group through the base class and passes it to the free readers, which leave a member alone
 * when its key is absent, so the defaults must be in place before loading. The ground plane's load
 * goes on to a second top-level element and builds a linked list of lights from it, which the
 * object owns until its destructor. That list takes no part in the written element.
 */
#include "ui/source/widgets/KivOverlayWidgetColorSchemes.h"

#include "base/math/KivLegacyPosition.h"
#include "base/math/KivValueTypes.h"
#include "scene/source/KivLight.h"
#include "scene/source/KivLightPlacement.h"
#include "scene/source/KivLightRecord.h"
#include "scene/source/KivSceneLists.h"

namespace {

constexpr float kChannel = 255.0f;
// The print-preview lights' shadow softness is given in tenths.
constexpr float kSoftnessScale = 10.0f;

// TinyXML stores into value only when the attribute exists and starts with a readable number, so
// the fallback survives both failures and the result code can be ignored.
double NumberAttribute(const TiXmlElement& element, const char* name, double fallback) {
    double value = fallback;
    element.QueryDoubleAttribute(name, &value);
    return value;
}

}  // namespace

GroundPlaneWidgetColorScheme::GroundPlaneWidgetColorScheme(KivXMLDocProvider* provider)
    : KivWidgetColorScheme(provider) {
    InitializeDefaultScheme();
}

GroundPlaneWidgetColorScheme::~GroundPlaneWidgetColorScheme() {
    if (mPrintPreviewLights == nullptr) return;
    KivList* list = &mPrintPreviewLights->list;  // a light begins with its list link
    // The call is given the address of the local pointer, so the member still holds the old head
    // afterwards and has to be cleared by hand.
    KivListDelete(&list);
    mPrintPreviewLights = nullptr;
}

void GroundPlaneWidgetColorScheme::InitializeDefaultScheme() {
    // Assigning a fresh value brings back the initialisers of GroundPlaneLook. The light list is
    // not touched, so a reset keeps the lights already loaded.
    mLook = GroundPlaneLook{};
}

bool GroundPlaneWidgetColorScheme::LoadScheme(const char* documentName) {
    const TiXmlElement* group = GetParamGroupXMLElement(kKivGroundPlaneSchemeElement, documentName);
    if (group == nullptr) return false;
    GetColorFromXMLElement(mLook.xColor, "x_color", group);
    GetColorFromXMLElement(mLook.yColor, "y_color", group);
    GetColorFromXMLElement(mLook.zColor, "z_color", group);
    // A width whose text is not a number becomes 0 here, whereas a malformed colour component
    // leaves the whole colour as it was.
    GetFloatValueFromXMLElement(mLook.lineWidth, "line_width", group);
    GetFloatValueFromXMLElement(mLook.axisWidth, "axis_width", group);
    GetFloatValueFromXMLElement(mLook.gridSpacingFactor, "grid_spacing_factor", group);
    GetColorFromXMLElement(mLook.colorFactor, "color_factor", group);
    GetFloatValueFromXMLElement(mLook.farOpacity, "far_opacity", group);
    GetColorFromXMLElement(mLook.hiddenLinesColorFactor, "hidden_lines_color_factor", group);
    GetColorFromXMLElement(mLook.buildVolumeColorOpacity, "build_volume_color_opacity", group);
    const TiXmlElement* lights =
        GetParamGroupXMLElement(kKivPrintPreviewLightsElement, documentName);
    // By now mLook already holds the document's values, so false does not mean that nothing
    // changed: a document with just the ground_plane element still alters the look.
    if (lights == nullptr) return false;
    LoadPrintPreviewLights(*lights);
    return true;
}

void GroundPlaneWidgetColorScheme::LoadPrintPreviewLights(const TiXmlElement& lights) {
    // Only element children describe lights: a comment or text among them is not one, and
    // must not fail the host's call.
    for (const TiXmlElement* child = lights.FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        KivPosition position;
        position.rotX = static_cast<float>(NumberAttribute(*child, "AngleX", 0.0));
        position.rotY = static_cast<float>(NumberAttribute(*child, "AngleY", 0.0));
        position.rotZ = static_cast<float>(NumberAttribute(*child, "AngleZ", 0.0));
        const float r = static_cast<float>(NumberAttribute(*child, "R", 1.0));
        const float g = static_cast<float>(NumberAttribute(*child, "G", 1.0));
        const float b = static_cast<float>(NumberAttribute(*child, "B", 1.0));
        const float brightness = static_cast<float>(NumberAttribute(*child, "Brightness", 1.0));
        int castsShadow = 0;
        child->QueryIntAttribute("CastsShadow", &castsShadow);
        const float softness = static_cast<float>(NumberAttribute(*child, "ShadowSoftness", 0.0));
        KivLight* light = KivAddInfiniteLight(&mPrintPreviewLights, 0, 0, 1, r / kChannel,
                                              g / kChannel, b / kChannel, false, brightness, 0.0f);
        // A light that could not be created is skipped, and the remaining children are still read.
        if (light == nullptr) continue;
        // The orientation has to be written before the next call, which works out position and
        // target from that matrix; light is both its source and its destination.
        KivPositionToMatrix(&position, light->orientation);
        KivComputeLightPositionAndTargetFromOrientationMatrix(light, light);
        light->castsShadows = castsShadow;
        light->shadowSoftness = softness * kSoftnessScale;
    }
}

TiXmlElement GroundPlaneWidgetColorScheme::CreateXMLElement() const {
    // The keys have to match those in LoadScheme. Colours go out as whole bytes, so the default
    // 0.1 in hiddenLinesColorFactor is written as 26 and would read back as about 0.102.
    TiXmlElement group(kKivGroundPlaneSchemeElement);
    AddColorValueToXMLParentNode(mLook.xColor, "x_color", &group);
    AddColorValueToXMLParentNode(mLook.yColor, "y_color", &group);
    AddColorValueToXMLParentNode(mLook.zColor, "z_color", &group);
    AddFloatValueToXMLParentNode(mLook.lineWidth, "line_width", &group);
    AddFloatValueToXMLParentNode(mLook.axisWidth, "axis_width", &group);
    AddFloatValueToXMLParentNode(mLook.gridSpacingFactor, "grid_spacing_factor", &group);
    AddColorValueToXMLParentNode(mLook.colorFactor, "color_factor", &group);
    AddFloatValueToXMLParentNode(mLook.farOpacity, "far_opacity", &group);
    AddColorValueToXMLParentNode(mLook.hiddenLinesColorFactor, "hidden_lines_color_factor", &group);
    AddColorValueToXMLParentNode(mLook.buildVolumeColorOpacity, "build_volume_color_opacity",
                                 &group);
    return group;
}

// No reset is needed here because the member's initialiser already gives 0.7.
// InitializeDefaultScheme repeats that number, so the two have to change together.
ImageBasedLightWidgetColorScheme::ImageBasedLightWidgetColorScheme(KivXMLDocProvider* provider)
    : KivWidgetColorScheme(provider) {}

bool ImageBasedLightWidgetColorScheme::LoadScheme(const char* documentName) {
    const TiXmlElement* group =
        GetParamGroupXMLElement(kKivImageBasedLightSchemeElement, documentName);
    if (group == nullptr) return false;
    GetFloatValueFromXMLElement(mBackgroundOpacity, "background_opacity", group);
    return true;
}

TiXmlElement ImageBasedLightWidgetColorScheme::CreateXMLElement() const {
    TiXmlElement group(kKivImageBasedLightSchemeElement);
    AddFloatValueToXMLParentNode(mBackgroundOpacity, "background_opacity", &group);
    return group;
}

MaterialOverlayColorScheme::MaterialOverlayColorScheme(KivXMLDocProvider* provider)
    : KivWidgetColorScheme(provider) {
    // The three colours have no initialisers in the class, so this call gives them their defaults.
    InitializeDefaultScheme();
}

void MaterialOverlayColorScheme::InitializeDefaultScheme() {
    mSelectedMaterialColor = gml::Vector4f(0, 0, 0, 0);
    mUnselectedMaterialColor = gml::Vector4f(1, 1, 1, 0.3f);
    mHoveredMaterialColor = gml::Vector4f(1, 1, 1, 0.3f);
}

bool MaterialOverlayColorScheme::LoadScheme(const char* documentName) {
    const TiXmlElement* group =
        GetParamGroupXMLElement(kKivMaterialOverlaySchemeElement, documentName);
    if (group == nullptr) return false;
    GetColorFromXMLElement(mSelectedMaterialColor, "selected_material_color", group);
    GetColorFromXMLElement(mUnselectedMaterialColor, "unselected_material_color", group);
    GetColorFromXMLElement(mHoveredMaterialColor, "hovered_material_color", group);
    // True says that the element was found, even if none of the three colours in it could be read.
    return true;
}

TiXmlElement MaterialOverlayColorScheme::CreateXMLElement() const {
    TiXmlElement group(kKivMaterialOverlaySchemeElement);
    AddColorValueToXMLParentNode(mSelectedMaterialColor, "selected_material_color", &group);
    AddColorValueToXMLParentNode(mUnselectedMaterialColor, "unselected_material_color", &group);
    AddColorValueToXMLParentNode(mHoveredMaterialColor, "hovered_material_color", &group);
    return group;
}
