#pragma once
// One morph target of a mesh: displacements of positions and of normals. The mesh holds
// its morph targets as one array, 288 bytes each, and owns both delta arrays (engine
// allocator). The per-placement weights are the display-list node's KivMorphInfo.

#include <cstddef>
#include <cstdint>

// One displacement: the vertex (or normal) index and the delta to add.
struct KivMorphDelta {
    uint32_t index = 0;
    float delta[3] = {};
};
static_assert(sizeof(KivMorphDelta) == 16);
static_assert(offsetof(KivMorphDelta, index) == 0);
static_assert(offsetof(KivMorphDelta, delta) == 4);

struct KivMorph {
    char name[256] = {};
    uint32_t hostWord = 0;  // copied
    int32_t positionDeltaCount = 0;
    KivMorphDelta* positionDeltas = nullptr;  // owned
    int32_t normalDeltaCount = 0;
    uint8_t reserved276[4] = {};
    KivMorphDelta* normalDeltas = nullptr;  // owned
};
static_assert(sizeof(KivMorph) == 288);
static_assert(offsetof(KivMorph, name) == 0);
static_assert(offsetof(KivMorph, hostWord) == 256);
static_assert(offsetof(KivMorph, positionDeltaCount) == 260);
static_assert(offsetof(KivMorph, positionDeltas) == 264);
static_assert(offsetof(KivMorph, normalDeltaCount) == 272);
static_assert(offsetof(KivMorph, reserved276) == 276);
static_assert(offsetof(KivMorph, normalDeltas) == 280);
