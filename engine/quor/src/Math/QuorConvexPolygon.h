#pragma once
// A convex polygon of at most a fixed number of corners, each corner carrying a second
// four-float value (surface coordinates, say) that is interpolated with its position.
// It starts as a triangle and is cut by planes one at a time, keeping the part on the
// side the plane's normal points to; a corner on a plane stays. Clipping n corners by
// one plane gives at most n + 1, so a triangle in a polygon of room 10 takes seven planes.
//
// The four corner arrays are the polygon's own, 16-byte aligned, from the general heap.
// One owner at a time; nothing is locked.

#include "engine/quor/src/Math/QuorFloat4.h"

namespace Quor {

class ConvexPolygon {
  public:
    explicit ConvexPolygon(int capacity);
    ~ConvexPolygon();
    ConvexPolygon(const ConvexPolygon&) = delete;
    ConvexPolygon& operator=(const ConvexPolygon&) = delete;

    void initializeWithTriangle(const float4& p0, const float4& p1, const float4& p2,
                                const float4& a0, const float4& a1, const float4& a2);

    // Keeps the part on the side of the plane through point towards which normal points.
    // True when at least one corner remains.
    bool clipWithPlane(const float4& point, const float4& normal);

    // Where the edge from corner i to corner j meets the plane, with the attribute
    // interpolated there. An edge (almost) parallel to the plane crosses at its midpoint;
    // a crossing beyond either end is clamped to that end.
    void linePlaneIntersection(const float4& point, const float4& normal, int i, int j,
                               float4& outVertex, float4& outAttribute) const;

    // Appends a corner to the output of the clip in progress.
    void addPoint(const float4& vertex, const float4& attribute);

    int getVertexCount() const { return mnVertexCount; }
    int getCapacity() const { return mnCapacity; }
    const float4& getVertex(int i) const { return mpVertices[i]; }
    const float4& getAttribute(int i) const { return mpAttributes[i]; }

  private:
    float4* mpVertices;
    float4* mpOutputVertices;
    float4* mpAttributes;
    float4* mpOutputAttributes;
    int mnVertexCount;
    int mnOutputCount;
    int mnCapacity;
};

}  // namespace Quor
