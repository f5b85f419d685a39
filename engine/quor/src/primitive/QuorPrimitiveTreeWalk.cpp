/*
 * Finds which primitive of a bounding tree a local ray hits. WalkPrimitiveTree turns its run-time
 * choices into template arguments, and a Walker then tests the root and its two children itself
 * and hands each entered child to a recursive or a stack visit. Node tests read the range from the
 * shared query each time, and leaf tests shorten that range on a hit, so every hit prunes the
 * nodes tested after it. This is also why a later hit replaces an earlier one without comparing
 * distances.
 */
#include "engine/quor/src/primitive/QuorPrimitiveTreeWalk.h"

#include <xmmintrin.h>

#include <algorithm>

#include "engine/quor/src/primitive/QuorPrimitive.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"

namespace Quor {

namespace {

using Box = BVHP<Primitive>::Box;
using Slabs = BVHP<Primitive>::Slabs;

// Boxes are clamped to this distance along the ray, which also keeps the w lane out of the
// reciprocal test.
constexpr float kBoxReach = 1e12f;
// A slab axis closer than this to perpendicular to the ray restricts by containment only.
constexpr float kSlabParallel = 1e-12f;
// A node with two entered children reuses its own slot for one of them, so each such node on the
// way down adds one net entry.
constexpr int kStackEntries = 96;

// The box along the ray through the reciprocal direction, three axes at once.
inline void BoxByInverse(const Box& node, const PrimitiveRay& ray, float& tNear, float& tFar) {
    // These are aligned loads, so the ray's and the node's lanes must lie on 16-byte boundaries.
    const __m128 origin = _mm_load_ps(ray.origin.data());
    const __m128 inverse = _mm_load_ps(ray.inverse.data());
    const __m128 a = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(node.boundsMin.data()), origin), inverse);
    const __m128 b = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(node.boundsMax.data()), origin), inverse);
    const __m128 wLane = _mm_castsi128_ps(_mm_set_epi32(-1, 0, 0, 0));
    // The smaller product per lane is the entry and the larger the exit, whatever the direction's
    // sign. For bounds 2 and 4, origin 6 and inverse -0.5 the products are 2 and 1, so the ray is
    // inside from 1 to 2. The w lane is masked to the reach, so it can only clamp the result.
    __m128 lo = _mm_or_ps(_mm_andnot_ps(wLane, _mm_min_ps(a, b)),
                          _mm_and_ps(wLane, _mm_set1_ps(-kBoxReach)));
    __m128 hi = _mm_or_ps(_mm_andnot_ps(wLane, _mm_max_ps(a, b)),
                          _mm_and_ps(wLane, _mm_set1_ps(kBoxReach)));
    // Two shuffles fold four lanes into one: the first compares neighbours, the second compares
    // the two halves. Lane 0 then holds the latest entry, and below the earliest exit.
    lo = _mm_max_ps(lo, _mm_shuffle_ps(lo, lo, _MM_SHUFFLE(2, 3, 0, 1)));
    lo = _mm_max_ps(lo, _mm_shuffle_ps(lo, lo, _MM_SHUFFLE(1, 0, 3, 2)));
    hi = _mm_min_ps(hi, _mm_shuffle_ps(hi, hi, _MM_SHUFFLE(2, 3, 0, 1)));
    hi = _mm_min_ps(hi, _mm_shuffle_ps(hi, hi, _MM_SHUFFLE(1, 0, 3, 2)));
    tNear = _mm_cvtss_f32(lo);
    tFar = _mm_cvtss_f32(hi);
}

// The box along the ray by division, for directions with a zero lane: such an axis only decides
// whether the origin lies within the box's extent.
inline bool BoxByDivision(const Box& node, const PrimitiveRay& ray, float& tNear, float& tFar) {
    tNear = -kBoxReach;
    tFar = kBoxReach;
    for (int axis = 0; axis < 3; ++axis) {
        const float d = ray.direction[axis];
        const float o = ray.origin[axis];
        const float lo = node.boundsMin[axis];
        const float hi = node.boundsMax[axis];
        float a;
        float b;
        if (d > 0.0f) {
            a = (lo - o) / d;
            b = (hi - o) / d;
        } else if (d < 0.0f) {
            // A negative direction meets the upper bound first, so the bounds swap to keep a as
            // the entry. For bounds 2 and 4, origin 6 and d = -2 this gives a = 1 and b = 2.
            a = (hi - o) / d;
            b = (lo - o) / d;
        } else {
            // An origin exactly on a face counts as inside.
            if (o < lo || o > hi) return false;
            continue;
        }
        tNear = std::max(tNear, a);
        tFar = std::min(tFar, b);
    }
    return true;
}

