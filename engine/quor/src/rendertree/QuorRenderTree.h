#pragma once
// The render tree: the expanded, tree-shaped mirror of the instance graph. Every occurrence of
// an instance (an instance used in two groups occurs twice) has its own node, with the world
// matrix of that occurrence, its world box and its triangle count; the node of a geometry
// instance also owns the transformed mesh made for that occurrence and is a leaf, the node of a
// group lists the nodes of the group's children in the group's child order. The instances make
// and link the nodes (QuorGeometryGroupInst.h); the ray query structure builds over the root
// instance's node.
//
// Everything is computed lazily. Changing a transform (updateMatrix) recomputes the matrices of
// the node and its subtree and empties their boxes and those of every ancestor, since their
// union and counts changed too; the next request for a box or a count recomputes it and makes
// a new transformed mesh for each affected mesh occurrence (no refit). An empty box means "not
// computed yet".
//
// A node refers to its instance and its parent by plain pointers. Both are kept valid: a node
// removed from its parent, or whose parent dies, becomes a top node; a node whose instance dies
// is cut loose from it (no instance, no transformed mesh) and counts as an empty group. A node
// never becomes its own ancestor: links that would close a cycle are reported and refused.
//
// Nodes are placed with the aligned placement from the global allocator. They are built and
// updated on the thread that prepares the scene; during rendering they are only read. An update
// realises the meshes below it in three passes: the preparing thread takes every mesh's first
// step in the tree's order (loads, checks, pre-shaders), the meshes then build their own
// arrays, side by side on the worker pool when the caller hands one, and the preparing thread
// takes every mesh's last step (reports) and gathers the boxes and counts, again in order. The
// meshes, boxes and counts come out the same with any pool or none.

#include <cstdint>

#include "base/math/GmlMatrix.h"
#include "engine/quor/src/Core/QuorGrowableArray.h"
#include "engine/quor/src/DataStructs/QuorBBox.h"
#include "engine/quor/src/asset/QuorAlignedPlacement.h"
#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/asset/QuorRefCountedObject.h"

namespace Quor {

class BaseGeometryInst;
class MeshLight;
class TransformedGeometry;
class ThreadLoopGroup;
class TransformedTriMesh;
struct TriTreeNode;

class RenderTree : public RefCountedObject, public GlobalAlignedObject<> {
  public:
    // An unlinked node of inst (which may be null): empty box, identity matrix, count 0.
    explicit RenderTree(BaseGeometryInst* inst);
    ~RenderTree() override;
    RenderTree(const RenderTree&) = delete;
    RenderTree& operator=(const RenderTree&) = delete;

    // Appends child, makes this node its parent and updates its matrix. Refused, with a report
    // and false, for a child that stands for this node's instance or is this node or one of its
    // ancestors, and when the list cannot grow.
    bool addChild(Ref<RenderTree> child);
    // Sets the parent and updates the matrix; refused like addChild. Does not list this node
    // among the parent's children.
    bool setParent(RenderTree* parent);
    // Takes child i out (the last child moves into its place) and leaves it a top node.
    void removeChildAt(int i);

    // Recomputes the matrices of this node and its subtree from their instances' transformers
    // and empties their boxes and those of every ancestor.
    void updateMatrix();
    // Recomputes box, count and, for a geometry instance, the transformed mesh; for a group,
    // those of every node below whose box is empty. With a pool (passed only by the thread
    // that prepares the scene, never from a worker) the meshes build their arrays on it.
    void update(ThreadLoopGroup* pool = nullptr);
    // Each after update(pool) when the box is empty.
    const BBox& getBoundingBox(ThreadLoopGroup* pool = nullptr);
    int getElementCount();
    // The root of the node's transformed mesh's triangle tree; reports and answers null for a
    // node without one.
    const TriTreeNode* getTriMeshTree();

    bool isInstanceOf(const BaseGeometryInst* inst) const { return mpBaseGeomInst == inst; }
    bool isInstanceOf(const Ref<BaseGeometryInst>& inst) const { return isInstanceOf(inst.get()); }
    // The instance's load(); nothing for a node cut loose.
    void load();
    // Writes nothing.
    void print() const {}
    // A geometry instance's node replaces its transformed mesh by a new one for its matrix;
    // other nodes do nothing.
    void createTransformedGeometry();

    // The transformed mesh's answer, or the OR over every child, each being asked.
    bool getShaderIsLightSourceChanged();
    // Hands the light to the transformed mesh, or to every child in order.
    void updateVirtualLights(const Ref<MeshLight>& light);
    // Adds to *below the triangles at or below b on the axis and to *above those at or above a,
    // opening the tree only where a node reaches over the interval and is at least minWidth
    // wide.
    void getElementCounts(int axis, float a, float b, float minWidth, int* below, int* above);

    bool isLeaf() const { return mpTransformedGeometry.get() != nullptr; }
    RenderTree* getParent() const { return mpParent; }
    BaseGeometryInst* getBaseGeometryInst() const { return mpBaseGeomInst; }
    TransformedGeometry* getTransformedGeometry() const { return mpTransformedGeometry.get(); }
    const gml::Matrix4f& getMatrix() const { return mMatrix; }
    int getNumberOfChildren() const { return mChildren.size(); }
    RenderTree* getChild(int i) const { return mChildren[i].get(); }

  private:
    friend class BaseGeometryInst;

    // The passes of update: the first steps of the meshes to realise, in the tree's order,
    // collected into realising; then their last steps, and the boxes and counts.
    void beginUpdate(GrowableArray<TransformedTriMesh*>& realising);
    void finishUpdate();
    void updateMatrixBelow();
    void computeMatrix();
    void emptyAncestorBoxes();
    // Whether node is this node or one of its ancestors.
    bool isSelfOrAncestor(const RenderTree* node) const;
    // Refuses a link of this node below parent that would repeat its instance or close a cycle.
    bool mayHangBelow(const RenderTree* parent) const;
    TransformedTriMesh* transformedMesh() const;
    // The instance is being destroyed: forget it and what was made for it.
    void cutLooseFromInstance();

    BBox mBox;
    gml::Matrix4f mMatrix = gml::Matrix4f::Identity();
    int32_t mnElementCount = 0;
    RenderTree* mpParent = nullptr;
    BaseGeometryInst* mpBaseGeomInst;
    Ref<TransformedGeometry> mpTransformedGeometry;
    GrowableArray<Ref<RenderTree>> mChildren;
    // Every node of one instance, in creation order (kept by BaseGeometryInst).
    RenderTree* mpPrevOccurrence = nullptr;
    RenderTree* mpNextOccurrence = nullptr;
    // Between the first and the last pass of an update that reaches this node.
    bool mbUpdating = false;
};

}  // namespace Quor
