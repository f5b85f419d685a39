#pragma once
// The optional overrides of a display-list placement. The record's size beyond the two
// pointers is ours; the host's other bytes are not read.

#include <cstddef>
#include <cstdint>

#include "scene/source/KivNodeShadowSettings.h"
#include "scene/source/KivNodeVisibility.h"

struct KivNodeProperties {
    uint8_t hostData0[16] = {};
    KivNodeVisibility* visibility = nullptr;  // null: no override
    uint8_t hostData24[8] = {};
    KivNodeShadowSettings* shadow = nullptr;  // null: the mesh's own flags apply
};
static_assert(sizeof(KivNodeProperties) == 40);
static_assert(offsetof(KivNodeProperties, hostData0) == 0);
static_assert(offsetof(KivNodeProperties, visibility) == 16);
static_assert(offsetof(KivNodeProperties, hostData24) == 24);
static_assert(offsetof(KivNodeProperties, shadow) == 32);
