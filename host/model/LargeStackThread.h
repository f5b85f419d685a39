#pragma once
// Work that may recurse deeply, run on a thread of its own with a stack of the given size
// while the caller waits. The model importer reads, checks and frees a model's node tree by
// recursion, a level or more of calls per level of the tree; the main thread's stack holds a
// few thousand of them, a stack of this kind as many as its size allows.
//
// The stack is reserved address space: only the pages that the work touches take memory.
// What the work throws is thrown again on the calling thread. A thread that cannot be made
// (no address space for its stack) throws std::bad_alloc.

#include <cstddef>
#include <functional>

namespace marvane_host {

void RunOnLargeStack(std::size_t stackBytes, const std::function<void()>& work);

}  // namespace marvane_host
