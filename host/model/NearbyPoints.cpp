#include "host/model/NearbyPoints.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/source/KivWordHash.h"
#include "host/model/LongestAxis.h"

namespace marvane_host {

namespace {

constexpr int kCellBits = 21;
// The box spans at most this many cells an axis, well inside the keys' bits.
constexpr double kMostCellsOfAxis = double(1 << (kCellBits - 1));
constexpr double kLastCellOfAxis = double((1 << kCellBits) - 1);
constexpr float kCellsOfDistance = 8.0f;
// A cell with more points than this is a crowd and gets a tree.
constexpr std::size_t kMostInPlainCell = 64;
constexpr uint32_t kMostInLeaf = 8;
// The float test's squared distance is within a few units in the last place of the exact
// one; a box is decided whole only when it clears the reach's edge by far more.
constexpr double kEdgeMargin = 1e-5;
// Squared distances well inside float's normal range, where that rounding bound holds: below
// it the terms of the float test underflow, above it they overflow.
constexpr float kLeastDecidingSq = 1e-30f, kMostDecidingSq = 1e30f;

bool IsFinite(const Float3& p) {
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

// The test that decides, in float as the points are.
bool Within(const Float3& q, const Float3& p, float distanceSq) {
    const Float3 d = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
    return d[0] * d[0] + d[1] * d[1] + d[2] * d[2] <= distanceSq;
}

}  // namespace

NearbyPoints::NearbyPoints(std::span<const Float3> points, float distance) : mPoints(points) {
    if (!(distance > 0.0f) || !std::isfinite(distance)) return;
    mLow = {INFINITY, INFINITY, INFINITY};
    Float3 high = {-INFINITY, -INFINITY, -INFINITY};
    for (const Float3& p : points)
        if (IsFinite(p))
            for (int a = 0; a < 3; ++a) {
                mLow[a] = std::min(mLow[a], p[a]);
                high[a] = std::max(high[a], p[a]);
            }
    mDistance = distance;
    mDistanceSq = distance * distance;
    mBoxesDecide = mDistanceSq >= kLeastDecidingSq && mDistanceSq <= kMostDecidingSq;
    // Cells wider than the distance asks where the box is too many distances wide for the
    // cells' keys.
    double widest = 0.0;
    for (int a = 0; a < 3; ++a)
        widest = std::max(widest, double(high[a]) - double(mLow[a]));
    mCellSize = std::max(kCellsOfDistance * distance, float(widest / kMostCellsOfAxis));

    std::vector<std::pair<uint64_t, int32_t>> sorted;  // cell key, point
    for (std::size_t p = 0; p < points.size(); ++p)
        if (IsFinite(points[p])) sorted.push_back({Key(Cell(points[p])), static_cast<int32_t>(p)});
    std::sort(sorted.begin(), sorted.end());
    mOrder.reserve(sorted.size());
    for (const auto& entry : sorted)
        mOrder.push_back(entry.second);
    std::size_t capacity = 16;
    while (capacity < 2 * sorted.size())
        capacity <<= 1;
    mRuns.assign(capacity, Run{});
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        Run& run = mRuns[SlotOf(sorted[i].first)];
        if (run.end == 0) run = {sorted[i].first, static_cast<uint32_t>(i), 0, kNone};
        run.end = static_cast<uint32_t>(i + 1);
    }
    if (mBoxesDecide)
        for (Run& run : mRuns)
            if (run.end - run.begin > kMostInPlainCell) {
                run.tree = static_cast<int32_t>(mNodes.size());
                mNodes.emplace_back();
                Build(run.begin, run.end, std::size_t(run.tree));
            }
    mPlaced.reserve(mOrder.size());
    for (const int32_t point : mOrder)
        mPlaced.push_back(points[std::size_t(point)]);
}

std::span<const int32_t> NearbyPoints::PointsOf(std::size_t group) const {
    return std::span<const int32_t>(mOrder).subspan(mGroups[group].begin,
                                                    mGroups[group].end - mGroups[group].begin);
}

void NearbyPoints::Find(std::size_t point, PointsInReach& found, std::size_t& tests) const {
    found.points.clear();
    found.groups.clear();
    const Float3& p = mPoints[point];
    if (mRuns.empty() || !IsFinite(p)) {
        found.points.push_back(static_cast<int32_t>(point));
        return;
    }
    const Float3 low = {p[0] - mDistance, p[1] - mDistance, p[2] - mDistance};
    const Float3 high = {p[0] + mDistance, p[1] + mDistance, p[2] + mDistance};
    const std::array<int64_t, 3> from = Cell(low), to = Cell(high);
    for (int64_t x = from[0]; x <= to[0]; ++x)
        for (int64_t y = from[1]; y <= to[1]; ++y)
            for (int64_t z = from[2]; z <= to[2]; ++z) {
                const Run& run = mRuns[SlotOf(Key({x, y, z}))];
                if (run.tree != kNone) {
                    FindInTree(mNodes[std::size_t(run.tree)], p, found, tests);
                    continue;
                }
                tests += run.end - run.begin;
                for (uint32_t i = run.begin; i < run.end; ++i)
                    if (Within(mPlaced[i], p, mDistanceSq)) found.points.push_back(mOrder[i]);
            }
    // Itself first, then the others in their cells' order: the order in which a mesh without
    // crowds sums its normals, which keep their bits.
    const auto itself = std::find(found.points.begin(), found.points.end(), int32_t(point));
    if (itself != found.points.end()) std::rotate(found.points.begin(), itself, itself + 1);
}

// Counted from the box's low corner, in double so that no difference overflows; a place
// beyond the box, as a search's corner may be, is in the first or the last cell, and one
// that is no number (infinity over cells of infinite size, which are all one) in the first.
std::array<int64_t, 3> NearbyPoints::Cell(const Float3& p) const {
    std::array<int64_t, 3> cell;
    for (std::size_t a = 0; a < 3; ++a) {
        const double at = std::floor((double(p[a]) - mLow[a]) / mCellSize);
        cell[a] = !(at > 0.0) ? 0 : static_cast<int64_t>(std::min(at, kLastCellOfAxis));
    }
    return cell;
}

uint64_t NearbyPoints::Key(const std::array<int64_t, 3>& cell) {
    uint64_t key = 0;
    for (const int64_t c : cell)
        key = (key << kCellBits) | static_cast<uint64_t>(c);
    return key;
}

// The slot of the cell's run, or the free slot where it would be.
std::size_t NearbyPoints::SlotOf(uint64_t key) const {
    const std::size_t mask = mRuns.size() - 1;
    const uint64_t hash = (key ^ (key >> 29)) * kKivWordHashMultiplier;
    for (std::size_t slot = (hash ^ (hash >> 32)) & mask;; slot = (slot + 1) & mask)
        if (mRuns[slot].end == 0 || mRuns[slot].key == key) return slot;
}

void NearbyPoints::Build(uint32_t begin, uint32_t end, std::size_t slot) {
    Node node{};
    node.low = node.high = mPoints[std::size_t(mOrder[begin])];
    for (uint32_t i = begin; i < end; ++i) {
        const Float3& p = mPoints[std::size_t(mOrder[i])];
        for (int a = 0; a < 3; ++a) {
            node.low[a] = std::min(node.low[a], p[a]);
            node.high[a] = std::max(node.high[a], p[a]);
        }
    }
    node.begin = begin;
    node.end = end;
    node.children = kNone;
    node.group = kNone;
    // A box can lie within a reach only when its diagonal is at most the reach's diameter.
    double diagonalSq = 0.0;
    for (int a = 0; a < 3; ++a)
        diagonalSq += (double(node.high[a]) - node.low[a]) * (double(node.high[a]) - node.low[a]);
    if (end - begin > 1 && diagonalSq <= 4.0 * double(mDistanceSq)) {
        node.group = static_cast<int32_t>(mGroups.size());
        mGroups.push_back({begin, end});
    }
    if (end - begin <= kMostInLeaf || node.low == node.high) {
        mNodes[slot] = node;
        return;
    }
    const int axis = LongestAxis(node.low, node.high);
    const uint32_t middle = begin + (end - begin) / 2;
    std::nth_element(mOrder.begin() + begin, mOrder.begin() + middle, mOrder.begin() + end,
                     [this, axis](int32_t a, int32_t b) {
                         return mPoints[std::size_t(a)][axis] < mPoints[std::size_t(b)][axis];
                     });
    node.children = static_cast<int32_t>(mNodes.size());
    mNodes[slot] = node;
    mNodes.resize(mNodes.size() + 2);
    Build(begin, middle, std::size_t(node.children));
    Build(middle, end, std::size_t(node.children) + 1);
}

void NearbyPoints::FindInTree(const Node& root, const Float3& p, PointsInReach& found,
                              std::size_t& tests) const {
    const double insideSq = double(mDistanceSq) * (1.0 - kEdgeMargin);
    const double outsideSq = double(mDistanceSq) * (1.0 + kEdgeMargin);
    // Depth first; a tree of 2^31 points is at most 32 levels deep.
    std::array<const Node*, 64> stack;
    std::size_t held = 0;
    stack[held++] = &root;
    while (held > 0) {
        const Node& node = *stack[--held];
        ++tests;
        double nearestSq = 0.0, farthestSq = 0.0;
        for (int a = 0; a < 3; ++a) {
            const double below = double(node.low[a]) - p[a], above = double(node.high[a]) - p[a];
            const double gap = below > 0.0 ? below : above < 0.0 ? -above : 0.0;
            const double reach = std::max(-below, above);
            nearestSq += gap * gap;
            farthestSq += reach * reach;
        }
        if (nearestSq > outsideSq) continue;
        if (farthestSq < insideSq) {
            // A box this small is a group unless it holds one point.
            if (node.group != kNone)
                found.groups.push_back(node.group);
            else
                found.points.insert(found.points.end(), mOrder.begin() + node.begin,
                                    mOrder.begin() + node.end);
            continue;
        }
        if (node.children == kNone) {
            tests += node.end - node.begin;
            for (uint32_t i = node.begin; i < node.end; ++i)
                if (Within(mPlaced[i], p, mDistanceSq)) found.points.push_back(mOrder[i]);
            continue;
        }
        stack[held++] = &mNodes[std::size_t(node.children) + 1];
        stack[held++] = &mNodes[std::size_t(node.children)];
    }
}

}  // namespace marvane_host
