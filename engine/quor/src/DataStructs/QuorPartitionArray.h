#pragma once
// The scene tree build's object list with the state of its sweep. Nodes still to be built own
// consecutive ranges of mObjects; since the builder finishes a node's upper range before its
// lower one, everything after the range of the node being built belongs to finished subtrees,
// and the node cuts the list back to its end before it opens, partitions or fills.

#include "engine/quor/src/Core/QuorGrowableArray.h"
#include "engine/quor/src/DataStructs/QuorBoundedObject.h"
#include "engine/quor/src/DataStructs/QuorTreeSAH.h"

namespace Quor {

struct PartitionArray {
    GrowableArray<BoundedObject> mObjects;
    // A node whose largest extent is at most this is never split.
    float mfMinExtent = 0.0f;
    ITreeSAH mSAH;
};

}  // namespace Quor
