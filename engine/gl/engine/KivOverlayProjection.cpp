/*
 * Assigns a fresh projection state, then clears its bytes, padding and non-zero defaults included.
 */
#include "engine/gl/engine/KivOverlayProjection.h"

#include <cstring>

void KivOverlayProjection::ZeroControls() {
    fControlsProjectionState = KivOverlayProjectionState();
    std::memset(static_cast<void*>(&fControlsProjectionState), 0,
                sizeof(KivOverlayProjectionState));
}
