#pragma once
// The machine's load, printed under a bench's ratios: a ratio measured while other programs
// compete for the processors says less than one measured on a quiet machine.

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace bench_load {

inline void PrintMachineLoad() {
    double load[3] = {0.0, 0.0, 0.0};
    if (getloadavg(load, 3) != 3) {
        std::printf("  machine load: unknown\n");
        return;
    }
    std::printf("  machine load over 1, 5 and 15 minutes: %.2f %.2f %.2f, on %u processors\n",
                load[0], load[1], load[2], std::thread::hardware_concurrency());
}

}  // namespace bench_load
