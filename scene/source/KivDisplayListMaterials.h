#pragma once
// The display list's materials: the scene's materials in the order that material indices
// refer to (face materials, a mesh's material runs, the ground-plane material index).
// Materials are the host's and are only read.

class KivMarvaneTextureKey;
struct KivDisplayList;
struct KivMaterial;
struct KivMesh;

// Null for a null list or an index outside the materials.
KivMaterial* KivGetMaterialDL(const KivDisplayList* list, int index);
// The material count; list must not be null.
int KivCountMaterialsDL(KivDisplayList* list);
// The index of the first material whose unique id equals material's over 36 characters;
// -1 for a null list or material, an empty list or no match.
int KivGetMaterialIndex(const KivDisplayList* list, KivMaterial* material);
// The same search for an id text, but 0 when the list or id is null, the list is empty or
// nothing matches, so 0 is also the answer for a match at index 0.
int KivFindMaterialDL(KivDisplayList* list, const char* id);
// The first material marked as the ground plane's, or null (also for a null list).
KivMaterial* KivGetGroundPlaneMaterialFromDisplayList(const KivDisplayList* list);
// Its index, or -1.
int KivGetGroundPlaneMaterialIndexFromDisplayList(const KivDisplayList* list);
// The key of the ground-plane material's sphere-environment map (the background image) or
// of its image-based-light map. The key is reset first (layer id -1, empty name); false,
// with that key, when there is no ground-plane material or no such map.
bool KivGetBackgroundImageTextureKey(KivMarvaneTextureKey& key, KivDisplayList* list);
bool GetIBLTextureTextureKeyFromDisplayList(KivMarvaneTextureKey& key, KivDisplayList* list);
// The number of present texture maps (non-empty path) over the materials that the mesh's
// ascending list of material indices names. list and mesh must not be null. Entries that
// are not ascending or not below the material count are never reached.
int KivCountTexturesOnMeshDL(KivDisplayList* list, KivMesh* mesh);
