#pragma once
// Mesh preparation: turns a host mesh (separate index lists for positions, normals, UVs and
// colours, faces of any corner count, perhaps no normals) into the form that drawing,
// picking and the ray tracer rely on. Afterwards:
// - the mesh has a name ("Marvane Mesh %d" from the caller's counter when it had none);
// - coincident vertices are identified in the weld map (unless welding is off or the mesh is
//   an extrusion mesh with its weld suppression word set);
// - every index lies inside its array, every material index below materialCount (when that
//   is positive);
// - every vertex normal is unit length (zero for a vertex no valid face touches); when the
//   mesh had none they are generated, one per vertex, from the face normals around it and
//   addressed through the vertex indices;
// - every face is a triangle with its face normal stored (from its first three corners,
//   (0, 0, 1) when those are collinear), and the material runs list the face order;
// - with unify: one index per corner for every attribute, the triangle list, the unified
//   flag and tangent frames (with binormals) for meshes with UVs;
// - the mesh has its edge list with the texture seams marked, unless its edge-skip word is
//   set.
//
// Errors travel in err, which is not cleared on entry: 2 for a mesh without vertices (when
// normals must be generated or faces address them) and 3 for memory, both without an edge
// list; steps already done stay done. Memory failures while the faces are rebuilt arrive as
// kiv_exception(3) instead. Bad input (counts without arrays, faces without index arrays,
// index arrays that alias one another, indices out of range, non-finite positions, faces of
// fewer than three corners, self-crossing polygons) ends in a prepared mesh or an error.
//
// Single-threaded; the mesh must not be used elsewhere meanwhile.

struct KivMesh;

// tessellate non-zero: every polygon is tessellated anew, all faces sharing one
// skip-constrained flag (after the first polygon whose constrained triangulation fails, the
// others go straight to the convex hull); zero: only polygons without a tessellation, each
// with its own flag. unify: index unification and tangent frames. weld: welding first.
// triangleCount receives the triangle count on success. A null mesh does nothing.
void KivPrepareMesh(int& err, KivMesh* mesh, int& nameCounter, unsigned int& triangleCount,
                    int materialCount, unsigned char tessellate, unsigned char unify,
                    unsigned char weld);
