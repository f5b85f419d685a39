#pragma once
// The points within a distance of each point of a set, itself included, for sums over them:
// each point's neighbours come as single points and as groups of points taken whole, so that
// where thousands of points all lie within the distance of one another a caller adds up a few
// groups' totals, not every pair of points.
//
// Points are found through a grid of cells several times as wide as the distance: most
// points' neighbourhoods lie inside their own cell, the others' reach into the cells next to
// it on some axes. A cell that holds more than a few dozen points (a crowd) gets a k-d tree of
// them whose nodes are the groups: a node whose box lies wholly within a point's reach is
// taken whole, one wholly beyond it is left, and only the points of the leaves that the
// reach's edge crosses are tested one by one. A point q is within the reach of p exactly when
// the float test "the dot product of q - p with itself is at most the distance squared", taken
// in float, holds: a group is taken whole, or left, only where its box clears the reach's edge
// by far more than that test's rounding, and otherwise its points are tested one by one.
//
// Points that are not finite have no neighbours but themselves, and neither has any point
// when the distance is not a positive finite number.
//
// Cost: building is linear in the points but for the crowds' trees, O(n log n) in their
// points. A point's search tests its cells' points one by one, or in a crowd the tree's nodes
// along the reach's edge: about the logarithm of the crowd where the crowd lies within the
// reach, about its square root where the reach's edge crosses a flat crowd. The searches
// count their tests, nodes and points, so that growth with the square shows in a count.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "host/HostScene.h"

namespace marvane_host {

// What lies within a point's reach: points one by one and groups whole, each point in one of
// them only.
struct PointsInReach {
    std::vector<int32_t> points;
    std::vector<int32_t> groups;
};

class NearbyPoints {
  public:
    // Borrows points for its own lifetime.
    NearbyPoints(std::span<const Float3> points, float distance);

    // The groups that a search may return, 0 .. Groups() - 1, and the points of each.
    std::size_t Groups() const { return mGroups.size(); }
    std::span<const int32_t> PointsOf(std::size_t group) const;

    // What lies within the distance of point: the point itself first unless a group holds it,
    // then the others by cell. Adds the points and nodes that it tested to tests.
    void Find(std::size_t point, PointsInReach& found, std::size_t& tests) const;

  private:
    struct Run {
        uint64_t key = 0;
        uint32_t begin = 0, end = 0;  // in mOrder; empty: a free slot
        int32_t tree = kNone;         // the root of a crowd's tree, or kNone
    };
    struct Node {
        Float3 low, high;     // the box of its points
        uint32_t begin, end;  // in mOrder
        int32_t children;     // the first of its two, or kNone
        int32_t group;        // or kNone: one point, or too wide ever to be taken whole
    };
    struct Group {
        uint32_t begin, end;  // in mOrder
    };
    static constexpr int32_t kNone = -1;

    std::array<int64_t, 3> Cell(const Float3& p) const;
    static uint64_t Key(const std::array<int64_t, 3>& cell);
    std::size_t SlotOf(uint64_t key) const;
    void Build(uint32_t begin, uint32_t end, std::size_t slot);
    void FindInTree(const Node& node, const Float3& p, PointsInReach& found,
                    std::size_t& tests) const;

    std::span<const Float3> mPoints;
    Float3 mLow = {};
    float mDistance = 0.0f;
    float mCellSize = 0.0f;
    float mDistanceSq = 0.0f;
    bool mBoxesDecide = false;    // whether the distance leaves room to decide by boxes at all
    std::vector<int32_t> mOrder;  // the finite points by cell, a crowd's in its tree's order
    std::vector<Float3> mPlaced;  // the points of mOrder, for the tests one by one
    std::vector<Run> mRuns;       // open-addressed by cell key
    std::vector<Node> mNodes;
    std::vector<Group> mGroups;
};

}  // namespace marvane_host
