#pragma once
// The standard walk over the host's display list: the start node and all its descendants
// (never the start node's own siblings), breadth first, level by level, siblings in list
// order. Where a query speaks of the first node of some kind, it means the first in this
// order; global face ids number the mesh placements in this order too.
//
// A mesh node without a mesh and a light node without a light are passed over like nodes
// of an unknown kind: KivMeshOfNode and KivLightOfNode answer null for them.
//
// The walk allocates its queue cells (std::bad_alloc passes to the caller) and releases
// them on every return, also when visit throws.

#include "base/source/KivStack.h"
#include "scene/source/KivDisplayListNode.h"

// The placed mesh of a mesh node, or null (another kind, or no mesh).
inline KivMesh* KivMeshOfNode(const KivDisplayListNode& node) {
    return node.kind == KivNodeKind::Mesh ? node.mesh : nullptr;
}

// The placed light of a light node, or null (another kind, or no light).
inline KivLight* KivLightOfNode(const KivDisplayListNode& node) {
    return node.kind == KivNodeKind::Light ? node.light : nullptr;
}

// Calls visit(node) for every node of the walk from start; visit returns false to stop the
// walk. Returns false when visit stopped it. A null start visits nothing.
template <class Visit>
bool KivWalkDisplayList(const KivDisplayListNode* start, Visit&& visit) {
    if (start == nullptr) return true;
    KivStack queue(true);
    // The host's nodes are not const objects; walks over a const list only read them.
    queue.Push(const_cast<KivDisplayListNode*>(start));
    while (!queue.IsEmpty()) {
        KivDisplayListNode* node = queue.Pop();
        for (KivDisplayListNode* child = node->firstChild; child != nullptr;
             child = child->nextSibling)
            queue.Push(child);
        if (!visit(*node)) return false;
    }
    return true;
}

// The overlays' walk: depth first from start with a last-in-first-out stack, so that a node
// comes before its subtree and later siblings come before earlier ones; light indices and
// the overlays' drawing order follow it. Calls visit(node) for every node; a null start
// visits nothing.
template <class Visit>
void KivWalkDisplayListLaterSiblingsFirst(KivDisplayListNode* start, Visit&& visit) {
    if (start == nullptr) return;
    KivStack stack(false);
    stack.Push(start);
    while (!stack.IsEmpty()) {
        KivDisplayListNode* node = stack.Pop();
        for (KivDisplayListNode* child = node->firstChild; child != nullptr;
             child = child->nextSibling)
            stack.Push(child);
        visit(node);
    }
}
