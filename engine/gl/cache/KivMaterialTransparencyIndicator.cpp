/*
 * Answers transparency lookups from a flag vector that is filled elsewhere, treating an index it
 * has no flag for as opaque.
 */
#include "engine/gl/cache/KivMaterialTransparencyIndicator.h"

#include "base/source/KivLog.h"

KivMaterialTransparencyIndicator gMainKivSceneMaterialTransparencyIndicator;

bool KivMaterialTransparencyIndicator::MaterialHasTransparency(int materialIndex) const {
    const int count = static_cast<int>(fMaterialHasTransparencyFlags.size());
    if (materialIndex >= 0 && materialIndex < count)
        return fMaterialHasTransparencyFlags[materialIndex];
    // An empty vector gets its own message, which tells flags that were never filled from a wrong
    // material index.
    if (count == 0)
        writelog("fMaterialHasTransparencyFlags is empty and we tried to index into it!\n");
    else
        writelog(
            "ERROR: Out of Bounds index into fMaterialHasTransparencyFlags indexing! Index :%d, "
            "Vector Size: %d\n",
            materialIndex, count);
    return false;
}
