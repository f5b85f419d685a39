#pragma once
// An area sampler whose density is an image: the mean of the red, green and blue channels of a
// texture (Texture2D), read bilinearly with clamped coordinates. The table is built from one
// mip level (or a rectangle of it, for the tiles of an environment sampler), one cell per texel
// of that level; density itself always reads the finest level.
//
// The texture is borrowed: the sampler never takes a reference and forgets it on destruction.
// Texels that are negative or not finite weigh 0, so they cannot corrupt the cumulative tables.
// Built on one thread; afterwards density may be called from every render worker at once (it
// goes through the texture's lookup, which loads tiles under the texture cache's lock).

#include "engine/quor/src/Math/QuorFloat4.h"
#include "engine/quor/src/samplers/QuorAreaSampler.h"

namespace Quor {

class Texture2D;

class Texture2DSampler : public AreaSampler {
  public:
    // An empty area sampler: no texture, level 0.
    Texture2DSampler();
    ~Texture2DSampler() override;

    // 0.3333 · (R + G + B) of the texture at (u, v) on level 0; 0 without a texture.
    float density(float u, float v) const override;
    // The factor that corrects a cell's area for what it stands for; a flat image: 1.
    virtual float geometricWeight(float u, float v) const;
    // The whole level: a table of (width >> level) × (height >> level) cells.
    virtual void initialize(Texture2D* texture, int level);
    // Cells x0 … x1 − 1 by y0 … y1 − 1 of the level. A null texture is stored and nothing else
    // happens.
    virtual void initialize(Texture2D* texture, int x0, int x1, int y0, int y1, int level);

    void setMipLevel(int level) { mMipLevel = level; }
    int mipLevel() const { return mMipLevel; }
    Texture2D* texture() const { return mpTexture; }

  protected:
    // Level `level` of the texture at (u, v), bilinear, coordinates clamped; (0, 0, 0, 0)
    // without a texture.
    float4 lookup(int level, float u, float v) const;
    // Every cell value that is negative or not finite becomes 0.
    void dropUnusableValues();

    Texture2D* mpTexture = nullptr;
    int mMipLevel = 0;
};

}  // namespace Quor
