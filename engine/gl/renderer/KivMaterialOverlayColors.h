#pragma once
// The colours of the material-preview overlay and the material selection that the overlays
// keep. A plain table: the overlays load it from the "material_overlay" element of
// "oncanvascontrols.xml" (built-in defaults when the document or the element is missing)
// and write the selection between frames; the scene renderer only reads them. Host thread
// only.

#include <cstdint>

class KivXMLDocProvider;
class MaterialOverlayColorScheme;

struct KivMaterialOverlayColors {
    float selected[4] = {1.0f, 0.55f, 0.0f, 0.5f};
    float unselected[4] = {0.3f, 0.3f, 0.3f, 0.35f};
    float hovered[4] = {1.0f, 0.85f, 0.3f, 0.35f};
};

// The colours of the overlays' scheme as the table the renderer reads.
KivMaterialOverlayColors KivMaterialOverlayColorsOf(const MaterialOverlayColorScheme& scheme);

// The defaults, with each of "selected_material_color", "unselected_material_color" and
// "hovered_material_color" that the document's "material_overlay" element gives replacing
// its default; read as the overlays' scheme reads them.
KivMaterialOverlayColors KivLoadMaterialOverlayColors(
    KivXMLDocProvider* provider, const char* documentName,
    const KivMaterialOverlayColors& defaults = KivMaterialOverlayColors{});

// Null until the overlays have loaded the colours.
extern const KivMaterialOverlayColors* gMaterialOverlayColorScheme;
extern const int32_t* gSelectedMaterialIDs;
extern int32_t gSelectedMaterialIDCount;
extern int32_t gHoveredMaterialID;
