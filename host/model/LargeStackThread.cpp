/*
 * Runs the caller's function on a new pthread with the requested stack size and joins that thread
 * before returning. One Job, living in the caller's frame, carries the function in and a caught
 * exception out.
 */
#include "host/model/LargeStackThread.h"

#include <pthread.h>

#include <exception>
#include <new>

namespace marvane_host {

namespace {

struct Job {
    const std::function<void()>& work;
    std::exception_ptr thrown;
};

void* RunJob(void* data) {
    Job& job = *static_cast<Job*>(data);
    try {
        job.work();
    } catch (...) {
        // An exception that left a thread's start function would end the program, so it is stored
        // here for RunOnLargeStack to rethrow.
        job.thrown = std::current_exception();
    }
    return nullptr;
}

// Owns the attributes of the thread to be made.
class ThreadAttributes {
  public:
    ThreadAttributes() { mMade = pthread_attr_init(&mAttributes) == 0; }
    ~ThreadAttributes() {
        if (mMade) pthread_attr_destroy(&mAttributes);
    }
    ThreadAttributes(const ThreadAttributes&) = delete;
    ThreadAttributes& operator=(const ThreadAttributes&) = delete;

    bool WithStack(std::size_t bytes) {
        return mMade && pthread_attr_setstacksize(&mAttributes, bytes) == 0;
    }
    const pthread_attr_t* Get() const { return &mAttributes; }

  private:
    pthread_attr_t mAttributes;
    bool mMade = false;
};

}  // namespace

void RunOnLargeStack(std::size_t stackBytes, const std::function<void()>& work) {
    ThreadAttributes attributes;
    // A size that pthreads refuses, such as one below its minimum, also ends as bad_alloc.
    if (!attributes.WithStack(stackBytes)) throw std::bad_alloc();
    Job job{work, nullptr};
    pthread_t thread;
    if (pthread_create(&thread, attributes.Get(), &RunJob, &job) != 0) throw std::bad_alloc();
    // The thread uses job through a pointer into this frame, so nothing may return or read
    // job.thrown before the join.
    pthread_join(thread, nullptr);
    if (job.thrown) std::rethrow_exception(job.thrown);
}

}  // namespace marvane_host
