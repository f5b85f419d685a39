#pragma once
// Wall-clock timing that the frame benchmarks share: a work's milliseconds, the median of a
// series, and two works timed in turn so that both see the same machine.

#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>
#include <vector>

namespace bench_timing {

inline double Milliseconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

inline double Median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// a and b timed in turn, rounds times each (after one untimed run each when warmUp is set);
// the medians of a and of b, in milliseconds.
inline std::pair<double, double> TimeBoth(const std::function<void()>& a,
                                          const std::function<void()>& b, int rounds, bool warmUp) {
    std::vector<double> ta, tb;
    if (warmUp) {
        a();
        b();
    }
    for (int i = 0; i < rounds; ++i) {
        ta.push_back(Milliseconds(a));
        tb.push_back(Milliseconds(b));
    }
    return {Median(ta), Median(tb)};
}

}  // namespace bench_timing
