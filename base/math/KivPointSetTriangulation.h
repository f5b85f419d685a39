#pragma once
// Triangles over a small set of 3D points that lie in (or near) one plane: the outline of
// a view volume cut by a clip plane, the horizon line, the slices of the volume renderer.
// The points are projected onto a coordinate plane, their convex hull is Delaunay
// triangulated there, and each triangle comes back as copies of three of the given points,
// counter-clockwise in the projected plane. No point is ever added.

#include "base/math/GmlVector.h"

// The axis that the projection argument drops: along y onto (x, z), along z onto (x, y),
// and for any other value along x onto (y, z).
enum KivProjectionAxis : int {
    kKivProjectAlongX = -1,
    kKivProjectAlongY = 0,
    kKivProjectAlongZ = 1,
};

inline constexpr int kKivMinPointSetSize = 3;
inline constexpr int kKivMaxPointSetSize = 32;
inline constexpr int kKivMinPointSetCapacity = 6;

// points: count points, 3 ≤ count ≤ 32. out: room for capacity points (≥ 6), three per
// triangle; *outCount receives the number of triangles written. True when every triangle
// was written; false for bad arguments, a failed triangulation or too small an output, in
// which case *outCount counts the complete triangles written before the failure. Only
// std::bad_alloc is thrown, when memory runs out: a slice or plane left out for want of
// memory would be drawn as a success. Collinear points give true with no triangle.
bool KivTriangulateABunchOfPoints(gml::Vector4f* points, int count, int projection,
                                  gml::Vector4f* out, int* outCount, int capacity);
