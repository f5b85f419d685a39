/*
 * Holds the start node as a borrowed pointer: destruction frees the stack but no node.
 */
#include "base/source/KivIterator.h"

KivIterator::KivIterator(const KivDisplayListNode* start)
    : mStack(std::make_unique<KivStack>(false)), mStart(start) {}

KivIterator::~KivIterator() {
    mStart = nullptr;
    mCurrent = nullptr;
    mStarted = false;
}
