#pragma once
// The progress callback of the render record and the host's cancel switch. The engine
// calls the callback on the host's calling thread while a progressive pass renders; it
// answers 0, which cancels the pass, once Cancel() has been called (from a signal handler,
// for instance: the switch is a lock-free atomic). The callback has no context argument,
// so the state is process-wide; one render listens at a time.

#include <cstdint>
#include <functional>

namespace marvane_host {

// done and total are the engine's tile counts of the current pass and host tile.
using ProgressListener = std::function<void(int32_t done, int32_t total)>;

uint8_t HostProgressCallback(int32_t done, int32_t total);

void SetProgressListener(ProgressListener listener);
// Async-signal-safe.
void CancelRender();
void ResetCancel();
bool RenderCancelled();
// How often the engine called the callback since the last ResetCancel().
int64_t ProgressCalls();

}  // namespace marvane_host