// Narrows [tNear, tFar] by the four diagonal slabs.
inline bool RefineBySlabs(const Slabs& node, const PrimitiveRay& ray, float& tNear, float& tFar) {
    // Works on the interval the box test left, so it can only shrink it. As with the box, the sign
    // of den decides which bound is the entry, and a nearly parallel slab either contains the
    // origin or rejects the node, which avoids dividing by a tiny den.
    for (int j = 0; j < 4; ++j) {
        const float den = ray.slabDirection[j];
        const float p = ray.slabOrigin[j];
        const float lo = node.slabMin[j];
        const float hi = node.slabMax[j];
        if (den > kSlabParallel) {
            tNear = std::max(tNear, (lo - p) / den);
            tFar = std::min(tFar, (hi - p) / den);
        } else if (den < -kSlabParallel) {
            tNear = std::max(tNear, (hi - p) / den);
            tFar = std::min(tFar, (lo - p) / den);
        } else if (p < lo || p > hi) {
            return false;
        }
    }
    return true;
}

// Clamping the entry to 0 treats a ray that starts inside as entering at once: an interval of [-3,
// 2] enters at 0. A box wholly behind, such as [-3, -1], fails because 0 exceeds its exit.
inline bool Entered(float tNear, float tFar, float rangeMin, float rangeMax) {
    const float tEntry = std::max(tNear, 0.0f);
    return tEntry <= tFar && tEntry <= rangeMax && rangeMin <= tFar;
}

// The box test runs first so that the slab work is spent only on nodes it lets through. The range
// check is repeated after the slabs, because they may have emptied the interval or pushed its
// entry past the range. The slabs are not read when kSlabs is false.
template <bool kByDivision, bool kSlabs>
inline bool Enter(const Box& node, const Slabs& slabs, const PrimitiveRay& ray, float rangeMin,
                  float rangeMax, float& entry) {
    float tNear;
    float tFar;
    if constexpr (kByDivision) {
        if (!BoxByDivision(node, ray, tNear, tFar)) return false;
    } else {
        BoxByInverse(node, ray, tNear, tFar);
    }
    if (!Entered(tNear, tFar, rangeMin, rangeMax)) return false;
    if constexpr (kSlabs) {
        if (!RefineBySlabs(slabs, ray, tNear, tFar)) return false;
        if (!Entered(tNear, tFar, rangeMin, rangeMax)) return false;
    }
    entry = std::max(tNear, 0.0f);
    return true;
}

// Holds the ray and the query by reference, so both must outlive it. The box method is a template
// argument because it depends on the ray alone and stays the same for the whole walk.
template <bool kByDivision>
class Walker {
  public:
    Walker(const BVHP<Primitive>& tree, Primitive* const* primitives, const PrimitiveRay& ray,
           RayQueryContext& query)
        : mpBoxes(tree.boxes()),
          mpSlabs(tree.slabs()),
          mpPrimitives(primitives),
          mRay(ray),
          mQuery(query) {}

