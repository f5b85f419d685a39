/*
 * Builds, merges, clips and compares axis-aligned boxes. The extremes are the primary data, while
 * transforming and clipping read the derived corners, so a box must have current corners before it
 * is clipped or merged into another. Merging and clipping change the extremes and leave this box's
 * corners as they were, which is why a recalculation belongs between two successive operations
 * that read them.
 */
#include "base/math/KivBoundingBoxes.h"

#include <array>
#include <bit>
#include <cmath>

namespace {

constexpr gml::Vector4f kOriginPoint{0.0f, 0.0f, 0.0f, 1.0f};
constexpr double kSceneBoxTolerance = 1e-6;

// The difference is taken in float and its magnitude compared in double.
bool Near(float a, float b) {
    // A NaN on either side makes the comparison false, so such values never count as near.
    return std::fabs(static_cast<double>(a - b)) <= kSceneBoxTolerance;
}

// Where the edge from a (plane value dA) to b (value dB) meets the plane:
// t = |dA|/(|dA| + |dB|), written as 1/(|dB|/|dA| + 1) in double.
gml::Vector4f EdgeCrossing(const gml::Vector4f& a, const gml::Vector4f& b, float dA, float dB) {
    const double absA = std::fabs(static_cast<double>(dA));
    // An endpoint practically on the plane is itself the crossing, and returning it avoids
    // dividing by zero. Otherwise dA = 3 and dB = −1 give t = 1/(1/3 + 1) = 0.75, three quarters
    // of the way to b.
    if (absA <= 1e-20) return a;
    const double t = 1.0 / (std::fabs(static_cast<double>(dB)) / absA + 1.0);
    return a + (b - a) * static_cast<float>(t);
}

}  // namespace

KivSSEBoundingBox::KivSSEBoundingBox(const KivBoundingBox& box) {
    FromKivBoundingBox(box);
}

void KivSSEBoundingBox::FromKivBoundingBox(const KivBoundingBox& box) {
    minimum = gml::Vector4f(box.xMin, box.yMin, box.zMin, 1.0f);
    maximum = gml::Vector4f(box.xMax, box.yMax, box.zMax, 1.0f);
    RecalcPointsAndSegments();
}

void KivSSEBoundingBox::RecalcPointsAndSegments() {
    for (int i = 0; i < kCornerCount; ++i) {
        // Corner 5 is binary 101, so it takes maximum x, minimum y and maximum z.
        corners[i] =
            gml::Vector4f((i & 1) ? maximum.x() : minimum.x(), (i & 2) ? maximum.y() : minimum.y(),
                          (i & 4) ? maximum.z() : minimum.z(), 1.0f);
    }
    center = (minimum + maximum) * 0.5f;
}

void KivSSEBoundingBox::ResetBoundingBox() {
    // The extremes are inverted on purpose, so that the first point merged in replaces both.
    minimum = kEmptyMinimum;
    maximum = kEmptyMaximum;
    center = gml::Vector4f{};
}

void KivSSEBoundingBox::ZeroOut() {
    minimum = maximum = center = kOriginPoint;
    for (auto& corner : corners)
        corner = kOriginPoint;
}

bool KivSSEBoundingBox::ContainsPoint(const gml::Vector4f& p) const {
    for (int axis = 0; axis < 3; ++axis) {
        // Written as a negated range test so that a NaN coordinate is rejected.
        if (!(minimum[axis] <= p[axis] && p[axis] <= maximum[axis])) return false;
    }
    return true;
}

void KivSSEBoundingBox::AddTransformedBoundingBoxToBoundingBox(const gml::Matrix4f& m,
                                                               const KivSSEBoundingBox& other) {
    for (const auto& corner : other.corners) {
        const gml::Vector4f p = m * corner;
        minimum = gml::Min(minimum, p);
        maximum = gml::Max(maximum, p);
    }
}

void KivSSEBoundingBox::CullWithAPlane(const gml::Vector4f& plane) {
    std::array<bool, kCornerCount> removed{};
    std::array<gml::Vector4f, kEdgeCount> crossings;
    int crossingCount = 0;
    for (const auto& [ia, ib] : edges) {
        const float dA = gml::Dot4(plane, corners[ia]);
        const float dB = gml::Dot4(plane, corners[ib]);
        const bool keepA = dA >= 0.0f, keepB = dB >= 0.0f;
        if (keepA && keepB) continue;
        // Each corner lies on three edges, so walking the edges classifies all eight. A corner
        // exactly on the plane is kept.
        removed[ia] = removed[ia] || !keepA;
        removed[ib] = removed[ib] || !keepB;
        if (keepA != keepB)
            crossings[crossingCount++] = EdgeCrossing(corners[ia], corners[ib], dA, dB);
    }
    // The reset leaves the corners alone, so the loop below can still read them. If no corner
    // survives, there are no crossings either and the box stays in its empty, inverted state.
    ResetBoundingBox();
    for (int i = 0; i < kCornerCount; ++i) {
        if (removed[i]) continue;
        minimum = gml::Min(minimum, corners[i]);
        maximum = gml::Max(maximum, corners[i]);
    }
    for (int i = 0; i < crossingCount; ++i) {
        minimum = gml::Min(minimum, crossings[i]);
        maximum = gml::Max(maximum, crossings[i]);
    }
}

bool BoundingBoxInitialized(const KivBoundingBox& box) {
    return KivIsBoxSet(box);
}

bool Compare3DBoundingBoxes(const KivBoundingBox& a, const KivBoundingBox& b) {
    const auto fa = std::bit_cast<std::array<float, 9>>(a);
    const auto fb = std::bit_cast<std::array<float, 9>>(b);
    for (std::size_t i = 0; i < fa.size(); ++i) {
        if (!Near(fa[i], fb[i])) return false;
    }
    return true;
}

bool Did3DBoundingBoxStayInSamePlace(const KivBoundingBox& a, const KivBoundingBox& b) {
    return Near(a.xCenter, b.xCenter) && Near(a.yCenter, b.yCenter) && Near(a.zCenter, b.zCenter);
}
