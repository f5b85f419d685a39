#include "engine/quor/src/primitive/QuorBVHP.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/quor/src/asset/QuorAssert.h"
#include "engine/quor/src/primitive/QuorPrimitive.h"

namespace Quor {

namespace {

// A range of the list waiting for its node.
struct PendingRange {
    int node;
    int begin;
    int end;
};

// ⌈log₂ n⌉ + 1 ranges wait at a time, so a signed 32-bit count never needs more.
constexpr int kMaxPendingRanges = 64;

// The largest extent, ties going to the later axis.
int SplitAxis(const float4& extent) {
    const float x = extent[0], y = extent[1], z = extent[2];
    if (x <= y) return y <= z ? 2 : 1;
    return x <= z ? 2 : 0;
}

// A centroid coordinate that is not a number sorts with +infinity, so that the order stays a
// strict weak order whatever the client's coordinates.
float SortKey(float coordinate) {
    return std::isnan(coordinate) ? INFINITY : coordinate;
}

float4 WithLink(float4 boundsMin, int32_t link) {
    boundsMin[3] = std::bit_cast<float>(link);
    return boundsMin;
}

}  // namespace

template <class P>
gml::Matrix4f BVHP<P>::SlabAxes() {
    const float k = 1.0f / std::sqrt(3.0f);
    const float rows[4][3] = {{k, k, k}, {k, -k, k}, {-k, k, k}, {-k, -k, k}};
    gml::Matrix4f axes;
    for (int j = 0; j < 4; ++j)
        for (int c = 0; c < 3; ++c)
            axes(j, c) = rows[j][c];
    return axes;
}

template <class P>
bool BVHP<P>::build(std::vector<P*>& primitives) {
    clear();
    const std::size_t count = primitives.size();
    if (count == 0) return true;
    if (count > static_cast<std::size_t>(INT_MAX / 2)) return false;
    const int n = static_cast<int>(count);
    const int nodes = 2 * n - 1;
    if (!mBoxes.resize(nodes, false) || !mBoxes.setSize(nodes) || !mSlabs.resize(nodes, false) ||
        !mSlabs.setSize(nodes)) {
        clear();
        return false;
    }

    PendingRange pending[kMaxPendingRanges];
    int top = 0;
    pending[0] = {0, 0, n};
    int nextFree = 1;
    while (top >= 0) {
        PendingRange& range = pending[top];
        Box& box = mBoxes[range.node];
        Slabs& slabs = mSlabs[range.node];
        if (range.end - range.begin == 1) {
            const P& primitive = *primitives[range.begin];
            box.boundsMin = WithLink(primitive.getBoundsMin(), -1 - range.begin);
            box.boundsMax = primitive.getBoundsMax();
            slabs.slabMin = primitive.getSlabMin(mSlabAxes);
            slabs.slabMax = primitive.getSlabMax(mSlabAxes);
            --top;
            continue;
        }

        float4 lo = float4::Splat(1e16f), hi = float4::Splat(-1e16f);
        slabs.slabMin = float4::Splat(1e16f);
        slabs.slabMax = float4::Splat(-1e16f);
        for (int i = range.begin; i < range.end; ++i) {
            const P& primitive = *primitives[i];
            lo = gml::Min(lo, primitive.getBoundsMin());
            hi = gml::Max(hi, primitive.getBoundsMax());
            slabs.slabMin = gml::Min(slabs.slabMin, primitive.getSlabMin(mSlabAxes));
            slabs.slabMax = gml::Max(slabs.slabMax, primitive.getSlabMax(mSlabAxes));
        }
        const int firstChild = nextFree;
        nextFree += 2;
        box.boundsMin = WithLink(lo, firstChild);
        box.boundsMax = hi;

        // Only the membership of the two halves matters: each half is ordered again below it, so
        // a partition at the middle gives the order a full sort would.
        const int axis = SplitAxis(hi - lo);
        const int middle = range.begin + (range.end - range.begin + 1) / 2;
        std::nth_element(primitives.begin() + range.begin, primitives.begin() + middle,
                         primitives.begin() + range.end, [axis](const P* a, const P* b) {
                             return SortKey(a->getCentroid()[axis]) <
                                    SortKey(b->getCentroid()[axis]);
                         });

        if (nextFree > nodes || top + 1 >= kMaxPendingRanges) {
            QUOR_KIV_REPORT("[ false ]", "primitive tree index out of range!");
            clear();
            return false;
        }
        const PendingRange second{firstChild + 1, middle, range.end};
        range = {firstChild, range.begin, middle};
        pending[++top] = second;
    }
    return true;
}

template class BVHP<Primitive>;

}  // namespace Quor
