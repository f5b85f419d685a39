/*
 * Turns a ray's place in the image and in the ray tree into a stratified sample. The query forms
 * first fold the pass and the bounce counters into one sample index; getScrambledRaySample then
 * maps pixel, lane and index to a stratum through the scrambler, and the generate methods place a
 * point inside that stratum. setNumberOfSamples has to size the grid and the tables together
 * before two or more samples are drawn, because the index arithmetic and the table lookups share
 * one count.
 */
#include "engine/quor/src/samplers/QuorProgressiveIntegrator2D.h"

#include "engine/quor/src/lights/QuorLight.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayPacketQueryContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRenderContext.h"

namespace Quor {

namespace {

// The block of lane-expanded pixels is numbered modulo 16 in each direction.
constexpr int kBlockMask = 15;

unsigned Counter(unsigned kindBits, int shift) {
    return (kindBits >> shift) & 0xFFu;
}

}  // namespace

// Whole multiples of N leave the position within the cycle alone and change only the cycle number.
// With N = 16, c4 = 1, c20 = 0 and pass 3 the index is 19: position 3 again, but in cycle 1.
int OneDimensionalSampleIndex(int pass, unsigned kindBits, int totalSamples) {
    const unsigned c4 = Counter(kindBits, 4);
    const unsigned c20 = Counter(kindBits, 20);
    return static_cast<int>((c4 + c20) * static_cast<unsigned>(totalSamples)) + pass;
}

// The unequal multipliers tell the counters apart: c4 = 1 alone adds 5 cycles and c20 = 1 alone
// adds 11, where the one-dimensional sum gives both the same index.
int TwoDimensionalSampleIndex(int pass, unsigned kindBits, int totalSamples) {
    const unsigned c4 = Counter(kindBits, 4);
    const unsigned c12 = Counter(kindBits, 12);
    const unsigned c20 = Counter(kindBits, 20);
    return static_cast<int>((c12 * 17u + c20 * 11u + c4 * 5u) *
                            static_cast<unsigned>(totalSamples)) +
           pass;
}

ProgressiveIntegrator2D::ProgressiveIntegrator2D() : mpScrambler(std::make_unique<Scrambler>()) {}

ProgressiveIntegrator2D::~ProgressiveIntegrator2D() = default;

void ProgressiveIntegrator2D::evaluate(const Light* light, const RayQueryContext& query,
                                       const float4& P, const float4& N, const float4& Vw,
                                       const MaterialBRDF& brdf, RenderContext& context,
                                       bool castShadows, bool backFacing, bool diffuse,
                                       bool specular, float4* result) const {
    // Without a light, result keeps what it held.
    if (light == nullptr) return;
    float u = 0.0f;
    float v = 0.0f;
    generateUV(query, context, &u, &v);
    light->evaluateSample(u, v, query, P, N, Vw, brdf, context, castShadows, backFacing, diffuse,
                          specular, result);
}

void ProgressiveIntegrator2D::setNumberOfSamples(int n) {
    // The base call comes first because the tables are sized by mTotalSamples, the count of the
    // grid, and not by n.
    Integrator2D::setNumberOfSamples(n);
    // The strata actually used, so that every one of them comes once per cycle.
    mpScrambler->createTables(mTotalSamples, kScramblesPerIntegrator);
}

// On a 4 × 4 grid, x = 5, y = 2 and lane 1 give X = 11 and Y = 4, so first = 3 and block = (1 <<
// 4) | 2 = 18. Sample 19 belongs to cycle 1, so third = 19. block stays within 0 … 255, one number
// for each full-range permutation.
int ProgressiveIntegrator2D::getScrambledRaySample(int x, int y, int lane, int sampleIndex) const {
    const int X = 2 * x + (lane & 1);
    const int Y = 2 * y + ((lane >> 1) & 1);
    int first = 0;
    int block = 0;
    int third = 0;
    // Masks and arithmetic shifts floor just as the other branch does, also for negative pixels:
    // with four columns, X = −1 lands in column 3 of block −1, which is numbered 15.
    if (mPowerOfTwo) {
        first = (Y & mVMask) * mUSamples + (X & mUMask);
        block = (((Y >> mVShift) & kBlockMask) << 4) | ((X >> mUShift) & kBlockMask);
        third = (sampleIndex >> mTotalShift) + block;
    } else {
        first = PositiveModulo(Y, mVSamples) * mUSamples + PositiveModulo(X, mUSamples);
        block = ((FloorDivide(Y, mVSamples) & kBlockMask) << 4) |
                (FloorDivide(X, mUSamples) & kBlockMask);
        third = FloorDivide(sampleIndex, mTotalSamples) + block;
    }
    return mpScrambler->scramble(first, sampleIndex, third);
}

void ProgressiveIntegrator2D::stratifiedUV(int x, int y, int lane, int sampleIndex, float jitterU,
                                           float jitterV, float* u, float* v) const {
    // Has to return before the scrambler is read, whose tables are empty until a count has been
    // set.
    if (mTotalSamples < 2) {
        *u = jitterU;
        *v = jitterV;
        return;
    }
    // On a 4 × 4 grid s = 6 is the stratum i = 2, j = 1, and a jitter of 0.5 both ways gives the
    // point (0.625, 0.375).
    const int s = getScrambledRaySample(x, y, lane, sampleIndex);
    int i = 0;
    int j = 0;
    if (mPowerOfTwo) {
        i = s & mUMask;
        j = (s >> mUShift) & mVMask;
    } else {
        i = PositiveModulo(s, mUSamples);
        j = PositiveModulo(s / mUSamples, mVSamples);
    }
    *u = (static_cast<float>(i) + jitterU) * mInvUSamples;
    *v = (static_cast<float>(j) + jitterV) * mInvVSamples;
}

void ProgressiveIntegrator2D::generateU(int x, int y, int lane, int sampleIndex,
                                        RenderContext& context, float* u) const {
    if (mTotalSamples < 2) {
        *u = NextContextRandom(context);
        return;
    }
    const int s = getScrambledRaySample(x, y, lane, sampleIndex);
    // Here the N strata lie side by side on one axis: k = 6 of 16 with a random 0.5 gives 6.5 / 16
    // = 0.40625.
    const int k = mPowerOfTwo ? (s & mTotalMask) : PositiveModulo(s, mTotalSamples);
    *u = (static_cast<float>(k) + NextContextRandom(context)) * mInvTotalSamples;
}

void ProgressiveIntegrator2D::generateU(const RayQueryContext& query, RenderContext& context,
                                        float* u) const {
    generateU(query.mnPixelX, query.mnPixelY, query.mnLane,
              OneDimensionalSampleIndex(query.mnPass, query.mnKindBits, mTotalSamples), context, u);
}

void ProgressiveIntegrator2D::generateUV(int x, int y, int lane, int sampleIndex,
                                         RenderContext& context, float* u, float* v) const {
    stratifiedUV(x, y, lane, sampleIndex, context.getJitterU(), context.getJitterV(), u, v);
}

void ProgressiveIntegrator2D::generateUV(const RayQueryContext& query, RenderContext& context,
                                         float* u, float* v) const {
    generateUV(query.mnPixelX, query.mnPixelY, query.mnLane,
               TwoDimensionalSampleIndex(query.mnPass, query.mnKindBits, mTotalSamples), context, u,
               v);
}

void ProgressiveIntegrator2D::generateUV(const RayPacketQueryContext& packet, int lane,
                                         RenderContext& context, float* u, float* v) const {
    // The bare pass is the index, the same one the query form reaches when all three bounce
    // counters are 0.
    generateUV(packet.mnPixelX, packet.mnPixelY, lane, packet.mnPass, context, u, v);
}

float NextContextRandom(RenderContext& context) {
    return context.nextRandomFloat();
}

}  // namespace Quor
