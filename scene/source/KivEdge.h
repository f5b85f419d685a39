#pragma once
// A mesh's edge list, built by the half-edge builder of mesh preparation: one KivEdge per
// unique edge, holding the two half-edges that run along it, one for each attached face.
// A half-edge is named by a KivHalfEdgeIndexT: bit 30 set means none, bit 31 selects the
// half (0 first, 1 second) and the low 30 bits are the edge index. The opposite of a
// half-edge is the other half of its edge, when that half is present.

#include <cstddef>
#include <cstdint>

using KivHalfEdgeIndexT = uint32_t;

struct KivHalfEdgeIndex {
    static constexpr uint32_t None = 1u << 30;
    static constexpr uint32_t SecondHalf = 1u << 31;
    static constexpr uint32_t EdgeMask = (1u << 30) - 1;  // the edge index
    static constexpr uint32_t Unset = 0x7fffffffu;        // low 31 bits: a face's unset reference
};

struct KivHalfEdge {
    KivHalfEdgeIndexT self = 0;  // this half-edge's own index
    uint8_t present = 0;         // non-zero when this half-edge exists
    uint8_t reserved5[3] = {};
    uint32_t origin = 0;             // vertex index
    uint32_t destination = 0;        // vertex index
    uint32_t face = 0;               // face index
    KivHalfEdgeIndexT next = 0;      // next half-edge around the face
    KivHalfEdgeIndexT previous = 0;  // previous half-edge around the face
};
static_assert(sizeof(KivHalfEdge) == 28);
static_assert(offsetof(KivHalfEdge, self) == 0);
static_assert(offsetof(KivHalfEdge, present) == 4);
static_assert(offsetof(KivHalfEdge, reserved5) == 5);
static_assert(offsetof(KivHalfEdge, origin) == 8);
static_assert(offsetof(KivHalfEdge, destination) == 12);
static_assert(offsetof(KivHalfEdge, face) == 16);
static_assert(offsetof(KivHalfEdge, next) == 20);
static_assert(offsetof(KivHalfEdge, previous) == 24);

struct KivEdge {
    KivHalfEdge halves[2];      // the faces attached: the sum of the two present bytes
    float builderValue = 0.0f;  // stored with the edge by the half-edge builder
    uint8_t textureSeam = 0;    // 1: a border edge or the UVs of its faces differ along it
    uint8_t reserved61[3] = {};
};
static_assert(sizeof(KivEdge) == 64);
static_assert(offsetof(KivEdge, halves) == 0);
static_assert(offsetof(KivEdge, builderValue) == 56);
static_assert(offsetof(KivEdge, textureSeam) == 60);
static_assert(offsetof(KivEdge, reserved61) == 61);
