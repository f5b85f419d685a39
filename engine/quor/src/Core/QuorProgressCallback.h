#pragma once
// The application's progress and cancel hook for a run of the worker pool. While the
// workers render, the calling thread reports how many of the run's items are under way or
// finished and sleeps getPollInterval() microseconds between reports; a false answer asks
// the pool to cancel. Both operations run on the calling thread only, never on a worker.

#include <cstdint>

#include "engine/quor/src/asset/QuorRefCountedObject.h"

namespace Quor {

class IProgressCallback : public RefCountedObject {
  public:
    // done of total items are under way or finished; false asks for cancellation.
    virtual bool progress(int done, int total) = 0;
    // Microseconds to sleep before the next report, read again before every sleep; kept
    // below one second (the bridge answers 50).
    virtual uint32_t getPollInterval() = 0;
};

}  // namespace Quor
