#pragma once
// The edge list of a prepared mesh: its unique edges as pairs of half-edges with the faces on
// either side (the half-edge builder's structure, KivHalfEdgeBuilder.h), each edge marked
// when it is a texture seam. The illustrative-line drawing, reverse projection for painting
// and the ray tracer's edge geometry read the list; mesh and scene preparation build it.
//
// An edge is a seam when it is a border (it has not exactly two faces) or when the texture
// coordinates of its two faces differ at either end (a NaN counts as different). Only meshes
// with texture coordinates get seam marks. Single-threaded per mesh.

struct KivMesh;

// Rebuilds the edge list, whatever the mesh had, and marks the seams. With a non-zero err on
// entry the mesh loses its edge list instead (edge count 0, every face's half-edge
// references unset) and err is kept. A mesh whose edge-skip word is set gets no new edges;
// its seam pass runs over the list it has. Out of memory in the builder: err 3 and no edges.
void KivBuildEdgeLists(int& err, KivMesh* mesh);
