#pragma once
// Cutting a mesh with a plane: the part of the mesh on one side of the plane is kept, every
// triangle that crosses the plane split along it (Kiv3DTriangle), and the result prepared
// again. The mesh is expected triangulated and unified, as preparation leaves it: only the
// first three corners of each face are cut, and normals and texture coordinates are read at
// the vertex indices.

struct KivMesh;

// Keeps the part of the mesh on one side of plane (a, b, c, d), given in the space that M
// (row-vector convention) maps the mesh into: side 1 keeps the negative side, any other
// side from −1 up the positive side (a face lying in the plane counts as positive). The
// kept pieces become the mesh's new faces (three corners, flags 87, their source face's
// material), with the mesh's name and unique id; everything else the record held is
// released. The result is prepared (tessellated, unified, welded; material indices up to
// 9998 kept).
//
// False, the mesh untouched, for a side below −1, a null mesh or plane, when no piece lies
// on the kept side, or when memory runs out while the pieces are gathered. False also when
// the preparation of the cut mesh fails; the mesh is then cut but not fully prepared.
bool KivCutMeshWithPlane(KivMesh* mesh, const float (&M)[4][4], int side, const float* plane);
