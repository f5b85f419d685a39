/*
 * Keeps the selection and colour table of the current material overlay in four process-wide
 * variables, and converts colours between the overlays' scheme class and the renderer's plain
 * float arrays. The variables can be read singly or together as one KivMaterialOverlaySelection,
 * and are written only together. Loading colours leaves them alone and returns a table by value,
 * which the caller has to keep and pass on itself.
 */
#include "engine/gl/renderer/KivMaterialOverlayColors.h"

#include "base/math/GmlVector.h"
#include "ui/source/widgets/KivOverlayWidgetColorSchemes.h"
#include "ui/source/widgets/KivXMLDocProvider.h"

namespace {

// Borrowed, like the ID array below: only addresses are stored, so both must outlive their stay
// here.
const KivMaterialOverlayColors* gMaterialOverlayColorScheme = nullptr;
const int32_t* gSelectedMaterialIDs = nullptr;
int32_t gSelectedMaterialIDCount = 0;
int32_t gHoveredMaterialID = -1;

gml::Vector4f Vector(const float (&rgba)[4]) {
    return gml::Vector4f(rgba[0], rgba[1], rgba[2], rgba[3]);
}

void Store(float (&rgba)[4], const gml::Vector4f& colour) {
    for (int c = 0; c < 4; ++c)
        rgba[c] = colour[c];
}

}  // namespace

KivMaterialOverlayColors KivMaterialOverlayColorsOf(const MaterialOverlayColorScheme& scheme) {
    KivMaterialOverlayColors colours;
    Store(colours.selected, scheme.mSelectedMaterialColor);
    Store(colours.unselected, scheme.mUnselectedMaterialColor);
    Store(colours.hovered, scheme.mHoveredMaterialColor);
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

// A default-constructed selection clears all four: null, 0, -1 and null.
void KivSetMaterialOverlaySelection(const KivMaterialOverlaySelection& selection) {
    gSelectedMaterialIDs = selection.ids;
    gSelectedMaterialIDCount = selection.count;
    gHoveredMaterialID = selection.hovered;
    gMaterialOverlayColorScheme = selection.scheme;
}

KivMaterialOverlayColors KivLoadMaterialOverlayColors(KivXMLDocProvider* provider,
                                                      const char* documentName,
                                                      const KivMaterialOverlayColors& defaults) {
    MaterialOverlayColorScheme scheme(provider);
    // The defaults go in before LoadScheme, so that a colour the document lacks keeps its default;
    // assigned afterwards, they would overwrite the loaded ones.
    scheme.mSelectedMaterialColor = Vector(defaults.selected);
    scheme.mUnselectedMaterialColor = Vector(defaults.unselected);
    scheme.mHoveredMaterialColor = Vector(defaults.hovered);
    scheme.LoadScheme(documentName);
    return KivMaterialOverlayColorsOf(scheme);
}
