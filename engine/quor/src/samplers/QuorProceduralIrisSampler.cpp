/*
 * Weighs the points of the iris and fills its table: density works out the weight of one point,
 * and the fill is split into bands of sixteen rows handed to the worker pool.
 */
#include "engine/quor/src/samplers/QuorProceduralIrisSampler.h"

#include <cmath>

#include "engine/quor/src/Core/QuorPoolLoop.h"
#include "engine/quor/src/Core/QuorThreadLoopGroup.h"

namespace Quor {

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kMinSigma = 1e-6f;
constexpr float kFalloffRadius = 0.5f;
// Rows of values filled by one job on the worker pool.
constexpr int kRowsPerJob = 16;

}  // namespace

float ProceduralIrisSampler::density(float u, float v) const {
    const float x = u - 0.5f;
    const float y = v - 0.5f;
    const float r = std::sqrt(x * x + y * y);
    float d = 1.0f;
    // The sigma bound keeps a zero width from dividing by zero; d then stays 1 across the whole
    // polygon.
    if (r < kFalloffRadius && mFalloffSigma > kMinSigma)
        d = std::exp(r * r / (mFalloffSigma * mFalloffSigma * -2.0f));
    if (mNumBlades > 2) {
        const float n = static_cast<float>(mNumBlades);
        const float apothem = kCircumradius * std::cos(kTwoPi / (2.0f * n));
        // A point has to lie within the apothem, about 0.4415 for seven blades, on every side; one
        // failed side is enough for 0.
        for (int i = 0; i < mNumBlades; ++i) {
            const float a = (static_cast<float>(i) + mBladeRotation) * kTwoPi / n;
            if (x * std::sin(a) - y * std::cos(a) > apothem) d = 0.0f;
        }
    }
    return d;
}

void ProceduralIrisSampler::initializeValuesFromDensity() {
    // Rounds up, so a height of 40 gives 3 bands and the last 8 rows still get a job.
    const int bands = (height() + kRowsPerJob - 1) / kRowsPerJob;
    RunOnPool(ThreadLoopGroup::create(), bands, [this](int band) {
        initializeValueRowsFromDensity(band * kRowsPerJob, (band + 1) * kRowsPerJob);
    });
}

}  // namespace Quor
