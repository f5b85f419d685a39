#pragma once
// One printer material of the host's print settings, 96,576 bytes. Of it the engine reads
// only the volume-noise (surface-detail) parameters.

#include <cstddef>
#include <cstdint>

#include "state/source/KivVolumeNoiseParameters.h"

struct KivPrinterMaterial {
    uint8_t hostData0[96552] = {};
    KivVolumeNoiseParameters volumeNoise;
    uint8_t hostData96572[4] = {};
};
static_assert(sizeof(KivPrinterMaterial) == 96576);
static_assert(offsetof(KivPrinterMaterial, hostData0) == 0);
static_assert(offsetof(KivPrinterMaterial, volumeNoise) == 96552);
static_assert(offsetof(KivPrinterMaterial, hostData96572) == 96572);
