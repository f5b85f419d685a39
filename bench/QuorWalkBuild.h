#pragma once
// The build of the triangle walks that a ray tracer benchmark measures: the one chosen at start
// for this processor, or the baseline when the environment has QUOR_WALK_BUILD=baseline, so that
// the two can be compared on one machine. Its name goes beside the ratios.

#include <cstdlib>
#include <cstring>

#include "engine/quor/src/renderers/defaultraytracer/QuorTriangleWalks.h"

inline const char* ChooseWalkBuild() {
    const char* wanted = std::getenv("QUOR_WALK_BUILD");
    if (wanted != nullptr && std::strcmp(wanted, "baseline") == 0)
        Quor::setWalkKernels(Quor::WalkKernels::Baseline);
    return Quor::getWalkKernels() == Quor::WalkKernels::Avx2 ? "AVX2 with FMA" : "baseline";
}
