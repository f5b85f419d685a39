#pragma once
// Walks a display-list subtree in pre-order (a node before its children, children in
// sibling order) and reports at every step the node the current one hangs from, so that a
// skeleton is drawn as one segment from GetDrawFromNode to GetDrawToNode per step. Every
// node kind is visited; users pick the nodes they want.
//
// The first step reports (start, start); a child reached from its parent reports (parent,
// child); a sibling reached after a climb reports (parent, sibling). After the start node's
// subtree the walk goes on to the start node's following siblings, reported with a null
// from-node, and their subtrees.

#include "base/source/KivIterator.h"

struct KivDisplayListNode;

class KivBoneDrawerIterator : public KivIterator {
  public:
    explicit KivBoneDrawerIterator(const KivDisplayListNode* start) : KivIterator(start) {}

    // Stands on the start node; called once, on a fresh iterator.
    void First() override;
    void Next() override;

    KivDisplayListNode* GetDrawToNode() const { return mCurrent; }
    KivDisplayListNode* GetDrawFromNode() const { return mFromNode; }
    // Skips the rest of the current node's subtree and returns the node it stops on; null,
    // and the walk over, when nothing follows. The argument is not used.
    KivDisplayListNode* OnceRight(KivDisplayListNode* unused);

  private:
    // Pops until a popped node has a next sibling, which becomes current.
    KivDisplayListNode* Climb();

    KivDisplayListNode* mFromNode = nullptr;
};
