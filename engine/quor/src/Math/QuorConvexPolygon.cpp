/*
 * Cuts a polygon by one plane after another, carrying an interpolated attribute with each corner.
 * A clip reads the current corner arrays, appends survivors and edge crossings to the output
 * arrays, then copies these back, so the next clip starts from the result of the last. Once a clip
 * leaves no corner, later ones return at once until a new triangle is set.
 */
#include "engine/quor/src/Math/QuorConvexPolygon.h"

#include <algorithm>
#include <cmath>

#include "engine/quor/src/asset/QuorAlignedPlacement.h"

namespace Quor {

namespace {

// Compared with edge · normal, so its effect depends on the length of the normal as well as on the
// edge.
constexpr float kParallelDenominator = 1e-6f;

float4* AllocateCorners(int count) {
    if (count <= 0) return nullptr;
    return static_cast<float4*>(
        MallocPlaceAligned(static_cast<std::size_t>(count) * sizeof(float4), alignof(float4)));
}

void FreeCorners(float4* corners) {
    MallocReleaseAligned(corners);
}

// Scaled by the normal's length; only the sign matters to the clip. All four lanes enter, so
// corner and point need the same w for the fourth to cancel.
float SignedDistance(const float4& corner, const float4& point, const float4& normal) {
    return gml::Dot4(corner - point, normal);
}

}  // namespace

ConvexPolygon::ConvexPolygon(int capacity)
    : mpVertices(AllocateCorners(capacity)),
      mpOutputVertices(AllocateCorners(capacity)),
      mpAttributes(AllocateCorners(capacity)),
      mpOutputAttributes(AllocateCorners(capacity)),
      mnVertexCount(0),
      mnOutputCount(0),
      mnCapacity(std::max(capacity, 0)) {
    // Without all four arrays the polygon has no room at all, so nothing is ever written.
    if (!mpVertices || !mpOutputVertices || !mpAttributes || !mpOutputAttributes) mnCapacity = 0;
}

ConvexPolygon::~ConvexPolygon() {
    FreeCorners(mpVertices);
    FreeCorners(mpOutputVertices);
    FreeCorners(mpAttributes);
    FreeCorners(mpOutputAttributes);
}

void ConvexPolygon::initializeWithTriangle(const float4& p0, const float4& p1, const float4& p2,
                                           const float4& a0, const float4& a1, const float4& a2) {
    // A polygon without room becomes empty, which makes every following clip return false instead
    // of touching the arrays.
    if (mnCapacity < 3) {
        mnVertexCount = 0;
        return;
    }
    mpVertices[0] = p0;
    mpVertices[1] = p1;
    mpVertices[2] = p2;
    mpAttributes[0] = a0;
    mpAttributes[1] = a1;
    mpAttributes[2] = a2;
    mnVertexCount = 3;
}

void ConvexPolygon::linePlaneIntersection(const float4& point, const float4& normal, int i, int j,
                                          float4& outVertex, float4& outAttribute) const {
    const float4& a = mpVertices[i];
    const float4& b = mpVertices[j];
    const float4 edge = b - a;
    const float denominator = gml::Dot4(edge, normal);
    float t = 0.5f;
    // The clip gets here only when the end corners lie on different sides, yet the edge may still
    // be tiny: distances −1e-7 and 2e-7 give a denominator of 3e-7, and the midpoint is used
    // instead of the quotient.
    if (!(std::fabs(denominator) < kParallelDenominator))
        t = gml::Dot4(point - a, normal) / denominator;
    t = std::clamp(t, 0.0f, 1.0f);
    outVertex = a + edge * t;
    outAttribute = mpAttributes[i] + (mpAttributes[j] - mpAttributes[i]) * t;
}

void ConvexPolygon::addPoint(const float4& vertex, const float4& attribute) {
    // A convex polygon within its room never gets here full; a full output drops the corner
    // rather than write past the arrays.
    if (mnOutputCount >= mnCapacity) return;
    mpOutputVertices[mnOutputCount] = vertex;
    mpOutputAttributes[mnOutputCount] = attribute;
    ++mnOutputCount;
}

// Walks the edges in order, so the output keeps the winding. With corner distances −1, 1, 1 the
// output is the crossing on edge 2→0, the crossing on edge 0→1, then corners 1 and 2: four
// corners. True does not promise any area, since a triangle touching the plane with one corner
// leaves three coincident corners.
bool ConvexPolygon::clipWithPlane(const float4& point, const float4& normal) {
    mnOutputCount = 0;
    if (mnVertexCount == 0) return false;

    // Starting from the last corner makes the closing edge the first one examined.
    int previous = mnVertexCount - 1;
    // Written as "not below zero" so that a corner on the plane, or one whose distance is not a
    // number, counts as inside.
    bool previousInside = !(SignedDistance(mpVertices[previous], point, normal) < 0.0f);
    for (int current = 0; current < mnVertexCount; ++current) {
        const bool currentInside = !(SignedDistance(mpVertices[current], point, normal) < 0.0f);
        if (currentInside != previousInside) {
            float4 crossing, crossingAttribute;
            // The crossing goes out before the current corner, as it lies earlier on the edge. If
            // the previous corner is on the plane, t is 0 and the crossing repeats that corner.
            linePlaneIntersection(point, normal, previous, current, crossing, crossingAttribute);
            addPoint(crossing, crossingAttribute);
        }
        if (currentInside) addPoint(mpVertices[current], mpAttributes[current]);
        previous = current;
        previousInside = currentInside;
    }

    std::copy(mpOutputVertices, mpOutputVertices + mnOutputCount, mpVertices);
    std::copy(mpOutputAttributes, mpOutputAttributes + mnOutputCount, mpAttributes);
    mnVertexCount = mnOutputCount;
    return mnVertexCount != 0;
}

}  // namespace Quor
