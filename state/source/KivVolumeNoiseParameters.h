#pragma once
// The procedural volume-noise parameters of a printer material: a switch and four values,
// handed to the surface shader as "volumeNoiseBumpParams".

#include <cstddef>
#include <cstdint>

struct KivVolumeNoiseParameters {
    uint8_t on = 0;
    uint8_t reserved1[3] = {};
    float values[4] = {};
};
static_assert(sizeof(KivVolumeNoiseParameters) == 20);
static_assert(offsetof(KivVolumeNoiseParameters, on) == 0);
static_assert(offsetof(KivVolumeNoiseParameters, reserved1) == 1);
static_assert(offsetof(KivVolumeNoiseParameters, values) == 4);
