#pragma once
// One node of the host's placement tree. A node places one object of the scene with a
// complete world matrix (legacy row-vector matrix, translation in row 3; no parent matrix
// is applied on top) and carries the per-placement state the scene's records do not hold.
// Children form a list through firstChild and nextSibling. The engine only walks and
// reads the tree; the node, its object, blocks and properties belong to the host.
//
// A group node whose isJoint byte is set is a joint of a rig: its object pointer is then
// the joint's name and its position the translation of its matrix.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "base/math/KivValueTypes.h"
#include "scene/source/KivBoneInfo.h"
#include "scene/source/KivMorphInfo.h"
#include "scene/source/KivNodeProperties.h"

struct KivCamera;
struct KivLight;
struct KivMesh;

// The walks pass over any other kind without acting on it.
enum class KivNodeKind : uint32_t {
    Group = 2,
    Mesh = 3,
    Light = 4,
    Camera = 5,
};

// The render-pass mask of a mesh placement.
struct KivRenderPassMask {
    static constexpr uint32_t NotDrawn = 1;  // not drawn as a surface
    static constexpr uint32_t ShadowCaster = 2;
    static constexpr uint32_t ShadowCatcher = 4;
    static constexpr uint32_t InvisibleShadowCatcher = 8;
    static constexpr uint32_t InvisibleShadowCaster = 16;
};

inline constexpr int kKivNodeUniqueIDLength = 36;

struct KivDisplayListNode {
    KivNodeKind kind = static_cast<KivNodeKind>(0);
    uint8_t reserved4[4] = {};
    // Hashed by the transformation data source and compared by the ray tracer bridge: a
    // change of placement is noticed only when the host changes it.
    uint64_t timestamp = 0;
    union {
        void* object = nullptr;
        KivMesh* mesh;          // kind Mesh
        KivLight* light;        // kind Light
        KivCamera* camera;      // kind Camera
        const char* jointName;  // a joint (kind Group with isJoint set)
    };
    KivLegacyMatrix matrix = {};                 // the complete world placement
    KivBoneInfo* bones = nullptr;                // null: no pose
    KivMorphInfo* morphs = nullptr;              // null: no morph weights
    KivNodeProperties* properties = nullptr;     // null: no overrides
    char uniqueID[kKivNodeUniqueIDLength] = {};  // hashed and compared as exactly 36 bytes
    uint8_t hostData148[2] = {};
    uint8_t isJoint = 0;
    uint8_t hostData151 = 0;
    KivDisplayListNode* firstChild = nullptr;
    KivDisplayListNode* nextSibling = nullptr;
};
static_assert(std::is_trivially_copyable_v<KivDisplayListNode>);  // copied as bytes
static_assert(sizeof(KivDisplayListNode) == 168);
static_assert(offsetof(KivDisplayListNode, kind) == 0);
static_assert(offsetof(KivDisplayListNode, reserved4) == 4);
static_assert(offsetof(KivDisplayListNode, timestamp) == 8);
static_assert(offsetof(KivDisplayListNode, object) == 16);
static_assert(offsetof(KivDisplayListNode, mesh) == 16);
static_assert(offsetof(KivDisplayListNode, light) == 16);
static_assert(offsetof(KivDisplayListNode, camera) == 16);
static_assert(offsetof(KivDisplayListNode, jointName) == 16);
static_assert(offsetof(KivDisplayListNode, matrix) == 24);
static_assert(offsetof(KivDisplayListNode, bones) == 88);
static_assert(offsetof(KivDisplayListNode, morphs) == 96);
static_assert(offsetof(KivDisplayListNode, properties) == 104);
static_assert(offsetof(KivDisplayListNode, uniqueID) == 112);
static_assert(offsetof(KivDisplayListNode, hostData148) == 148);
static_assert(offsetof(KivDisplayListNode, isJoint) == 150);
static_assert(offsetof(KivDisplayListNode, hostData151) == 151);
static_assert(offsetof(KivDisplayListNode, firstChild) == 152);
static_assert(offsetof(KivDisplayListNode, nextSibling) == 160);
