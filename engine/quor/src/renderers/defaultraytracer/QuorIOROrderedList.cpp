/*
 * Keeps the stack of media around a ray and lets callers copy it out and put it back. push and pop
 * act on the medium last named by SetCurrentObject, which stays current afterwards. Removal
 * searches from the innermost entry outwards, so media may be left in a different order than they
 * were entered.
 */
#include "engine/quor/src/renderers/defaultraytracer/QuorIOROrderedList.h"

#include "engine/quor/src/Core/QuorLog.h"

namespace Quor {

namespace {

void Warn(const char* text) {
    GlobalLog()->print(LOG_ENTRY_WARNING, std::string(text));
}

}  // namespace

void IOROrderedList::save(Snapshot& into) const {
    into.mnCount = mEntries.size();
    into.mpCurrentObject = mpCurrentObject;
    into.mOverflow.setSize(0);
    for (int i = 0; i < mEntries.size(); ++i) {
        if (i < kSnapshotInline)
            into.mInline[i] = mEntries[i];
        else
            into.mOverflow.append(mEntries[i]);
    }
    // Counts what was really stored, so restore never reads past the overflow: ten entries give 8
    // + 2 = 10, but 9 if one overflow append found no memory.
    if (into.mnCount > kSnapshotInline) into.mnCount = kSnapshotInline + into.mOverflow.size();
}

bool IOROrderedList::restore(const Snapshot& from) {
    mpCurrentObject = from.mpCurrentObject;
    // The old list is dropped before copying, so after a failed append it holds only the leading
    // part of the snapshot.
    mEntries.setSize(0);
    for (int i = 0; i < from.mnCount; ++i) {
        const IORDATA& entry =
            i < kSnapshotInline ? from.mInline[i] : from.mOverflow[i - kSnapshotInline];
        if (!mEntries.append(entry)) return false;
    }
    return true;
}

void IOROrderedList::SetCurrentObject(const IGeometry* object) {
    if (object == nullptr) {
        Warn("IOROrderedList::SetCurrentObject Called with no object");
        return;
    }
    mpCurrentObject = object;
}

void IOROrderedList::push(float ior) {
    if (mpCurrentObject == nullptr) {
        Warn("IOROrderedList::push Asked to push item onto list with no object");
        return;
    }
    mEntries.append(IORDATA{mpCurrentObject, ior});
}

float IOROrderedList::pop() {
    if (mpCurrentObject == nullptr) {
        Warn("IOROrderedList::pop Asked to pop item off list but no object");
        return kNeutralIOR;
    }
    // A single entry can only be the global medium, which must stay.
    if (mEntries.size() < 2) {
        Warn(
            "IOROrderedList::pop Trying to pop IOR list with only global IOR in it, cannot "
            "allow.");
        return kNeutralIOR;
    }
    // Entry 0 is the global medium, never a match.
    for (int i = mEntries.size() - 1; i >= 1; --i) {
        if (mEntries[i].geometry != mpCurrentObject) continue;
        // Read before the shift overwrites the slot. With entries (none, 1.0), (A, 1.5), (B, 1.33)
        // and A current, the match is at index 1: B moves down into it, 1.5 is returned, and
        // topIOR still gives 1.33.
        const float ior = mEntries[i].ior;
        for (int k = i; k + 1 < mEntries.size(); ++k)
            mEntries[k] = mEntries[k + 1];
        mEntries.setSize(mEntries.size() - 1);
        return ior;
    }
    Warn("IOROrderedList::pop Failed to find object to pop IOR for");
    return kNeutralIOR;
}

}  // namespace Quor
