// The renderer program with a fault in its own code: linked with this global operator new,
// the first request that the program's own code makes once it has forked its reading child
// fails a check, which prints its report (this file and line) on standard error and aborts,
// as a failed assertion does. MARVANE_FAULT_IN names the process that faults: "program" (the
// program itself, from the moment it forks: it takes the scene back, repairs and prepares it)
// or "child" (the reading child, in the host's own code there). Unset, every request is
// served and nothing faults.

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

extern "C" char __executable_start[];
extern "C" char etext[];

namespace {

enum class Side { None, Program, Child };

// Set once, before the program forks; the fork's handlers only mark which side is which.
const Side gFaulting = [] {
    const char* in = std::getenv("MARVANE_FAULT_IN");
    if (in == nullptr) return Side::None;
    if (std::strcmp(in, "program") == 0) return Side::Program;
    if (std::strcmp(in, "child") == 0) return Side::Child;
    return Side::None;
}();
std::atomic<Side> gForkedAs{Side::None};

const bool gWatchingForks =
    pthread_atfork(
        nullptr, [] { gForkedAs = Side::Program; }, [] { gForkedAs = Side::Child; }) == 0;

bool InProgramCode(void* caller) {
    const auto address = reinterpret_cast<uintptr_t>(caller);
    return address >= reinterpret_cast<uintptr_t>(__executable_start) &&
           address < reinterpret_cast<uintptr_t>(etext);
}

[[noreturn]] void FailTheCheck() {
    char report[512];
    const int length =
        std::snprintf(report, sizeof report, "%s:%d: check failed: the program's own fault\n",
                      __FILE__, __LINE__);
    if (length > 0) write(STDERR_FILENO, report, static_cast<std::size_t>(length));
    // The abort leaves no core file behind in the test's folder.
    const rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    std::abort();
}

}  // namespace

namespace replaced_new {

bool Refuse(std::size_t, void* caller) {
    if (gFaulting != Side::None && gWatchingForks && gForkedAs == gFaulting &&
        InProgramCode(caller))
        FailTheCheck();
    return false;
}

void* Take(std::size_t size, std::size_t alignment) {
    if (size == 0) size = 1;
    if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

}  // namespace replaced_new

#include "tests/base/ReplacedGlobalNew.h"
