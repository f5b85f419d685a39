#pragma once
// The process-wide pool of worker threads, one per processor available to the process,
// over which the renderer spreads the tiles of a frame. A run hands the indices
// [begin, end) of the current loop body to the workers, one at a time or one chunk at a
// time. The calling thread does no loop work: it waits, and meanwhile polls the progress
// callback; a false answer stops the handing out of work and tells the abort receiver.
//
// Only one run at a time, and every set-up call, from one calling thread; the pool has no
// lock of its own. The progress callback and OnAbort run on that thread, never on a worker.
// Workers are made once and reused, so a run costs only the go and done signals.

#include <memory>
#include <vector>

#include "engine/quor/src/Core/QuorLoopThreadFunction.h"
#include "engine/quor/src/Core/QuorOnAbortFunction.h"
#include "engine/quor/src/Core/QuorProgressCallback.h"
#include "engine/quor/src/Core/QuorThreadBase.h"

namespace Quor {

class ThreadLoopGroup {
  public:
    // The process's pool, made at the first call with one worker per available processor
    // and never destroyed.
    static ThreadLoopGroup* create();
    // As create(), then sets the priority of workers 0 .. maxThreads − 1 to level.
    static ThreadLoopGroup* create(Priority_t level);

    // A pool of its own with processorCount workers (at least one is asked for).
    explicit ThreadLoopGroup(int processorCount);
    // Sends every worker quit and joins it.
    ~ThreadLoopGroup();
    ThreadLoopGroup(const ThreadLoopGroup&) = delete;
    ThreadLoopGroup& operator=(const ThreadLoopGroup&) = delete;

    void setPriority(Priority_t level);
    // Accepted only within 1 .. numThreads; any other value leaves the limit.
    void setMaxThreads(int n);
    // Makes f the body of every worker and the current body; null installs the pool's
    // own empty body.
    void setThreadFunction(LoopThreadFunction* f);
    // Plain pointers, no reference taken; null switches polling or the notice off.
    void setProgressCallback(IProgressCallback* callback) { mpProgress = callback; }
    void setOnAbortFunction(OnAbortFunction* f) { mpOnAbort = f; }

    // Runs the current body over [begin, end) and returns once every woken worker is
    // done. False when a worker's share ended by an exception (reported through quorlog)
    // or when there was work but no worker to do it; a cancel is not a failure.
    bool run(int begin, int end, bool noProgress, int chunk);
    // The first half of run: wakes the workers and returns how many.
    int release(int begin, int end, int chunk);
    // The second half of run: polls progress, then collects every woken worker.
    bool acquire(bool noProgress);

    int getNumThreads() const { return mnNumThreads; }
    int getMaxThreads() const { return mnMaxThreads; }
    int getActiveThreads() const { return mnActiveThreads; }
    LoopThreadFunction* getThreadFunction() const { return mpCurrent; }

    // The number of processors this process may run on.
    static int AvailableProcessorCount();

  private:
    bool allWorkersDone();
    void pollProgress();

    int mnNumThreads = 0;
    int mnMaxThreads = 0;
    int mnActiveThreads = 0;
    std::vector<std::unique_ptr<ThreadBase>> mWorkers;
    IProgressCallback* mpProgress = nullptr;
    LoopThreadFunction mDefaultBody;
    LoopThreadFunction* mpCurrent = &mDefaultBody;
    OnAbortFunction* mpOnAbort = nullptr;
};

}  // namespace Quor
