#pragma once
// The aperture shape of the cameras' focal blur: a regular heptagon of circumradius 0.49 centred
// in the unit square (one side line at each angle a_i = (i + 0.125) · 2π / 7, at distance
// 0.49 · cos(π / 7) from the centre), bright in the middle and falling off as exp(−r² / 0.32).
// The cameras size it 512 × 512 and map their lens samples through it with mapPoint.
//
// The shape's constants are fixed at construction; nothing sets them. The density is a pure
// function of the point, so the values are filled in bands of rows on the process's worker
// pool (never call initializeValuesFromDensity from within a run of the pool).

#include "engine/quor/src/samplers/QuorAreaSampler.h"

namespace Quor {

class ProceduralIrisSampler : public AreaSampler {
  public:
    static constexpr float kFalloffSigma = 0.4f;
    static constexpr int kNumBlades = 7;
    static constexpr float kBladeRotation = 0.125f;  // of one blade step
    static constexpr float kCircumradius = 0.49f;

    // Empty tables; the owner sizes and fills them.
    ProceduralIrisSampler() = default;
    ~ProceduralIrisSampler() override = default;

    // exp(−r² / (2σ²)) inside the heptagon (1 when r ≥ 0.5), 0 outside.
    float density(float u, float v) const override;
    // As the base fills them, band by band on the worker pool.
    void initializeValuesFromDensity() override;

    float falloffSigma() const { return mFalloffSigma; }
    int numBlades() const { return mNumBlades; }
    float bladeRotation() const { return mBladeRotation; }

  private:
    float mFalloffSigma = kFalloffSigma;
    int mNumBlades = kNumBlades;
    float mBladeRotation = kBladeRotation;
};

}  // namespace Quor
