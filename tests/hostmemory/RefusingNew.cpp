// The renderer program on a machine that runs out of memory: linked with this global
// operator new, it refuses every request of at least MARVANE_REFUSE_NEW_FROM_BYTES bytes
// that one part of the program makes, std::bad_alloc thrown (null for the nothrow forms) as
// the standard library does when memory is gone. MARVANE_REFUSE_NEW_IN names the part: the
// program's own code ("program", the default) or a shared library by a piece of its file
// name ("libassimp"). Requests of every other part, and every request while the byte count
// is unset, are served, so that what fails is only what the test means to fail.

#include <dlfcn.h>
#include <link.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

extern "C" char __executable_start[];
extern "C" char etext[];

namespace {

struct Range {
    uintptr_t low = 0;
    uintptr_t high = 0;
};

// The executable segments of the loaded library whose path holds name.
Range LibraryRange(const char* name) {
    struct Search {
        const char* name;
        Range range;
    } search{name, {UINTPTR_MAX, 0}};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto& s = *static_cast<Search*>(data);
            if (info->dlpi_name == nullptr || std::strstr(info->dlpi_name, s.name) == nullptr)
                return 0;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                if (segment.p_type != PT_LOAD || (segment.p_flags & PF_X) == 0) continue;
                const uintptr_t low = info->dlpi_addr + segment.p_vaddr;
                if (low < s.range.low) s.range.low = low;
                if (low + segment.p_memsz > s.range.high) s.range.high = low + segment.p_memsz;
            }
            return 0;
        },
        &search);
    return search.range;
}

struct Refusal {
    std::size_t fromBytes = SIZE_MAX;
    Range range;
};

// Read at the first request that is large enough to be refused, when the libraries that the
// program starts with are loaded.
const Refusal& TheRefusal() {
    static const Refusal refusal = [] {
        Refusal r;
        if (const char* bytes = std::getenv("MARVANE_REFUSE_NEW_FROM_BYTES"))
            r.fromBytes = std::strtoull(bytes, nullptr, 10);
        const char* in = std::getenv("MARVANE_REFUSE_NEW_IN");
        if (in == nullptr || std::strcmp(in, "program") == 0)
            r.range = {reinterpret_cast<uintptr_t>(__executable_start),
                       reinterpret_cast<uintptr_t>(etext)};
        else
            r.range = LibraryRange(in);
        return r;
    }();
    return refusal;
}

}  // namespace

namespace replaced_new {

bool Refuse(std::size_t size, void* caller) {
    static const char* const armed = std::getenv("MARVANE_REFUSE_NEW_FROM_BYTES");
    if (armed == nullptr) return false;
    const Refusal& r = TheRefusal();
    const auto address = reinterpret_cast<uintptr_t>(caller);
    return size >= r.fromBytes && address >= r.range.low && address < r.range.high;
}

void* Take(std::size_t size, std::size_t alignment) {
    if (size == 0) size = 1;
    if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

}  // namespace replaced_new

#include "tests/base/ReplacedGlobalNew.h"
