#pragma once
// The colours the overlay draws its ground plane and material highlights with, taken from
// the colour schemes each time they are loaded; the defaults stand until a scheme gives
// them.
//
// A plain record of values owned by the overlay renderer, by value. Host thread only.
// Nothing here fails.

#include "engine/gl/renderer/KivMaterialOverlayColors.h"
#include "ui/source/widgets/KivOverlayColorSchemes.h"
#include "ui/source/widgets/KivOverlayWidgetColorSchemes.h"

struct alignas(16) KivOverlayColorLooks {
    // The looks of the schemes that are loaded; the others stay.
    void TakeFrom(const KivOverlayColorSchemes& schemes);

    GroundPlaneLook groundPlane;
    KivMaterialOverlayColors materials;
};
