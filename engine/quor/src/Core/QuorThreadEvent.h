#pragma once
// A one-shot signal between two threads: a flag under a mutex with a condition variable.
// set() raises the flag and wakes a waiter; wait() blocks until the flag is up and lowers
// it again, so each set() releases one wait().

#include <condition_variable>
#include <mutex>

namespace Quor {

class ThreadEvent {
  public:
    void set() {
        const std::lock_guard<std::mutex> lock(mMutex);
        mbFlag = true;
        mCondition.notify_one();
    }

    void wait() {
        std::unique_lock<std::mutex> lock(mMutex);
        mCondition.wait(lock, [this] { return mbFlag; });
        mbFlag = false;
    }

    // Whether the flag is up, without lowering it.
    bool isSet() {
        const std::lock_guard<std::mutex> lock(mMutex);
        return mbFlag;
    }

  private:
    std::mutex mMutex;
    std::condition_variable mCondition;
    bool mbFlag = false;
};

}  // namespace Quor
