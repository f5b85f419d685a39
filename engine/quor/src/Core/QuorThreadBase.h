#pragma once
// One worker of the pool: a thread with a 2 MiB stack that waits to be sent to work, runs
// its loop body's share of a run, and reports done. One wait serves both the go and the
// quit signal, so a worker ends promptly when its pool is destroyed, and back-to-back runs
// start without delay.
//
// An exception that escapes the body ends that worker's share of the run; the worker
// keeps what it says for the pool to report and then signals done as usual.
//
// The pool drives a worker from its own (the calling) thread only; the body pointer and
// the failure record are handed over through the signals' mutexes.

#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <string>

#include "engine/quor/src/Core/QuorLoopThreadFunction.h"
#include "engine/quor/src/Core/QuorThreadEvent.h"

namespace Quor {

// Seven scheduling levels, from the platform's lowest (0) to its highest (6) priority.
using Priority_t = int;
inline constexpr Priority_t kLowestPriority = 0;
inline constexpr Priority_t kHighestPriority = 6;

class ThreadBase {
  public:
    static constexpr std::size_t kStackBytes = 2097152;

    ThreadBase(int number, LoopThreadFunction* body);
    // Sends quit and joins the thread.
    ~ThreadBase();
    ThreadBase(const ThreadBase&) = delete;
    ThreadBase& operator=(const ThreadBase&) = delete;

    // Starts the thread; false when the platform refuses it.
    bool start();
    bool isStarted() const { return mbStarted; }

    void setBody(LoopThreadFunction* body) { mpBody = body; }
    LoopThreadFunction* getBody() const { return mpBody; }

    // Sends the worker to run its body's execute once.
    void go();
    // Waits until the run sent by go() is finished.
    void waitDone();
    // Whether the run sent by go() is finished, without waiting.
    bool isDone() { return mDone.isSet(); }

    // Whether the last run ended by an exception, and what it said. Read after waitDone().
    bool failed() const { return mbFailed; }
    const std::string& failure() const { return msFailure; }

    // The scheduling priority of the level under the normal (time-sharing) policy. A level
    // outside 0..6 counts as the nearer end. Failures are ignored: the priority is a hint.
    void setPriority(Priority_t level);

    // Level 0 is minimum, 6 is maximum itself, and 1 to 5 are minimum + k·(range / 7)
    // in single precision, truncated.
    static int PriorityValue(Priority_t level, int minimum, int maximum);

    int getNumber() const { return mnNumber; }

  private:
    static void* ThreadMain(void* self);
    void loop();
    void runOnce();

    pthread_t mThread{};
    bool mbStarted = false;

    // go and quit, under one mutex and one condition, so one wait answers both.
    std::mutex mWakeMutex;
    std::condition_variable mWake;
    bool mbGo = false;
    bool mbQuit = false;

    ThreadEvent mDone;
    int mnNumber;
    LoopThreadFunction mDefaultBody;
    LoopThreadFunction* mpBody;
    bool mbFailed = false;
    std::string msFailure;
};

}  // namespace Quor
