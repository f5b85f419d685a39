#pragma once
// The small questions the engine and the host-facing code ask of a scene: meshes by index,
// name or unique id, faces by scene-wide face id, lights and key frames by name or id, and
// the ground plane with its material.
//
// Face ids number the faces of the meshes in vector order: the first mesh that has faces
// takes ids 0 to n - 1, the next continues from n; meshes without faces take none.
//
// Meshes and materials are matched by name over their first 255 characters (the mesh index
// by its full name), list elements by their full name, unique ids over 36 characters. Null
// scenes, lists, names and ids find nothing. Nothing here changes the scene.

#include <vector>

struct KivFace;
struct KivKeyFrame;
struct KivLight;
struct KivMaterial;
struct KivMesh;
struct KivScene;

int KivCountMeshes(const KivScene* scene);
// Null for a negative n or one past the end.
KivMesh* KivGetNthMesh(const KivScene* scene, int n);
KivMesh* KivFindMeshByName(const std::vector<KivMesh*>& meshes, const char* name);
KivMesh* KivFindMeshByUniqueID(const KivScene* scene, const char* id);
// The index of the first mesh with that unique id, else the mesh count (0 for a null scene).
int KivGetMeshIndexByID(const KivScene* scene, const char* id);
// The index of the first mesh whose name equals the mesh's name, else the mesh count.
int KivGetMeshIndex(const KivScene* scene, const KivMesh* mesh);
// The first mesh with faces whose first face's material has, in map slot `map` (0 to 31),
// a texture of that path (first 2047 characters).
KivMesh* KivFindMeshWithTextureNameAndType(const KivScene* scene, const char* path, int map);
// The most corners of any face; 0 without faces.
int KivCalculateMaxFaceVertexCount(const KivScene* scene);
// The sum of the meshes' vertex-buffer estimates (KivMeshMeasurements.h).
unsigned long KivCalculateVertexBufferSize(const KivScene* scene);

// The face of that id and, in meshIndex, the index of the last mesh the walk visited (-1
// for a scene without meshes). Null for an id past the last face or a negative id.
KivFace* KivGetFacePointerFromFaceID(const KivScene* scene, int faceId, int& meshIndex);
// The same walk; the face's index within its mesh, 0 for an id past the last face. A
// negative id is returned as it is, the walk stopping at the first mesh with faces.
int KivGetFaceIndexFromFaceID(const KivScene* scene, int faceId, int& meshIndex);
// The mesh holding the face (for a negative id the first mesh with faces); the scene's first
// mesh for an id past the last face; null without meshes.
KivMesh* KivGetMeshPointerFromFaceID(const KivScene* scene, int faceId);

KivLight* KivFindLight(const KivScene* scene, const char* name);
// The first image-based light.
KivLight* KivFindIBL(const KivScene* scene);
// From head on.
KivKeyFrame* KivFindKeyFrame(KivKeyFrame* head, const char* name);
KivKeyFrame* KivFindKeyFrameByID(KivKeyFrame* head, const char* id);

// The first mesh of kind GroundPlane.
KivMesh* KivGetGroundPlaneFromScene(const KivScene* scene);
// The material of the ground plane's first face, when it has faces and the index is valid.
KivMaterial* KivGetGroundPlaneMaterialFromScene(const KivScene* scene);
// The first material flagged as the ground-plane material.
KivMaterial* KivGetGroundPlaneMaterialFromSceneMaterialList(const KivScene* scene);
// Its index; -1 when there is none, 0 for a null scene.
int KivGetGroundPlaneMaterialIndexFromMatPropList(const KivScene* scene);
