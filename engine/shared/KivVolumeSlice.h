#pragma once
// One planar convex polygon cut out of an axis-aligned box: it starts as a square lying in
// some plane (the caller writes four corners and sets the count to 4), is clipped to the
// box and optionally by one further plane (the cross-section plane, the "seventh" after the
// box's six), receives a 3D texture coordinate per point and goes to a vertex streamer as
// triangles. The volume renderer draws its view-aligned slices this way, the clip plane its
// avatar inside a volume, the scene renderer the outline where the cross section cuts a
// bounding box.
//
// Positions are in whatever space the box is given in. Clipping follows Sutherland and
// Hodgman: every pass walks the edges a -> b (the last one closing back to the first point)
// and builds a new polygon. A point lying exactly on an axis plane is kept, once. A plane
// keeps the side where A·x + B·y + C·z + D >= 0, the side the clip plane keeps.
//
// A plain value that owns no heap memory; no GL call except through the streamer handed to
// AddVerticesToVertexEmitter.

#include <cstdint>

#include "base/math/KivValueTypes.h"

class KivGLVertexStreamer;

// What fastIntersectPlane found for one edge.
enum KivSliceEdgeCase : int {
    kKivSliceEdgeInside = 1,     // both ends inside: emit the end
    kKivSliceEdgeOutside = -1,   // both ends outside: emit nothing
    kKivSliceEdgeEntering = -2,  // start outside, end inside: emit the crossing, then the end
    kKivSliceEdgeLeaving = 2,    // start inside, end outside: emit the crossing
};

// The side argument of fastIntersectPlane: a minimum plane keeps larger coordinates.
inline constexpr int kKivSliceMinimumPlane = 1;
inline constexpr int kKivSliceMaximumPlane = 0;

struct KivVolumeSlice {
    // Four corners, and one more point at most for each of the seven planes that clip them.
    static constexpr int kMaxPoints = 11;
    // The triangulator may be offered 3n + 3 corners for n points.
    static constexpr int kMaxTriangleVertices = 3 * kMaxPoints + 3;

    KivVolumeSlice() = default;

    // Clips to the box: minimum and maximum x, y and z in that order.
    void ClipAgainsBoundingBox(const KivBoundingBox* box);
    // Pass k (0 to 5) clips against the plane of axis k / 2 at planes[k]; even passes are
    // minimum planes (inside above the value), odd passes maximum planes.
    void MultiClip(const float* planes);
    // Keeps the side of A, B, C, D where the plane's value is at least 0.
    void ClipAgainstSeventhClippingPlane(const float* abcd);
    // Copies the polygon into the vertex array, with texture coordinates from the geometry
    // box mapped onto the texture box when both are given (left as they were otherwise), and
    // triangulates it into the triangle list, each corner taking the texture coordinate of
    // the nearest polygon point. A polygon of fewer than three points, or a failed
    // triangulation, leaves the triangle list empty.
    void PrepareVertexArray(const KivBoundingBox* geometryBox, const KivBoundingBox* textureBox);
    // For every point of the vertex array (false) or of the triangle list (true), in stored
    // order: its texture coordinate (SetUVW), then its position (AddVertex).
    void AddVerticesToVertexEmitter(KivGLVertexStreamer& streamer, bool triangles) const;
    // The edge a -> b against the axis plane at value, side kKivSliceMinimumPlane or
    // kKivSliceMaximumPlane, for an edge neither of whose ends lies on the plane: the
    // KivSliceEdgeCase, with the crossing in out (zeroed first) where there is one.
    static int fastIntersectPlane(const float* a, const float* b, float value, int side, int axis,
                                  float* out);

    float polygon[kMaxPoints][3] = {};
    int32_t pointCount = 0;

    // The polygon's points again, with a texture coordinate each; pointCount of them.
    float vertexPositions[kMaxPoints][3] = {};
    float vertexTextureCoordinates[kMaxPoints][3] = {};

    // Three corners a triangle.
    float trianglePositions[kMaxTriangleVertices][3] = {};
    float triangleTextureCoordinates[kMaxTriangleVertices][3] = {};
    int32_t triangleVertexCount = 0;
};
