#pragma once
// One node of the instance hierarchy as the scene tree build sees it: a snapshot of a render
// tree node, taken on the preparing thread before the build starts, so that the build (which
// may run subtrees on several threads) reads plain data and never makes the render tree
// compute anything. An instance's node carries its transformed mesh's triangle tree; a group's
// node lists its children, consecutive, in the group's child order.

#include <cstdint>

#include "engine/quor/src/DataStructs/QuorBBox.h"

namespace Quor {

struct TriTreeNode;

struct SceneBuildNode {
    BBox mBounds;          // world box
    int32_t mnWeight = 0;  // triangles below
    int32_t mnChildCount = 0;
    const TriTreeNode* mpTriTree = nullptr;  // null for a group
    const SceneBuildNode* mpChildren = nullptr;

    bool isInstance() const { return mpTriTree != nullptr; }
};

}  // namespace Quor
