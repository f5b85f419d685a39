#pragma once
// The container behind every display-list walk: borrowed pointers to display-list nodes,
// handed back last in, first out (made with false) or first in, first out (made with
// true). Push always inserts at the front; Pop takes the front (LIFO) or the back (FIFO).
// The standard breadth-first walk uses a FIFO container; iterators that keep their path
// use a LIFO one. The container owns its list cells, never the nodes.
//
// A plain value; no locks. Push may throw std::bad_alloc, leaving the container as it was.

#include <list>

struct KivDisplayListNode;

class KivStack {
  public:
    explicit KivStack(bool fifo) : mFifo(fifo) {}
    virtual ~KivStack() = default;
    KivStack(const KivStack&) = delete;
    KivStack& operator=(const KivStack&) = delete;

    void Push(KivDisplayListNode* node) { mNodes.push_front(node); }
    // Null when empty.
    KivDisplayListNode* Pop();
    // What Pop would return, without removing it; null when empty.
    KivDisplayListNode* GetTop() const;
    bool IsEmpty() const { return mNodes.empty(); }
    bool IsFifo() const { return mFifo; }

  private:
    bool mFifo;
    std::list<KivDisplayListNode*> mNodes;
};
