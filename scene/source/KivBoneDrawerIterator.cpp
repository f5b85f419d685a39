/*
 * Walks the tree without recursion, using a stack that holds the path from the start node to the
 * current one, with the current node on top. Next descends to a first child or else calls Climb,
 * which OnceRight calls directly to pass over the children.
 */
#include "scene/source/KivBoneDrawerIterator.h"

#include "scene/source/KivDisplayListNode.h"

void KivBoneDrawerIterator::First() {
    mStarted = false;
    Next();
}

void KivBoneDrawerIterator::Next() {
    if (!mStarted) {
        if (mStart == nullptr) {
            mCurrent = nullptr;
            return;
        }
        // The host's nodes are not const objects; the iterator only hands them out.
        KivDisplayListNode* start = const_cast<KivDisplayListNode*>(mStart);
        mFromNode = start;
        mStack->Push(start);
        mStarted = true;
        mCurrent = start;
        return;
    }
    if (mCurrent == nullptr) return;
    if (mCurrent->firstChild != nullptr) {
        mFromNode = mCurrent;
        mStack->Push(mCurrent->firstChild);
        mCurrent = mCurrent->firstChild;
        return;
    }
    Climb();
}

KivDisplayListNode* KivBoneDrawerIterator::OnceRight(KivDisplayListNode*) {
    return Climb();
}

KivDisplayListNode* KivBoneDrawerIterator::Climb() {
    while (!mStack->IsEmpty()) {
        KivDisplayListNode* popped = mStack->Pop();
        // With the finished node popped, the top is its parent, which is also the parent of the
        // sibling pushed next.
        mFromNode = mStack->GetTop();
        if (popped->nextSibling != nullptr) {
            mStack->Push(popped->nextSibling);
            mCurrent = popped->nextSibling;
            return mCurrent;
        }
    }
    mCurrent = nullptr;
    return nullptr;
}
