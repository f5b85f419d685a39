#pragma once
// A texture area sampler that keeps a snapshot of the texture's colours on its table grid (one
// four-float colour per cell, taken at the cell's corner from the chosen mip level) and derives
// the cell values from it: luminance 0.299 R + 0.587 G + 0.114 B times the geometric weight of
// the cell's centre, optionally averaged over 2 × 2 cells. sampleBilinearWrapU answers the
// stored colour of a point without touching the texture again, which is what makes environment
// look-ups during rendering one array read.
//
// The snapshot is taken at initialisation; re-initialise after the texture changes. Same-size
// re-initialisation refills the arrays in place. A colour that is negative or not finite in
// luminance weighs 0; an all-black snapshot gets density scale 0. Built on one thread, then read
// concurrently.

#include "engine/quor/src/Core/QuorArray1D.h"
#include "engine/quor/src/Math/QuorFloat4.h"
#include "engine/quor/src/samplers/QuorTexture2DSampler.h"

namespace Quor {

class ColorTexture2DSampler : public Texture2DSampler {
  public:
    // As the texture sampler, no colours.
    ColorTexture2DSampler();
    ~ColorTexture2DSampler() override;

    // 0.3333 · (R + G + B) of color(u, v); 0 without a texture.
    float density(float u, float v) const override;
    // Releases the colours, then everything the area sampler owns.
    void freeArrays() override;
    // The whole level (width >> level) × (height >> level).
    void initialize(Texture2D* texture, int level) override;
    // Cells x0 … x1 − 1 by y0 … y1 − 1 of the level: snapshot, 2 × 2-averaged values clamped at
    // the border, cumulative tables.
    void initialize(Texture2D* texture, int x0, int x1, int y0, int y1, int level) override;

    // The texture at (u, v) on level 0, bilinear, clamped; (0, 0, 0, 0) without a texture.
    virtual float4 color(float u, float v) const;
    // Luminance of cell (x, y)'s colour × geometricWeight of the cell's centre in level
    // coordinates; 0 without a texture or for an empty level.
    virtual float getValueFromColorIndex(int x, int y) const;
    // colour[y · width + x] = level mMipLevel at ((x0 + x) / W, (y0 + y) / H).
    virtual void copyColorValues();
    // Every cell value from the colours (see the source), and mDensityScale = cells / sum.
    virtual void computeValuesFromColorValues(bool wrapU, bool wrapV, bool average);
    // The stored colour of the cell containing (uv.x, uv.y), clamped to the table: neither
    // interpolated nor wrapped, whatever the name says. The float is not used.
    virtual float4 sampleBilinearWrapU(const float4& uv, float unused) const;

    const float4* colorValues() const { return mpColorValues.data(); }
    const float4& colorValue(int x, int y) const { return mpColorValues[y * width() + x]; }

  protected:
    // Storage for count colours, or none; false when the allocation failed.
    bool allocateColorValues(int count);
    void releaseColorValues();

    Array1D<float4> mpColorValues;
};

}  // namespace Quor
