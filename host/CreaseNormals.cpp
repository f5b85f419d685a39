#include "host/CreaseNormals.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

#include "host/DistinctValues.h"

namespace marvane_host {

namespace {

Float3 Minus(const Float3& a, const Float3& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

float Dot(const Float3& a, const Float3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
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

}  // namespace

std::vector<Float3> CreaseNormals(const std::vector<Float3>& positions,
                                  const std::vector<std::array<int32_t, 3>>& triangles,
                                  float creaseDegrees) {
    std::vector<Float3> faceNormals;
    faceNormals.reserve(triangles.size());
    for (const auto& triangle : triangles)
        faceNormals.push_back(FaceNormal(positions, triangle));
    const auto cosLimit = static_cast<float>(std::cos(creaseDegrees * std::numbers::pi / 180.0));

    const CornersByPoint grouped = GroupCorners(positions, triangles);
    const NearbyPoints nearby(grouped.points, SamePointDistance(grouped.points));
    std::vector<Float3> normals(3 * triangles.size());
    std::vector<int32_t> near;
    const auto cornersOf = [&](int32_t point) {
        const auto p = static_cast<std::size_t>(point);
        return std::span<const int32_t>(grouped.corners.data() + grouped.first[p],
                                        grouped.corners.data() + grouped.first[p + 1]);
    };
    for (std::size_t p = 0; p < grouped.points.size(); ++p) {
        nearby.Find(p, near);
        for (const int32_t corner : cornersOf(static_cast<int32_t>(p))) {
            const Float3& own = faceNormals[static_cast<std::size_t>(corner / 3)];
            Float3 sum = {0.0f, 0.0f, 0.0f};
            for (const int32_t point : near)
                for (const int32_t other : cornersOf(point)) {
                    const Float3& n = faceNormals[static_cast<std::size_t>(other / 3)];
                    if (other != corner && Dot(n, own) < cosLimit) continue;
                    for (int a = 0; a < 3; ++a)
                        sum[a] += n[a];
                }
            normals[static_cast<std::size_t>(corner)] = Normalised(sum);
        }
    }
    return normals;
}

}  // namespace marvane_host