    // The root and its children are handled here rather than in the visits, since their box test
    // can differ from the one used further down. A root that is itself a leaf is tested directly,
    // as it has no children to read.
    template <PrimitiveSearch kSearch, PrimitiveVisits kVisits>
    PrimitiveWalkResult search() {
        constexpr bool kTopSlabs = kSearch == PrimitiveSearch::Nearest;
        PrimitiveWalkResult result;
        float entry;
        if (!enter<kTopSlabs>(0, entry)) return result;
        result.rootEntered = true;
        if (mpBoxes[0].isLeaf()) {
            result.hit = testLeaf(mpBoxes[0]);
            return result;
        }
        // Siblings lie next to each other, so one index finds both children.
        const int firstChild = mpBoxes[0].firstChild();
        Primitive* first = nullptr;
        if (enter<kTopSlabs>(firstChild, entry)) first = visit<kSearch, kVisits>(firstChild);
        if (kSearch == PrimitiveSearch::Any && first != nullptr) {
            result.hit = first;
            return result;
        }
        Primitive* second = nullptr;
        // This test must stay after the first visit: it sees the range that visit may have
        // shortened and can reject the second child outright.
        if (enter<kTopSlabs>(firstChild + 1, entry)) {
            second = visit<kSearch, kVisits>(firstChild + 1);
        }
        result.hit = second != nullptr ? second : first;
        return result;
    }

  private:
    // Reads mfTMin and mfTMax at the moment of the call, so the answer for the same node can
    // change from true to false as hits come in.
    template <bool kSlabs>
    bool enter(int i, float& entry) const {
        return Enter<kByDivision, kSlabs>(mpBoxes[i], mpSlabs[i], mRay, mQuery.mfTMin,
                                          mQuery.mfTMax, entry);
    }

    // A leaf holds one primitive, named by its index into mpPrimitives. The primitive reads the
    // ray from mQuery, not from mRay, so both must describe the same ray.
    Primitive* testLeaf(const Box& node) {
        Primitive* primitive = mpPrimitives[node.primitiveIndex()];
        return primitive->intersectAnalytic(mQuery, false) ? primitive : nullptr;
    }

    template <PrimitiveSearch kSearch, PrimitiveVisits kVisits>
    Primitive* visit(int i) {
        if constexpr (kVisits == PrimitiveVisits::Stack) return withStack<kSearch>(i);
        if constexpr (kSearch == PrimitiveSearch::Nearest) return nearestRecursive(i);
        return anyRecursive(i);
    }

    // The children of inner node i that the ray enters, nearer first; the second child counts as
    // nearer on a tie.
    struct Children {
        int count = 0;
        int nearer = 0;
        int farther = 0;
        float nearerEntry = 0.0f;
        float fartherEntry = 0.0f;
    };

    // Tests both children before either is visited. The entry of the farther one may therefore be
    // out of date by the time its turn comes, and callers compare it with mfTMax again.
    template <bool kSlabs>
    Children enteredChildren(int i) const {
        const int first = mpBoxes[i].firstChild();
        const int second = first + 1;
        float firstEntry = 0.0f;
        float secondEntry = 0.0f;
        const bool inFirst = enter<kSlabs>(first, firstEntry);
        const bool inSecond = enter<kSlabs>(second, secondEntry);
        Children children;
        if (inFirst && inSecond) {
            // When the origin lies inside both boxes, both entries are 0 and the second child goes
            // first.
            const bool firstNearer = firstEntry < secondEntry;
            children = {2, firstNearer ? first : second, firstNearer ? second : first,
                        firstNearer ? firstEntry : secondEntry,
                        firstNearer ? secondEntry : firstEntry};
        } else if (inFirst) {
            children = {1, first, 0, firstEntry, 0.0f};
        } else if (inSecond) {
            children = {1, second, 0, secondEntry, 0.0f};
        }
        return children;
    }

    // A single entered child is followed in the loop, so the call stack grows only where the ray
    // enters both children.
    Primitive* nearestRecursive(int i) {
        for (;;) {
            const Box& node = mpBoxes[i];
            if (node.isLeaf()) return testLeaf(node);
            const Children children = enteredChildren<false>(i);
            if (children.count == 0) return nullptr;
            if (children.count == 1) {
                i = children.nearer;
                continue;
            }
            Primitive* first = nearestRecursive(children.nearer);
            // If the nearer side lowered mfTMax to 3 and the farther box starts at 5, nothing in
            // that box can be closer. An entry equal to mfTMax is still searched.
            if (children.fartherEntry > mQuery.mfTMax) return first;
            Primitive* second = nearestRecursive(children.farther);
            return second != nullptr ? second : first;
        }
    }

