#include "engine/gl/renderer/KivMaterialOverlayColors.h"

#include <tinyxml.h>

#include "base/math/GmlVector.h"
#include "ui/source/widgets/KivWidgetColorScheme.h"
#include "ui/source/widgets/KivXMLDocProvider.h"

namespace {

const KivMaterialOverlayColors* gMaterialOverlayColorScheme = nullptr;
const int32_t* gSelectedMaterialIDs = nullptr;
int32_t gSelectedMaterialIDCount = 0;
int32_t gHoveredMaterialID = -1;

void ReadColour(float (&rgba)[4], const char* key, const TiXmlElement* element) {
    gml::Vector4f colour(rgba[0], rgba[1], rgba[2], rgba[3]);
    if (!GetColorFromXMLElement(colour, key, element)) return;
    for (int c = 0; c < 4; ++c)
        rgba[c] = colour[c];
}

}  // namespace

KivMaterialOverlayColors KivLoadMaterialOverlayColors(KivXMLDocProvider* provider,
                                                      const char* documentName) {
    KivMaterialOverlayColors colours;
    KivWidgetColorScheme reader(provider);
    const TiXmlElement* element =
        reader.GetParamGroupXMLElement(kKivMaterialOverlayElement, documentName);
    ReadColour(colours.selected, "selected_material_color", element);
    ReadColour(colours.unselected, "unselected_material_color", element);
    ReadColour(colours.hovered, "hovered_material_color", element);
    return colours;
}

const KivMaterialOverlayColors* KivMaterialOverlayColorScheme() {
    return gMaterialOverlayColorScheme;
}

const int32_t* KivSelectedMaterialIDs() {
    return gSelectedMaterialIDs;
}

int32_t KivSelectedMaterialIDCount() {
    return gSelectedMaterialIDCount;
}

int32_t KivHoveredMaterialID() {
    return gHoveredMaterialID;
}

KivMaterialOverlaySelection KivCurrentMaterialOverlaySelection() {
    return {gSelectedMaterialIDs, gSelectedMaterialIDCount, gHoveredMaterialID,
            gMaterialOverlayColorScheme};
}

void KivSetMaterialOverlaySelection(const KivMaterialOverlaySelection& selection) {
    gSelectedMaterialIDs = selection.ids;
    gSelectedMaterialIDCount = selection.count;
    gHoveredMaterialID = selection.hovered;
    gMaterialOverlayColorScheme = selection.scheme;
}
