#pragma once
// The colours of the material-preview overlay and the material selection that the overlays
// keep. A plain table: the overlays load it from the "material_overlay" element of
// "oncanvascontrols.xml" (built-in defaults when the document or the element is missing)
// and write the selection between frames; the scene renderer only reads them. Host thread
// only.

#include <cstdint>

#include "base/source/KivScopedSetting.h"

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

// gMaterialOverlayColorScheme, gSelectedMaterialIDs, gSelectedMaterialIDCount and
// gHoveredMaterialID, process-wide and owned here: the colours and the material selection
// that the overlays hand the scene renderer for the length of a material overlay's draw
// (StMaterialOverlaySelection); the renderer's material switch reads them. Outside such a
// draw: no colours, no selection, nothing hovered (-1).
const KivMaterialOverlayColors* KivMaterialOverlayColorScheme();
const int32_t* KivSelectedMaterialIDs();
int32_t KivSelectedMaterialIDCount();
int32_t KivHoveredMaterialID();

struct KivMaterialOverlaySelection {
    const int32_t* ids = nullptr;
    int32_t count = 0;
    int32_t hovered = -1;
    const KivMaterialOverlayColors* scheme = nullptr;
};
KivMaterialOverlaySelection KivCurrentMaterialOverlaySelection();
void KivSetMaterialOverlaySelection(const KivMaterialOverlaySelection& selection);
using StMaterialOverlaySelection =
    KivScopedSetting<&KivCurrentMaterialOverlaySelection, &KivSetMaterialOverlaySelection>;
