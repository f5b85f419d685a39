#pragma once
// The records of the scene tree build: one per node still to be built, and the split chosen
// for the node being decided.

#include <cstdint>

#include "engine/quor/src/DataStructs/QuorBBox.h"

namespace Quor {

template <class Leaf>
struct ITreeBuildNode {
    BBox mBBox;           // the node's region: its parent's region cut at a split value
    BBox mObjectBox;      // the union of its objects' boxes
    int32_t mnBegin = 0;  // its objects are mObjects[mnBegin .. mnEnd − 1]
    int32_t mnEnd = 0;
    int32_t mnBadSplits = 0;
    int32_t mnDepth = 0;
    int32_t mnWeight = 0;
};

struct SplitRecord {
    BBox mObjectBoundsLeft;
    BBox mObjectBoundsRight;
    int32_t mnAxis = 0;
    float mfCost = 0.0f;
    float mfSplitPos = 0.0f;
    float mfSplit0 = 0.0f;  // written into the inner node
    float mfSplit1 = 0.0f;
    int32_t mnSplitIndex = 0;  // the first object of the upper side
    int32_t mnLeftWeight = 0;
    int32_t mnRightWeight = 0;
    bool mbPlanarLeft = false;  // objects in the plane go to child 0
    bool mbForced = false;      // partitioned by halving the object list
    bool mbBad = false;         // accepted but expensive: both children become leaves
};

}  // namespace Quor
