#pragma once
// The scene's ground plane: an ordinary mesh of kind GroundPlane, a single quad (two
// triangles) under the scene's bounding box, much larger than the scene, facing up. It
// catches shadows, casts none, and is invisible as a surface.
//
// The plane is made in two steps: its quad from the scene box, then the mesh, with
// normals, texture coordinates (0, 0), (1, 0), (1, 1), (0, 1) on corners 0 to 3, two faces
// running counter-clockwise seen from above, the triangle list and tangent frames. The
// corner numbering is that of the mesh as built; the scene preparation that follows renumbers
// it.

#include "base/math/KivValueTypes.h"

struct KivMesh;

// The ground plane's corners, in order, and its up normal.
struct KivGroundPlaneQuad {
    KivUpDirection up = kKivYUp;
    float corners[4][3] = {};
    float normal[3] = {};
};

// The quad under bounds for the scene's up direction (0 Y up, 1 Z up). With square non-zero
// a square of half-size R·scale (R the box's diagonal over √2) lying exactly at the box's
// bottom; with square zero, half-sizes of half the box's extents times scale (at least
// R·0.05·scale), lifted by 0.0001 of the diagonal (no lift when that is not finite). The
// scene passes scale 16 and square 1.
KivGroundPlaneQuad KivComputeGroundPlaneQuad(const KivBoundingBox& bounds, int upDirection,
                                             float scale, int square);

// A new mesh named "Ground Plane" for the quad, faces with the Visible flag and the given
// material, tangents and binormals computed; not yet prepared. Sets err to 0; on running out
// of memory, err 3, nothing left allocated and null.
KivMesh* KivBuildGroundPlaneMesh(int& err, const KivGroundPlaneQuad& quad, int material);
