/*
 * Runs ThreadLoopGroup with loop bodies that count, delay, hold or throw, and checks which indices
 * reach which workers. A body is set first; run then splits the range among the workers, calling
 * runIndex when the chunk size is 0 and runRange otherwise, and returns when they are done.
 * Progress and abort callbacks are optional and take part only when run is not told to skip
 * polling. Counters touched by workers are atomic or locked, since several workers call one body
 * at the same time. The last test checks the mapping of priority levels separately.
 */
#include "engine/quor/src/Core/QuorThreadLoopGroup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "tests/engine/quor/asset/QuorLogCapture.h"

namespace {

using Quor::IProgressCallback;
using Quor::LoopThreadFunction;
using Quor::OnAbortFunction;
using Quor::ThreadBase;
using Quor::ThreadLoopGroup;

// Counts how often each index and each chunk was run, and by which worker numbers.
class CountingBody : public LoopThreadFunction {
  public:
    // The number of counters is fixed here because atomics can be neither copied nor moved; the
    // size must exceed the highest index that is run.
    explicit CountingBody(int size) : mRuns(static_cast<std::size_t>(size)) {}

    void runIndex(int thread, int index) override {
        record(thread);
        mRuns[static_cast<std::size_t>(index)].fetch_add(1);
    }
    void runRange(int thread, int begin, int end) override {
        record(thread);
        {
            // The vector may reallocate while growing, so workers must take turns; the lock ends
            // before the counting loop.
            const std::lock_guard<std::mutex> lock(mMutex);
            mRanges.emplace_back(begin, end);
        }
        for (int i = begin; i < end; ++i)
            mRuns[static_cast<std::size_t>(i)].fetch_add(1);
    }

    int runs(int index) const { return mRuns[static_cast<std::size_t>(index)].load(); }
    int highestThread() const { return mnHighestThread.load(); }
    std::vector<std::pair<int, int>> ranges() {
        const std::lock_guard<std::mutex> lock(mMutex);
        std::vector<std::pair<int, int>> sorted = mRanges;
        // Workers record their chunks in no fixed order, so sorting is what makes the list
        // comparable with an expected one.
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }

  private:
    void record(int thread) {
        int seen = mnHighestThread.load();
        // Raises the maximum without a lock. If another worker changes it first, the failed
        // exchange reloads seen: with thread 3 and a stored value that becomes 5, the loop ends
        // and 5 stays.
        while (thread > seen && !mnHighestThread.compare_exchange_weak(seen, thread)) {
        }
    }

    std::vector<std::atomic<int>> mRuns;
    // Starts below every worker number, so that worker 0 is recorded too.
    std::atomic<int> mnHighestThread{-1};
    std::mutex mMutex;
    std::vector<std::pair<int, int>> mRanges;
};

// Records every report; answers false at the call number given (0: never).
class RecordingProgress : public IProgressCallback {
  public:
    explicit RecordingProgress(int cancelAtCall = 0) : mnCancelAtCall(cancelAtCall) {}

    bool progress(int done, int total) override {
        // The list has no lock, so reports must not arrive from two threads at once.
        calls.emplace_back(done, total);
        // The call is recorded before the comparison, so the first call has number 1 and a setting
        // of 0 never matches.
        if (static_cast<int>(calls.size()) == mnCancelAtCall) {
            if (beforeCancel) beforeCancel();
            return false;
        }
        return true;
    }
    uint32_t getPollInterval() override { return 50; }

    std::vector<std::pair<int, int>> calls;
    std::function<void()> beforeCancel;

