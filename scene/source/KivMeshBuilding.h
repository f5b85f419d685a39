#pragma once
// Building a mesh element by element, placeholder texture coordinates, and the face
// visibility bit field.
//
// Appending: each append takes a capacity that belongs to the caller and describes the
// room of the mesh array of that kind. The caller keeps one capacity per array for the
// whole build, starts it at a positive value (the engine uses 10) and leaves it alone in
// between. An array full to its capacity grows to twice its count, or, when that much
// memory is not to be had, by 100 elements. Arrays come from the engine allocator and
// belong to the mesh. An append returns false only when memory runs out, and then leaves
// the mesh and the capacity as they were.
//
// Visibility bit field: face n is bit n mod 8 (value 1 << (n mod 8)) of byte n / 8 of a
// byte array that the caller owns and sizes to at least ⌈face count / 8⌉ bytes.

struct KivFace;
struct KivMesh;

// Appends a position of three floats; the flag has no effect.
bool KivAddVertexToMesh(KivMesh* mesh, float* xyz, int& capacity, bool flag);
// Appends a colour (r, g, b).
bool KivAddVertexColorToMesh(KivMesh* mesh, float* rgb, int& capacity);
bool KivAddNormalToMesh(KivMesh* mesh, float* xyz, int& capacity);
// Appends a texture coordinate (u, v).
bool KivAddUVToMesh(KivMesh* mesh, float* uv, int& capacity);
// Copies the 96-byte record bit for bit: its index arrays and tessellation belong to the
// mesh from then on. New face storage is zero-filled.
bool KivAddFaceToMesh(KivMesh* mesh, KivFace* face, int& capacity);

// Gives a mesh with vertices and faces but at most one texture coordinate one coordinate
// per vertex, laid out so that a mesh numbered three vertices per face in face order gives
// each face its own small right triangle of a regular grid (coordinates that the grid does
// not reach are (0, 0)), and makes every face's UV indices its vertex indices. Other meshes
// are left alone. Out of memory: err 3 and no texture coordinates. Called with err 0.
void KivReplaceBadUVsWithNullUVs(int& err, KivMesh* mesh);

bool KivCheckVisibilityBitfield(unsigned int n, void* bits);
// Sets bit n when on is true, clears it otherwise.
void KivSetVisibilityBitfield(unsigned int n, bool on, void* bits);

// Hooks kept for the exported interface: the first answers true, the second does nothing.
bool DebugCheckIfMeshIsSortedByMaterials(const KivMesh* mesh);
void DestroyVertexConnections(KivMesh* mesh);
