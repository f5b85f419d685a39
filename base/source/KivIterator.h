#pragma once
// The base of display-list iterators that keep their position between calls. It owns a
// last-in-first-out KivStack holding the path from the start node to the current node;
// subclasses decide the visiting order in First and Next.
//
// Use: construct with a start node, call First, then, until IsDone, read getData and call
// Next. The nodes are borrowed from the host's display list.

#include <memory>

#include "base/source/KivStack.h"

struct KivDisplayListNode;

class KivIterator {
  public:
    explicit KivIterator(const KivDisplayListNode* start);
    virtual ~KivIterator();
    KivIterator(const KivIterator&) = delete;
    KivIterator& operator=(const KivIterator&) = delete;

    virtual void First() = 0;
    virtual void Next() = 0;

    KivDisplayListNode* getData() const { return mCurrent; }
    bool IsDone() const { return mCurrent == nullptr; }

  protected:
    std::unique_ptr<KivStack> mStack;
    const KivDisplayListNode* mStart = nullptr;
    KivDisplayListNode* mCurrent = nullptr;  // null before the first step and after the last
    bool mStarted = false;                   // false until the first node has been produced
};
