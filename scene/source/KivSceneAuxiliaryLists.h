#pragma once
// The scene's auxiliary record: four lists of plain 264-byte name elements, owned by the
// scene and released with it. The host fills them; the engine keeps and releases them.

#include <cstddef>
#include <cstdint>

#include "scene/source/KivList.h"

struct KivSceneAuxiliaryLists {
    uint8_t hostData0[8] = {};
    KivList* list8 = nullptr;
    uint8_t hostData16[8] = {};
    KivList* list24 = nullptr;
    uint8_t hostData32[8] = {};
    KivList* list40 = nullptr;
    uint8_t hostData48[8] = {};
    KivList* list56 = nullptr;
};
static_assert(sizeof(KivSceneAuxiliaryLists) == 64);
static_assert(offsetof(KivSceneAuxiliaryLists, hostData0) == 0);
static_assert(offsetof(KivSceneAuxiliaryLists, list8) == 8);
static_assert(offsetof(KivSceneAuxiliaryLists, hostData16) == 16);
static_assert(offsetof(KivSceneAuxiliaryLists, list24) == 24);
static_assert(offsetof(KivSceneAuxiliaryLists, hostData32) == 32);
static_assert(offsetof(KivSceneAuxiliaryLists, list40) == 40);
static_assert(offsetof(KivSceneAuxiliaryLists, hostData48) == 48);
static_assert(offsetof(KivSceneAuxiliaryLists, list56) == 56);