  private:
    int mnCancelAtCall;
};

class CountingAbort : public OnAbortFunction {
  public:
    void OnAbort() override {
        ++count;
        if (onAbort) onAbort();
    }
    int count = 0;
    std::function<void()> onAbort;
};

TEST(QuorThreadLoopGroupThreaded, EveryIndexRunsExactlyOnceInBothModes) {
    ThreadLoopGroup pool(8);
    ASSERT_EQ(pool.getNumThreads(), 8);
    for (int repeat = 0; repeat < 50; ++repeat) {
        // Slots 0 to 4 exist but lie before the range, so an index run too early is counted
        // instead of written out of bounds.
        CountingBody body(1005);
        pool.setThreadFunction(&body);
        ASSERT_TRUE(pool.run(5, 1005, true, 0));
        for (int i = 0; i < 5; ++i)
            ASSERT_EQ(body.runs(i), 0);
        for (int i = 5; i < 1005; ++i)
            ASSERT_EQ(body.runs(i), 1) << "index " << i;
        EXPECT_LT(body.highestThread(), 8);

        CountingBody chunked(1000);
        pool.setThreadFunction(&chunked);
        // 997 is not a multiple of 7: after 142 chunks up to index 994, a short chunk of three
        // remains.
        ASSERT_TRUE(pool.run(0, 997, true, 7));
        for (int i = 0; i < 997; ++i)
            ASSERT_EQ(chunked.runs(i), 1) << "index " << i;
        EXPECT_EQ(chunked.runs(997), 0);
    }
    pool.setThreadFunction(nullptr);
    EXPECT_TRUE(pool.run(0, 100, true, 0));  // the pool's own empty body
}

TEST(QuorThreadLoopGroupThreaded, ChunksCoverTheRangeInPiecesOfTheChunkSize) {
    ThreadLoopGroup pool(4);
    CountingBody body(25);
    pool.setThreadFunction(&body);
    ASSERT_TRUE(pool.run(0, 25, true, 10));
    const std::vector<std::pair<int, int>> expected = {{0, 10}, {10, 20}, {20, 25}};
    EXPECT_EQ(body.ranges(), expected);
}

TEST(QuorThreadLoopGroupThreaded, RunWakesNoMoreWorkersThanTheLimitOrTheIndices) {
    ThreadLoopGroup pool(8);
    CountingBody body(100);
    pool.setThreadFunction(&body);

    pool.setMaxThreads(2);
    // Limits above the number of threads or below one are ignored, so the earlier limit of 2 must
    // remain.
    for (int ignored : {9, 0, -1})
        pool.setMaxThreads(ignored);
    EXPECT_EQ(pool.getMaxThreads(), 2);
    // Returns how many workers were woken, here the limit of 2 since there are 100 indices; each
    // release is paired with an acquire that waits for them.
    EXPECT_EQ(pool.release(0, 100, 0), 2);
    EXPECT_TRUE(pool.acquire(true));
    // Workers are numbered from 0, so two of them can show 1 at most.
    EXPECT_LE(body.highestThread(), 1);
    EXPECT_EQ(pool.getActiveThreads(), 0);

    pool.setMaxThreads(8);
    CountingBody three(3);
    pool.setThreadFunction(&three);
    // Three indices occupy three workers at most, even though eight are allowed.
    EXPECT_EQ(pool.release(0, 3, 0), 3);
    EXPECT_TRUE(pool.acquire(true));
    EXPECT_LE(three.highestThread(), 2);
    // An empty range wakes nobody, and the acquire that follows must still succeed without
    // blocking.
    EXPECT_EQ(pool.release(5, 5, 0), 0);
    EXPECT_TRUE(pool.acquire(true));
}

TEST(QuorThreadLoopGroupThreaded, ProgressIsReportedFromZeroToTheTotal) {
    ThreadLoopGroup pool(4);
    RecordingProgress progress;
    pool.setProgressCallback(&progress);

    ASSERT_TRUE(pool.run(0, 0, false, 0));
    // Even an empty run reports its start and its end, which coincide here.
    const std::vector<std::pair<int, int>> empty = {{0, 0}, {0, 0}};
    EXPECT_EQ(progress.calls, empty);

    // Slow indices, so that the caller polls while the workers are busy.
    class SlowBody : public LoopThreadFunction {
        void runIndex(int, int) override {
            // 200 indices of at least 200 microseconds shared by four workers take at least 10
            // milliseconds, long enough for polls between the first and last report.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    } slow;
    pool.setThreadFunction(&slow);
    progress.calls.clear();
    ASSERT_TRUE(pool.run(0, 200, false, 0));
    ASSERT_GE(progress.calls.size(), 3u);
    EXPECT_EQ(progress.calls.front(), std::make_pair(0, 200));
    EXPECT_EQ(progress.calls.back(), std::make_pair(200, 200));
    for (std::size_t i = 1; i < progress.calls.size(); ++i) {
        EXPECT_GE(progress.calls[i].first, progress.calls[i - 1].first);
        EXPECT_LE(progress.calls[i].first, 200);
    }

    progress.calls.clear();
    // With the third argument true the callback must not be called at all, although it is still
    // set.
    ASSERT_TRUE(pool.run(0, 200, true, 0));
    EXPECT_TRUE(progress.calls.empty());
}

// Two workers each take one index and hold it until the cancel has been given: after that
// no further index may be handed out, in either mode.
void ExpectCancelStopsHandingOut(int chunk) {
    ThreadLoopGroup pool(2);
    std::atomic<int> taken{0};
    std::atomic<bool> released{false};
    std::atomic<int> processed{0};
    class HoldingBody : public LoopThreadFunction {
      public:
        HoldingBody(std::atomic<int>& t, std::atomic<bool>& r, std::atomic<int>& p)
            : mTaken(t), mReleased(r), mProcessed(p) {}
        void runIndex(int, int) override { hold(1); }
        void runRange(int, int begin, int end) override { hold(end - begin); }

      private:
        // Announces that work was taken, then spins until the release, so a worker cannot come
        // back for more before the cancel is given.
        void hold(int count) {
            mTaken.fetch_add(1);
            while (!mReleased.load())
                std::this_thread::yield();
            mProcessed.fetch_add(count);
        }
        std::atomic<int>& mTaken;
        std::atomic<bool>& mReleased;
        std::atomic<int>& mProcessed;
    } body(taken, released, processed);

    // The first call is the report at the start, so the second one, made while the workers hold
    // their work, gives the cancel.
    RecordingProgress progress(2);
    // Waits until both workers have taken something; cancelling earlier could leave one without
    // work and make the processed count vary.
    progress.beforeCancel = [&] {
        while (taken.load() < 2)
            std::this_thread::yield();
    };
    CountingAbort abort;
    // Lets the workers finish only once the abort is announced. The exact count below depends on
    // handing out having stopped by then.
    abort.onAbort = [&] { released.store(true); };
    pool.setThreadFunction(&body);
    pool.setProgressCallback(&progress);
    pool.setOnAbortFunction(&abort);

    // A cancelled run still counts as a success; false is left for bodies that throw.
    EXPECT_TRUE(pool.run(0, 100, false, chunk));
    EXPECT_EQ(abort.count, 1);
    // Each of the two workers completes the one piece it held: two indices in single mode, or 2 *
    // 5 = 10 with chunks of five.
    EXPECT_EQ(processed.load(), chunk == 0 ? 2 : 2 * chunk);
    // The closing report gives the full total even though most indices were never run.
    EXPECT_EQ(progress.calls.back(), std::make_pair(100, 100));
}

TEST(QuorThreadLoopGroupThreaded, CancelStopsHandingOutIndicesAndNotifiesOnce) {
    ExpectCancelStopsHandingOut(0);
}

TEST(QuorThreadLoopGroupThreaded, CancelStopsHandingOutChunks) {
    ExpectCancelStopsHandingOut(5);
}

TEST(QuorThreadLoopGroupThreaded, ABodysExceptionIsReportedAsFailure) {
    ThreadLoopGroup pool(4);
    quor_test::LogCapture log;
    class ThrowingOnSeven : public CountingBody {
      public:
        ThrowingOnSeven() : CountingBody(100) {}
        void runIndex(int thread, int index) override {
            // Thrown before the base class counts the index, so index 7 stays at zero runs.
            if (index == 7) throw std::runtime_error("tile seven broke");
            CountingBody::runIndex(thread, index);
        }
    } body;
    pool.setThreadFunction(&body);
    EXPECT_FALSE(pool.run(0, 100, true, 0));
    EXPECT_NE(log.text().find("tile seven broke"), std::string::npos);
    // The other workers go on: only the thrower's own index is lost.
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(body.runs(i), i == 7 ? 0 : 1) << "index " << i;

    // The next run starts clean.
    CountingBody fine(10);
    pool.setThreadFunction(&fine);
    EXPECT_TRUE(pool.run(0, 10, true, 0));
}

TEST(QuorThreadLoopGroupThreaded, RunEndsWhenEveryWorkerThrowsWhileProgressIsPolled) {
    ThreadLoopGroup pool(3);
    quor_test::LogCapture log;
    class AlwaysThrowing : public LoopThreadFunction {
        // An integer is not a std::exception, so the pool has no message to log and must report an
        // unknown type.
        void runIndex(int, int) override { throw 42; }
    } body;
    RecordingProgress progress;
    pool.setThreadFunction(&body);
    pool.setProgressCallback(&progress);
    // Each worker is lost at its first index and most of the range stays untouched, so the polling
    // caller must notice that nobody is working instead of waiting for the total.
    EXPECT_FALSE(pool.run(0, 1000, false, 0));
    EXPECT_EQ(progress.calls.back(), std::make_pair(1000, 1000));
    EXPECT_NE(log.text().find("unknown type"), std::string::npos);
}

TEST(QuorThreadLoopGroupThreaded, PoolsComeAndGoWithoutWaiting) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i) {
        ThreadLoopGroup pool(4);
        CountingBody body(16);
        pool.setThreadFunction(&body);
        ASSERT_TRUE(pool.run(0, 16, true, 0));
    }
    // A generous bound that fails if starting or stopping a pool waits on a long timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

    ThreadLoopGroup* shared = ThreadLoopGroup::create(2);
    EXPECT_EQ(shared, ThreadLoopGroup::create());
    // The shared group is sized by the processor count, not by the 2 passed to create.
    EXPECT_EQ(shared->getNumThreads(), ThreadLoopGroup::AvailableProcessorCount());
    EXPECT_EQ(shared->getMaxThreads(), shared->getNumThreads());
}

TEST(QuorThreadPriority, LevelsSpanThePlatformRangeWithTheTopLevelAtItsMaximum) {
    struct Case {
        int level, minimum, maximum, expected;
    };
    // Inner levels fit minimum + level * span / 7, rounded down: level 5 in 15..47 gives 15 + 160
    // / 7 = 37. Level 6 goes straight to the maximum of 47, where that formula would give 42.
    // Levels 9 and -2 are clamped to the ends, and an empty range yields its single value.
    const Case cases[] = {
        {0, 15, 47, 15}, {6, 15, 47, 47}, {1, 15, 47, 19}, {5, 15, 47, 37}, {3, 1, 99, 43},
        {6, 1, 99, 99},  {9, 1, 99, 99},  {-2, 1, 99, 1},  {4, 0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ThreadBase::PriorityValue(c.level, c.minimum, c.maximum), c.expected)
            << "level " << c.level << " in " << c.minimum << ".." << c.maximum;
}

}  // namespace
