/*
 * Keeps the UV ranges and flags of a material's records consistent and answers from them what
 * simplification may do. A changed map transformation first moves the ranges of that map's record,
 * then the range flags are derived again from the result. The two marking functions write the map
 * records and the material-wide record, while the two closing queries read the material-wide
 * record alone.
 */
#include "scene/source/KivMaterialUVStatistics.h"

#include <utility>

#include "scene/source/KivTexturePurpose.h"

namespace {

bool IsSlot(int k) {
    return k >= 0 && k < KivTexturePurpose::SlotCount;
}

// Moves one axis's range [low, high] from scale s and offset o to scale s2 and offset o2:
// x ↦ (x − o)/s·s2 + o2. A scale of 0 would divide by zero, and an empty range holds no
// coordinate to move: both stay. A mirroring move keeps the low end low.
void MoveRange(float& low, float& high, float s, float o, float s2, float o2) {
    // The negated comparison also catches a bound that is not a number, which leaves the range as
    // it is.
    if (s == 0.0f || !(low <= high)) return;
    // Undoes the old transformation, then applies the new one. Going from scale 1, offset 0 to
    // scale -2, offset 0.5 takes [0, 1] to 0.5 and -1.5, which the swap below stores as [-1.5,
    // 0.5].
    const auto move = [&](float x) { return (x - o) / s * s2 + o2; };
    low = move(low);
    high = move(high);
    if (high < low) std::swap(low, high);
}

}  // namespace

void KivInitializeDefaultDynamicTexProp(KivDynamicTextureProp& uvs) {
    uvs.hostFlag = 0;
    uvs.uvsOutOfRange = 0;
    uvs.uvSpanTooLarge = 0;
    uvs.nonUniqueUVs = 0;
    uvs.discontinuousUVs = 0;
    uvs.minU = uvs.minV = kKivEmptyUVRangeMinimum;
    uvs.maxU = uvs.maxV = kKivEmptyUVRangeMaximum;
}

void KivUpdateBadUVFlagsInDynamicTexPropFromUVMinMaxRanges(KivDynamicTextureProp& uvs) {
    // Neither flag implies the other: [0.5, 1.2] is out of range with a good span, while [-0.005,
    // 1.008] is in range but 1.013 wide.
    const bool spanTooLarge =
        uvs.maxU - uvs.minU > kKivWidestGoodUVSpan || uvs.maxV - uvs.minV > kKivWidestGoodUVSpan;
    // Written as "outside" tests so that a not-a-number passes.
    const bool outOfRange = uvs.minU < kKivLowestGoodUV || uvs.minV < kKivLowestGoodUV ||
                            uvs.maxU > kKivHighestGoodUV || uvs.maxV > kKivHighestGoodUV;
    uvs.uvsOutOfRange = outOfRange ? 1 : 0;
    uvs.uvSpanTooLarge = spanTooLarge ? 1 : 0;
}

void KivUpdateBadUVFlagsFromUVMinMaxRanges(KivMaterial* material, int k) {
    if (material == nullptr || !IsSlot(k)) return;
    KivUpdateBadUVFlagsInDynamicTexPropFromUVMinMaxRanges(material->mapUVs[k]);
}

void KivUpdateDynamicTexturePropertiesAfterNewTextureTransformation(
    KivMaterial* material, int k, const KivTextureMatProp& newMap) {
    if (material == nullptr || !IsSlot(k)) return;
    // The old transformation is read from the stored map, so storing the new one before this call
    // would make both equal and the ranges would not follow the change.
    const KivTextureMatProp& map = material->maps[k];
    KivDynamicTextureProp& uvs = material->mapUVs[k];
    MoveRange(uvs.minU, uvs.maxU, map.scale[0], map.offset[0], newMap.scale[0], newMap.offset[0]);
    MoveRange(uvs.minV, uvs.maxV, map.scale[1], map.offset[1], newMap.scale[1], newMap.offset[1]);
    KivUpdateBadUVFlagsInDynamicTexPropFromUVMinMaxRanges(uvs);
}

void KivMarkMaterialHasNonUniqueUVs(KivMaterial* material, bool nonUnique) {
    if (material == nullptr) return;
    for (KivDynamicTextureProp& uvs : material->mapUVs)
        uvs.nonUniqueUVs = nonUnique ? 1 : 0;
    material->materialUVs.nonUniqueUVs = nonUnique ? 1 : 0;
}

void KivMarkMaterialHasDiscontinousUVs(KivMaterial* material, bool discontinuous) {
    if (material == nullptr) return;
    for (KivDynamicTextureProp& uvs : material->mapUVs)
        uvs.discontinuousUVs = discontinuous ? 1 : 0;
    // Marking true and then false clears the map records but leaves this flag at 1, so the seam
    // preservation query still answers false.
    if (discontinuous) material->materialUVs.discontinuousUVs = 1;
}

bool KivMaterialOKForNormalMapRenderingAfterSimplification(const KivMaterial* material) {
    if (material == nullptr) return false;
    // Updating a map's record by its index does not change this answer. Discontinuous UVs do not
    // count against the material here.
    const KivDynamicTextureProp& uvs = material->materialUVs;
    return uvs.uvsOutOfRange == 0 && uvs.uvSpanTooLarge == 0 && uvs.nonUniqueUVs == 0;
}

bool KivMaterialOKForTextureSeamPreservationDuringSimplification(const KivMaterial* material) {
    return material != nullptr && material->materialUVs.discontinuousUVs == 0;
}
