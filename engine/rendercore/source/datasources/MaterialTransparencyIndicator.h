#pragma once
// Which materials of the main scene are transparent, as the GPU resource cache last found
// them. The mesh data sources let a triangle take part in sorted transparency only while
// gMaterialTransparencyIndicator is set and answers true for the triangle's material.
//
// gMaterialTransparencyIndicator is null until the cache's first transparency
// synchronisation points it at the cache's indicator. Rendering thread only, no lock.

class MaterialTransparencyIndicator {
  public:
    virtual bool MaterialHasTransparency(int materialIndex) const = 0;
    virtual ~MaterialTransparencyIndicator() = default;
};

extern MaterialTransparencyIndicator* gMaterialTransparencyIndicator;
