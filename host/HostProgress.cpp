/*
 * Counts each progress report, passes it to the listener if one is set, and answers 0 once a
 * cancel is requested, otherwise 1. The request holds until ResetCancel, which also clears the
 * count.
 */
#include "host/HostProgress.h"

#include <atomic>
#include <utility>

namespace marvane_host {

namespace {

std::atomic<bool> gCancelled{false};
// Being lock-free, the flag can be stored even from a signal handler.
static_assert(std::atomic<bool>::is_always_lock_free);
std::atomic<int64_t> gCalls{0};

ProgressListener& Listener() {
    static ProgressListener listener;
    return listener;
}

}  // namespace

uint8_t HostProgressCallback(int32_t done, int32_t total) {
    gCalls.fetch_add(1, std::memory_order_relaxed);
    if (Listener()) Listener()(done, total);
    return gCancelled.load() ? 0 : 1;
}

void SetProgressListener(ProgressListener listener) {
    Listener() = std::move(listener);
}

void CancelRender() {
    gCancelled.store(true);
}

void ResetCancel() {
    gCancelled.store(false);
    gCalls.store(0);
}

bool RenderCancelled() {
    return gCancelled.load();
}

int64_t ProgressCalls() {
    return gCalls.load();
}

}  // namespace marvane_host