    // Follows single children in the loop; at the first node with two entered children, a hit on
    // the nearer side is returned without visiting the farther one. The farther entry needs no
    // second check, because a miss leaves the range as it was.
    Primitive* anyRecursive(int i) {
        for (;;) {
            const Box& node = mpBoxes[i];
            if (node.isLeaf()) return testLeaf(node);
            const Children children = enteredChildren<false>(i);
            if (children.count == 0) return nullptr;
            if (children.count == 1) {
                i = children.nearer;
                continue;
            }
            if (Primitive* hit = nearestRecursive(children.nearer)) return hit;
            return nearestRecursive(children.farther);
        }
    }

    // Keeps pending nodes with their entry distances. The start node was already tested by the
    // caller, so it gets entry 0.
    template <PrimitiveSearch kSearch>
    Primitive* withStack(int start) {
        constexpr bool kSlabs = kSearch == PrimitiveSearch::Nearest;
        int nodes[kStackEntries];
        float entries[kStackEntries];
        int top = 0;
        nodes[0] = start;
        entries[0] = 0.0f;
        Primitive* result = nullptr;
        while (top >= 0) {
            // The range may have shrunk since this node was pushed, so it is checked again before
            // its children or primitive are touched.
            if (entries[top] > mQuery.mfTMax) {
                --top;
                continue;
            }
            const Box& node = mpBoxes[nodes[top]];
            if (node.isLeaf()) {
                if (Primitive* hit = testLeaf(node)) {
                    if (kSearch == PrimitiveSearch::Any) return hit;
                    // A later hit may overwrite this one, as it was found within the range this
                    // hit left behind.
                    result = hit;
                }
                --top;
                continue;
            }
            const Children children = enteredChildren<kSlabs>(nodes[top]);
            if (children.count == 0) {
                --top;
            } else if (children.count == 1) {
                nodes[top] = children.nearer;
                entries[top] = children.nearerEntry;
            } else {
                // The farther child takes the parent's slot and the nearer one goes on top, so the
                // whole nearer subtree is finished before the farther child comes up.
                nodes[top] = children.farther;
                entries[top] = children.fartherEntry;
                ++top;
                nodes[top] = children.nearer;
                entries[top] = children.nearerEntry;
            }
        }
        return result;
    }

    const Box* mpBoxes;
    const Slabs* mpSlabs;
    Primitive* const* mpPrimitives;
    const PrimitiveRay& mRay;
    RayQueryContext& mQuery;
};

// Maps the two run-time enums to one of four instantiations, so the choice is made once and not at
// each node.
template <bool kByDivision>
PrimitiveWalkResult Walk(const BVHP<Primitive>& tree, Primitive* const* primitives,
                         const PrimitiveRay& ray, RayQueryContext& query, PrimitiveSearch search,
                         PrimitiveVisits visits) {
    Walker<kByDivision> walker(tree, primitives, ray, query);
    const bool stack = visits == PrimitiveVisits::Stack;
    if (search == PrimitiveSearch::Nearest) {
        return stack
                   ? walker.template search<PrimitiveSearch::Nearest, PrimitiveVisits::Stack>()
                   : walker.template search<PrimitiveSearch::Nearest, PrimitiveVisits::Recursive>();
    }
    return stack ? walker.template search<PrimitiveSearch::Any, PrimitiveVisits::Stack>()
                 : walker.template search<PrimitiveSearch::Any, PrimitiveVisits::Recursive>();
}

}  // namespace

// An empty tree returns no hit with rootEntered false, before node 0 is read. The division walk is
// required when a direction lane is zero: the segment form stores 0 as that lane's reciprocal,
// which would collapse the axis to the interval [0, 0] instead of testing containment.
PrimitiveWalkResult WalkPrimitiveTree(const BVHP<Primitive>& tree, Primitive* const* primitives,
                                      const PrimitiveRay& ray, RayQueryContext& query,
                                      PrimitiveSearch search, PrimitiveVisits visits) {
    if (tree.empty()) return {};
    return ray.byDivision ? Walk<true>(tree, primitives, ray, query, search, visits)
                          : Walk<false>(tree, primitives, ray, query, search, visits);
}

}  // namespace Quor
