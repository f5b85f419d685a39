#pragma once
// The application's view of a group instance, which lists child instances in the order added,
// and of the loader through which the application may fill a group on first use (the ray
// tracer implements none). A group that would contain itself, directly or through its
// children, refuses the child.

#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/asset/QuorRefCountedObject.h"
#include "engine/quor/src/geometry/QuorIBaseGeometryInst.h"

namespace Quor {

class IGeometryGroupInst;

class IGeometryGroupInstLoader : public virtual RefCountedObject {
  public:
    // Both receive the group through its IGeometryGroupInst interface.
    virtual void loadGroup(Ref<IGeometryGroupInst> group) = 0;
    virtual void unloadGroup(Ref<IGeometryGroupInst> group) = 0;
};

class IGeometryGroupInst : public virtual IBaseGeometryInst {
  public:
    virtual void addChild(Ref<IBaseGeometryInst> child) = 0;
    // Removes the first entry of the child, with its occurrences below the group.
    virtual void removeChild(Ref<IBaseGeometryInst> child) = 0;
    // Does nothing: the children stay.
    virtual void clearChildren() = 0;
    virtual void setLoader(Ref<IGeometryGroupInstLoader> loader) = 0;
};

}  // namespace Quor
