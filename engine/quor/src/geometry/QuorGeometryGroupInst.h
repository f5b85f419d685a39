#pragma once
// A group instance: child instances in the order added, and an optional loader through which the
// application fills the group on first use. Every child appears under every occurrence of the
// group in the render tree: the first occurrence of an instance adopts the instance's own node
// with the subtree below it, every further occurrence gets a fresh copy of that subtree.
//
// A child that is this group or contains it is refused with a report, since its subtree would
// never end. Removing a child takes its nodes out from under every occurrence of the group.
// clearChildren does nothing. Built on the application's thread; nothing locks.

#include "engine/quor/src/Core/QuorGrowableArray.h"
#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/geometry/QuorBaseGeometryInst.h"
#include "engine/quor/src/geometry/QuorIGeometryGroupInst.h"

namespace Quor {

class GeometryGroupInst : public BaseGeometryInst, public IGeometryGroupInst {
  public:
    GeometryGroupInst();
    ~GeometryGroupInst() override;

    // Marks the group loaded and appends the child with its subtree under every occurrence of
    // the group. Ignores what is not a BaseGeometryInst; refuses (with a report) a child that
    // would make the group contain itself, and one that finds no memory, leaving the group as
    // it was.
    void addChild(Ref<IBaseGeometryInst> child) override;
    // Removes the first entry of the child (the last child moves into its place, under every
    // occurrence too). Reports a group that is not loaded and goes on.
    void removeChild(Ref<IBaseGeometryInst> child) override;
    void clearChildren() override {}
    void setLoader(Ref<IGeometryGroupInstLoader> loader) override;

    // The node for one more occurrence of inst: its own node while that hangs nowhere, else a
    // new node with copies of the subtree below it; null when memory runs out.
    Ref<RenderTree> createSubtree(BaseGeometryInst* inst);

    // Marks the group loaded, then asks the loader, when there is one and the group is not
    // loaded yet.
    void load() override;
    // Asks the loader to unload and marks the group not loaded; without a loader the flag
    // stays. Reports a group that is not loaded and goes on.
    void unload();
    bool isLoaded() const { return mbLoaded; }
    // True when stamp is older than the transformer's stamp or any child reports a change.
    bool hasGeometryChanged(const unsigned long& stamp) override;

    int getNumberOfChildren() const { return mChildren.size(); }
    BaseGeometryInst* getChild(int i) const { return mChildren[i].get(); }

  private:
    // Whether inst is this group or has it somewhere below.
    bool wouldContainItself(BaseGeometryInst* inst) const;

    Ref<IGeometryGroupInstLoader> mpLoader;
    bool mbLoaded = false;
    GrowableArray<Ref<BaseGeometryInst>> mChildren;
};

}  // namespace Quor
