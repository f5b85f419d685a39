#pragma once
// Two-dimensional triangulation of small point sets and simple polygons, the engine's one
// door to its geometry library. Points are given as interleaved doubles x0, y0, x1, y1, …
// numbered from zero; every triangle comes back as three indices of input points in
// counter-clockwise order. No point is ever added (no Steiner points).
//
// Two calls:
// - KivTriangulatePoints: the Delaunay triangulation of the points' convex hull. The
//   cross-section polygons use it, and mesh preparation falls back to it when a polygon
//   cannot be triangulated as drawn.
// - KivTriangulatePolygon: the constrained Delaunay triangulation of the closed loop
//   0 → 1 → … → n−1 → 0, in either winding; triangles outside the loop (its concavities)
//   are removed.
//
// Results are deterministic: each triangle starts at its smallest index and the triangles
// are sorted, so that face ids derived from them are stable across runs and machines.
// Duplicate points (equal coordinates) all map to the lowest of their indices. Exactly
// collinear input gives no triangle; neither does a result triangle of zero area.
//
// A loop whose edges cross each other cannot be triangulated without new points; that is
// reported as a result with no triangles and a point count above n (one more point per
// crossing), never as an exception, so that callers reject it like any Steiner result.
//
// Every other failure (non-finite coordinates, a library error, more than maxTriangles
// triangles, memory) throws TriangleFailure. Nothing here ends the process or waits.
// Reentrant: each thread uses its own library context.

#include <array>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

class TriangleFailure : public std::runtime_error {
  public:
    explicit TriangleFailure(const std::string& reason) : std::runtime_error(reason) {}
};

// The failure of a triangulation that ran out of memory: a caller that turns failures into
// an empty answer passes this one on as the memory failure it is.
class TriangleMemoryFailure : public TriangleFailure {
  public:
    TriangleMemoryFailure() : TriangleFailure("out of memory") {}
};

struct KivTriangulation {
    std::vector<std::array<int, 3>> triangles;  // counter-clockwise input indices
    int pointCount = 0;  // the number of points of the result; above n only for crossings

    int TriangleCount() const { return static_cast<int>(triangles.size()); }
};

// xy holds 2·n doubles. Fewer than three points give an empty result.
KivTriangulation KivTriangulatePoints(std::span<const double> xy, int maxTriangles);
KivTriangulation KivTriangulatePolygon(std::span<const double> xy, int maxTriangles);
