#include "engine/quor/src/DataStructs/QuorTreeSAH.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/quor/src/asset/QuorAssert.h"

namespace Quor {

namespace {

constexpr uint32_t kSignBit = 0x80000000u;

// Positions as unsigned words in the order of their values; −0 and +0 are one position.
uint32_t OrderedBits(float position) {
    const uint32_t bits = std::bit_cast<uint32_t>(position + 0.0f);
    return (bits & kSignBit) != 0 ? ~bits : bits | kSignBit;
}

float FromOrderedBits(uint32_t ordered) {
    const uint32_t bits = (ordered & kSignBit) != 0 ? ordered & ~kSignBit : ~ordered;
    return std::bit_cast<float>(bits);
}

// Below this many events a comparison sort beats the radix sort.
constexpr int kRadixSortThreshold = 32;

}  // namespace

ITreeSAH::SplitEvent ITreeSAH::SplitEvent::Make(float position, EventType type, int32_t weight) {
    return SplitEvent{(static_cast<uint64_t>(OrderedBits(position)) << 32) |
                      (static_cast<uint64_t>(type) << kTypeShift) |
                      (static_cast<uint64_t>(weight) & kWeightMask)};
}

float ITreeSAH::SplitEvent::position() const {
    return FromOrderedBits(static_cast<uint32_t>(mnKey >> 32));
}

bool ITreeSAH::reserve(int count) {
    if (mEvents.size() >= count && mScratch.size() >= count) return true;
    return mEvents.resize(2 * count, false) && mScratch.resize(2 * count, false);
}

void ITreeSAH::begin(int axis, float minimum, float maximum) {
    mnAxis = axis;
    mfMin = minimum;
    mfMax = maximum;
    mnTotalWeight = 0;
    mnEvents = 0;
}

void ITreeSAH::sortEvents() {
    SplitEvent* events = mEvents.data();
    // A local count: the histogram stores could otherwise alias the member.
    const int n = mnEvents;
    if (n < kRadixSortThreshold) {
        std::sort(events, events + n, [](SplitEvent a, SplitEvent b) { return a.mnKey < b.mnKey; });
        return;
    }
    // Only position and type order events: a stable radix sort of the top 34 bits, taken
    // relative to their smallest value, so that the few bits in which a node's events differ
    // go in as few passes as possible, from the lowest up. Digits grow with the count, about
    // two buckets an event up to kMaxDigitBits, so that clearing and summing the histograms
    // stays below the cost of moving the events. All histograms are counted in one read; a
    // pass whose digit is the same for every event would keep the order as it is, and is
    // skipped.
    constexpr int kShift = SplitEvent::kTypeShift;
    uint64_t lowest = events[0].mnKey >> kShift;
    uint64_t highest = lowest;
    for (int i = 1; i < n; ++i) {
        const uint64_t order = events[i].mnKey >> kShift;
        lowest = std::min(lowest, order);
        highest = std::max(highest, order);
    }
    const int bits = static_cast<int>(std::bit_width(highest - lowest));
    if (bits == 0) return;
    const int maxDigitBits =
        std::min(kMaxDigitBits, static_cast<int>(std::bit_width(static_cast<uint32_t>(n))) + 1);
    const int passes = (bits + maxDigitBits - 1) / maxDigitBits;
    const int digitBits = (bits + passes - 1) / passes;
    const uint64_t mask = (uint64_t(1) << digitBits) - 1;
    const std::size_t buckets = std::size_t(1) << digitBits;

    uint32_t* counts = mCounts;
    std::fill(counts, counts + passes * buckets, 0u);
    for (int i = 0; i < n; ++i) {
        const uint64_t order = (events[i].mnKey >> kShift) - lowest;
        for (int pass = 0; pass < passes; ++pass)
            ++counts[pass * buckets + ((order >> (pass * digitBits)) & mask)];
    }

    SplitEvent* from = events;
    SplitEvent* to = mScratch.data();
    for (int pass = 0; pass < passes; ++pass) {
        uint32_t* offsets = counts + pass * buckets;
        const int shift = pass * digitBits;
        const uint64_t first = (((events[0].mnKey >> kShift) - lowest) >> shift) & mask;
        if (offsets[first] == static_cast<uint32_t>(n)) continue;
        uint32_t sum = 0;
        for (std::size_t d = 0; d < buckets; ++d) {
            const uint32_t c = offsets[d];
            offsets[d] = sum;
            sum += c;
        }
        for (int i = 0; i < n; ++i)
            to[offsets[((((from[i].mnKey >> kShift) - lowest) >> shift) & mask)]++] = from[i];
        std::swap(from, to);
    }
    if (from != events) std::memcpy(events, from, static_cast<std::size_t>(n) * sizeof(SplitEvent));
}

bool ITreeSAH::sweep(const BBox& box, SplitRecord& split) {
    mfBestCost = kNoCost;
    mfBestPosition = 0.0f;
    mbBestPlanarLeft = false;
    const int u = (mnAxis + 1) % 3;
    const int v = (mnAxis + 2) % 3;
    const float ex = box.extent(0), ey = box.extent(1), ez = box.extent(2);
    mfArea = box.extent(u) * box.extent(v);
    mfPerimeter = box.extent(u) + box.extent(v);
    mfInvHalfArea = 2.0f / (2.0f * (ex * ey + ex * ez + ey * ez));

    sortEvents();

    const float P = mfPerimeter, A = mfArea, inverse = mfInvHalfArea;
    auto cost = [&](int below, int above, float lowerLength, float upperLength) {
        return (static_cast<float>(below) * (lowerLength * P + A) +
                static_cast<float>(above) * (std::max(0.0f, upperLength) * P + A)) *
               inverse;
    };

    const SplitEvent* events = mEvents.data();
    int L = 0, M = 0, R = mnTotalWeight;
    for (int i = 0; i < mnEvents;) {
        const uint64_t group = events[i].group();
        const float p = events[i].position();
        const EventType type = events[i].type();
        int c = 0;
        int j = i;
        for (; j < mnEvents && events[j].group() == group; ++j)
            c += events[j].weight();
        const bool hasNext = j < mnEvents;
        const float next = hasNext ? events[j].position() : p;

        if (type == kEnd) {
            const int straddling = M - c;
            if (p != mfMax) {
                const float q = (straddling == 0 && hasNext) ? next : p;
                consider(cost(L + M, straddling + R, p - mfMin, mfMax - q), p, false);
            }
            L += c;
            M = straddling;
        } else if (type == kPlanar) {
            consider(cost(L + M, R + M, p - mfMin, mfMax - p), p, false);
            const float q = (M == 0 && hasNext) ? next : p;
            consider(cost(L + c + M, R - c + M, p - mfMin, mfMax - q), p, true);
            L += c;
            R -= c;
        } else {
            if (p != mfMin) consider(cost(L + M, R + M, p - mfMin, mfMax - p), p, true);
            M += c;
            R -= c;
        }
        i = j;
    }

    split.mfCost = mfBestCost;
    split.mbPlanarLeft = mbBestPlanarLeft;
    if (mfBestCost < static_cast<float>(mnTotalWeight)) {
        split.mfSplitPos = mfBestPosition;
        if (!(box.mvMin[mnAxis] <= mfBestPosition && mfBestPosition <= box.mvMax[mnAxis]))
            QUOR_KIV_REPORT(
                "[ bbox.mvMin[pBestSplit->mnAxis]<=mfBestSplit && "
                "mfBestSplit<=bbox.mvMax[pBestSplit->mnAxis] ]");
        if (!(split.mfSplitPos >= mfMin && split.mfSplitPos <= mfMax))
            QUOR_KIV_REPORT("[ pBestSplit->mfSplitPos>=mfMin && pBestSplit->mfSplitPos<=mfMax ]");
        return true;
    }
    split.mfSplitPos = (box.mvMin[mnAxis] + box.mvMax[mnAxis]) * 0.5f;
    return false;
}

}  // namespace Quor
