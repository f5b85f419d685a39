/*
 * Lays out the grid of strata and averages a light's samples over it, for surface points and for
 * points in a volume. layOut derives every layout field from the requested count, so the fields
 * agree as long as they are changed only there. Both estimates hand forEachStratum a callback that
 * adds to a local sum, then scale that sum once by 1 / N.
 */
#include "engine/quor/src/samplers/QuorIntegrator2D.h"

#include <cmath>

#include "engine/quor/src/lights/QuorLight.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"

namespace Quor {

namespace {

// ⌊ln x / ln 2 + 0.0001⌋ in single precision.
int Log2Floor(int x) {
    // The small offset keeps exact powers of two from being floored one too low when the quotient
    // of logarithms rounds just under a whole number.
    return static_cast<int>(std::log(static_cast<float>(x)) / std::log(2.0f) + 0.0001f);
}

bool IsPowerOf(int shift, int value) {
    // Shifting back checks the floored logarithm exactly: 6 gives shift 2, and 4 is not 6.
    return shift >= 0 && shift < 31 && (1 << shift) == value;
}

}  // namespace

Integrator2D::Integrator2D() {
    layOut(1);
}

void Integrator2D::evaluate(const Light* light, const RayQueryContext& query, const float4& P,
                            const float4& N, const float4& Vw, const MaterialBRDF& brdf,
                            RenderContext& context, bool castShadows, bool backFacing, bool diffuse,
                            bool specular, float4* result) const {
    if (light == nullptr) return;
    // A separate sum is needed because result may already hold other light, which must not be
    // scaled by 1 / N.
    float4 sum(0.0f, 0.0f, 0.0f, 0.0f);
    forEachStratum(query.mnLane + query.mnPass, context, [&](float u, float v) {
        light->evaluateSample(u, v, query, P, N, Vw, brdf, context, castShadows, backFacing,
                              diffuse, specular, &sum);
    });
    *result += sum * mInvTotalSamples;
}

void Integrator2D::evaluateVolume(const Light* light, const RayQueryContext& query, const float4& P,
                                  const MaterialBRDF& brdf, RenderContext& context,
                                  bool castShadows, float4* result) const {
    if (light == nullptr) return;
    float4 sum(0.0f, 0.0f, 0.0f, 0.0f);
    // The sample index is the one the camera packet carried for this ray.
    const int parity = query.mnLane + query.mnPass + query.mnSampleIndex;
    forEachStratum(parity, context, [&](float u, float v) {
        light->evaluateVolumeSample(u, v, query, P, brdf, context, castShadows, &sum);
    });
    *result += sum * mInvTotalSamples;
}

void Integrator2D::setNumberOfSamples(int n) {
    layOut(n);
}

void Integrator2D::layOut(int n) {
    if (n < 1) n = 1;
    // Since n is at least 1, so is this side, and the division below never meets 0. A count of 8
    // gives 2 strata along v and 4 along u.
    mVSamples = static_cast<int>(std::sqrt(static_cast<float>(n)) + 1e-5f);
    mUSamples = n / mVSamples;
    mTotalSamples = mUSamples * mVSamples;
    mInvUSamples = 1.0f / static_cast<float>(mUSamples);
    mInvVSamples = 1.0f / static_cast<float>(mVSamples);
    mInvTotalSamples = 1.0f / static_cast<float>(mTotalSamples);
    mUShift = Log2Floor(mUSamples);
    mVShift = Log2Floor(mVSamples);
    mPowerOfTwo = IsPowerOf(mUShift, mUSamples) && IsPowerOf(mVShift, mVSamples);
    // For 4 × 2 the masks are 3, 1 and 7 and the total shift is 2 + 1 = 3. For 12 samples, 4 × 3,
    // the masks do not describe the grid, so test isPowerOfTwo before using them.
    if (mPowerOfTwo) {
        mUMask = mUSamples - 1;
        mVMask = mVSamples - 1;
        mTotalMask = mTotalSamples - 1;
        mTotalShift = mUShift + mVShift;
    } else {
        mUMask = 1;
        mVMask = 1;
        mTotalMask = 1;
        mTotalShift = 1;
    }
}

}  // namespace Quor
