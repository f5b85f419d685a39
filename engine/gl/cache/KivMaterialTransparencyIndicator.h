#pragma once
// Which materials of the document's scene are transparent, by material index, as the GPU
// resource cacher's transparency synchronisation last found them. The cacher fills the one
// process-wide instance and then points the render core's gMaterialTransparencyIndicator
// at it; until then that pointer is null and no triangle takes part in sorted
// transparency. Host thread only, no lock.

#include <vector>

#include "engine/rendercore/source/datasources/MaterialTransparencyIndicator.h"

class KivMaterialTransparencyIndicator : public MaterialTransparencyIndicator {
  public:
    // The flag of material i; false, with a log line, for an index outside the vector.
    bool MaterialHasTransparency(int materialIndex) const override;

    std::vector<bool> fMaterialHasTransparencyFlags;
};

extern KivMaterialTransparencyIndicator gMainKivSceneMaterialTransparencyIndicator;
