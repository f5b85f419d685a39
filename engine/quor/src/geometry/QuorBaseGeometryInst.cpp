/*
 * Ties an instance to the render tree nodes that stand for it. The first node in the list answers
 * the bounding box and light queries, while a doubly linked chain threaded through the nodes
 * reaches each occurrence, so a new transformer or the destructor can visit them without searching
 * the tree. The list holds counted references but the chain plain pointers, so a node must leave
 * the chain before it dies.
 */
#include "engine/quor/src/geometry/QuorBaseGeometryInst.h"

#include "engine/quor/src/lights/QuorMeshLight.h"
#include "engine/quor/src/transformers/QuorITransformer.h"

namespace Quor {

BBox gBBox;

BaseGeometryInst::BaseGeometryInst() {
    updateTimeStamp();
    // A node that cannot be listed is dropped again, and the instance has no node of its own.
    if (RenderTree* own = new RenderTree(this)) mRenderTrees.append(Ref<RenderTree>(own));
    gBBox = BBox::Empty();
}

// Nodes are cut loose before the list drops its references, because another holder may keep a node
// alive longer than the instance.
BaseGeometryInst::~BaseGeometryInst() {
    cutLooseOccurrences();
    mRenderTrees.clear();
    mpTransformer.reset();
}

// The chain is emptied first and each successor is read before its node is cut, so the walk does
// not depend on links that the call may change.
void BaseGeometryInst::cutLooseOccurrences() {
    RenderTree* node = mpFirstOccurrence;
    mpFirstOccurrence = nullptr;
    mpLastOccurrence = nullptr;
    while (node != nullptr) {
        RenderTree* next = node->mpNextOccurrence;
        node->cutLooseFromInstance();
        node = next;
    }
}

void BaseGeometryInst::linkOccurrence(RenderTree* node) {
    node->mpPrevOccurrence = mpLastOccurrence;
    node->mpNextOccurrence = nullptr;
    if (mpLastOccurrence != nullptr) {
        mpLastOccurrence->mpNextOccurrence = node;
    } else {
        mpFirstOccurrence = node;
    }
    mpLastOccurrence = node;
}

// The node must be in this chain: one without neighbours is taken for the sole entry, and both
// ends become null.
void BaseGeometryInst::unlinkOccurrence(RenderTree* node) {
    if (node->mpPrevOccurrence != nullptr) {
        node->mpPrevOccurrence->mpNextOccurrence = node->mpNextOccurrence;
    } else {
        mpFirstOccurrence = node->mpNextOccurrence;
    }
    if (node->mpNextOccurrence != nullptr) {
        node->mpNextOccurrence->mpPrevOccurrence = node->mpPrevOccurrence;
    } else {
        mpLastOccurrence = node->mpPrevOccurrence;
    }
    node->mpPrevOccurrence = nullptr;
    node->mpNextOccurrence = nullptr;
}

void BaseGeometryInst::setTransformer(Ref<ITransformer> transformer) {
    // An object that is not a Transformer casts to null and so clears the transformer. The new
    // value is stored before the walk so that the matrix updates can see it.
    mpTransformer = dynamic_cast<Transformer*>(transformer.get());
    for (RenderTree* node = mpFirstOccurrence; node != nullptr; node = node->mpNextOccurrence)
        node->updateMatrix();
    updateTimeStamp();
}

Ref<ITransformer> BaseGeometryInst::getTransformer() {
    return Ref<ITransformer>(mpTransformer.get());
}

bool BaseGeometryInst::isAnimated() const {
    return mpTransformer && mpTransformer->isAnimated();
}

RenderTree* BaseGeometryInst::getRenderTree() const {
    return mRenderTrees.empty() ? nullptr : mRenderTrees[0].get();
}

void BaseGeometryInst::getBoundingBox(float* minX, float* minY, float* minZ, float* maxX,
                                      float* maxY, float* maxZ) {
    RenderTree* own = getRenderTree();
    const BBox box = own != nullptr ? own->getBoundingBox() : BBox::Empty();
    *minX = box.mvMin[0];
    *minY = box.mvMin[1];
    *minZ = box.mvMin[2];
    *maxX = box.mvMax[0];
    *maxY = box.mvMax[1];
    *maxZ = box.mvMax[2];
}

bool BaseGeometryInst::getShaderIsLightSourceChanged() {
    RenderTree* own = getRenderTree();
    return own != nullptr && own->getShaderIsLightSourceChanged();
}

void BaseGeometryInst::updateVirtualLights(const Ref<MeshLight>& light) {
    if (RenderTree* own = getRenderTree()) own->updateVirtualLights(light);
}

bool BaseGeometryInst::insert(const Ref<RenderTree>& node) {
    return mRenderTrees.append(node);
}

// Removing entry 0 changes which node getRenderTree answers with.
void BaseGeometryInst::remove(const Ref<RenderTree>& node) {
    for (int i = 0; i < mRenderTrees.size(); ++i) {
        if (mRenderTrees[i] == node) {
            mRenderTrees.removeAt(i);
            return;
        }
    }
}

}  // namespace Quor
