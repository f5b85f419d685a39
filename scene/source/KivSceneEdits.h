#pragma once
// Structural edits of a scene: a prepared copy of a mesh, replacing a mesh's geometry by
// another mesh's, the default lights of an unlit scene, and the generated ground plane with
// its material and key frame.
//
// Meshes come from the standard allocator (released with delete); lights, key frames and
// materials from the engine allocator. Single-threaded.

struct KivBoundingBox;
struct KivMesh;
struct KivScene;

// A deep copy, not added to the scene. With prepare, the copy is prepared (tessellated and
// unified, not welded, material indices below the scene's material count); when that fails,
// by an error code or by running out of memory, the copy is destroyed and the result is
// null. The flag has no effect.
KivMesh* KivMakeCopyOfMesh(const KivMesh* mesh, const KivScene* scene, bool flag, bool prepare);

// The first mesh of the scene named name (or, without name, like newMesh) takes over
// newMesh's geometry, faces, skin, morphs, derived arrays, boxes, preservation and the few
// host fields that travel with them; it keeps its name, unique id, transform and its place.
// newMesh is destroyed (and leaves the scene's vector if it was in it). With
// offsetMaterials, the new faces' material indices move by the difference between the
// first faces' materials of the old and the new geometry. Null, with nothing changed, for a
// null newMesh or when no mesh has the name; newMesh itself when it is the one found.
KivMesh* KivReplaceMeshInScene(KivScene* scene, KivMesh* newMesh, bool offsetMaterials,
                               const char* name);

// When every light of the scene is unset (or there are none): an infinite light of
// intensity 0.9 from above and a dim image-based light, appended. Nothing otherwise.
void KivAddDefaultLights(KivScene* scene);

// Appends a generated ground plane under bounds (KivGenerateGroundPlane, scale 16, square)
// drawn with the scene's ground-plane material, made when missing as "Ground Plane
// Material", and a key frame of the plane's name. Nothing for a null scene or bounds.
// Running out of memory throws: the error code kKivErrOutOfMemory itself when the material
// or the plane cannot be made or added, kiv_exception(3) when the key frame cannot; what was
// added before stays. The third argument has no effect.
void KivAddGroundPlaneToScene(KivScene* scene, const KivBoundingBox* bounds, int ignored);
