#pragma once
// Polygon faces into triangles, in two stages:
// - KivTesselateFace splits one face of four or more corners and stores the triangles in the
//   face, as triples of its own corner positions (0 … corners − 1), not vertex indices;
// - KivTriangulateFaces rebuilds a mesh's face array so that every face is a triangle, one
//   new face per stored triangle.
//
// A polygon is projected into the plane of its stored face normal (mesh preparation stores
// it from the first three corners) and triangulated there as the closed loop of its edges,
// concavities left out. When its first three corners are collinear, or the stored normal is
// zero, the polygon's own area normal (Newell's) is used for the projection instead, so
// that upright polygons do not collapse onto a line. When the loop cannot be triangulated as
// drawn (its edges cross, or the triangulator fails), the convex hull of the corners is
// triangulated instead; a face that gives no triangle at all becomes the triangle of its
// first three corners. No triangle uses a point that is not a corner. Triangles run
// counter-clockwise about the projection normal.
//
// A strictly convex quad is split by the in-circle test without calling the triangulator:
// the diagonal it picks is the Delaunay diagonal, the one the triangulator picks too (for
// four points on one circle the diagonal from corner 0). The result is deterministic.
//
// Memory comes from the engine allocator. Single-threaded per mesh.

struct KivFace;
struct KivMesh;

// The triangle bound handed to the triangulator for a polygon of n corners.
int KivTessellationTriangleBound(int cornerCount);

// Sets err to 0, then, for a face of four or more corners, replaces its tessellation.
// positions is the mesh's position array; a corner with a non-finite coordinate is moved to
// the origin there (the face then counts as degenerate and becomes the triangle (0, 1, 2)).
// skipConstrained is the caller's: while it is true only the convex-hull run is made, and it
// becomes true when the constrained run fails. Out of memory: err 3 and the face without a
// tessellation. No exception leaves the function.
void KivTesselateFace(int& err, KivFace& face, float (*positions)[3], bool& skipConstrained);

// Makes every face of the mesh a triangle: faces of fewer than three corners are dropped,
// triangles kept as they are, polygons replaced (in order) by one face per stored triangle,
// tessellating first those that have none (each with its own skip flag). New faces copy the
// face normal, flags, host word and material, start with zero half-edge references and take
// their indices from the polygon's arrays at the triangle's corners; an attribute array that
// was the polygon's vertex index array (or another of its arrays) stays an alias in the new
// face. A tessellation error returns at once with err set (faces tessellated so far keep
// their tessellations). Throws kiv_exception(3) when the new faces cannot be allocated; the
// mesh then keeps its old faces unchanged.
void KivTriangulateFaces(int& err, KivMesh* mesh);
