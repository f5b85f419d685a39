#pragma once
// An element of the scene tree build's object list: a box and what it stands for, with the
// number of triangles that opening it completely yields. The build opens an object (replaces
// it by its parts) only where a split needs finer pieces: a group node by its children, an
// instance node by its mesh's triangle tree, a triangle tree node by its children or, at a
// leaf, by its triangles. A triangle may carry a clipped box: the part of it on one side of a
// split plane.

#include <cstdint>

#include "engine/quor/src/DataStructs/QuorBBox.h"

namespace Quor {

class Triangle;
struct SceneBuildNode;
struct TriTreeNode;

enum BoundedObjectKind : int32_t {
    kBoundedTriangle = 0,
    kBoundedRenderTree = 1,
    kBoundedTriTreeNode = 2,
};

struct BoundedObject {
    BBox mBox;
    const void* mpObject;
    int32_t mnKind;
    int32_t mnWeight;

    Triangle* triangle() const {
        return const_cast<Triangle*>(static_cast<const Triangle*>(mpObject));
    }
    const SceneBuildNode* sceneNode() const { return static_cast<const SceneBuildNode*>(mpObject); }
    const TriTreeNode* triTreeNode() const { return static_cast<const TriTreeNode*>(mpObject); }
};

}  // namespace Quor
