#pragma once
// One sample of an animation track, one per frame index, 580 bytes. The value is a
// translation, a scale or a rotation axis, depending on the track; a rotation is the
// angle (radians) about that axis unless the quaternion is given.

#include <cstddef>
#include <cstdint>

#include "base/math/KivValueTypes.h"

struct KivAnimationSample {
    uint8_t hostData0[28] = {};
    float angle = 0.0f;  // radians, for rotation samples given as angle and axis
    uint8_t hostData32[4] = {};
    float value[3] = {};          // translation, scale or rotation axis
    uint8_t quaternionGiven = 0;  // the rotation is the quaternion
    uint8_t reserved49[3] = {};
    KivQuat quaternion = {0.0f, 0.0f, 0.0f, 0.0f};  // w, x, y, z
    uint8_t hostData68[512] = {};
};
static_assert(sizeof(KivAnimationSample) == 580);
static_assert(offsetof(KivAnimationSample, hostData0) == 0);
static_assert(offsetof(KivAnimationSample, angle) == 28);
static_assert(offsetof(KivAnimationSample, hostData32) == 32);
static_assert(offsetof(KivAnimationSample, value) == 36);
static_assert(offsetof(KivAnimationSample, quaternionGiven) == 48);
static_assert(offsetof(KivAnimationSample, reserved49) == 49);
static_assert(offsetof(KivAnimationSample, quaternion) == 52);
static_assert(offsetof(KivAnimationSample, hostData68) == 68);
