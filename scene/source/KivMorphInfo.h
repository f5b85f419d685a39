#pragma once
// The morph weights of one display-list placement: one record per morph target of the
// mesh, in the mesh's order, room for 50, then the time stamp of the weights (hashed by the
// morph data source, compared by the ray tracer bridge). The renderers receive the block's
// address as the weight array. Owned by the host.

#include <cstddef>
#include <cstdint>

inline constexpr int kKivMaxNodeMorphs = 50;

// The weight of one morph target, with the target's name.
struct KivMorphWeight {
    char name[256] = {};
    float weight = 0.0f;
};
static_assert(sizeof(KivMorphWeight) == 260);
static_assert(offsetof(KivMorphWeight, name) == 0);
static_assert(offsetof(KivMorphWeight, weight) == 256);

struct KivMorphInfo {
    KivMorphWeight weights[kKivMaxNodeMorphs];  // record i at 260·i
    uint64_t timestamp = 0;
};
static_assert(sizeof(KivMorphInfo) == 13008);
static_assert(offsetof(KivMorphInfo, weights) == 0);
static_assert(offsetof(KivMorphInfo, timestamp) == 13000);
