#pragma once
// Index unification: one index per corner for every attribute. A host face addresses
// positions, normals, texture coordinates and colours through four index lists; GPU vertex
// buffers, triangle lists and the ray tracer need a single one. Every distinct combination
// of position identity and normal, UV and colour index (of the attributes the mesh has)
// that occurs at some corner becomes one vertex; the attribute arrays are rebuilt with one
// entry per vertex, and each face's attribute index arrays become its vertex index array.
//
// Position identity is the vertex's weld-map entry (the lowest-numbered coincident vertex,
// after welding) or the vertex itself without a map, so corners on coincident vertices share
// a vertex whenever their attribute indices agree; a new vertex keeps the position of its
// own corner's vertex. New vertices are numbered in order of first use, by face and corner;
// vertices no face uses disappear. The new weld map names, for each new vertex, the first
// new vertex of its position identity. Bone weights and morph deltas follow the new
// numbering (KivSkinRenumbering.h), repeated for vertices that split. Tangents are left for
// the tangent pass to rebuild. Unifying a unified mesh reproduces its arrays.
//
// Extrusion meshes are never unified: they only get their triangle list. Memory comes from
// the engine allocator. Single-threaded per mesh.

struct KivMesh;

// Sets err to 0 and unifies the mesh: its edge list is released first (edges must be rebuilt
// afterwards), then, unless it has no faces or none of normals, UVs and colours, the
// arrays are rebuilt, the triangle list built and the unified flag set. Out of memory: err 3
// with the mesh in its old numbering (only its edges lost). A corner index outside its array
// (unprepared input): err 2, likewise. A missing attribute index array reads as the vertex
// indices. The extrusion path throws kiv_exception(3) when memory runs out.
void KivUnifyMeshIndexLists(int& err, KivMesh* mesh);
