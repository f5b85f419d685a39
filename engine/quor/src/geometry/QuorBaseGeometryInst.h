#pragma once
// The abstract base of both instance kinds. It holds the transformer, the visibility flag (kept
// for the application; nothing in rendering reads it), the application's value, and the
// instance's render tree nodes: the list mRenderTrees, whose first node is the instance's own
// (made by the constructor), and the chain of every node that stands for the instance, copies
// included (an instance that occurs in several places of the graph has one node per place).
//
// The chain lets an instance keep all of its occurrences right: a new transformer moves every
// one of them, a group's new or removed child appears or disappears under every occurrence of
// the group, and an instance that dies cuts every node loose that still stands for it, so that
// no node is left pointing at it.
//
// Construction resets the process-wide box gBBox to the empty box. Instances are built and
// changed on the application's thread and read while the scene is prepared; nothing locks.

#include <cstdint>

#include "engine/quor/src/Core/QuorGrowableArray.h"
#include "engine/quor/src/DataStructs/QuorBBox.h"
#include "engine/quor/src/asset/QuorAlignedPlacement.h"
#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/asset/QuorTimeStampedObject.h"
#include "engine/quor/src/geometry/QuorIBaseGeometryInst.h"
#include "engine/quor/src/rendertree/QuorRenderTree.h"
#include "engine/quor/src/transformers/QuorTransformer.h"

namespace Quor {

class MeshLight;

// One box for the whole process: every construction of an instance empties it.
extern BBox gBBox;

class BaseGeometryInst : public virtual IBaseGeometryInst,
                         public TimeStampedObject,
                         public GlobalAlignedObject<> {
  public:
    ~BaseGeometryInst() override;
    BaseGeometryInst(const BaseGeometryInst&) = delete;
    BaseGeometryInst& operator=(const BaseGeometryInst&) = delete;

    void setVisibility(bool visible) override { mbVisible = visible; }
    // Recomputes the matrix of every occurrence and stamps the instance.
    void setTransformer(Ref<ITransformer> transformer) override;
    Ref<ITransformer> getTransformer() override;
    // The empty box's values when the instance has no node of its own.
    void getBoundingBox(float* minX, float* minY, float* minZ, float* maxX, float* maxY,
                        float* maxZ) override;
    void setUserData(uint64_t value) override { mUserData = value; }
    uint64_t getUserData() override { return mUserData; }

    // gBBox.
    const BBox& getBoundingBox() const { return gBBox; }
    bool isVisible() const { return mbVisible; }
    // The transformer's animated query; false without one.
    bool isAnimated() const;
    Transformer* getTransformerPtr() const { return mpTransformer.get(); }
    // The instance's own node, or null when it could not be made.
    RenderTree* getRenderTree() const;

    // Asks the instance's own node; false without one.
    virtual bool getShaderIsLightSourceChanged();
    virtual void updateVirtualLights(const Ref<MeshLight>& light);
    // Brings the instance's data in (the geometry's or the group's loader).
    virtual void load() = 0;
    // Whether anything that this instance's realisation depends on changed after stamp.
    virtual bool hasGeometryChanged(const unsigned long& stamp) = 0;

    // Appends a node to mRenderTrees, or removes its first entry (the last one moves into its
    // place).
    bool insert(const Ref<RenderTree>& node);
    void remove(const Ref<RenderTree>& node);
    int getNumberOfRenderTrees() const { return mRenderTrees.size(); }

    // The chain of every node that stands for this instance, in creation order.
    RenderTree* getFirstOccurrence() const { return mpFirstOccurrence; }
    static RenderTree* NextOccurrence(const RenderTree* node) { return node->mpNextOccurrence; }

  protected:
    // Stamps the instance, makes its own node and empties gBBox.
    BaseGeometryInst();

    // Cuts every node that stands for this instance loose from it. The derived destructors
    // call it before they drop what the nodes' transformed meshes borrow.
    void cutLooseOccurrences();

  private:
    friend class RenderTree;
    void linkOccurrence(RenderTree* node);
    void unlinkOccurrence(RenderTree* node);

    GrowableArray<Ref<RenderTree>> mRenderTrees;
    Ref<Transformer> mpTransformer;
    bool mbVisible = true;
    uint64_t mUserData = 0;
    RenderTree* mpFirstOccurrence = nullptr;
    RenderTree* mpLastOccurrence = nullptr;
};

}  // namespace Quor
