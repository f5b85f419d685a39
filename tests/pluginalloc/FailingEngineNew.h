#pragma once
// A replacement of the global operator new that can refuse one request of the engine's own
// code: requests whose caller lies inside the plug-in library, made on the thread that armed
// it, are counted from Arm(), and the one with the armed index throws std::bad_alloc (or, for
// the nothrow forms, answers null). Requests of other code (the graphics driver's compiler,
// the test itself, other threads) are never refused, so that what fails is what the engine
// must handle. FailingEngineNew.cpp holds the replacement, for the whole test program.

#include <dlfcn.h>
#include <link.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

namespace failing_new {

inline constexpr int64_t kNever = -1;

struct State {
    std::atomic<bool> armed{false};
    std::atomic<int64_t> counted{0};
    std::atomic<int64_t> failing{kNever};
    std::atomic<bool> failed{false};
    std::thread::id thread;
    uintptr_t low = 0;
    uintptr_t high = 0;
};

inline State& Current() {
    static State state;
    return state;
}

// The address range of the loaded library whose path ends in name.
inline bool FindLibrary(const char* name) {
    struct Search {
        const char* name;
        uintptr_t low, high;
    } search{name, UINTPTR_MAX, 0};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto& s = *static_cast<Search*>(data);
            const size_t length = std::strlen(info->dlpi_name), wanted = std::strlen(s.name);
            if (length < wanted || std::strcmp(info->dlpi_name + length - wanted, s.name) != 0)
                return 0;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                if (segment.p_type != PT_LOAD) continue;
                const uintptr_t start = info->dlpi_addr + segment.p_vaddr;
                if (start < s.low) s.low = start;
                if (start + segment.p_memsz > s.high) s.high = start + segment.p_memsz;
            }
            return 1;
        },
        &search);
    Current().low = search.low;
    Current().high = search.high;
    return search.high > search.low;
}

// Counts the engine's requests from now on, refusing the one with index failing (kNever:
// none), on the calling thread.
inline void Arm(int64_t failing) {
    State& s = Current();
    s.thread = std::this_thread::get_id();
    s.counted.store(0);
    s.failed.store(false);
    s.failing.store(failing);
    s.armed.store(true);
}
inline void Disarm() {
    Current().armed.store(false);
}
inline int64_t Counted() {
    return Current().counted.load();
}
inline bool Failed() {
    return Current().failed.load();
}

// True when this request is the one to refuse.
inline bool Refuse(void* caller) {
    State& s = Current();
    if (!s.armed.load(std::memory_order_relaxed)) return false;
    const auto address = reinterpret_cast<uintptr_t>(caller);
    if (address < s.low || address >= s.high) return false;
    if (std::this_thread::get_id() != s.thread) return false;
    if (s.counted.fetch_add(1) != s.failing.load()) return false;
    s.failed.store(true);
    return true;
}

inline void* Take(std::size_t size, std::size_t alignment) {
    if (size == 0) size = 1;
    if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

}  // namespace failing_new
