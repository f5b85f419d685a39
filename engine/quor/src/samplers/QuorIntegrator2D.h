#pragma once
// The stratified integrator: a requested sample count becomes a grid of nU × nV strata over the
// unit square, with nV = ⌊√n + 1e-5⌋ ≤ nU = n / nV, so N = nU · nV ≤ n samples are used (10
// becomes 3 × 3, 7 becomes 3 × 2). When both sides are powers of two the masks and shifts
// stand in for modulo and division; otherwise the masks and the total shift are 1.
//
// evaluate and evaluateVolume average a light's single-sample evaluation over the grid. The
// sample of stratum (i, j) lies in the half of the stratum that the parity of lane + pass
// selects, so neighbouring lanes and successive passes fill complementary halves and their
// mean is unbiased. The progressive variant (QuorProgressiveIntegrator2D.h) shares the layout
// and replaces the surface estimate by one permuted stratum per call; lights reach both through
// these two operations.
//
// Laid out on one thread before rendering, then only read; random numbers come from the
// calling thread's render context.

#include <cstdint>

#include "engine/quor/src/Math/QuorFloat4.h"
#include "engine/quor/src/asset/QuorAlignedPlacement.h"

namespace Quor {

class Light;
class MaterialBRDF;
class RenderContext;
struct RayQueryContext;

// The calling thread's random number: the next word of its generator, (word >> 8) / 16777215,
// in [0, 1] with both ends possible.
float NextContextRandom(RenderContext& context);

class Integrator2D : public GlobalAlignedObject<> {
  public:
    // The layout of one sample.
    Integrator2D();
    virtual ~Integrator2D() = default;
    Integrator2D(const Integrator2D&) = delete;
    Integrator2D& operator=(const Integrator2D&) = delete;

    // Adds to result the mean of the light's evaluateSample over every stratum, parity lane +
    // pass. P, N, Vw, the model and the flags reach the light unchanged (QuorLight.h).
    virtual void evaluate(const Light* light, const RayQueryContext& query, const float4& P,
                          const float4& N, const float4& Vw, const MaterialBRDF& brdf,
                          RenderContext& context, bool castShadows, bool backFacing, bool diffuse,
                          bool specular, float4* result) const;
    // The same for a point inside a volume, through evaluateVolumeSample, with parity lane +
    // pass + the query's sample index.
    virtual void evaluateVolume(const Light* light, const RayQueryContext& query, const float4& P,
                                const MaterialBRDF& brdf, RenderContext& context, bool castShadows,
                                float4* result) const;

    // Re-lays the grid for n samples; n below 1 counts as 1.
    virtual void setNumberOfSamples(int n);

    // Calls sample(u, v) once for every stratum, u-major, with
    // u = ((2i + bit0) + r1) · 0.5 / nU and v = ((2j | bit1) + r2) · 0.5 / nV, where bit0 and
    // bit1 are the low two bits of parity and r1, r2 are drawn in that order from the context.
    // The caller scales the sum by invTotalSamples(); evaluate and evaluateVolume are this loop.
    template <class Sample>
    void forEachStratum(int parity, RenderContext& context, Sample&& sample) const {
        const int bit0 = parity & 1;
        const int bit1 = (parity >> 1) & 1;
        for (int i = 0; i < mUSamples; ++i) {
            for (int j = 0; j < mVSamples; ++j) {
                const float r1 = NextContextRandom(context);
                const float r2 = NextContextRandom(context);
                const float u = (static_cast<float>(2 * i + bit0) + r1) * 0.5f * mInvUSamples;
                const float v = (static_cast<float>((2 * j) | bit1) + r2) * 0.5f * mInvVSamples;
                sample(u, v);
            }
        }
    }

    int totalSamples() const { return mTotalSamples; }
    int uSamples() const { return mUSamples; }
    int vSamples() const { return mVSamples; }
    int uShift() const { return mUShift; }
    int vShift() const { return mVShift; }
    int totalShift() const { return mTotalShift; }
    int uMask() const { return mUMask; }
    int vMask() const { return mVMask; }
    int totalMask() const { return mTotalMask; }
    bool isPowerOfTwo() const { return mPowerOfTwo; }
    float invUSamples() const { return mInvUSamples; }
    float invVSamples() const { return mInvVSamples; }
    float invTotalSamples() const { return mInvTotalSamples; }

  protected:
    int32_t mTotalSamples = 1;  // N = nU · nV
    int32_t mTotalShift = 0;    // log2 N for power-of-two sides, else 1
    int32_t mTotalMask = 0;     // N − 1 for power-of-two sides, else 1
    int32_t mUSamples = 1;      // nU, strata along u
    int32_t mUShift = 0;        // ⌊log2 nU + 0.0001⌋
    int32_t mUMask = 0;         // nU − 1 for power-of-two sides, else 1
    int32_t mVSamples = 1;      // nV, strata along v
    int32_t mVShift = 0;
    int32_t mVMask = 0;
    bool mPowerOfTwo = true;
    float mInvUSamples = 1.0f;
    float mInvVSamples = 1.0f;
    float mInvTotalSamples = 1.0f;

  private:
    void layOut(int n);
};

}  // namespace Quor
