#pragma once
// The track slot of animation type 21 holds this 16-byte holder instead of a single
// track: a host value and a list of any number of KivAnimationData elements.

#include <cstddef>
#include <cstdint>

#include "scene/source/KivList.h"

struct KivAnimationTrackHolder {
    int32_t value = 0;
    uint8_t reserved4[4] = {};
    KivList* tracks = nullptr;  // elements are KivAnimationData
};
static_assert(sizeof(KivAnimationTrackHolder) == 16);
static_assert(offsetof(KivAnimationTrackHolder, value) == 0);
static_assert(offsetof(KivAnimationTrackHolder, reserved4) == 4);
static_assert(offsetof(KivAnimationTrackHolder, tracks) == 8);
