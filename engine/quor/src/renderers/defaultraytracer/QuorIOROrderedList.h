#pragma once
// The nested media a ray travels in: an ordered list of (medium, index of refraction) entries,
// the innermost last. One per render context; the tile loop resets it to the single entry
// (no medium, 1.0) before it shades a camera ray that hit something, and refracting shaders
// name the medium they cross (SetCurrentObject), then push its entry as their ray enters it
// and pop it as the ray leaves.
//
// Media are told apart by identity only, and one medium may appear more than once. Entry 0 is
// the global medium, which pop never removes. Misuse (no current object, popping the global
// entry, popping a medium that is not listed) writes one warning line to the global log and is
// answered with the neutral index 1.0 or ignored; the list stays consistent.
//
// Storage grows only when a ray nests deeper than ever before on this thread; a reset keeps
// it, so the shading of a camera ray allocates nothing in the usual case. A Snapshot takes the
// whole list with its current object and gives it back later (the refraction step saves and
// restores it around a reflected ray); it holds up to kSnapshotInline entries without
// allocating.

#include "engine/quor/src/Core/QuorGrowableArray.h"

namespace Quor {

class IGeometry;

struct IORDATA {
    const IGeometry* geometry;  // null for the global medium
    float ior;
};

class IOROrderedList {
  public:
    // The index of refraction of the air around a new render context.
    static constexpr float kAirIOR = 1.000293f;
    // What every misuse answers, and the top of an empty list.
    static constexpr float kNeutralIOR = 1.0f;

    static constexpr int kSnapshotInline = 8;

    class Snapshot {
      public:
        Snapshot() = default;
        Snapshot(const Snapshot&) = delete;
        Snapshot& operator=(const Snapshot&) = delete;

      private:
        friend class IOROrderedList;
        IORDATA mInline[kSnapshotInline] = {};
        GrowableArray<IORDATA> mOverflow;  // entries kSnapshotInline and on
        int mnCount = 0;
        const IGeometry* mpCurrentObject = nullptr;
    };

    IOROrderedList() { reset(kAirIOR); }
    IOROrderedList(const IOROrderedList&) = delete;
    IOROrderedList& operator=(const IOROrderedList&) = delete;

    void save(Snapshot& into) const;
    // The list and current object as saved; false (list as far as it got) without memory.
    bool restore(const Snapshot& from);

    // Back to the single entry (no medium, ior); the current object is kept.
    void reset(float ior) {
        mEntries.setSize(0);
        mEntries.append(IORDATA{nullptr, ior});
    }
    // Names the medium that the next push or pop concerns; a null object is reported and
    // leaves the current one as it was.
    void SetCurrentObject(const IGeometry* object);
    const IGeometry* getCurrentObject() const { return mpCurrentObject; }
    // Appends (current object, ior); without a current object reports and appends nothing.
    void push(float ior);
    // Removes the innermost entry of the current object and answers its index; 1.0 after a
    // report when there is no current object, only the global entry, or no such entry.
    float pop();
    // The index of the innermost entry, 1.0 when the list is empty.
    float topIOR() const { return mEntries.size() > 0 ? innermost().ior : kNeutralIOR; }

    int size() const { return mEntries.size(); }
    const IORDATA& operator[](int i) const { return mEntries[i]; }
    const IORDATA& innermost() const { return mEntries[mEntries.size() - 1]; }

  private:
    GrowableArray<IORDATA> mEntries;
    const IGeometry* mpCurrentObject = nullptr;
};

}  // namespace Quor
