#pragma once
// Creation, defaults, deep copy, comparison and release of scene materials (KivMaterial),
// and the conversions between a material's shininess and a Phong exponent.
//
// Ownership: a material block comes from the engine allocator and goes back with
// KivMemoryFree; its preservation belongs to it. KivMaterialListFree releases only the
// blocks, so its callers release the preservations first. Plain calls on the calling
// thread; nothing here keeps state.

#include <vector>

#include "base/math/KivValueTypes.h"
#include "scene/source/KivMaterial.h"

// Two colours or material floats closer than this count as equal.
inline constexpr double kKivMaterialFloatTolerance = 1e-15;

// A zero-filled block with the defaults of KivInitializeDefaultMaterial; null when the
// allocation fails (it never throws).
KivMaterial* KivCreateMaterial();
// Zero-fills the record and writes the defaults of a fresh material: all 32 maps absent,
// scale 1, offset 0, range (0, 1), every UV record empty. Null does nothing.
void KivInitializeDefaultMaterial(KivMaterial* material);
// Deep copy: all bytes of src, then a copy of src's preservation with its non-empty
// strings. What dst owned before is not released: copy into a fresh or released record.
// Throws kiv_exception(kKivErrOutOfMemory) when the preservation cannot be copied; dst
// then holds src's bytes and no preservation.
void KivCopyMaterial(KivMaterial& dst, const KivMaterial& src);
// Each component within kKivMaterialFloatTolerance.
bool KivColorsEqual(const KivColor& a, const KivColor& b);
// The test by which scene preparation merges materials: colours, factors, host values and
// every map's path, texture name, strength and transformation. Names, unique ids,
// preservations, value ranges, layer ids and UV records are not compared. A float
// difference that is not a number counts as equal. A null material equals only null.
bool KivMaterialsEqual(const KivMaterial* a, const KivMaterial* b);
// Releases every block of the vector (not the preservations) and empties it.
void KivMaterialListFree(std::vector<KivMaterial*>& materials);

// 2^(1 + 8·s) for s clamped to [0, 1]: 2 for 0, 32 for 0.5, 512 for 1.
float ShininessToPhongExponent(float shininess);
// The inverse, for an exponent clamped to [2, 512].
float PhongExponentToShininess(float exponent);
