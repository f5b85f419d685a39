#pragma once
// The surface-detail settings of a 3D-print (geometry) preview, a host record the render
// state points to while the host shows such a preview. It starts with three flags; the
// rest of the record is the host's and is not read.

#include <cstddef>
#include <cstdint>

struct KivSurfaceDetailSettings {
    uint8_t enabled = 0;
    uint8_t detailSwitch1 = 0;  // the surface shader's second preview flag
    uint8_t detailSwitch2 = 0;  // the surface shader's first preview flag
    uint8_t hostData3 = 0;
};
static_assert(sizeof(KivSurfaceDetailSettings) == 4);
static_assert(offsetof(KivSurfaceDetailSettings, enabled) == 0);
static_assert(offsetof(KivSurfaceDetailSettings, detailSwitch1) == 1);
static_assert(offsetof(KivSurfaceDetailSettings, detailSwitch2) == 2);
static_assert(offsetof(KivSurfaceDetailSettings, hostData3) == 3);
