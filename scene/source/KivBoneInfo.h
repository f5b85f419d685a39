#pragma once
// The bone pose of one display-list placement: the current matrix of each of at most 200
// bones, the flags that ask the bounding-box code to recompute the skinned boxes, and the
// time stamp of the pose (hashed by the bone data source, compared by the ray tracer
// bridge). Owned by the host.

#include <cstddef>
#include <cstdint>

#include "base/math/KivValueTypes.h"

inline constexpr int kKivMaxNodeBones = 200;

struct KivDisplayListNode;

struct KivBoneInfo {
    KivDisplayListNode* rootBone = nullptr;               // the skeleton's root joint node, or null
    KivLegacyMatrix boneMatrices[kKivMaxNodeBones] = {};  // bone i at 8 + 64·i
    uint8_t recalculatePerBoneBoxes = 0;
    uint8_t recalculatePrecisely = 0;  // from the deformed vertices
    uint8_t recalculateApproximately = 0;
    uint8_t reserved12811[5] = {};
    uint64_t timestamp = 0;
};
static_assert(sizeof(KivBoneInfo) == 12824);
static_assert(offsetof(KivBoneInfo, rootBone) == 0);
static_assert(offsetof(KivBoneInfo, boneMatrices) == 8);
static_assert(offsetof(KivBoneInfo, recalculatePerBoneBoxes) == 12808);
static_assert(offsetof(KivBoneInfo, recalculatePrecisely) == 12809);
static_assert(offsetof(KivBoneInfo, recalculateApproximately) == 12810);
static_assert(offsetof(KivBoneInfo, reserved12811) == 12811);
static_assert(offsetof(KivBoneInfo, timestamp) == 12816);
