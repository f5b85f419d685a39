#pragma once
// Quor::ITreeSAH: the surface-area sweep of the scene tree build along one axis. Each object
// adds a start and an end event (one planar event when it is flat on the axis); the events are
// sorted by position, ends before planar events before starts at equal positions, and swept
// in groups of equal position and type while the weights below, straddling and above the
// candidate plane are kept. A candidate at p with nl triangles below over a length ll and nr
// above over lu costs
//
//     (nl × (ll × P + A) + nr × (max(0, lu) × P + A)) × inverse half area
//
// with A and P the area and half perimeter of the node box's cross-section; the cost of a leaf
// is the total weight, so a split is good when its cost is lower.
//
// An event is one 64-bit key: the position as an order-preserving bit pattern in the high
// word, then the type, then the weight, so that sorting keys sorts events.

#include <cstdint>

#include "engine/quor/src/Core/QuorArray1D.h"
#include "engine/quor/src/DataStructs/QuorBBox.h"
#include "engine/quor/src/DataStructs/QuorTreeBuildNode.h"

namespace Quor {

class ITreeSAH {
  public:
    enum EventType : uint32_t { kEnd = 0, kPlanar = 1, kStart = 2 };

    struct SplitEvent {
        uint64_t mnKey;

        static SplitEvent Make(float position, EventType type, int32_t weight);
        float position() const;
        EventType type() const { return static_cast<EventType>((mnKey >> kTypeShift) & 3u); }
        int32_t weight() const { return static_cast<int32_t>(mnKey & kWeightMask); }
        // Events of one group share position and type.
        uint64_t group() const { return mnKey >> kTypeShift; }

        static constexpr int kTypeShift = 30;
        static constexpr uint64_t kWeightMask = (uint64_t(1) << kTypeShift) - 1;
    };

    static constexpr float kNoCost = 1e20f;

    // Room for at least count events: twice that when there is less, contents not kept.
    bool reserve(int count);
    // Starts a sweep along axis over the node's extent [minimum, maximum] on it.
    void begin(int axis, float minimum, float maximum);
    void addObject(float lo, float hi, int32_t weight) {
        if (lo != hi) {
            mEvents.data()[mnEvents++] = SplitEvent::Make(lo, kStart, weight);
            mEvents.data()[mnEvents++] = SplitEvent::Make(hi, kEnd, weight);
        } else {
            mEvents.data()[mnEvents++] = SplitEvent::Make(lo, kPlanar, weight);
        }
        mnTotalWeight += weight;
    }
    // Sweeps the events over the node box; fills split's cost, planar-left flag and, for a good
    // split (cost below the total weight), its position; otherwise the position is the middle
    // of the box on the axis. True for a good split.
    bool sweep(const BBox& box, SplitRecord& split);

    int getTotalWeight() const { return mnTotalWeight; }
    float getBestCost() const { return mfBestCost; }
    float getBestPosition() const { return mfBestPosition; }
    bool getBestPlanarLeft() const { return mbBestPlanarLeft; }

  private:
    void consider(float cost, float position, bool planarLeft) {
        if (cost < mfBestCost) {
            mfBestCost = cost;
            mfBestPosition = position;
            mbBestPlanarLeft = planarLeft;
        }
    }
    void sortEvents();

    // The radix sort's widest digit. From 32 events up digits have at least 7 bits, so 34 bits
    // of position and type take at most five passes, and the histograms of all passes at most
    // three of the widest: ⌈34 / d⌉ × 2^d is largest at d = 12.
    static constexpr int kMaxDigitBits = 12;

    int32_t mnTotalWeight = 0;
    int32_t mnAxis = 0;
    float mfMin = 0.0f;
    float mfMax = 0.0f;
    float mfBestCost = kNoCost;
    float mfBestPosition = 0.0f;
    float mfArea = 0.0f;       // A = extent[u] × extent[v]
    float mfPerimeter = 0.0f;  // P = extent[u] + extent[v]
    float mfInvHalfArea = 0.0f;
    bool mbBestPlanarLeft = false;
    Array1D<SplitEvent> mEvents;
    Array1D<SplitEvent> mScratch;
    uint32_t mCounts[3 << kMaxDigitBits];
    int32_t mnEvents = 0;
};

}  // namespace Quor
