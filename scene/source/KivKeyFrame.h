#pragma once
// A key frame: an element of the scene's key-frame list (KivList header), 1,128 bytes from
// the engine allocator. It ties an object (by name) into a node hierarchy and carries a
// pivot, a base matrix and up to 25 animation track slots. Each animation type owns one
// slot; the slots lie in this order, which is neither the type order nor the copy order.
// The key frame owns its tracks, their samples, the track holder and the preservation.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "base/math/KivValueTypes.h"
#include "scene/source/KivAnimationData.h"
#include "scene/source/KivAnimationTrackHolder.h"
#include "scene/source/KivList.h"
#include "scene/source/KivPreservation.h"

enum class KivKeyFrameKind : int32_t {
    Plain = 1,
    SkeletonGroup = 7,
};

inline constexpr uint32_t kKivNoParentNode = 65535;

struct KivKeyFrame {
    KivList list;               // key-frame name and next key frame
    char objectName[256] = {};  // the mesh the key frame belongs to
    uint32_t nodeID = 0;
    uint32_t parentNodeID = 0;  // kKivNoParentNode: no parent
    uint8_t hostData528[8] = {};
    float pivot[3] = {};
    uint8_t pivotSet = 0;
    uint8_t baseMatrixSet = 0;
    uint8_t reserved550[2] = {};
    KivLegacyMatrix baseMatrix = {};
    int32_t hostValue616 = 0;
    KivKeyFrameKind kind = KivKeyFrameKind::Plain;
    int32_t skeletonGroup = 0;  // 1 marks the key frame grouping the skeleton meshes
    uint8_t hostData628[36] = {};
    // The track slots, one list of exactly one track each unless noted.
    KivAnimationData* translationTrack = nullptr;  // type 1
    KivAnimationData* rotationTrack = nullptr;     // type 0
    KivAnimationData* scaleTrack = nullptr;        // type 2
    KivAnimationData* track4 = nullptr;
    KivAnimationData* track19 = nullptr;
    KivAnimationData* track5 = nullptr;
    KivAnimationData* track3 = nullptr;
    KivAnimationData* tracks6To18[13] = {};  // type 6 first
    KivAnimationData* track20 = nullptr;
    KivAnimationData* untypedTracks[2] = {};         // belong to no type; released, not copied
    KivAnimationTrackHolder* trackHolder = nullptr;  // type 21
    KivAnimationData* track22 = nullptr;
    KivPreservation* preservation = nullptr;
    uint64_t runtimeWord872 = 0;  // the host's; cleared, never released
    uint64_t runtimeWord880 = 0;  // the host's; cleared, never released
    char uniqueID[36] = {};       // compared over 36 characters
    uint8_t hostData924[40] = {};
    // All zeros means none; scene transformation and scaling test, set and clear it.
    KivLegacyMatrix secondaryMatrix = {};
    uint8_t hostData1028[100] = {};
};
static_assert(std::is_trivially_copyable_v<KivKeyFrame>);  // copied as bytes
static_assert(sizeof(KivKeyFrame) == 1128);
static_assert(offsetof(KivKeyFrame, list) == 0);
static_assert(offsetof(KivKeyFrame, objectName) == 264);
static_assert(offsetof(KivKeyFrame, nodeID) == 520);
static_assert(offsetof(KivKeyFrame, parentNodeID) == 524);
static_assert(offsetof(KivKeyFrame, hostData528) == 528);
static_assert(offsetof(KivKeyFrame, pivot) == 536);
static_assert(offsetof(KivKeyFrame, pivotSet) == 548);
static_assert(offsetof(KivKeyFrame, baseMatrixSet) == 549);
static_assert(offsetof(KivKeyFrame, reserved550) == 550);
static_assert(offsetof(KivKeyFrame, baseMatrix) == 552);
static_assert(offsetof(KivKeyFrame, hostValue616) == 616);
static_assert(offsetof(KivKeyFrame, kind) == 620);
static_assert(offsetof(KivKeyFrame, skeletonGroup) == 624);
static_assert(offsetof(KivKeyFrame, hostData628) == 628);
static_assert(offsetof(KivKeyFrame, translationTrack) == 664);
static_assert(offsetof(KivKeyFrame, rotationTrack) == 672);
static_assert(offsetof(KivKeyFrame, scaleTrack) == 680);
static_assert(offsetof(KivKeyFrame, track4) == 688);
static_assert(offsetof(KivKeyFrame, track19) == 696);
static_assert(offsetof(KivKeyFrame, track5) == 704);
static_assert(offsetof(KivKeyFrame, track3) == 712);
static_assert(offsetof(KivKeyFrame, tracks6To18) == 720);
static_assert(offsetof(KivKeyFrame, track20) == 824);
static_assert(offsetof(KivKeyFrame, untypedTracks) == 832);
static_assert(offsetof(KivKeyFrame, trackHolder) == 848);
static_assert(offsetof(KivKeyFrame, track22) == 856);
static_assert(offsetof(KivKeyFrame, preservation) == 864);
static_assert(offsetof(KivKeyFrame, runtimeWord872) == 872);
static_assert(offsetof(KivKeyFrame, runtimeWord880) == 880);
static_assert(offsetof(KivKeyFrame, uniqueID) == 888);
static_assert(offsetof(KivKeyFrame, hostData924) == 924);
static_assert(offsetof(KivKeyFrame, secondaryMatrix) == 964);
static_assert(offsetof(KivKeyFrame, hostData1028) == 1028);
