/*
 * Hands out borrowed nodes from one end of a list; Pop and GetTop must choose that end by the same
 * test.
 */
#include "base/source/KivStack.h"

KivDisplayListNode* KivStack::Pop() {
    if (mNodes.empty()) return nullptr;
    KivDisplayListNode* node = nullptr;
    if (mFifo) {
        node = mNodes.back();
        mNodes.pop_back();
    } else {
        node = mNodes.front();
        mNodes.pop_front();
    }
    return node;
}

KivDisplayListNode* KivStack::GetTop() const {
    if (mNodes.empty()) return nullptr;
    return mFifo ? mNodes.back() : mNodes.front();
}
