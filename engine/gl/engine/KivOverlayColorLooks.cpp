/*
 * Tests each scheme pointer on its own, so the ground plane and the materials can be refreshed
 * independently.
 */
#include "engine/gl/engine/KivOverlayColorLooks.h"

void KivOverlayColorLooks::TakeFrom(const KivOverlayColorSchemes& schemes) {
    if (const GroundPlaneWidgetColorScheme* ground = schemes.mGroundPlane.get())
        groundPlane = ground->mLook;
    if (const MaterialOverlayColorScheme* material = schemes.mMaterialOverlay.get())
        materials = KivMaterialOverlayColorsOf(*material);
}
