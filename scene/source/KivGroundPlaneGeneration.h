#pragma once
// The ground plane as the scene receives it: the quad mesh of KivGroundPlane.h, prepared
// like any scene mesh (unified, tangents, edges) inside a scene of its own, its faces then
// given the material index they have in the caller's scene.
//
// Preparation renumbers the quad's corners, so the mesh returned no longer has the corner
// order of KivGroundPlane.h; its positions, normals and UVs are those of the quad.

struct KivBoundingBox;
struct KivMesh;

// A new mesh owned by the caller (released with delete), or null. err is set to 0 first; a
// null bounds is bad input (err 2, null). Running out of memory anywhere, by a null result
// or an exception, gives err 3 and null with nothing left allocated. Otherwise the mesh is
// returned even when scene preparation reported an error, which is then in err. upDirection
// 0 is Y up, 1 Z up; scale and square as for KivComputeGroundPlaneQuad (the scene passes 16
// and 1). The faces and the material runs name `material`.
KivMesh* KivGenerateGroundPlane(int& err, const KivBoundingBox* bounds, int upDirection,
                                float scale, int material, int square);
