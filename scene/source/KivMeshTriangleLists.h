#pragma once
// The triangle list of a mesh: three vertex indices per triangle, in face order, which the
// data sources, picking, the texture-space overlay and the ray tracer read instead of walking
// faces. A face's triangles are wound the other way when more than two of its corners have a
// vertex normal pointing away from its face normal, so that the list agrees with the
// normals. Also the small face queries behind it.
//
// A face contributes its stored triangles when it has a tessellation (corner positions of the
// face), else one triangle when it has exactly three corners, else nothing. Memory comes
// from the engine allocator. Single-threaded per mesh.

struct KivMesh;

// Rebuilds the triangle list from the faces. Out of memory: err 3 and no list (count 0).
void KivBuildMeshTriangleLists(int& err, KivMesh* mesh);

// For an extrusion mesh: when it has no triangle list yet, one triangle per face, the vertex
// indices at the corners of the face's first stored triangle, unwound. Unless
// tessellationReady is true every face's tessellation first becomes (0, 1, 2). Throws
// kiv_exception(3) when memory runs out. Corner positions past a face's corners read its last
// corner.
void KivBuildEmbovaTriangles(KivMesh* mesh, bool tessellationReady);

// The number of corners visited (the face's corners, or the three corners of each stored
// triangle) whose vertex normal points away from the face normal (negative dot product);
// their vertex indices go to out when out is not null (room for one per visited corner).
// 0 as soon as a corner's vertex has no normal.
int KivGetFaceFlippedNormalVertices(const KivMesh* mesh, int face, int* out);

// Writes the face's vertex indices, three per stored triangle when it has a tessellation,
// and returns how many it wrote (room for max(corners, 3 × triangles)).
int KivGetFaceVertices(KivMesh* mesh, int face, int* out);
