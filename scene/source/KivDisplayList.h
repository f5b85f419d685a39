#pragma once
// The host's placement tree for one 3D layer and the scene's materials in the order that
// material indices refer to (material count = materials.size()). The engine walks the tree
// breadth first, siblings in list order, and never changes its shape. The record's size and
// the place of the changed flag are ours; the host's other bytes are not read.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "scene/source/KivDisplayListNode.h"

struct KivMaterial;

struct KivDisplayList {
    uint8_t changed = 0;  // the host changed the list since the last call
    uint8_t hostData1[7] = {};
    KivDisplayListNode* root = nullptr;
    std::vector<KivMaterial*> materials;  // begin at 16, end at 24
};
static_assert(sizeof(KivDisplayList) == 40);
static_assert(offsetof(KivDisplayList, changed) == 0);
static_assert(offsetof(KivDisplayList, hostData1) == 1);
static_assert(offsetof(KivDisplayList, root) == 8);
static_assert(offsetof(KivDisplayList, materials) == 16);
