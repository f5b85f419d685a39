#pragma once
// The host's extrusion control record, named in the overlay settings: which page of the
// extrusion control is shown and its three angles. The overlays copy it every frame.

#include <cstddef>
#include <cstdint>

struct KivExtrusionControlRecord {
    int32_t page = 0;           // 0: not shown; 2: bevel and inflate; other: deformation
    float twistAngle = 0.0f;    // degrees
    float bevelAngle = 0.0f;    // degrees
    float inflateAngle = 0.0f;  // degrees
    uint8_t hostData16[4] = {};
    uint8_t showShearIcon = 0;
    uint8_t followActiveControl = 0;  // fade every control but the hovered one
    uint8_t hostData22[2] = {};
};
static_assert(sizeof(KivExtrusionControlRecord) == 24);
static_assert(offsetof(KivExtrusionControlRecord, page) == 0);
static_assert(offsetof(KivExtrusionControlRecord, twistAngle) == 4);
static_assert(offsetof(KivExtrusionControlRecord, bevelAngle) == 8);
static_assert(offsetof(KivExtrusionControlRecord, inflateAngle) == 12);
static_assert(offsetof(KivExtrusionControlRecord, hostData16) == 16);
static_assert(offsetof(KivExtrusionControlRecord, showShearIcon) == 20);
static_assert(offsetof(KivExtrusionControlRecord, followActiveControl) == 21);
static_assert(offsetof(KivExtrusionControlRecord, hostData22) == 22);
