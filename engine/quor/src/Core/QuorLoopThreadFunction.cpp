#include "engine/quor/src/Core/QuorLoopThreadFunction.h"

#include <algorithm>

namespace Quor {

void LoopThreadFunction::setLoopRange(int begin, int end, int chunk) {
    // A negative chunk would walk the counter backwards for ever: hand out single indices.
    mnChunk = std::max(chunk, 0);
    mnNext.store(mnChunk == 0 ? begin - 1 : begin, std::memory_order_relaxed);
    mnEnd = end;
}

void LoopThreadFunction::execute(int thread) {
    if (mnChunk == 0) {
        for (;;) {
            const int index = mnNext.fetch_add(1, std::memory_order_relaxed) + 1;
            if (index >= mnEnd) return;
            runIndex(thread, index);
        }
    }
    for (;;) {
        int begin;
        {
            const std::lock_guard<std::mutex> lock(mMutex);
            begin = mnNext.load(std::memory_order_relaxed);
            if (begin < mnEnd)
                mnNext.store(std::min(begin + mnChunk, mnEnd), std::memory_order_relaxed);
        }
        if (begin >= mnEnd) return;
        runRange(thread, begin, std::min(begin + mnChunk, mnEnd));
    }
}

void LoopThreadFunction::cancelRemaining() {
    // In chunk mode a worker reads and rewrites the counter under the mutex; pushing it past
    // the end outside the mutex could be overwritten by that worker's store, and the run
    // would hand out chunks after the cancel.
    // Raising the counter to the end in one step has the effect of incrementing it until it
    // gets there, whatever the workers take meanwhile.
    const std::lock_guard<std::mutex> lock(mMutex);
    int next = mnNext.load(std::memory_order_relaxed);
    while (next < mnEnd && !mnNext.compare_exchange_weak(next, mnEnd, std::memory_order_relaxed)) {
    }
}

LoopThreadFunction& LoopThreadFunction::Idle() {
    // Never destroyed: idle workers may still point at it while the process ends.
    static LoopThreadFunction* const idle = new LoopThreadFunction();
    return *idle;
}

}  // namespace Quor
