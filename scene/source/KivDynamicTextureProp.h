#pragma once
// What is known about the UV coordinates that use a texture map, taken under the map's
// current transformation: four flags and the UV ranges. The default range (minima 1e12,
// maxima -1e12) is empty and sets neither range flag. 24 bytes; a material holds one per
// map and one for the whole material.

#include <cstddef>
#include <cstdint>

inline constexpr float kKivEmptyUVRangeMinimum = 1.0e12f;
inline constexpr float kKivEmptyUVRangeMaximum = -1.0e12f;

struct KivDynamicTextureProp {
    uint8_t hostFlag = 0;        // not read
    uint8_t uvsOutOfRange = 0;   // a coordinate lies outside [-0.01, 1.01]
    uint8_t uvSpanTooLarge = 0;  // the u or v range is wider than 1.01
    uint8_t nonUniqueUVs = 0;
    uint8_t discontinuousUVs = 0;
    uint8_t reserved5[3] = {};
    float minU = kKivEmptyUVRangeMinimum;
    float minV = kKivEmptyUVRangeMinimum;
    float maxU = kKivEmptyUVRangeMaximum;
    float maxV = kKivEmptyUVRangeMaximum;
};
static_assert(sizeof(KivDynamicTextureProp) == 24);
static_assert(offsetof(KivDynamicTextureProp, hostFlag) == 0);
static_assert(offsetof(KivDynamicTextureProp, uvsOutOfRange) == 1);
static_assert(offsetof(KivDynamicTextureProp, uvSpanTooLarge) == 2);
static_assert(offsetof(KivDynamicTextureProp, nonUniqueUVs) == 3);
static_assert(offsetof(KivDynamicTextureProp, discontinuousUVs) == 4);
static_assert(offsetof(KivDynamicTextureProp, reserved5) == 5);
static_assert(offsetof(KivDynamicTextureProp, minU) == 8);
static_assert(offsetof(KivDynamicTextureProp, minV) == 12);
static_assert(offsetof(KivDynamicTextureProp, maxU) == 16);
static_assert(offsetof(KivDynamicTextureProp, maxV) == 20);
