/*
 * Keeps world matrices, boxes and triangle counts for a tree of instance occurrences. Linking and
 * updateMatrix push matrices down at once and mark results stale by emptying boxes, up to the top
 * node; getBoundingBox and getElementCount run update when they find an empty box. update has a
 * fixed order: beginUpdate collects the meshes, BuildOwnArrays fills them, and finishUpdate
 * gathers boxes and counts from the leaves up. The count has no stale mark of its own and relies
 * on the box.
 */
#include "engine/quor/src/rendertree/QuorRenderTree.h"

#include <algorithm>
#include <numeric>

#include "engine/quor/src/Core/QuorPoolLoop.h"
#include "engine/quor/src/asset/QuorAssert.h"
#include "engine/quor/src/geometry/QuorBaseGeometryInst.h"
#include "engine/quor/src/geometry/QuorGeometryInst.h"
#include "engine/quor/src/geometry/QuorTriangleMesh.h"
#include "engine/quor/src/lights/QuorMeshLight.h"
#include "engine/quor/src/transformedgeometry/QuorTransformedGeometry.h"
#include "engine/quor/src/transformedgeometry/QuorTransformedTriMesh.h"
#include "engine/quor/src/transformers/QuorTransformer.h"

namespace Quor {

namespace {

// parent · local in the stored-vector form: local's m3 is mapped as a point, m0 to m2 as
// directions.
gml::Matrix4f Compose(const gml::Matrix4f& parent, const gml::Matrix4f& local) {
    const float4* p = parent.col;
    gml::Matrix4f world;
    for (int i = 0; i < 4; ++i) {
        const float4& v = local.col[i];
        world.col[i] = p[0] * v[0] + p[1] * v[1] + p[2] * v[2];
        // A parent that scales by 2 and moves by (5, 0, 0) takes a local m3 of (1, 0, 0) to (7, 0,
        // 0), but a direction (1, 0, 0) to (2, 0, 0).
        if (i == 3) world.col[i] += p[3];
    }
    return world;
}

constexpr const char* kSameInstanceReport = "[ pParent->mpBaseGeomInst != mpBaseGeomInst ]";

int FaceCount(const TransformedTriMesh* mesh) {
    return mesh->getTriangleMesh() != nullptr ? mesh->getTriangleMesh()->getFaceCount() : 0;
}

// The middle step of every mesh in the list. One mesh spreads its own loops over the pool;
// several share the pool one mesh per worker, the largest first, so that the last ones handed
// out are short.
void BuildOwnArrays(const GrowableArray<TransformedTriMesh*>& meshes, ThreadLoopGroup* pool) {
    const int count = meshes.size();
    if (count == 1) return meshes[0]->buildOwnArrays(pool);
    GrowableArray<int> order;
    if (!order.setSize(count)) {
        for (int i = 0; i < count; ++i)
            meshes[i]->buildOwnArrays(nullptr);
        return;
    }
    std::iota(order.data(), order.data() + count, 0);
    // Indices are sorted, so the list keeps the tree's order for the last pass. Face counts 10,
    // 500, 80 give the order 1, 2, 0; equal counts stay in list order.
    std::stable_sort(order.data(), order.data() + count,
                     [&](int a, int b) { return FaceCount(meshes[a]) > FaceCount(meshes[b]); });
    // Each mesh gets a null pool because its build is already one job of this loop.
    RunOnPool(pool, count, [&](int i) { meshes[order[i]]->buildOwnArrays(nullptr); });
}

}  // namespace

RenderTree::RenderTree(BaseGeometryInst* inst) : mpBaseGeomInst(inst) {
    // The instance lists its nodes so that it can cut them loose when it dies; otherwise the plain
    // pointer would dangle.
    if (inst != nullptr) inst->linkOccurrence(this);
}

RenderTree::~RenderTree() {
    if (mpBaseGeomInst != nullptr) mpBaseGeomInst->unlinkOccurrence(this);
    // Children that outlive this node (their instance holds them) become top nodes.
    for (Ref<RenderTree>& child : mChildren) {
        // setParent can give a listed child another parent, and that link must stay.
        if (child->mpParent != this) continue;
        child->mpParent = nullptr;
        // mChildren holds one reference; a higher count means the child lives on and its matrix
        // must drop this node's part.
        if (child->getReferenceCount() > 1) child->updateMatrix();
    }
}

bool RenderTree::isSelfOrAncestor(const RenderTree* node) const {
    for (const RenderTree* up = this; up != nullptr; up = up->mpParent)
        if (up == node) return true;
    return false;
}

bool RenderTree::mayHangBelow(const RenderTree* parent) const {
    if (parent == nullptr) return true;
    // The instance is compared with the direct parent's alone, while the cycle test follows the
    // parent's chain to the top.
    if (parent->mpBaseGeomInst == mpBaseGeomInst || parent->isSelfOrAncestor(this)) {
        QUOR_KIV_REPORT(kSameInstanceReport, "A render tree node cannot contain itself");
        return false;
    }
    return true;
}

bool RenderTree::addChild(Ref<RenderTree> child) {
    if (!child || !child->mayHangBelow(this)) return false;
    // The child is listed before it is linked, so a failed append leaves its parent and matrix as
    // they were.
    if (!mChildren.append(child)) {
        QUOR_KIV_REPORT("[ mChildren.append(child) ]", "No memory for a render tree child");
        return false;
    }
    child->mpParent = this;
    child->updateMatrix();
    return true;
}

bool RenderTree::setParent(RenderTree* parent) {
    if (!mayHangBelow(parent)) return false;
    mpParent = parent;
    updateMatrix();
    return true;
}

void RenderTree::removeChildAt(int i) {
    if (i < 0 || i >= mChildren.size()) return;
    // Keeps the child alive past removeAt, since the list may hold its last other reference.
    const Ref<RenderTree> child = mChildren[i];
    mChildren.removeAt(i);
    emptyAncestorBoxes();
    mBox = BBox::Empty();
    if (child->mpParent != this) return;
    child->mpParent = nullptr;
    // A child held only here dies with the local reference: nothing to recompute.
    if (child->getReferenceCount() > 1) child->updateMatrix();
}

void RenderTree::emptyAncestorBoxes() {
    for (RenderTree* up = mpParent; up != nullptr; up = up->mpParent)
        up->mBox = BBox::Empty();
}

void RenderTree::updateMatrix() {
    // The ancestors are emptied once here; the recursion then goes downwards only, each node's
    // matrix before its children's, which are composed from it.
    emptyAncestorBoxes();
    updateMatrixBelow();
}

void RenderTree::updateMatrixBelow() {
    mBox = BBox::Empty();
    computeMatrix();
    for (Ref<RenderTree>& child : mChildren)
        child->updateMatrixBelow();
}

void RenderTree::computeMatrix() {
    const gml::Matrix4f inherited = mpParent ? mpParent->mMatrix : gml::Matrix4f::Identity();
    // An animated transformer's motion is not baked into the node.
    const Transformer* transformer = mpBaseGeomInst != nullptr && !mpBaseGeomInst->isAnimated()
                                         ? mpBaseGeomInst->getTransformerPtr()
                                         : nullptr;
    if (transformer == nullptr) {
        mMatrix = inherited;
        return;
    }
    const gml::Matrix4f local = transformer->getMatrixAt(0.0f);
    mMatrix = mpParent ? Compose(mpParent->mMatrix, local) : local;
}

TransformedTriMesh* RenderTree::transformedMesh() const {
    return dynamic_cast<TransformedTriMesh*>(mpTransformedGeometry.get());
}

void RenderTree::update(ThreadLoopGroup* pool) {
    GrowableArray<TransformedTriMesh*> realising;
    beginUpdate(realising);
    BuildOwnArrays(realising, pool);
    finishUpdate();
}

void RenderTree::beginUpdate(GrowableArray<TransformedTriMesh*>& realising) {
    mbUpdating = true;
    if (auto* instance = dynamic_cast<GeometryInst*>(mpBaseGeomInst)) {
        instance->load();
        mpTransformedGeometry = instance->createTransformedGeometryInSteps(mMatrix);
        if (TransformedTriMesh* mesh = transformedMesh()) {
            mesh->beginRealisation(mMatrix);
            // A list that cannot grow leaves this mesh to build its arrays at once.
            if (!realising.append(mesh)) mesh->buildOwnArrays(nullptr);
        }
        return;
    }
    load();
    // A child with a box is current, since updateMatrix below it would have emptied that box; it
    // is skipped and stays unmarked.
    for (Ref<RenderTree>& child : mChildren)
        if (child->mBox.isEmpty()) child->beginUpdate(realising);
}

void RenderTree::finishUpdate() {
    mbUpdating = false;
    if (dynamic_cast<GeometryInst*>(mpBaseGeomInst) != nullptr) {
        if (TransformedTriMesh* mesh = transformedMesh()) mesh->endRealisation();
        // An instance without a mesh occurs as an empty leaf.
        mBox = mpTransformedGeometry ? mpTransformedGeometry->getBoundingBox() : BBox::Empty();
        mnElementCount = mpTransformedGeometry ? mpTransformedGeometry->getElementCount() : 0;
        return;
    }
    mnElementCount = 0;
    mBox = BBox::Empty();
    for (Ref<RenderTree>& child : mChildren) {
        // Unmarked children keep their box and count and are still added in: one kept at 100
        // triangles and one redone at 40 give 140.
        if (child->mbUpdating) child->finishUpdate();
        mBox.grow(child->mBox);
        mnElementCount += child->mnElementCount;
    }
}

const BBox& RenderTree::getBoundingBox(ThreadLoopGroup* pool) {
    // A node whose box stays empty after an update, such as a group without children, is updated
    // again on the next request.
    if (mBox.isEmpty()) update(pool);
    return mBox;
}

int RenderTree::getElementCount() {
    // The box is tested and not the count, because 0 is a valid count.
    if (mBox.isEmpty()) update();
    return mnElementCount;
}

const TriTreeNode* RenderTree::getTriMeshTree() {
    TransformedTriMesh* mesh = transformedMesh();
    if (mesh == nullptr) {
        QUOR_KIV_REPORT("[ isLeaf() ]");
        return nullptr;
    }
    return mesh->getRoot();
}

void RenderTree::load() {
    if (mpBaseGeomInst != nullptr) mpBaseGeomInst->load();
}

void RenderTree::createTransformedGeometry() {
    if (auto* instance = dynamic_cast<GeometryInst*>(mpBaseGeomInst))
        mpTransformedGeometry = instance->createTransformedGeomety(mMatrix);
}

bool RenderTree::getShaderIsLightSourceChanged() {
    if (isLeaf()) {
        TransformedTriMesh* mesh = transformedMesh();
        return mesh != nullptr && mesh->getShaderIsLightSourceChanged();
    }
    bool changed = false;
    for (Ref<RenderTree>& child : mChildren)
        changed = child->getShaderIsLightSourceChanged() || changed;  // ask every child
    return changed;
}

void RenderTree::updateVirtualLights(const Ref<MeshLight>& light) {
    if (isLeaf()) {
        if (TransformedTriMesh* mesh = transformedMesh()) mesh->updateVirtualLights(light);
        return;
    }
    for (Ref<RenderTree>& child : mChildren)
        child->updateVirtualLights(light);
}

void RenderTree::getElementCounts(int axis, float a, float b, float minWidth, int* below,
                                  int* above) {
    // Brings the box up to date first, and with it mnElementCount, which the branches below read
    // directly.
    const BBox& box = getBoundingBox();
    // The order of the tests matters. With a = 2 and b = 3, a box from 2 to 3 counts as below only
    // and one from 2.5 to 5 as above only. A box from 1 to 4 counts on both sides when minWidth is
    // 3.5, and is opened when minWidth is 3.
    if (b >= box.mvMax[axis]) {
        *below += mnElementCount;
    } else if (box.mvMin[axis] >= a) {
        *above += mnElementCount;
    } else if (minWidth > box.mvMax[axis] - box.mvMin[axis]) {
        *below += mnElementCount;
        *above += mnElementCount;
    } else if (isLeaf()) {
        mpTransformedGeometry->getElementCounts(axis, a, b, minWidth, below, above);
    } else {
        load();
        for (Ref<RenderTree>& child : mChildren)
            child->getElementCounts(axis, a, b, minWidth, below, above);
    }
}

// Clears this node's occurrence links without joining its neighbours, so the list as a whole is
// the caller's concern. With no instance the destructor skips unlinkOccurrence, and with no
// transformed geometry isLeaf turns false, so the node acts as a group of the children it has.
// mMatrix keeps its value until the next updateMatrix.
void RenderTree::cutLooseFromInstance() {
    mpBaseGeomInst = nullptr;
    mpPrevOccurrence = nullptr;
    mpNextOccurrence = nullptr;
    mpTransformedGeometry.reset();
    mnElementCount = 0;
    mBox = BBox::Empty();
    emptyAncestorBoxes();
}

}  // namespace Quor
