#pragma once
// The extrusion constraints of one object, a host record the overlay settings point to:
// the object's matrix, its constraint polylines and the constraint point that places the
// extrusion control. The record's size is ours; the host's other bytes are not read.

#include <cstddef>
#include <cstdint>

#include "base/math/KivValueTypes.h"
#include "state/source/KivMeshConstraint.h"

struct KivMeshConstraintsData {
    KivLegacyMatrix matrix = {};
    uint8_t hostData64[32] = {};
    uint64_t constraintCount = 0;
    uint8_t hostData104[16] = {};
    KivMeshConstraint* constraints = nullptr;
    // The constraint point: its three coordinates lie 12 bytes apart.
    float pointX = 0.0f;
    uint8_t hostData132[8] = {};
    float pointY = 0.0f;
    uint8_t hostData144[8] = {};
    float pointZ = 0.0f;
    uint8_t hostData156[4] = {};
};
static_assert(sizeof(KivMeshConstraintsData) == 160);
static_assert(offsetof(KivMeshConstraintsData, matrix) == 0);
static_assert(offsetof(KivMeshConstraintsData, hostData64) == 64);
static_assert(offsetof(KivMeshConstraintsData, constraintCount) == 96);
static_assert(offsetof(KivMeshConstraintsData, hostData104) == 104);
static_assert(offsetof(KivMeshConstraintsData, constraints) == 120);
static_assert(offsetof(KivMeshConstraintsData, pointX) == 128);
static_assert(offsetof(KivMeshConstraintsData, hostData132) == 132);
static_assert(offsetof(KivMeshConstraintsData, pointY) == 140);
static_assert(offsetof(KivMeshConstraintsData, hostData144) == 144);
static_assert(offsetof(KivMeshConstraintsData, pointZ) == 152);
static_assert(offsetof(KivMeshConstraintsData, hostData156) == 156);
