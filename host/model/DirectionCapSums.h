#pragma once
// Sums over a spherical cap: for many sets of weighted unit directions at once, the weighted
// sum of a set's directions that lie within an angle of a given direction. A direction d
// lies within the cap around t when Dot(d, t) >= the cap's cosine, the dot product taken in
// float as Dot below, so that a caller that tests the same pairs one by one agrees with it to
// the last pair.
//
// Each set with more than a few directions gets a k-d tree whose nodes hold their box and the
// sum of their directions: a node wholly inside or outside the cap costs one step, and only
// the directions near its rim are tested one by one. Directions must be finite; a set may
// hold zero directions.
//
// Cost: building is O(n log n) in a set's directions; a query visits the nodes that its
// cap's rim crosses, about the square root of the set's size for directions spread over the
// sphere, the logarithm for directions along a curve (a cone's faces at its tip), one for
// directions that are all the same. Each query returns its steps, the measure of that cost:
// the tree nodes it visited and the directions it tested one by one, so that a set of n
// directions without a tree costs n steps and a tree that stopped pruning would cost more.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/HostScene.h"

namespace marvane_host {

inline float Dot(const Float3& a, const Float3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

struct WeightedDirection {
    Float3 direction;
    float weight = 1.0f;
};

class DirectionCapSums {
  public:
    // Set s is directions[first[s] .. first[s + 1]); first ends with directions.size().
    DirectionCapSums(std::vector<WeightedDirection> directions, std::vector<uint32_t> first,
                     float capCosine);

    // Adds to sum the weight times the direction of each direction of the set within the cap
    // around toward (which must be finite). A set without a tree adds its directions one by
    // one in their order, in float, so that it sums as a loop over them would, to the bit.
    // Returns its steps.
    std::size_t AddWithin(std::size_t set, const Float3& toward, Float3& sum) const;

  private:
    struct Node {
        Float3 low, high;  // the box of its directions
        std::array<double, 3> sum;
        uint32_t begin, end;  // its directions
        int32_t children;     // the first of its two, or kLeaf
    };
    static constexpr int32_t kLeaf = -1;
    static constexpr uint32_t kMostInLeaf = 8;

    void Build(uint32_t begin, uint32_t end, std::size_t slot);
    std::size_t AddWithin(const Node& node, const Float3& toward, Float3& sum) const;

    std::vector<WeightedDirection> mDirections;
    std::vector<uint32_t> mFirst;
    std::vector<int32_t> mRoot;  // of each set; kLeaf: none, the set is tested one by one
    std::vector<Node> mNodes;
    float mCapCosine;
};

}  // namespace marvane_host
