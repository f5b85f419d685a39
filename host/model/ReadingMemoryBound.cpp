#include "host/model/ReadingMemoryBound.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <set>
#include <system_error>
#include <thread>

#include "host/model/LowerCase.h"

namespace marvane_host {

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// A sanitizer's shadow, red zones and quarantine, on top of what the reader itself takes.
constexpr std::uint64_t kSanitizerOverhead = 2;
constexpr auto kWatchInterval = std::chrono::milliseconds(1);
constexpr std::uint64_t kMegabyte = std::uint64_t{1} << 20;

enum class StatmField { Size = 0, Resident = 1 };

// This process's address space or resident size in bytes, from the system's page counts;
// read without allocating, so that the watcher can read it whatever the reader holds.
std::uint64_t OwnBytes(StatmField field) {
    const int descriptor = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return 0;
    char text[128];
    const ssize_t got = read(descriptor, text, sizeof text - 1);
    close(descriptor);
    if (got <= 0) return 0;
    text[got] = '\0';
    const char* at = text;
    char* end = nullptr;
    std::uint64_t pages = 0;
    for (int f = 0; f <= static_cast<int>(field); ++f, at = end)
        pages = std::strtoull(at, &end, 10);
    return pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

std::uint64_t HalfTheMachine() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page = sysconf(_SC_PAGESIZE);
    return pages > 0 && page > 0 ? static_cast<std::uint64_t>(pages) * page / 2 : 0;
}

std::uint64_t SaturatingSum(std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}

std::uint64_t SaturatingProduct(std::uint64_t a, std::uint64_t b) {
    std::uint64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

struct Bound {
    bool set = false;
    std::atomic<bool> ranOut = false;
    std::uint64_t base = 0;  // what the process held when the bound was set
    std::uint64_t most = 0;  // the allowance never passes this
    rlim_t userSoft = RLIM_INFINITY;
    std::atomic<std::uint64_t> allowance = 0;
    std::set<std::string> counted;  // the files whose bytes widened the allowance
};

Bound& TheBound() {
    static Bound bound;
    return bound;
}

// The address-space limit at the allowance, a tighter limit of the user's kept.
void LimitAddressSpace(const Bound& bound) {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0) return;
    const std::uint64_t wanted = SaturatingSum(bound.base, bound.allowance.load());
    limit.rlim_cur =
        std::min<rlim_t>({static_cast<rlim_t>(wanted), bound.userSoft, limit.rlim_max});
    setrlimit(RLIMIT_AS, &limit);
}

[[noreturn]] void WatchResidentSize(const Bound* bound) {
    for (;;) {
        if (OwnBytes(StatmField::Resident) > SaturatingSum(bound->base, bound->allowance.load()))
            _exit(kReadingBoundReached);
        std::this_thread::sleep_for(kWatchInterval);
    }
}

// One name for each file, however the reader writes its path.
std::string CountedName(const std::string& path) {
    std::error_code unresolved;
    const std::filesystem::path name = std::filesystem::weakly_canonical(path, unresolved);
    return unresolved ? path : name.string();
}

bool IsMaterialLibrary(const std::string& path) {
    return Lower(std::filesystem::path(path).extension().string()) == ".mtl";
}

// Every allocation that fails in the reader passes here, even one whose std::bad_alloc the
// reader catches and turns into a scene with parts missing.
[[noreturn]] void NoteShortage() {
    TheBound().ranOut = true;
    throw std::bad_alloc();
}

void Widen(Bound& bound, std::uint64_t bytes, std::uint64_t bytesPerByte = kReadingBytesPerByte) {
    const std::uint64_t perByte = SaturatingProduct(SaturatingProduct(bytes, bytesPerByte),
                                                    kSanitized ? kSanitizerOverhead : 1);
    bound.allowance = std::min(bound.most, SaturatingSum(bound.allowance.load(), perByte));
}

// The hard limit at the most the allowance may widen to, then the soft one at the allowance.
void LimitAddressSpaceOnce(Bound& bound) {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0) return;
    bound.userSoft = limit.rlim_cur;
    // The allowance may widen up to most, never further.
    limit.rlim_max = std::min<rlim_t>(limit.rlim_max, SaturatingSum(bound.base, bound.most));
    limit.rlim_cur = std::min(limit.rlim_cur, limit.rlim_max);
    setrlimit(RLIMIT_AS, &limit);
    LimitAddressSpace(bound);
}

}  // namespace

void BoundReadingMemory(const std::string& modelPath) {
    Bound& bound = TheBound();
    if (bound.set) return;
    bound.set = true;
    std::error_code unsized;
    const std::uintmax_t modelBytes = std::filesystem::file_size(modelPath, unsized);
    bound.most = HalfTheMachine();
    bound.allowance =
        std::min(bound.most, kReadingFloorBytes * (kSanitized ? kSanitizerOverhead : 1));
    Widen(bound, unsized ? 0 : modelBytes);
    std::set_new_handler(NoteShortage);
    if (kSanitized) {
        bound.base = OwnBytes(StatmField::Resident);
        try {
            std::thread(WatchResidentSize, &bound).detach();
        } catch (const std::exception&) {
            // No thread to spare: the read goes unwatched, as it would have gone before.
        }
    } else {
        bound.base = OwnBytes(StatmField::Size);
        LimitAddressSpaceOnce(bound);
    }
    try {
        bound.counted.insert(CountedName(modelPath));
    } catch (const std::bad_alloc&) {
        // The model's bytes are counted once more should the reader open it again.
    }
}

void WidenReadingMemoryFor(const std::string& path, std::uint64_t bytes) {
    Bound& bound = TheBound();
    try {
        if (!bound.set || !bound.counted.insert(CountedName(path)).second) return;
    } catch (const std::bad_alloc&) {
        return;  // noted as memory running out
    }
    Widen(bound, bytes,
          IsMaterialLibrary(path) ? kMaterialLibraryBytesPerByte : kReadingBytesPerByte);
    if (!kSanitized) LimitAddressSpace(bound);
}

std::uint64_t ReadingMemoryAllowance() {
    const Bound& bound = TheBound();
    return bound.set ? bound.allowance.load() : 0;
}

bool ReadingMemoryRanOut() {
    return TheBound().ranOut;
}

std::string ReadingBoundReason(std::uint64_t allowance) {
    return "out of memory: the file declares more than the reader can hold" +
           (allowance > 0 ? " (" + std::to_string(allowance / kMegabyte) + " MB)" : std::string());
}

}  // namespace marvane_host
