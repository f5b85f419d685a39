#pragma once
// One bone of a skinned mesh: its name, the vertices it moves with their weights, its two
// matrices and its bounding box. The mesh holds its bones as one array, 440 bytes each, and
// owns every weight array (engine allocator). The per-placement pose is the display-list
// node's KivBoneInfo, not this record.

#include <cstddef>
#include <cstdint>

#include "base/math/KivValueTypes.h"

// One influence of a bone: a vertex of the mesh and the bone's weight on it.
struct KivBoneWeight {
    int32_t vertex = 0;
    float weight = 0.0f;
};
static_assert(sizeof(KivBoneWeight) == 8);
static_assert(offsetof(KivBoneWeight, vertex) == 0);
static_assert(offsetof(KivBoneWeight, weight) == 4);

struct KivBone {
    char name[256] = {};
    int32_t weightCount = 0;
    uint8_t reserved260[4] = {};
    KivBoneWeight* weights = nullptr;  // weightCount of them, owned
    KivLegacyMatrix matrixA = {};      // the host's; stored and copied
    KivLegacyMatrix matrixB = {};      // the host's; stored and copied
    KivBoundingBox boundingBox = {};   // written by the bone-box code; copies leave it out
    uint8_t reserved436[4] = {};
};
static_assert(sizeof(KivBone) == 440);
static_assert(offsetof(KivBone, name) == 0);
static_assert(offsetof(KivBone, weightCount) == 256);
static_assert(offsetof(KivBone, reserved260) == 260);
static_assert(offsetof(KivBone, weights) == 264);
static_assert(offsetof(KivBone, matrixA) == 272);
static_assert(offsetof(KivBone, matrixB) == 336);
static_assert(offsetof(KivBone, boundingBox) == 400);
static_assert(offsetof(KivBone, reserved436) == 436);
