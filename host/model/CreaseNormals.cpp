#include "host/model/CreaseNormals.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <span>

#include "base/source/KivWordHash.h"
#include "host/model/DirectionCapSums.h"
#include "host/model/DistinctValues.h"
#include "host/model/NearbyPoints.h"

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
        return KivWordHash(bits) & (mTable.size() - 1);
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

// The face normals at the points of each group that NearbyPoints may take whole, as at a
// point: each distinct one once with the number of corners there that have it, and the sum of
// those that are not numbers.
struct NormalsByGroup {
    std::vector<WeightedDirection> distinct;
    std::vector<uint32_t> first;     // of each group in distinct, and the end
    std::vector<Float3> notNumbers;  // the sum of each group's
};

NormalsByGroup GatherGroupNormals(const NearbyPoints& nearby, const NormalsByPoint& atPoints) {
    NormalsByGroup gathered;
    gathered.first.reserve(nearby.Groups() + 1);
    gathered.notNumbers.reserve(nearby.Groups());
    DistinctAtPoint table;
    for (std::size_t g = 0; g < nearby.Groups(); ++g) {
        const auto begin = static_cast<uint32_t>(gathered.distinct.size());
        gathered.first.push_back(begin);
        table.Clear();
        std::array<double, 3> notNumbers = {0.0, 0.0, 0.0};
        for (const int32_t point : nearby.PointsOf(g)) {
            for (uint32_t i = atPoints.first[std::size_t(point)];
                 i < atPoints.first[std::size_t(point) + 1]; ++i) {
                const WeightedDirection& d = atPoints.distinct[i];
                gathered.distinct[table.PlaceOf(d.direction, gathered.distinct, begin)].weight +=
                    d.weight;
            }
            for (const Float3& n : atPoints.notNumbers[std::size_t(point)])
                for (int a = 0; a < 3; ++a)
                    notNumbers[a] += n[a];
        }
        gathered.notNumbers.push_back(
            {float(notNumbers[0]), float(notNumbers[1]), float(notNumbers[2])});
    }
    gathered.first.push_back(static_cast<uint32_t>(gathered.distinct.size()));
    return gathered;
}

// The sums over the crease angle at points and at groups of points taken whole, and the
// normals at them that are not numbers, which count wherever they are.
struct CapSums {
    const DirectionCapSums& atPoints;
    const std::vector<std::vector<Float3>>& notNumbersAtPoints;
    const DirectionCapSums& atGroups;
    const std::vector<Float3>& notNumbersAtGroups;
};

void Add(const Float3& v, Float3& sum) {
    for (int a = 0; a < 3; ++a)
        sum[a] += v[a];
}

// The normal of a corner whose face has the normal own, at a point with what lies in its
// reach, near.
Float3 CornerNormal(const Float3& own, const PointsInReach& near, const CapSums& caps,
                    float cosLimit, CreaseNormalsWork& work) {
    // A normal that is not a number fails every comparison, so every face near would count:
    // the sum is no number either, and the corner keeps its face's normal.
    if (HasNaN(own)) return own;
    Float3 sum = {0.0f, 0.0f, 0.0f};
    for (const int32_t point : near.points) {
        work.steps += caps.atPoints.AddWithin(std::size_t(point), own, sum);
        ++work.sums;
        const std::vector<Float3>& notNumbers = caps.notNumbersAtPoints[std::size_t(point)];
        work.steps += notNumbers.size();
        for (const Float3& n : notNumbers)
            Add(n, sum);
    }
    for (const int32_t group : near.groups) {
        work.steps += caps.atGroups.AddWithin(std::size_t(group), own, sum);
        ++work.sums;
        Add(caps.notNumbersAtGroups[std::size_t(group)], sum);
    }
    // The corner's own face counts even when the crease angle is too small for its normal to
    // lie within it in float.
    if (Dot(own, own) < cosLimit) Add(own, sum);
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
    NormalsByGroup gatheredGroups = GatherGroupNormals(nearby, gathered);
    const std::size_t distinct = gathered.distinct.size();
    const DirectionCapSums atPoints(std::move(gathered.distinct), std::move(gathered.first),
                                    cosLimit);
    const DirectionCapSums atGroups(std::move(gatheredGroups.distinct),
                                    std::move(gatheredGroups.first), cosLimit);
    const CapSums caps{atPoints, gathered.notNumbers, atGroups, gatheredGroups.notNumbers};

    // A corner's normal is the sum of the normals at its point and its neighbours within the
    // crease angle of its own face's, and its own face's always; corners at one point with
    // the same face normal share it.
    std::vector<Float3> normals(3 * triangles.size());
    PointsInReach near;
    std::vector<Float3> ofDistinct(distinct);
    std::vector<bool> known(distinct, false);
    for (std::size_t p = 0; p < grouped.points.size(); ++p) {
        nearby.Find(p, near, work.nearbyTests);
        for (int32_t c = grouped.first[p]; c < grouped.first[p + 1]; ++c) {
            const auto corner = static_cast<std::size_t>(grouped.corners[std::size_t(c)]);
            const uint32_t place = gathered.ofCorner[std::size_t(c)];
            if (place == NormalsByPoint::kApart) {
                normals[corner] = faceNormals[corner / 3];
                continue;
            }
            if (!known[place]) {
                ofDistinct[place] =
                    CornerNormal(faceNormals[corner / 3], near, caps, cosLimit, work);
                known[place] = true;
            }
            normals[corner] = ofDistinct[place];
        }
    }
    return normals;
}

}  // namespace marvane_host
