#pragma once
// The searches of a primitive collection's tree (QuorBVHP.h) along a ray in the collection's object
// space (QuorPrimitiveLocalRay.h): the nearest hit and any hit, each by recursive visits or by
// visits with explicit stacks. Both visit forms give the same answers.
//
// A search tests the root and then its two children with the search's top-level box test, box and
// slabs for the nearest hit and the box alone for any hit, and visits each entered child: the
// nearest-hit search visits both (the second child's hit wins, since it was searched with the range
// the first had narrowed), the any-hit search the second only when the first found nothing. Below
// the top, recursive visits test boxes only; stack visits test the box and the slabs for the
// nearest hit and the box for any hit. Nearer children are visited first (the second child on a
// tie) and a subtree is skipped once its entry lies beyond the current nearest hit.
//
// A node is entered when, with t_e = max(t_near, 0): t_e ≤ t_far, t_e ≤ the range's end and the
// range's start ≤ t_far, the box clamped to [−1e12, 1e12] along the ray.
//
// Primitives are tested with intersectAnalytic(query, false), which lowers query.mfTMax on a hit;
// nothing else is written. The walk allocates nothing: stacks are fixed arrays of 96 entries,
// enough for every tree a signed 32-bit node count can index.

#include "engine/quor/src/primitive/QuorBVHP.h"
#include "engine/quor/src/primitive/QuorPrimitiveLocalRay.h"

namespace Quor {

class Primitive;
struct RayQueryContext;

enum class PrimitiveSearch { Nearest, Any };
enum class PrimitiveVisits { Recursive, Stack };

struct PrimitiveWalkResult {
    Primitive* hit = nullptr;
    bool rootEntered = false;
};

// query carries the local ray's range in mfTMin and mfTMax, and whatever the primitives' tests read
// besides (origin, direction and kind bits). tree must not be empty.
PrimitiveWalkResult WalkPrimitiveTree(const BVHP<Primitive>& tree, Primitive* const* primitives,
                                      const PrimitiveRay& ray, RayQueryContext& query,
                                      PrimitiveSearch search, PrimitiveVisits visits);

}  // namespace Quor
