#pragma once
// The progressive stratified sample source. From where a ray comes from (pixel, lane of its
// 2 × 2 packet, pass number and depth in the ray tree) it answers one sample in [0, 1) or
// [0, 1)² such that successive passes of a pixel visit the N strata in a permuted order, every
// stratum once per N passes, with another order in each further cycle of N passes; neighbouring
// pixels follow different permutations, and rays at different depths read other positions of
// the sequence. The permutations are the scrambler's (QuorScrambler.h).
//
// Lane-expanded coordinates: X = 2x + (lane & 1), Y = 2y + (lane >> 1 & 1). Within a block of
// nU × nV such coordinates each one picks its own row permutation; blocks are numbered modulo
// 16 × 16 and shift the full-range permutation. Negative pixels reduce with non-negative
// remainders and floor division, so regions left of or above the image origin stay stratified.
//
// One-dimensional samples draw their sub-stratum offset from the context's generator; two-
// dimensional ones add the context's jitter pair, which the shading code redraws per shaded ray.
// With fewer than two samples they fall back to a plain random number and the jitter pair.
//
// Built on one thread before rendering (rand() fills the tables); read by all render threads.

#include <memory>

#include "engine/quor/src/samplers/QuorIntegrator2D.h"
#include "engine/quor/src/samplers/QuorScrambler.h"

namespace Quor {

struct RayQueryContext;
struct RayPacketQueryContext;

// The full-range permutations the scrambler keeps beside the per-pixel rows.
inline constexpr int kScramblesPerIntegrator = 256;

class ProgressiveIntegrator2D : public Integrator2D {
  public:
    // One sample and an empty scrambler; the owner then sets the real count.
    ProgressiveIntegrator2D();
    ~ProgressiveIntegrator2D() override;

    // One sample: the light's evaluateSample at generateUV(query), added to result unscaled.
    // The volume estimate stays the base's whole grid, over this layout.
    void evaluate(const Light* light, const RayQueryContext& query, const float4& P,
                  const float4& N, const float4& Vw, const MaterialBRDF& brdf,
                  RenderContext& context, bool castShadows, bool backFacing, bool diffuse,
                  bool specular, float4* result) const override;

    // The grid, then the scrambler's tables for N entries and 256 full-range permutations.
    void setNumberOfSamples(int n) override;

    // (k + r) / N for the stratum k of the scrambled sample and a fresh random r.
    virtual void generateU(int x, int y, int lane, int sampleIndex, RenderContext& context,
                           float* u) const;
    // The same at d = (c4 + c20) · N + pass, c4 and c20 the bounce counters of the query's
    // kind bits 4–11 and 20–27.
    virtual void generateU(const RayQueryContext& query, RenderContext& context, float* u) const;
    // ((i + jitter u) / nU, (j + jitter v) / nV) for the stratum (i, j) of the scrambled sample.
    virtual void generateUV(int x, int y, int lane, int sampleIndex, RenderContext& context,
                            float* u, float* v) const;
    // The same at d = (17 · c12 + 11 · c20 + 5 · c4) · N + pass.
    virtual void generateUV(const RayQueryContext& query, RenderContext& context, float* u,
                            float* v) const;
    // The same at the packet's pixel, for lane, at d = the packet's pass.
    virtual void generateUV(const RayPacketQueryContext& packet, int lane, RenderContext& context,
                            float* u, float* v) const;
    // The stratum index in [0, N) of sample d at the lane-expanded pixel.
    virtual int getScrambledRaySample(int x, int y, int lane, int sampleIndex) const;

    // generateUV's arithmetic with the jitter pair given: the unit-square point of sample d.
    void stratifiedUV(int x, int y, int lane, int sampleIndex, float jitterU, float jitterV,
                      float* u, float* v) const;

    const Scrambler& scrambler() const { return *mpScrambler; }

  private:
    std::unique_ptr<Scrambler> mpScrambler;
};

// The sample indices of the ray-tree forms, from the ray's pass, kind bits and the count N.
int OneDimensionalSampleIndex(int pass, unsigned kindBits, int totalSamples);
int TwoDimensionalSampleIndex(int pass, unsigned kindBits, int totalSamples);

}  // namespace Quor
