#pragma once
// A material's texture maps as textures: the host key of a map, whether maps share one
// texture (within a material and between materials), the synchronisation of linked maps,
// and a map's texture transformation matrix.
//
// Maps are indexed by texture purpose (KivTexturePurpose); a map is present when its path
// is not empty, and its texture is the key (layer id, texture name). Texture matrices are
// gml matrices acting on column vectors (u, v, 0, 1). Plain calls on the calling thread.

#include "base/math/GmlMatrix.h"
#include "scene/source/KivMarvaneTextureKey.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivTextureMatProp.h"
#include "scene/source/KivTexturePurpose.h"

inline constexpr int kKivTexturePurposeNameBytes = 256;
// The names of the purposes with a fixed meaning, "Diffuse" to "Light".
extern const char gTexturePurposeString[KivTexturePurpose::FixedCount][kKivTexturePurposeNameBytes];

// The key of map purpose: the map's layer id and at most 255 characters of its texture
// name. The key is emptied first; false, with the empty key, for a null material, a purpose
// outside the slots or an absent map. A present map without a texture (layer id −1) gives
// true with a key of id −1.
bool GetTextureKeyFromMaterialMap(KivMarvaneTextureKey& key, const KivMaterial* material,
                                  int purpose);
// Both the diffuse and the opacity map are present and their keys match.
bool AreDiffuseAndOpacityMapsPointingToTheSameTexture(const KivMaterial* material);
// For some purpose from Diffuse to Normal both materials have the map and the keys match;
// maps of different purposes are never compared.
bool KivIsTextureSharedBetweenMaterials(const KivMaterial* a, const KivMaterial* b);

// Copies map k's transformation (scale, offset, the further value and the value range) and
// its UV record to the maps linked with it: with applyToAll to every map, k and absent
// maps included; otherwise to every other present map with k's layer id and a compatible
// texture name (either empty, or equal) whose purpose is linked with k's, which every
// purpose is under linkAllPurposes and diffuse and opacity always are. Strengths, paths,
// names and layer ids stay per map. Nothing for a null material or k outside the slots.
void KivSynchronizeLinkedTextureMapsProperties(KivMaterial* material, int k, bool linkAllPurposes,
                                               bool applyToAll);

// The matrix taking (u, v) to (u·su + ou, v·sv + ov); the identity for a null or absent
// map, a scale that is not finite or below 1e-15 in size, or an offset that is not finite.
void KivCalculateTextureTransformationMatrix(gml::Matrix4f& out, const KivTextureMatProp* map);
// The same for map k of the material; out is left untouched for a null material or k
// outside the slots.
void KivCalculateTextureTransformationMatrix(gml::Matrix4f& out, const KivMaterial* material,
                                             int k);
