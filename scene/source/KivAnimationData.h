#pragma once
// One animation track of a key frame: a list element (KivList header) with an owned array
// of samples, 792 bytes from the engine allocator.

#include <cstddef>
#include <cstdint>

#include "scene/source/KivAnimationSample.h"
#include "scene/source/KivList.h"

// The animation types; each owns one track slot of a key frame (KivKeyFrame). Types 3 to
// 20 and 22 are the host's tracks.
enum class KivAnimType : int32_t {
    Rotation = 0,
    Translation = 1,
    Scale = 2,
    TrackHolder = 21,  // a holder with a list of any number of tracks
};

inline constexpr int kKivAnimTypeCount = 23;  // 0 to 22

struct KivAnimationData {
    KivList list;      // name and next track
    int32_t type = 0;  // the KivAnimType given at creation
    int32_t sampleCount = 0;
    KivAnimationSample* samples = nullptr;  // owned, or null
    uint8_t hostData280[512] = {};
};
static_assert(sizeof(KivAnimationData) == 792);
static_assert(offsetof(KivAnimationData, list) == 0);
static_assert(offsetof(KivAnimationData, type) == 264);
static_assert(offsetof(KivAnimationData, sampleCount) == 268);
static_assert(offsetof(KivAnimationData, samples) == 272);
static_assert(offsetof(KivAnimationData, hostData280) == 280);
