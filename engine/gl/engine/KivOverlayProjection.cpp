#include "engine/gl/engine/KivOverlayProjection.h"

#include <cstring>

void KivOverlayProjection::ZeroControls() {
    controls = KivOverlayProjectionState();
    std::memset(static_cast<void*>(&controls), 0, sizeof(KivOverlayProjectionState));
}
