#pragma once
// The builds of the triangle walks that this processor runs, for tests that must hold on each:
// the baseline always, the AVX2 build where the processor has it. ScopedWalkBuild makes every
// walk use one build and puts back the one before when it goes; tests that use it must not run
// walks on other threads meanwhile.

#include <vector>

#include "engine/quor/src/asset/QuorProcessorInfo.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorTriangleWalks.h"

namespace quor_test {

inline std::vector<Quor::WalkKernels> RunnableWalkBuilds() {
    std::vector<Quor::WalkKernels> builds{Quor::WalkKernels::Baseline};
    if (Quor::ProcessorInfo::runsAvx2WithFma()) builds.push_back(Quor::WalkKernels::Avx2);
    return builds;
}

inline const char* WalkBuildName(Quor::WalkKernels build) {
    return build == Quor::WalkKernels::Avx2 ? "AVX2" : "baseline";
}

class ScopedWalkBuild {
  public:
    explicit ScopedWalkBuild(Quor::WalkKernels build) : mBefore(Quor::getWalkKernels()) {
        mbChosen = Quor::setWalkKernels(build);
    }
    ~ScopedWalkBuild() { Quor::setWalkKernels(mBefore); }
    ScopedWalkBuild(const ScopedWalkBuild&) = delete;
    ScopedWalkBuild& operator=(const ScopedWalkBuild&) = delete;

    bool chosen() const { return mbChosen; }

  private:
    Quor::WalkKernels mBefore;
    bool mbChosen = false;
};

}  // namespace quor_test
