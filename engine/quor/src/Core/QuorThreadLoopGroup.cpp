/*
 * Spreads a loop's index range over a fixed set of worker threads and collects them again. A run
 * has two halves: release stores the range in the current body and signals just as many workers as
 * can be of use, then acquire optionally polls progress and waits for each of those workers. The
 * count of woken workers links the halves, so each release needs its acquire before the next one.
 * The body and the thread limit stay in force from one run to the next.
 */
#include "engine/quor/src/Core/QuorThreadLoopGroup.h"

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <cstdint>

#include "engine/quor/src/asset/QuorAssert.h"

namespace Quor {

namespace {

constexpr uint32_t kLongestPollMicroseconds = 999999;

void SleepMicroseconds(uint32_t interval) {
    timespec pause{};
    // nanosleep rejects a nanosecond field of 1,000,000,000 or more, so the interval is capped
    // first: 999999 gives 999,999,000, just below that bound.
    pause.tv_nsec = static_cast<long>(std::min(interval, kLongestPollMicroseconds)) * 1000;
    nanosleep(&pause, nullptr);
}

}  // namespace

int ThreadLoopGroup::AvailableProcessorCount() {
    cpu_set_t processors;
    CPU_ZERO(&processors);
    // Also fails when the kernel's processor mask does not fit in cpu_set_t; the pool then gets a
    // single worker.
    if (sched_getaffinity(0, sizeof processors, &processors) != 0) return 1;
    return std::max(1, CPU_COUNT(&processors));
}

ThreadLoopGroup* ThreadLoopGroup::create() {
    // Never destroyed: the workers live as long as the process.
    static ThreadLoopGroup* const pool = new ThreadLoopGroup(AvailableProcessorCount());
    return pool;
}

ThreadLoopGroup* ThreadLoopGroup::create(Priority_t level) {
    ThreadLoopGroup* pool = create();
    pool->setPriority(level);
    return pool;
}

ThreadLoopGroup::ThreadLoopGroup(int processorCount) {
    const int wanted = std::max(1, processorCount);
    mWorkers.reserve(static_cast<std::size_t>(wanted));
    for (int i = 0; i < wanted; ++i) {
        auto worker = std::make_unique<ThreadBase>(i, mpCurrent);
        // A worker the platform refuses is left out; the pool runs with those it has.
        if (!worker->start()) break;
        mWorkers.push_back(std::move(worker));
    }
    mnNumThreads = static_cast<int>(mWorkers.size());
    mnMaxThreads = mnNumThreads;
}

ThreadLoopGroup::~ThreadLoopGroup() {
    // The workers first: they may still point at the pool's own body.
    mWorkers.clear();
}

void ThreadLoopGroup::setPriority(Priority_t level) {
    // Workers above the current limit keep their old priority, even if the limit is raised later.
    for (int i = 0; i < mnMaxThreads; ++i)
        mWorkers[static_cast<std::size_t>(i)]->setPriority(level);
}

void ThreadLoopGroup::setMaxThreads(int n) {
    if (n >= 1 && n <= mnNumThreads) mnMaxThreads = n;
}

void ThreadLoopGroup::setThreadFunction(LoopThreadFunction* f) {
    mpCurrent = f != nullptr ? f : &mDefaultBody;
    for (const auto& worker : mWorkers)
        worker->setBody(mpCurrent);
}

bool ThreadLoopGroup::run(int begin, int end, bool noProgress, int chunk) {
    release(begin, end, chunk);
    // Read before acquire, which resets the active count to zero.
    const bool workWithoutWorkers = end > begin && mnActiveThreads == 0;
    const bool finished = acquire(noProgress);
    return finished && !workWithoutWorkers;
}

int ThreadLoopGroup::release(int begin, int end, int chunk) {
    mpCurrent->setLoopRange(begin, end, chunk);
    // In 64 bits: end − begin of a wide range overflows an int.
    const int64_t count = static_cast<int64_t>(end) - begin;
    // With 8 workers allowed, the range 10 to 13 wakes 3 and 0 to 100 wakes 8; an empty or
    // reversed range wakes none.
    mnActiveThreads = static_cast<int>(std::clamp<int64_t>(count, 0, mnMaxThreads));
    for (int i = 0; i < mnActiveThreads; ++i)
        mWorkers[static_cast<std::size_t>(i)]->go();
    return mnActiveThreads;
}

bool ThreadLoopGroup::allWorkersDone() {
    for (int i = 0; i < mnActiveThreads; ++i)
        if (!mWorkers[static_cast<std::size_t>(i)]->isDone()) return false;
    return true;
}

void ThreadLoopGroup::pollProgress() {
    const int total = mpCurrent->getEnd();
    mpProgress->progress(0, total);
    SleepMicroseconds(mpProgress->getPollInterval());
    // A worker whose body threw leaves its indices untaken; once every woken worker is
    // done, nobody will take them, so the count would never reach the total.
    for (int done = mpCurrent->getNext() + 1; done < total && !allWorkersDone();
         done = mpCurrent->getNext() + 1) {
        if (!mpProgress->progress(done, total)) {
            // Indices already handed out are not interrupted, so acquire still waits for the
            // workers after this return.
            mpCurrent->cancelRemaining();
            if (mpOnAbort != nullptr) mpOnAbort->OnAbort();
            return;
        }
        SleepMicroseconds(mpProgress->getPollInterval());
    }
}

bool ThreadLoopGroup::acquire(bool noProgress) {
    const bool polling = !noProgress && mpProgress != nullptr;
    if (polling) pollProgress();

    bool allFinished = true;
    for (int i = 0; i < mnActiveThreads; ++i) {
        ThreadBase& worker = *mWorkers[static_cast<std::size_t>(i)];
        worker.waitDone();
        if (worker.failed()) {
            allFinished = false;
            quorlog("\tQUORLOG: ERROR!!! loop body on thread %d stopped by %s\n", i,
                    worker.failure().c_str());
        }
    }
    mnActiveThreads = 0;

    // Sent after a cancel or a failed worker too: it marks the end of the run, not that every
    // index was done.
    if (polling) mpProgress->progress(mpCurrent->getEnd(), mpCurrent->getEnd());
    return allFinished;
}

}  // namespace Quor
