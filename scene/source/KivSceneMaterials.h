#pragma once
// The scene's material vector as the faces see it: a face's material index is a position in
// KivScene::materials, so every removal renumbers the faces (and, where they are kept, the
// material runs) of every mesh. Lookups by name compare the first 255 characters, by unique
// id the first 36. A removed material goes with its preservation (engine allocator).
//
// Null scenes, null names and indices outside the vector find nothing and change nothing.
// Plain calls on the calling thread.

#include <vector>

struct KivMaterial;
struct KivScene;

// Materials that share every compared property (KivMaterialsEqual) collapse into the first
// of them, but only where the first has at least eight such duplicates; fewer are left
// alone. Faces that used a removed material use the first one; indices above it close the
// gap. Material runs are left for mesh preparation to rebuild.
void KivMergeDuplicateMaterials(KivScene* scene);
// Removes, from the last to the first, every material that no face uses and that is not
// the ground-plane material; face indices and material runs above it close the gap. Face
// indices outside the vector mark nothing as used.
void KivRemoveUnusedMaterials(KivScene* scene);

// The number of materials (0 for a null scene).
int KivCountMaterials(const KivScene* scene);
KivMaterial* KivGetMaterial(const KivScene* scene, int index);
KivMaterial* KivGetMaterialFromList(const std::vector<KivMaterial*>& materials, int index);
// Removes the material at the index from the vector and releases it with its preservation.
// Faces are not renumbered.
void KivKillMaterialByIndex(KivScene* scene, int index);

// The index of the first material of that name; -1 when none has it, 0 for a null scene or
// name.
int KivFindMaterial(const KivScene* scene, const char* name);
KivMaterial* KivFindMaterialByUniqueID(const KivScene* scene, const char* id);
// A transparency above 0, or an opacity map (a non-empty path in the opacity slot); false
// for an index outside the vector.
bool KivMaterialHasTransparency(const KivScene* scene, int index);
// The first material of that name, or else a new default material of that name (at most
// 255 characters) appended to the vector. Null when it cannot be made, or for a null scene
// or name. The third argument has no effect.
KivMaterial* KivUpdateMaterials(KivScene* scene, const char* name, int ignored);
