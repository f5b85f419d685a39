/*
 * Keeps one process-wide log state and writes formatted messages to the sink it selects.
 * tulSetLogMode changes the state and tulLog reads it, each under a WriterLock held until it
 * returns, so a message goes wholly to one mode's sink. The file path is fixed when file mode is
 * set; each message then reopens that path.
 */
#include "log/TulLog.h"

#include <tbb/queuing_rw_mutex.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/os/PlatformFolders.h"

namespace {

// Keeps at most seven digits of the time: 1,712,345,678 seconds become 2,345,678. The value
// repeats after 10,000,000 seconds, about 116 days, and is not padded with zeros.
constexpr uint32_t kFileNameTimeModulus = 10000000;
constexpr size_t kPathBytes = 4096;

struct LogState {
    tbb::queuing_rw_mutex lock;
    std::string filePath;
    bool enabled = false;
    TulLogMode mode = kTulLogOff;
    TulLogCallback callback = nullptr;
};

// Never destroyed, so that messages from other objects' destructors at exit stay safe.
LogState& State() {
    static LogState* state = new LogState;
    return *state;
}

// Exclusive hold of the log's lock. The lock's own atomics live in the TBB library, which
// ThreadSanitizer cannot see, so its hand-over is announced to the sanitizer here.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

// The order matters on both sides: the constructor body runs once mLock holds the lock, and the
// destructor body runs before mLock, as a member, lets it go. Both announcements to the sanitizer
// therefore fall inside the exclusive hold.
class WriterLock {
  public:
    explicit WriterLock(LogState& state) : mState(state), mLock(state.lock, /*write=*/true) {
#if defined(__SANITIZE_THREAD__)
        __tsan_acquire(&mState.lock);
#endif
    }
    ~WriterLock() {
#if defined(__SANITIZE_THREAD__)
        __tsan_release(&mState.lock);
#endif
    }
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;

  private:
    LogState& mState;
    tbb::queuing_rw_mutex::scoped_lock mLock;
};

std::string FilePathFor(const std::string& name) {
    const auto seconds = static_cast<uint32_t>(std::time(nullptr));
    const std::string folder = PlatformDocumentsFolder().substr(0, kPathBytes - 1);
    char path[kPathBytes];
    // No separator is inserted, so the folder has to end with its own. A path longer than the
    // buffer is cut at its end, losing the suffix first.
    std::snprintf(path, sizeof(path), "%s%s_%ld.txt", folder.c_str(), name.c_str(),
                  static_cast<long>(seconds % kFileNameTimeModulus));
    return path;
}

}  // namespace

void tulSetLogMode(TulLogMode mode, const std::string& name, TulLogCallback callback) {
    LogState& state = State();
    WriterLock hold(state);
    switch (mode) {
        case kTulLogFile:
            state.enabled = true;
            // Runs with the lock held, so nothing that FilePathFor calls may log: it would wait
            // for itself. Setting file mode again picks a new name from the current time.
            state.filePath = FilePathFor(name);
            state.mode = kTulLogFile;
            state.callback = callback;
            break;
        case kTulLogStdErr:
            state.enabled = true;
            state.mode = kTulLogStdErr;
            break;
        case kTulLogOff:
            state.enabled = false;
            state.mode = kTulLogOff;
            break;
    }
}

void tulLog(const char* format, ...) {
    if (format == nullptr) return;
    LogState& state = State();
    WriterLock hold(state);
    // Checked under the lock, so the mode cannot change between this test and the write.
    if (!state.enabled || state.mode == kTulLogOff) return;

    char message[kTulLogMessageBytes];
    va_list arguments;
    va_start(arguments, format);
    const int formatted = std::vsnprintf(message, sizeof(message), format, arguments);
    va_end(arguments);
    if (formatted < 0) return;
    // vsnprintf returns the length the full text would have had, so a 3,000-character message
    // answers 3,000 while the buffer holds 1,023. Measuring the buffer keeps fwrite within it.
    const size_t length = std::strlen(message);

    if (state.mode == kTulLogFile) {
        // If the file cannot be opened, this message is dropped; the next one tries again.
        if (FILE* file = std::fopen(state.filePath.c_str(), "a")) {
            std::fwrite(message, 1, length, file);
            std::fclose(file);
        }
    } else {
        std::fwrite(message, 1, length, stderr);
    }
}

void tulLogEmpty(const char*, ...) {}
