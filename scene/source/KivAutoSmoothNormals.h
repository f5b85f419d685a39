#pragma once
// Per-corner normals from a crease angle, over a triangle mesh's half-edge structure: faces
// meeting at an edge flatter than the angle share a smoothed normal at their common
// vertices, while an edge sharper than the angle, or a border edge, splits the normals on
// its two sides. A vertex gets one normal per wedge between such edges around it, or one
// when none touches it. Each normal is the unit sum of the stored normals of its faces,
// every face counted once whatever its area or angle (zero when the sum nearly cancels).
//
// The half-edge structure must be built from the current faces and the faces' stored
// normals must be unit face normals (mesh preparation does both). The structure is used up:
// its origin fields hold normal indices during the run, and it is removed at the end.

struct KivMesh;

// Replaces the mesh's normals and every face's normal indices (a face whose normal indices
// were its vertex indices gets its own array). False with nothing changed when the mesh has
// no edge array; false with the normals unchanged but the edges removed when memory runs
// out; true otherwise.
bool KivAutoSmoothNormals(KivMesh* mesh, float angleDegrees);
