#include "host/model/ReadingMemoryBound.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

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

constexpr auto kWatchInterval = std::chrono::milliseconds(1);
constexpr std::uint64_t kKilobyte = 1024;
constexpr std::uint64_t kMegabyte = std::uint64_t{1} << 20;
// The reader's part of what the machine has available; the rest is the program's and the
// system's.
constexpr std::uint64_t kReaderPartOfAvailable = 2;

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

// A count of decimal digits, or nothing.
std::optional<std::uint64_t> Count(std::string_view digits) {
    std::uint64_t count = 0;
    const auto [end, failed] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
    if (failed != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return count;
}

// The kilobytes of a "Name:   1234 kB" line of a system file, read without allocating.
std::optional<std::uint64_t> KilobytesIn(const char* file, std::string_view name) {
    const int descriptor = open(file, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return std::nullopt;
    char text[4096];
    const ssize_t got = read(descriptor, text, sizeof text);
    close(descriptor);
    const std::string_view info(text, got > 0 ? static_cast<std::size_t>(got) : 0);
    const std::size_t at = info.find(name);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view rest = info.substr(at + name.size());
    rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
    return Count(rest.substr(0, rest.find_first_not_of("0123456789")));
}

// The most the bound's own measure has reached in this process (a forked child: since the
// fork): its address space in a plain build, its resident size with a sanitizer.
std::uint64_t PeakBytes() {
    if (!kSanitized) return KilobytesIn("/proc/self/status", "VmPeak:").value_or(0) * kKilobyte;
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0 || usage.ru_maxrss < 0) return 0;
    return static_cast<std::uint64_t>(usage.ru_maxrss) * kKilobyte;
}

// What the system could give without swapping, as it estimates it; its free pages where it
// gives no estimate.
std::uint64_t AvailableBytes() {
    if (const std::optional<std::uint64_t> kilobytes =
            KilobytesIn("/proc/meminfo", "MemAvailable:"))
        return *kilobytes * kKilobyte;
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long page = sysconf(_SC_PAGESIZE);
    return pages > 0 && page > 0 ? static_cast<std::uint64_t>(pages) * page : 0;
}

// The megabytes that kReaderMemoryVariable names, or nothing where it names none.
std::optional<std::uint64_t> LoweredShare() {
    const char* megabytes = std::getenv(kReaderMemoryVariable);
    if (megabytes == nullptr) return std::nullopt;
    const std::optional<std::uint64_t> count = Count(megabytes);
    if (!count || *count > UINT64_MAX / kMegabyte) return std::nullopt;
    return *count * kMegabyte;
}

std::uint64_t SaturatingSum(std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}

struct Bound {
    bool set = false;
    std::atomic<bool> ranOut = false;
    std::uint64_t base = 0;  // what the process held when the bound was set, by its measure
    std::uint64_t allowance = 0;
};

Bound& TheBound() {
    static Bound bound;
    return bound;
}

// The address-space limit at the allowance, a tighter limit of the user's kept.
void LimitAddressSpace(const Bound& bound) {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0) return;
    const std::uint64_t wanted = SaturatingSum(bound.base, bound.allowance);
    limit.rlim_cur =
        std::min<rlim_t>({static_cast<rlim_t>(wanted), limit.rlim_cur, limit.rlim_max});
    setrlimit(RLIMIT_AS, &limit);
}

[[noreturn]] void WatchResidentSize(const Bound* bound) {
    const std::uint64_t most = SaturatingSum(bound->base, bound->allowance);
    for (;;) {
        if (OwnBytes(StatmField::Resident) > most) _exit(kReadingBoundReached);
        std::this_thread::sleep_for(kWatchInterval);
    }
}

// Every allocation through operator new that fails in the reader passes here, even one whose
// std::bad_alloc the reader catches and turns into a scene with parts missing; a malloc of C
// code returns null without passing here.
[[noreturn]] void NoteShortage() {
    TheBound().ranOut = true;
    throw std::bad_alloc();
}

std::string Megabytes(std::uint64_t bytes) {
    return std::to_string(bytes / kMegabyte) + " MB";
}

}  // namespace

std::uint64_t MemoryTheMachineCanGiveTheReader() {
    std::uint64_t share = std::max<std::uint64_t>(AvailableBytes() / kReaderPartOfAvailable, 1);
    if (const std::optional<std::uint64_t> lowered = LoweredShare())
        share = std::clamp<std::uint64_t>(*lowered, 1, share);
    return share;
}

void BoundReadingMemory(std::uint64_t allowance) {
    Bound& bound = TheBound();
    if (bound.set) return;
    bound.set = true;
    bound.allowance = allowance;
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
        LimitAddressSpace(bound);
    }
}

bool ReadingMemoryRanOut() {
    return TheBound().ranOut;
}

StepsOwnShortage::StepsOwnShortage() : mRanOutBefore(TheBound().ranOut) {}

StepsOwnShortage::~StepsOwnShortage() {
    TheBound().ranOut = mRanOutBefore;
}

std::string ReadingShortageReason() {
    const Bound& bound = TheBound();
    const std::uint64_t peak = PeakBytes();
    const std::uint64_t took = peak > bound.base ? peak - bound.base : 0;
    return "out of memory after the read took " + Megabytes(took) +
           (bound.set ? " of the " + Megabytes(bound.allowance) + " that the reader may take"
                      : std::string());
}

std::string ReadingBoundReachedReason(std::uint64_t allowance) {
    return "out of memory after the read took all of the " + Megabytes(allowance) +
           " that the reader may take";
}

}  // namespace marvane_host
