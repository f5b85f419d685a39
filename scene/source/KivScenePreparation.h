#pragma once
// Scene preparation: turns a scene as the host built it into one that every renderer can
// draw. Afterwards every camera, material and light has a name ("Marvane Camera %d",
// "MV Material %d", "Marvane Light %d", each counter from 0 and used by unnamed objects
// only), material names are unique (duplicates get " %d", and so does a key frame named
// like them), a scene without materials has "__MV_3D_Default", every mesh is prepared
// (KivMeshPreparation.h) with its faces sorted by material, unified, with tangents and edge
// lists, bad texture coordinates are replaced, tiny shininess and roughness values are 0,
// and no more than the allowed number of lights are on.
//
// A scene whose first mesh has an edge list counts as prepared and is left alone;
// KivCleanSceneForPrepare strips what preparation derives, so that it can run again.
//
// Errors: 4 for a null scene, 3 when memory runs out, or the code a mesh operation reports
// (2 for a mesh without vertices). Mesh preparation may also raise kiv_exception(3) when
// memory runs out while it rebuilds faces; that exception reaches the caller. A failure
// leaves the meshes prepared so far and the names set so far. Single-threaded.

struct KivFace;
struct KivMesh;
struct KivScene;

inline constexpr const char* kKivDefaultMaterialName = "__MV_3D_Default";

// maxLightsOn: how many switched-on lights stay on, in list order; lightsSwitchedOff
// (optional) counts those switched off. reserved has no effect; tessellate goes to mesh
// preparation; mergeDuplicateMaterials runs KivMergeDuplicateMaterials first.
void KivPrepareSceneData(int& err, KivScene* scene, int maxLightsOn, int* lightsSwitchedOff,
                         bool reserved, bool tessellate, bool mergeDuplicateMaterials);

// The first face's material index is smaller.
bool FaceLessThan(const KivFace& a, const KivFace& b);
// The difference of the material indices (a's minus b's, kept within int) of two KivFace
// records, for sorting functions that take a three-way comparison.
int CompareFaces(const void* a, const void* b);
// Stable sort of the faces by ascending material index; faces move as whole records, with
// their index arrays. Material runs are not rebuilt.
void KivSortFacesByMaterial(KivMesh* mesh);
void KivSortFacesByMaterial(KivScene* scene);

// For every mesh, releases the colours, tangents, binormals, triangle list, edge list and
// material runs, with their counts set to 0.
void KivCleanSceneForPrepare(KivScene* scene);
// Sets err to 0; there is nothing to detect.
void KivDetectRepeatingMaterialTextures(int& err, KivScene* scene);
