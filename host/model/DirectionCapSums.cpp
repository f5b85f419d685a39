/*
 * Builds a k-d tree over each large set at construction, then answers each query by walking from
 * that set's root. Building reorders the directions, but only inside their own set's range, so a
 * node can name its directions by two indices and a small set keeps its given order. A query goes
 * down only into boxes that the cap's rim may cross. Sums of whole nodes are kept in double and
 * rounded to float as they are added.
 */
#include "host/model/DirectionCapSums.h"

#include <algorithm>
#include <utility>

#include "host/model/LongestAxis.h"

namespace marvane_host {

namespace {

// Dot products of unit directions in float are within a few units in the last place of the
// exact ones; a node is taken whole, or left whole, only when its box clears the rim by more.
constexpr double kRimMargin = 1e-5;

void AddWeighted(const WeightedDirection& d, std::array<double, 3>& sum) {
    for (int a = 0; a < 3; ++a)
        sum[a] += double(d.weight) * double(d.direction[a]);
}

void AddWeighted(const WeightedDirection& d, Float3& sum) {
    for (int a = 0; a < 3; ++a)
        sum[a] += d.weight * d.direction[a];
}

}  // namespace

DirectionCapSums::DirectionCapSums(std::vector<WeightedDirection> directions,
                                   std::vector<uint32_t> first, float capCosine)
    : mDirections(std::move(directions)), mFirst(std::move(first)), mCapCosine(capCosine) {
    // Starts {0, 3, 20} give two sets: the first, of 3, is tested one by one; the second, of 17,
    // gets a tree.
    const std::size_t sets = mFirst.empty() ? 0 : mFirst.size() - 1;
    mRoot.assign(sets, kLeaf);
    for (std::size_t s = 0; s < sets; ++s)
        if (mFirst[s + 1] - mFirst[s] > kMostInLeaf) {
            mRoot[s] = static_cast<int32_t>(mNodes.size());
            mNodes.emplace_back();
            Build(mFirst[s], mFirst[s + 1], std::size_t(mRoot[s]));
        }
}

void DirectionCapSums::Build(uint32_t begin, uint32_t end, std::size_t slot) {
    Node node{};
    node.low = node.high = mDirections[begin].direction;
    for (uint32_t i = begin; i < end; ++i) {
        const WeightedDirection& d = mDirections[i];
        for (int a = 0; a < 3; ++a) {
            node.low[a] = std::min(node.low[a], d.direction[a]);
            node.high[a] = std::max(node.high[a], d.direction[a]);
        }
        AddWeighted(d, node.sum);
    }
    node.begin = begin;
    node.end = end;
    node.children = kLeaf;
    // Equal directions stay one leaf whatever their number, since no split could tell them apart.
    if (end - begin <= kMostInLeaf || node.low == node.high) {
        mNodes[slot] = node;
        return;
    }
    const int axis = LongestAxis(node.low, node.high);
    // Halving by count keeps both sides non-empty and the depth logarithmic, even where many
    // coordinates are equal: 17 directions split into 8 and 9, then the 9 into 4 and 5.
    const uint32_t middle = begin + (end - begin) / 2;
    std::nth_element(mDirections.begin() + begin, mDirections.begin() + middle,
                     mDirections.begin() + end,
                     [axis](const WeightedDirection& a, const WeightedDirection& b) {
                         return a.direction[axis] < b.direction[axis];
                     });
    node.children = static_cast<int32_t>(mNodes.size());
    // Stored before the resize and passed on by slot, not by reference, because growing mNodes may
    // move every node.
    mNodes[slot] = node;
    mNodes.resize(mNodes.size() + 2);
    Build(begin, middle, std::size_t(node.children));
    Build(middle, end, std::size_t(node.children) + 1);
}

std::size_t DirectionCapSums::AddWithin(std::size_t set, const Float3& toward, Float3& sum) const {
    if (mRoot[set] != kLeaf) return AddWithin(mNodes[std::size_t(mRoot[set])], toward, sum);
    for (uint32_t i = mFirst[set]; i < mFirst[set + 1]; ++i)
        if (Dot(mDirections[i].direction, toward) >= mCapCosine) AddWeighted(mDirections[i], sum);
    return mFirst[set + 1] - mFirst[set];
}

std::size_t DirectionCapSums::AddWithin(const Node& node, const Float3& toward, Float3& sum) const {
    // The dot product is linear: its least and greatest over the box are at its corners.
    double least = 0.0, greatest = 0.0;
    for (int a = 0; a < 3; ++a) {
        // A negative component swaps the ends: -0.5 over a box from 0.2 to 0.6 gives -0.1 and
        // -0.3.
        const double low = double(toward[a]) * node.low[a], high = double(toward[a]) * node.high[a];
        least += std::min(low, high);
        greatest += std::max(low, high);
    }
    if (greatest < double(mCapCosine) - kRimMargin) return 1;
    if (least >= double(mCapCosine) + kRimMargin) {
        for (int a = 0; a < 3; ++a)
            sum[a] += static_cast<float>(node.sum[a]);
        return 1;
    }
    // A leaf at the rim falls back to the float test, so rounding in the box bounds never decides
    // a direction.
    if (node.children == kLeaf) {
        for (uint32_t i = node.begin; i < node.end; ++i)
            if (Dot(mDirections[i].direction, toward) >= mCapCosine)
                AddWeighted(mDirections[i], sum);
        return 1 + (node.end - node.begin);
    }
    return 1 + AddWithin(mNodes[std::size_t(node.children)], toward, sum) +
           AddWithin(mNodes[std::size_t(node.children) + 1], toward, sum);
}

}  // namespace marvane_host
