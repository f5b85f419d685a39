#pragma once
// RunOnPool: calls body(i) for every i in [0, count) on the worker pool, each index exactly
// once, and returns when all are done; on the calling thread when there is no pool or it has
// no worker. The run takes the pool's current body over and puts it back, so it obeys the
// pool's rule: one run at a time, from the thread that drives it.
//
// Bodies touch only what their index owns. A run whose share on some worker ended by an
// exception is finished on the calling thread from the first index again, so a body must give
// the same result when it runs twice on one index.

#include "engine/quor/src/Core/QuorLoopThreadFunction.h"
#include "engine/quor/src/Core/QuorThreadLoopGroup.h"

namespace Quor {

template <class Body>
void RunOnPool(ThreadLoopGroup* pool, int count, Body&& body) {
    class Loop final : public LoopThreadFunction {
      public:
        explicit Loop(Body& b) : mBody(b) {}
        void runIndex(int /*thread*/, int index) override { mBody(index); }

      private:
        Body& mBody;
    };
    if (count <= 0) return;
    bool ran = false;
    if (pool != nullptr && pool->getNumThreads() > 0 && count > 1) {
        Loop loop(body);
        LoopThreadFunction* previous = pool->getThreadFunction();
        pool->setThreadFunction(&loop);
        ran = pool->run(0, count, true, 0);
        pool->setThreadFunction(previous);
    }
    if (!ran)
        for (int i = 0; i < count; ++i)
            body(i);
}

}  // namespace Quor
