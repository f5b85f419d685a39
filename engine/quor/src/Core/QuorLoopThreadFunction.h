#pragma once
// A loop body for the worker pool: it processes the indices [begin, end) of one run,
// handed out either one at a time (chunk 0: a single atomic increment per index, no lock)
// or one chunk at a time under the body's mutex. Every index is handed out exactly once
// across all workers. Derived bodies (the tile renderers) override runIndex; runIndex and
// runRange run on the workers, concurrently, so they touch only their thread's own state.

#include <atomic>
#include <cstdint>
#include <mutex>

namespace Quor {

// The threading classes' common base; it carries nothing.
class ThreadUtils {};

class LoopThreadFunction : public ThreadUtils {
  public:
    LoopThreadFunction() = default;
    LoopThreadFunction(const LoopThreadFunction&) = delete;
    LoopThreadFunction& operator=(const LoopThreadFunction&) = delete;
    virtual ~LoopThreadFunction() = default;

    virtual void runIndex(int /*thread*/, int /*index*/) {}
    virtual void runRange(int /*thread*/, int /*begin*/, int /*end*/) {}

    // Prepares a run over [begin, end). With chunk 0 (or less) the counter starts one below
    // begin, so the first increment hands out begin.
    void setLoopRange(int begin, int end, int chunk);

    // One worker's share of the run: takes indices or chunks until the range is drained.
    void execute(int thread);

    // Hands out nothing more in this run. Safe against workers in either mode.
    void cancelRemaining();

    int getEnd() const { return mnEnd; }
    int getChunk() const { return mnChunk; }
    // The counter of the run: the last index handed out in one-index mode, the start of
    // the next chunk in chunk mode; past the end once the range is drained.
    int getNext() const { return mnNext.load(std::memory_order_relaxed); }

    // The empty body that stays installed between runs, alive for the whole process.
    static LoopThreadFunction& Idle();

  private:
    std::mutex mMutex;
    std::atomic<int32_t> mnNext{0};
    int32_t mnEnd = 0;
    int32_t mnChunk = 0;
};

}  // namespace Quor
