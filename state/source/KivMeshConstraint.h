#pragma once
// One extrusion constraint of a KivMeshConstraintsData: a polyline of points, 88 bytes,
// laid out by the host.

#include <cstddef>
#include <cstdint>

struct KivMeshConstraint {
    uint8_t closed = 0;
    uint8_t active = 0;  // inactive constraints project to the marker -1,000,000
    uint8_t reserved2[2] = {};
    int32_t style = 0;  // 1: stippled while highlighted
    uint64_t pointCount = 0;
    float (*points)[3] = nullptr;  // x, y, z
    uint8_t hostData24[64] = {};
};
static_assert(sizeof(KivMeshConstraint) == 88);
static_assert(offsetof(KivMeshConstraint, closed) == 0);
static_assert(offsetof(KivMeshConstraint, active) == 1);
static_assert(offsetof(KivMeshConstraint, reserved2) == 2);
static_assert(offsetof(KivMeshConstraint, style) == 4);
static_assert(offsetof(KivMeshConstraint, pointCount) == 8);
static_assert(offsetof(KivMeshConstraint, points) == 16);
static_assert(offsetof(KivMeshConstraint, hostData24) == 24);
