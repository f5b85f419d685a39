/*
 * Runs a worker thread through repeated rounds of waiting, executing its body and signalling done.
 * The driving thread calls start() once, then pairs each go() with a waitDone() before it reads
 * the failure record or sends the next run. Destruction sets the quit flag and joins, so a share
 * already under way finishes first.
 */
#include "engine/quor/src/Core/QuorThreadBase.h"

#include <sched.h>

#include <algorithm>
#include <exception>

namespace Quor {

namespace {

constexpr int kPolicy = SCHED_OTHER;
constexpr float kLevelSteps = 7.0f;

}  // namespace

// A null body selects the worker's own default one, whose empty range makes execute return at
// once.
ThreadBase::ThreadBase(int number, LoopThreadFunction* body)
    : mnNumber(number), mpBody(body != nullptr ? body : &mDefaultBody) {}

ThreadBase::~ThreadBase() {
    if (!mbStarted) return;
    {
        const std::lock_guard<std::mutex> lock(mWakeMutex);
        mbQuit = true;
        mWake.notify_one();
    }
    pthread_join(mThread, nullptr);
}

bool ThreadBase::start() {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    pthread_attr_setstacksize(&attributes, kStackBytes);
    mbStarted = pthread_create(&mThread, &attributes, &ThreadBase::ThreadMain, this) == 0;
    pthread_attr_destroy(&attributes);
    return mbStarted;
}

void ThreadBase::go() {
    // Cleared before the worker is woken, since from then on runOnce may write the record.
    mbFailed = false;
    msFailure.clear();
    const std::lock_guard<std::mutex> lock(mWakeMutex);
    mbGo = true;
    mWake.notify_one();
}

void ThreadBase::waitDone() {
    mDone.wait();
}

void* ThreadBase::ThreadMain(void* self) {
    static_cast<ThreadBase*>(self)->loop();
    return nullptr;
}

void ThreadBase::loop() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mWakeMutex);
            // Testing the flags under the mutex keeps a go() sent before the worker waits, and
            // ignores spurious wakeups.
            mWake.wait(lock, [this] { return mbGo || mbQuit; });
            // Quit is tested first, so a go still pending is dropped.
            if (mbQuit) return;
            mbGo = false;
        }
        runOnce();
        mDone.set();
    }
}

void ThreadBase::runOnce() {
    // An exception leaving the thread's entry function would terminate the process.
    try {
        mpBody->execute(mnNumber);
    } catch (const std::exception& exception) {
        mbFailed = true;
        msFailure = exception.what();
    } catch (...) {
        mbFailed = true;
        msFailure = "an exception of unknown type";
    }
}

int ThreadBase::PriorityValue(Priority_t level, int minimum, int maximum) {
    if (level <= kLowestPriority) return minimum;
    if (level >= kHighestPriority) return maximum;
    // For 1..99 the step is 14: level 3 gives 43, level 5 gives 71, and level 6 jumps to 99.
    const float step = static_cast<float>(maximum - minimum) / kLevelSteps;
    return static_cast<int>(static_cast<float>(minimum) + static_cast<float>(level) * step);
}

void ThreadBase::setPriority(Priority_t level) {
    if (!mbStarted) return;
    const int minimum = sched_get_priority_min(kPolicy);
    const int maximum = sched_get_priority_max(kPolicy);
    if (minimum < 0 || maximum < 0) return;
    sched_param parameters{};
    parameters.sched_priority = PriorityValue(level, minimum, maximum);
    pthread_setschedparam(mThread, kPolicy, &parameters);
}

}  // namespace Quor
