#pragma once
// What a material knows about the UV coordinates that use its maps (KivDynamicTextureProp,
// one record per map and one for the whole material): the range flags kept in step with
// the ranges, moving the ranges when a map's transformation changes, and the flags for
// non-unique and discontinuous UVs that decide what mesh simplification may do.
//
// Flag 1: a coordinate lies outside [−0.01, 1.01]. Flag 2: the u or v range is wider than
// 1.01. A range whose minimum exceeds its maximum is empty and sets neither. Plain calls
// on the calling thread.

#include "scene/source/KivDynamicTextureProp.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivTextureMatProp.h"

inline constexpr float kKivLowestGoodUV = -0.01f;
inline constexpr float kKivHighestGoodUV = 1.01f;
inline constexpr float kKivWidestGoodUVSpan = 1.01f;

// Flags cleared, range empty (minima 1e12, maxima −1e12).
void KivInitializeDefaultDynamicTexProp(KivDynamicTextureProp& uvs);
// Recomputes flags 1 and 2 from the ranges; a value that is not a number sets neither.
void KivUpdateBadUVFlagsInDynamicTexPropFromUVMinMaxRanges(KivDynamicTextureProp& uvs);
// The same for map k's record; nothing for a null material or k outside 0 to 31.
void KivUpdateBadUVFlagsFromUVMinMaxRanges(KivMaterial* material, int k);
// Moves map k's ranges from the map's current scale and offset to those of newMap, then
// recomputes its flags; the map itself is not changed (the caller stores the new
// transformation afterwards). An axis whose current scale is 0 keeps its range, and an
// empty range stays as it is. Nothing for a null material or k outside 0 to 31.
void KivUpdateDynamicTexturePropertiesAfterNewTextureTransformation(
    KivMaterial* material, int k, const KivTextureMatProp& newMap);
// Sets flag 3 of every map record and of the material-wide record to the value.
void KivMarkMaterialHasNonUniqueUVs(KivMaterial* material, bool nonUnique);
// Sets flag 4 of every map record to the value; the material-wide flag is only ever set
// here (once set, only the host clears it).
void KivMarkMaterialHasDiscontinousUVs(KivMaterial* material, bool discontinuous);
// The material is given and its material-wide flags 1, 2 and 3 are clear.
bool KivMaterialOKForNormalMapRenderingAfterSimplification(const KivMaterial* material);
// The material is given and its material-wide flag 4 is clear.
bool KivMaterialOKForTextureSeamPreservationDuringSimplification(const KivMaterial* material);
