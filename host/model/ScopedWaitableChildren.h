#pragma once
// The ends of this process's children kept for its waits while an object of this class lives.
// A process started with SIGCHLD ignored, or with a handler that asks not to wait for children
// (SA_NOCLDWAIT), as some process managers start theirs, has the system reap each child as it
// ends: a wait for it then fails with ECHILD, and how it ended (its exit status, the signal
// that ended it) is lost. While an object lives the setting keeps ended children for their
// waits (SIGCHLD at its default action, or the handler without SA_NOCLDWAIT); the last object
// to end puts the setting back and reaps the children that ended meanwhile unwaited, as the
// setting would have. Any other setting is left as it is.
//
// The setting is the whole process's: objects on any threads share one change, made by the
// first and undone by the last under a lock. A thread of the process that waits for a child
// of its own meanwhile learns its end, where the setting would have failed its wait. Linux.

namespace marvane_host {

class ScopedWaitableChildren {
  public:
    ScopedWaitableChildren();
    ~ScopedWaitableChildren();
    ScopedWaitableChildren(const ScopedWaitableChildren&) = delete;
    ScopedWaitableChildren& operator=(const ScopedWaitableChildren&) = delete;
};

}  // namespace marvane_host
