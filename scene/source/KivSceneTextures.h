#pragma once
// The scene-wide operations on texture-map paths (finding a map by the end of its path,
// pointing maps at a new file, replacing file extensions) and the texture coordinates the
// texture-space renderer needs: a face corner's coordinate under a map's scale and offset,
// and whether a face lies wholly outside the unit square and so must be wrapped.
//
// A map is present when its path (at most 2047 characters) is not empty. A map's
// transformation takes a coordinate c to c·scale + offset per axis, except that a scale
// within 1e-6 of −1 mirrors: c becomes 1 − c and the offset is not applied.

struct KivMaterial;
struct KivMesh;
struct KivScene;
struct KivTextureMatProp;

// The file extension given to a path without one when no extension is asked for: the
// host's document format.
inline constexpr const char* kKivDefaultTextureExtension = "qvk";

// The first map, in material order and then purpose order, whose path ends with name; a
// path shorter than name never matches. The map is copied into out; mapIndex and material
// receive its index and material when given. False when nothing matches.
bool KivFindTexture(KivScene* scene, const char* name, KivTextureMatProp& out, int* mapIndex,
                    KivMaterial** material);
// Points every present map whose base name (after the last backslash, else the last slash)
// is not empty and occurs inside fromName at toPath. mapIndex receives the index of the
// last map changed; the material of that change is returned, or null when nothing changed.
KivMaterial* KivResetTextureMapPath(KivScene* scene, const char* fromName, const char* toPath,
                                    int& mapIndex);
// Gives every present map's path the extension: the text from the last dot of its file
// name on is replaced, or "." and the extension appended when the file name has no dot.
// With a null extension a file name with a dot stays and one without gains ".qvk".
void KivResetTextureExtensions(KivScene* scene, const char* extension);

// (u, v) under the map's tiling transform (scale and offset, or the mirror) when the map has
// a path; unchanged otherwise.
void KivTransformTextureCoordinates(const KivTextureMatProp* map, float& u, float& v);
// out = (u, v, 0, 1) of the mesh's UV at uvIndex ((0, 0, 0, 1) without UVs or for an index
// outside the UV array), transformed by the map when it has a path, then wrapped into
// [0, 1]: both coordinates with wrapBoth, else each one whose wrap flag is set.
void GetVertexTextureCoordinates(float out[4], const KivMesh* mesh, int uvIndex,
                                 const KivTextureMatProp* map, bool wrapBoth, const bool wrap[2]);
// True when every examined corner of the face (its tessellation triangles' corners, or
// its own corners; at most 32) has a transformed coordinate outside [0, 1]²; false when
// any corner is inside or none was examined. A corner's UV is taken at its vertex index,
// as prepared meshes have one index per corner for all attributes.
bool DoesFaceNeedTextureCoordinateWrapping(const KivMesh* mesh, int faceIndex,
                                           const KivTextureMatProp* map);
