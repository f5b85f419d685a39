#include "engine/gl/engine/KivOverlayColorLooks.h"

void KivOverlayColorLooks::TakeFrom(const KivOverlayColorSchemes& schemes) {
    if (const GroundPlaneWidgetColorScheme* ground = schemes.mGroundPlane.get())
        groundPlane = ground->mLook;
    if (const MaterialOverlayColorScheme* material = schemes.mMaterialOverlay.get()) {
        for (int c = 0; c < 4; ++c) {
            materials.selected[c] = material->mSelectedMaterialColor[c];
            materials.unselected[c] = material->mUnselectedMaterialColor[c];
            materials.hovered[c] = material->mHoveredMaterialColor[c];
        }
    }
}
