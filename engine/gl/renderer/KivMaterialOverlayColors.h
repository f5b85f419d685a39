#pragma once
// The colours of the material-preview overlay and the material selection that the overlays
// keep. A plain table: the overlays load it from the "material_overlay" element of
// "oncanvascontrols.xml" (built-in defaults when the document or the element is missing)
// and write the selection between frames; the scene renderer only reads them. Host thread
// only.

#include <cstdint>

class KivXMLDocProvider;

struct KivMaterialOverlayColors {
    float selected[4] = {1.0f, 0.55f, 0.0f, 0.5f};
    float unselected[4] = {0.3f, 0.3f, 0.3f, 0.35f};
    float hovered[4] = {1.0f, 0.85f, 0.3f, 0.35f};
};

inline constexpr const char* kKivMaterialOverlayElement = "material_overlay";

// The defaults, with each of "selected_material_color", "unselected_material_color" and
// "hovered_material_color" that the document's element gives replacing its default.
KivMaterialOverlayColors KivLoadMaterialOverlayColors(KivXMLDocProvider* provider,
                                                      const char* documentName);

// Null until the overlays have loaded the colours.
extern const KivMaterialOverlayColors* gMaterialOverlayColorScheme;
extern const int32_t* gSelectedMaterialIDs;
extern int32_t gSelectedMaterialIDCount;
extern int32_t gHoveredMaterialID;
