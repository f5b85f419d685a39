/*
 * Keeps a group's child list and the render tree in step. Each node that stands for the group
 * carries a subtree per child, so adding or removing a child repeats the change under every
 * occurrence, and an addition that runs out of memory is taken back. The cycle check runs before
 * any linking, so the recursive copying and the change query come to an end. An optional loader
 * can fill the group on demand.
 */
#include "engine/quor/src/geometry/QuorGeometryGroupInst.h"

#include <unordered_set>
#include <vector>

#include "engine/quor/src/asset/QuorAssert.h"
#include "engine/quor/src/geometry/QuorGeometryReport.h"

namespace Quor {

namespace {

// Strictly later: with stamp 5, another stamp of 5 counts as unchanged and 6 as changed.
bool StampedAfter(const unsigned long& stamp, int64_t other) {
    return static_cast<int64_t>(stamp) < other;
}

}  // namespace

GeometryGroupInst::GeometryGroupInst() = default;

GeometryGroupInst::~GeometryGroupInst() {
    cutLooseOccurrences();
    mChildren.clear();
    mpLoader.reset();
}

// Searches from inst down through nested groups with an explicit stack. The seen set makes a group
// shared by several parents count once, and inst being this very group is already a hit.
bool GeometryGroupInst::wouldContainItself(BaseGeometryInst* inst) const {
    std::vector<const BaseGeometryInst*> pending{inst};
    std::unordered_set<const BaseGeometryInst*> seen{inst};
    while (!pending.empty()) {
        const BaseGeometryInst* next = pending.back();
        pending.pop_back();
        if (next == this) return true;
        const auto* group = dynamic_cast<const GeometryGroupInst*>(next);
        if (group == nullptr) continue;
        for (const Ref<BaseGeometryInst>& child : group->mChildren)
            if (seen.insert(child.get()).second) pending.push_back(child.get());
    }
    return false;
}

void GeometryGroupInst::addChild(Ref<IBaseGeometryInst> child) {
    // Set before the checks, so after any call load no longer runs the loader.
    mbLoaded = true;
    auto* inst = dynamic_cast<BaseGeometryInst*>(child.get());
    if (inst == nullptr) return;
    if (wouldContainItself(inst)) {
        LogGeometryError("A group cannot contain itself");
        QUOR_KIV_REPORT("[ pParent->mpBaseGeomInst != mpBaseGeomInst ]");
        return;
    }
    if (!mChildren.append(Ref<BaseGeometryInst>(inst))) {
        QUOR_KIV_REPORT("[ mChildren.append(child) ]", "No memory for the group's child");
        return;
    }
    // Counts the occurrences already served: if the third of three fails, it is 2, and the undo
    // takes the last child from the first two only. The chain stays fixed during the walk, since
    // new nodes stand for inst or its descendants, which the cycle check has shown not to include
    // this group.
    int linked = 0;
    for (RenderTree* node = getFirstOccurrence(); node != nullptr; node = NextOccurrence(node)) {
        const Ref<RenderTree> subtree = createSubtree(inst);
        if (!subtree || !node->addChild(subtree)) {
            // Take the child out again everywhere, so that graph and render tree still agree.
            RenderTree* undo = getFirstOccurrence();
            for (int k = 0; k < linked; ++k, undo = NextOccurrence(undo))
                undo->removeChildAt(undo->getNumberOfChildren() - 1);
            mChildren.removeLast();
            QUOR_KIV_REPORT("[ subtree ]", "No memory for the child's render tree");
            return;
        }
        ++linked;
    }
}

// Uses the instance's own node while that has no parent and otherwise builds a copy recursively,
// so of two groups holding the same instance the first gets the own node and the second a copy. On
// failure the answer is null, and the partial copy goes with its last reference.
Ref<RenderTree> GeometryGroupInst::createSubtree(BaseGeometryInst* inst) {
    RenderTree* own = inst->getRenderTree();
    if (own != nullptr && own->getParent() == nullptr) return Ref<RenderTree>(own);
    Ref<RenderTree> copy(new RenderTree(inst));
    if (!copy) return nullptr;
    if (const auto* group = dynamic_cast<const GeometryGroupInst*>(inst)) {
        for (const Ref<BaseGeometryInst>& child : group->mChildren) {
            const Ref<RenderTree> subtree = createSubtree(child.get());
            if (!subtree || !copy->addChild(subtree)) return nullptr;
        }
    }
    return copy;
}

void GeometryGroupInst::removeChild(Ref<IBaseGeometryInst> child) {
    if (!mbLoaded) QUOR_KIV_REPORT("[ isLoaded() ]");
    auto* inst = dynamic_cast<BaseGeometryInst*>(child.get());
    int index = -1;
    // Stops at the first match, so a child that was added twice stays in the group once.
    for (int i = 0; i < mChildren.size() && index < 0; ++i)
        if (inst != nullptr && mChildren[i].get() == inst) index = i;
    if (index < 0) return;
    for (RenderTree* node = getFirstOccurrence(); node != nullptr; node = NextOccurrence(node)) {
        // The nodes mirror the child list; look further only if that order was lost.
        int at = index < node->getNumberOfChildren() && node->getChild(index)->isInstanceOf(inst)
                     ? index
                     : -1;
        for (int i = 0; i < node->getNumberOfChildren() && at < 0; ++i)
            if (node->getChild(i)->isInstanceOf(inst)) at = i;
        if (at >= 0) node->removeChildAt(at);
    }
    mChildren.removeAt(index);
}

void GeometryGroupInst::setLoader(Ref<IGeometryGroupInstLoader> loader) {
    mpLoader = loader;
}

void GeometryGroupInst::load() {
    if (!mpLoader || mbLoaded) return;
    // Loaded first, so that a loader which adds children meets a loaded group.
    mbLoaded = true;
    const Ref<IGeometryGroupInstLoader> loader = mpLoader;
    loader->loadGroup(Ref<IGeometryGroupInst>(this));
}

void GeometryGroupInst::unload() {
    if (!mbLoaded) QUOR_KIV_REPORT("[ mbLoaded ]");
    // The children go first, with or without a loader; the flag is cleared only when there is a
    // loader, which load can then run again.
    clearChildren();
    if (!mpLoader) return;
    const Ref<IGeometryGroupInstLoader> loader = mpLoader;
    loader->unloadGroup(Ref<IGeometryGroupInst>(this));
    mbLoaded = false;
}

// Checks the group's own transformer, then asks each child, recursing through nested groups until
// one reports a change.
bool GeometryGroupInst::hasGeometryChanged(const unsigned long& stamp) {
    if (Transformer* transformer = getTransformerPtr()) {
        if (StampedAfter(stamp, transformer->getTimeStamp())) return true;
    }
    for (const Ref<BaseGeometryInst>& child : mChildren)
        if (child->hasGeometryChanged(stamp)) return true;
    return false;
}

}  // namespace Quor
