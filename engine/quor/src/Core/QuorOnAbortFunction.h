#pragma once
// The notice the worker pool gives, on the calling thread, when a run is cancelled: it has
// stopped handing out work, and the receiver (the renderer) can make the work in progress
// stop early. Called at most once per run.

namespace Quor {

class OnAbortFunction {
  public:
    virtual ~OnAbortFunction() = default;
    virtual void OnAbort() {}
};

}  // namespace Quor
