#pragma once
// The process's CPU seconds that a piece of work takes, its threads' included: for tests
// that bound the cost of a step at a size where doing it in quadratic time would take many
// times the bound, so that a busy machine does not fail them.

#include <time.h>

#include <functional>

namespace host_tests {

inline double CpuSeconds(const std::function<void()>& work) {
    const auto now = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
    };
    const double start = now();
    work();
    return now() - start;
}

// CPU seconds that a step of a model's read may take at the tests' sizes, under the
// sanitizers and on a loaded machine too: the linear step takes a few hundredths of it.
inline constexpr double kModelStepBudgetSeconds = 1.0;

}  // namespace host_tests
