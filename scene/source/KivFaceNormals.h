#pragma once
// Face normals of a mesh: the unit normal of a triangle given by three vertex indices,
// optionally on skinned positions, the face-level wrappers that mesh preparation stores
// every face normal through, and vertex normals rebuilt from the stored face normals.
//
// A triangle a, b, c has the normal along (Pb − Pa) × (Pc − Pa): seen from the side it points
// to, the corners run counter-clockwise. Degenerate triangles (an edge or a cross product
// with a squared length below 1e-12, or not finite) have no normal; the callers keep their
// default (0, 0, 1). The square roots are the fast reciprocal estimate with one Newton step,
// so normals are unit length to about 22 bits. Reentrant; only the Store and ReSmooth
// functions write, and only into the mesh they are given.

#include "base/math/GmlVector.h"

struct KivFace;
struct KivMesh;
class TulSkinTransformer;

// True and the unit normal (w = 0) of the triangle of vertex indices a, b, c, positions
// passed through skin->TransformPosition when skin is given; false, normal untouched, for a
// degenerate triangle or an index outside the mesh's vertices.
bool KivCalculateTriangleNormal(gml::Vector4f& normal, const KivMesh* mesh, int a, int b, int c,
                                const TulSkinTransformer* skin);

// The same on three points (w ignored).
bool KivCalculateTriangleNormalOfPoints(gml::Vector4f& normal, const gml::Vector4f& p0,
                                        const gml::Vector4f& p1, const gml::Vector4f& p2);

// The unit area normal of a polygon: along Σ (Pk − P0) × (Pk+1 − P0) over its corners, summed
// in double, so it follows the polygon's own winding whichever corner it starts at. False,
// normal untouched, when that sum has no length or is not finite (fewer than three corners,
// all corners on a line, a bow-tie whose halves cancel). Every corner must name a position.
bool KivCalculatePolygonAreaNormal(float (&normal)[3], const KivFace& face, float (*positions)[3]);

// normal = (0, 0, 1, 0) first; false for a face of fewer than three corners; otherwise the
// triangle normal of its first three corners.
bool KivCalculateFaceNormal(gml::Vector4f& normal, const KivMesh* mesh, int face,
                            const TulSkinTransformer* skin);

// The unskinned face normal stored into the face ((0, 0, 1) when degenerate); returns
// whether the triangle was valid.
bool KivCalculateAndStoreFaceNormal(KivMesh* mesh, int face);

// Replaces the vertex normals by the normalised sums (KivNormalize) of the stored normals of
// the faces around each vertex, one normal per vertex; a vertex that no face touches gets
// (0, 0, 0). The faces' normal indices are left alone, so it suits meshes whose normal
// indices are their vertex indices. When the new array cannot be allocated the mesh keeps
// its old normals. Corners outside the vertices are passed over.
void KivReSmoothVertexNormalsWithFaceNormals(KivMesh* mesh);
