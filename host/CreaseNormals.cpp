#include "host/CreaseNormals.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <span>

#include "host/DirectionCapSums.h"
#include "host/DistinctValues.h"

namespace marvane_host {

namespace {

Float3 Minus(const Float3& a, const Float3& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

// Unit length, or (0, 0, 0) left as it is.
Float3 Normalised(const Float3& v) {
    const float length = std::sqrt(Dot(v, v));
    return length > 0.0f ? Float3{v[0] / length, v[1] / length, v[2] / length} : v;
}

Float3 FaceNormal(const std::vector<Float3>& positions, const std::array<int32_t, 3>& triangle) {
    const Float3& a = positions[static_cast<std::size_t>(triangle[0])];
    const Float3 u = Minus(positions[static_cast<std::size_t>(triangle[1])], a);
    const Float3 v = Minus(positions[static_cast<std::size_t>(triangle[2])], a);
    return Normalised(
        {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]});
}

// The corners of each point, point by point: corners[first[p] .. first[p + 1]).
struct CornersByPoint {
    std::vector<Float3> points;
    std::vector<int32_t> first;
    std::vector<int32_t> corners;
};

CornersByPoint GroupCorners(const std::vector<Float3>& positions,
                            const std::vector<std::array<int32_t, 3>>& triangles) {
    DistinctValues<3> distinct = FindDistinctValues<3>(std::span<const Float3>(positions));
    const std::vector<int32_t>& pointOf = distinct.indexOf;
    CornersByPoint grouped;
    grouped.points = std::move(distinct.values);
    const std::size_t points = grouped.points.size();
    grouped.first.assign(points + 1, 0);
    for (const auto& triangle : triangles)
        for (const int32_t v : triangle)
            ++grouped.first[static_cast<std::size_t>(pointOf[static_cast<std::size_t>(v)]) + 1];
    for (std::size_t p = 0; p < points; ++p)
        grouped.first[p + 1] += grouped.first[p];
    std::vector<int32_t> next(grouped.first.begin(), grouped.first.end() - 1);
    grouped.corners.resize(3 * triangles.size());
    for (std::size_t f = 0; f < triangles.size(); ++f)
        for (std::size_t k = 0; k < 3; ++k) {
            const auto point =
                static_cast<std::size_t>(pointOf[static_cast<std::size_t>(triangles[f][k])]);
            grouped.corners[static_cast<std::size_t>(next[point]++)] =
                static_cast<int32_t>(3 * f + k);
        }
    return grouped;
}

bool IsFinite(const Float3& p) {
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

// Points this close count as one point for the normals: a ten-thousandth of the diagonal of
// the points' box, which covers the copies that a file writes of one vertex at a seam or a
// pole with the last digits differing.
constexpr float kSamePointOfDiagonal = 1e-4f;

// The points within a distance of each point (itself included), found through a grid of
// cells several times as wide as the distance: most points' neighbourhoods lie inside their
// own cell, the others' reach into the cells next to it on some axes. The points are sorted
// by cell, and an open-addressed table gives each occupied cell's run.
class NearbyPoints {
  public:
    NearbyPoints(const std::vector<Float3>& points, float distance) : mPoints(points) {
        if (!(distance > 0.0f) || !std::isfinite(distance)) return;
        mLow = {INFINITY, INFINITY, INFINITY};
        for (const Float3& p : points)
            if (IsFinite(p))
                for (int a = 0; a < 3; ++a)
                    mLow[a] = std::min(mLow[a], p[a]);
        mDistance = distance;
        mCellSize = kCellsOfDistance * distance;
        mDistanceSq = distance * distance;
        for (std::size_t p = 0; p < points.size(); ++p)
            if (IsFinite(points[p]))
                mSorted.push_back({Key(Cell(points[p])), static_cast<int32_t>(p)});
        std::sort(mSorted.begin(), mSorted.end());
        std::size_t capacity = 16;
        while (capacity < 2 * mSorted.size())
            capacity <<= 1;
        mRuns.assign(capacity, Run{});
        for (std::size_t i = 0; i < mSorted.size(); ++i) {
            Run& run = mRuns[SlotOf(mSorted[i].first)];
            if (run.end == 0) run = {mSorted[i].first, static_cast<uint32_t>(i), 0};
            run.end = static_cast<uint32_t>(i + 1);
        }
    }

    // The point itself first, then its neighbours.
    void Find(std::size_t point, std::vector<int32_t>& found) const {
        found.assign(1, static_cast<int32_t>(point));
        const Float3& p = mPoints[point];
        if (mSorted.empty() || !IsFinite(p)) return;
        const Float3 low = {p[0] - mDistance, p[1] - mDistance, p[2] - mDistance};
        const Float3 high = {p[0] + mDistance, p[1] + mDistance, p[2] + mDistance};
        std::array<int64_t, 3> from = Cell(low);
        const std::array<int64_t, 3> to = Cell(high);
        for (int64_t& c : from)
            c = std::max<int64_t>(c, 0);  // no point lies below the box
        for (int64_t x = from[0]; x <= to[0]; ++x)
            for (int64_t y = from[1]; y <= to[1]; ++y)
                for (int64_t z = from[2]; z <= to[2]; ++z) {
                    const Run& run = mRuns[SlotOf(Key({x, y, z}))];
                    for (uint32_t i = run.begin; i < run.end; ++i) {
                        const auto q = static_cast<std::size_t>(mSorted[i].second);
                        const Float3 d = Minus(mPoints[q], p);
                        if (q != point && Dot(d, d) <= mDistanceSq)
                            found.push_back(static_cast<int32_t>(q));
                    }
                }
    }

  private:
    static constexpr int kCellBits = 21;
    static constexpr float kCellsOfDistance = 8.0f;

    struct Run {
        uint64_t key = 0;
        uint32_t begin = 0, end = 0;  // in mSorted; empty: a free slot
    };

    std::array<int64_t, 3> Cell(const Float3& p) const {
        std::array<int64_t, 3> cell;
        for (std::size_t a = 0; a < 3; ++a)
            cell[a] = static_cast<int64_t>(std::floor((p[a] - mLow[a]) / mCellSize));
        return cell;
    }
    // The box is at most 1 / kSamePointOfDiagonal distances wide, well inside the key's range.
    static uint64_t Key(const std::array<int64_t, 3>& cell) {
        uint64_t key = 0;
        for (const int64_t c : cell)
            key = (key << kCellBits) | static_cast<uint64_t>(c);
        return key;
    }
    // The slot of the cell's run, or the free slot where it would be.
    std::size_t SlotOf(uint64_t key) const {
        const std::size_t mask = mRuns.size() - 1;
        const uint64_t hash = (key ^ (key >> 29)) * 0xBF58476D1CE4E5B9ull;
        for (std::size_t slot = (hash ^ (hash >> 32)) & mask;; slot = (slot + 1) & mask)
            if (mRuns[slot].end == 0 || mRuns[slot].key == key) return slot;
    }

    const std::vector<Float3>& mPoints;
    Float3 mLow = {};
    float mDistance = 0.0f;
    float mCellSize = 0.0f;
    float mDistanceSq = 0.0f;
    std::vector<std::pair<uint64_t, int32_t>> mSorted;  // cell key, point
    std::vector<Run> mRuns;
};

float SamePointDistance(const std::vector<Float3>& points) {
    Float3 low = {INFINITY, INFINITY, INFINITY}, high = {-INFINITY, -INFINITY, -INFINITY};
    for (const Float3& p : points)
        if (IsFinite(p))
            for (int a = 0; a < 3; ++a) {
                low[a] = std::min(low[a], p[a]);
                high[a] = std::max(high[a], p[a]);
            }
    if (!(low[0] <= high[0])) return 0.0f;
    const Float3 diagonal = Minus(high, low);
    return kSamePointOfDiagonal * std::sqrt(Dot(diagonal, diagonal));
}

bool HasNaN(const Float3& v) {
    return std::isnan(v[0]) || std::isnan(v[1]) || std::isnan(v[2]);
}

// The face normals that meet at each point, each distinct one once with the number of
// corners there that have it, for sums over the crease angle's cap, and for each corner the
// place of its face's normal among them. A face normal with a NaN (a face too large for its
// cross product in float) fails every comparison, so it counts at every corner of its point
// and its neighbours: it is kept apart, one per corner.
struct NormalsByPoint {
    static constexpr uint32_t kApart = UINT32_MAX;
    std::vector<WeightedDirection> distinct;
    std::vector<uint32_t> first;     // of each point in distinct, and the end
    std::vector<uint32_t> ofCorner;  // as grouped.corners: the place in distinct, or kApart
    std::vector<std::vector<Float3>> notNumbers;  // of each point; mostly empty
};

// Equal normals have equal bits, but for -0 and +0.
std::array<uint32_t, 3> BitsOf(const Float3& n) {
    std::array<uint32_t, 3> bits;
    for (std::size_t a = 0; a < 3; ++a) {
        const float plainZero = n[a] == 0.0f ? 0.0f : n[a];
        std::memcpy(&bits[a], &plainZero, sizeof(float));
    }
    return bits;
}

uint64_t HashOf(const std::array<uint32_t, 3>& bits) {
    uint64_t hash = 0x9E3779B97F4A7C15ull;
    for (const uint32_t word : bits)
        hash = (hash ^ word) * 0xBF58476D1CE4E5B9ull;
    return hash ^ (hash >> 31);
}

// One point's distinct normals, open-addressed by their bits: at most half full, so that
// the work is linear in the point's corners and its memory in its distinct normals.
class DistinctAtPoint {
  public:
    static constexpr uint32_t kFree = UINT32_MAX;

    void Clear() { mTable.assign(kSmallest, kFree); }
    // The place in distinct of n (which has no NaN), added there when new.
    uint32_t PlaceOf(const Float3& n, std::vector<WeightedDirection>& distinct, uint32_t begin) {
        const std::array<uint32_t, 3> bits = BitsOf(n);
        for (std::size_t slot = Slot(bits);; slot = (slot + 1) & (mTable.size() - 1)) {
            if (mTable[slot] == kFree) {
                mTable[slot] = static_cast<uint32_t>(distinct.size());
                distinct.push_back({n, 0.0f});
                if (2 * (distinct.size() - begin) > mTable.size()) Grow(distinct, begin);
                return static_cast<uint32_t>(distinct.size() - 1);
            }
            if (BitsOf(distinct[mTable[slot]].direction) == bits) return mTable[slot];
        }
    }

  private:
    static constexpr std::size_t kSmallest = 16;

    std::size_t Slot(const std::array<uint32_t, 3>& bits) const {
        return HashOf(bits) & (mTable.size() - 1);
    }
    void Grow(const std::vector<WeightedDirection>& distinct, uint32_t begin) {
        mTable.assign(2 * mTable.size(), kFree);
        for (uint32_t i = begin; i < distinct.size(); ++i) {
            std::size_t slot = Slot(BitsOf(distinct[i].direction));
            while (mTable[slot] != kFree)
                slot = (slot + 1) & (mTable.size() - 1);
            mTable[slot] = i;
        }
    }

    std::vector<uint32_t> mTable;
};

NormalsByPoint GatherNormals(const CornersByPoint& grouped,
                             const std::vector<Float3>& faceNormals) {
    NormalsByPoint gathered;
    const std::size_t points = grouped.points.size();
    gathered.first.reserve(points + 1);
    gathered.ofCorner.resize(grouped.corners.size());
    gathered.notNumbers.resize(points);
    DistinctAtPoint table;
    std::vector<uint32_t> counts;  // of the point's distinct normals, in integers past 2^24
    for (std::size_t p = 0; p < points; ++p) {
        const auto begin = static_cast<uint32_t>(gathered.distinct.size());
        gathered.first.push_back(begin);
        table.Clear();
        for (int32_t c = grouped.first[p]; c < grouped.first[p + 1]; ++c) {
            const Float3& n = faceNormals[std::size_t(grouped.corners[std::size_t(c)] / 3)];
            uint32_t& place = gathered.ofCorner[std::size_t(c)];
            if (HasNaN(n)) {
                gathered.notNumbers[p].push_back(n);
                place = NormalsByPoint::kApart;
                continue;
            }
            place = table.PlaceOf(n, gathered.distinct, begin);
            counts.resize(gathered.distinct.size() - begin, 0);
            ++counts[place - begin];
        }
        for (std::size_t k = 0; k < counts.size(); ++k)
            gathered.distinct[begin + k].weight = static_cast<float>(counts[k]);
        counts.clear();
    }
    gathered.first.push_back(static_cast<uint32_t>(gathered.distinct.size()));
    return gathered;
}

// The normal of a corner whose face has the normal own, at a point with the neighbours near
// (itself first).
Float3 CornerNormal(const Float3& own, const std::vector<int32_t>& near,
                    const DirectionCapSums& caps,
                    const std::vector<std::vector<Float3>>& notNumbers, float cosLimit,
                    CreaseNormalsWork& work) {
    // A normal that is not a number fails every comparison, so every face near would count:
    // the sum is no number either, and the corner keeps its face's normal.
    if (HasNaN(own)) return own;
    Float3 sum = {0.0f, 0.0f, 0.0f};
    for (const int32_t point : near) {
        work.steps += caps.AddWithin(std::size_t(point), own, sum);
        ++work.sums;
        work.steps += notNumbers[std::size_t(point)].size();
        for (const Float3& n : notNumbers[std::size_t(point)])
            for (int a = 0; a < 3; ++a)
                sum[a] += n[a];
    }
    // The corner's own face counts even when the crease angle is too small for its normal to
    // lie within it in float.
    if (Dot(own, own) < cosLimit)
        for (int a = 0; a < 3; ++a)
            sum[a] += own[a];
    return Normalised(sum);
}

}  // namespace

std::vector<Float3> CreaseNormals(const std::vector<Float3>& positions,
                                  const std::vector<std::array<int32_t, 3>>& triangles,
                                  float creaseDegrees) {
    CreaseNormalsWork work;
    return CreaseNormals(positions, triangles, creaseDegrees, work);
}

std::vector<Float3> CreaseNormals(const std::vector<Float3>& positions,
                                  const std::vector<std::array<int32_t, 3>>& triangles,
                                  float creaseDegrees, CreaseNormalsWork& work) {
    std::vector<Float3> faceNormals;
    faceNormals.reserve(triangles.size());
    for (const auto& triangle : triangles)
        faceNormals.push_back(FaceNormal(positions, triangle));
    const auto cosLimit = static_cast<float>(std::cos(creaseDegrees * std::numbers::pi / 180.0));

    const CornersByPoint grouped = GroupCorners(positions, triangles);
    const NearbyPoints nearby(grouped.points, SamePointDistance(grouped.points));
    NormalsByPoint gathered = GatherNormals(grouped, faceNormals);
    const std::size_t distinct = gathered.distinct.size();
    const DirectionCapSums caps(std::move(gathered.distinct), std::move(gathered.first), cosLimit);

    // A corner's normal is the sum of the normals at its point and its neighbours within the
    // crease angle of its own face's, and its own face's always; corners at one point with
    // the same face normal share it.
    std::vector<Float3> normals(3 * triangles.size());
    std::vector<int32_t> near;
    std::vector<Float3> ofDistinct(distinct);
    std::vector<bool> known(distinct, false);
    for (std::size_t p = 0; p < grouped.points.size(); ++p) {
        nearby.Find(p, near);
        for (int32_t c = grouped.first[p]; c < grouped.first[p + 1]; ++c) {
            const auto corner = static_cast<std::size_t>(grouped.corners[std::size_t(c)]);
            const uint32_t place = gathered.ofCorner[std::size_t(c)];
            if (place == NormalsByPoint::kApart) {
                normals[corner] = faceNormals[corner / 3];
                continue;
            }
            if (!known[place]) {
                ofDistinct[place] = CornerNormal(faceNormals[corner / 3], near, caps,
                                                 gathered.notNumbers, cosLimit, work);
                known[place] = true;
            }
            normals[corner] = ofDistinct[place];
        }
    }
    return normals;
}

}  // namespace marvane_host
