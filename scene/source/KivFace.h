#pragma once
// One polygon of a mesh: its corners' indices into the mesh's vertex, normal, colour and UV
// arrays, its material, its three half-edge references and its tessellation. Faces lie in
// one array of the mesh, 96 bytes each, zero-filled when the array is made. An attribute
// index array may be the very vertex index array (one index per corner for all
// attributes); such an alias is released once, with the vertex indices.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "scene/source/KivEdge.h"

// Bits of KivFace::flags. The other bits are the host's and are carried along.
struct KivFaceFlags {
    static constexpr uint32_t Visible = 64;  // bit 6
};

struct KivFace {
    int32_t cornerCount = 0;
    uint8_t reserved4[4] = {};
    int32_t* vertexIndices = nullptr;  // one per corner
    uint32_t flags = 0;                // KivFaceFlags
    uint32_t hostWord = 0;             // carried by copies and triangulation
    int32_t materialIndex = 0;         // into the display list's (and scene's) materials
    uint8_t reserved28[4] = {};
    int32_t* normalIndices = nullptr;  // per corner, null, or the vertex index array
    int32_t* colorIndices = nullptr;   // per corner, null, or the vertex index array
    int32_t* uvIndices = nullptr;      // per corner, null, or the vertex index array
    // Edge k runs from corner k to corner k + 1; a reference whose low 31 bits are all set
    // is unset (KivHalfEdgeIndex::Unset).
    KivHalfEdgeIndexT halfEdges[3] = {};
    float normal[3] = {};  // unit face normal, set by mesh preparation
    uint8_t reserved80[4] = {};
    int32_t tessellationTriangleCount = 0;          // 0: not tessellated
    int32_t (*tessellationTriangles)[3] = nullptr;  // corner positions of this face
};
static_assert(std::is_trivially_copyable_v<KivFace>);  // copied as bytes
static_assert(sizeof(KivFace) == 96);
static_assert(offsetof(KivFace, cornerCount) == 0);
static_assert(offsetof(KivFace, reserved4) == 4);
static_assert(offsetof(KivFace, vertexIndices) == 8);
static_assert(offsetof(KivFace, flags) == 16);
static_assert(offsetof(KivFace, hostWord) == 20);
static_assert(offsetof(KivFace, materialIndex) == 24);
static_assert(offsetof(KivFace, reserved28) == 28);
static_assert(offsetof(KivFace, normalIndices) == 32);
static_assert(offsetof(KivFace, colorIndices) == 40);
static_assert(offsetof(KivFace, uvIndices) == 48);
static_assert(offsetof(KivFace, halfEdges) == 56);
static_assert(offsetof(KivFace, normal) == 68);
static_assert(offsetof(KivFace, reserved80) == 80);
static_assert(offsetof(KivFace, tessellationTriangleCount) == 84);
static_assert(offsetof(KivFace, tessellationTriangles) == 88);
