#include "host/model/ScopedWaitableChildren.h"

#include <signal.h>
#include <sys/wait.h>

#include <mutex>

namespace marvane_host {

namespace {

// The objects living, and the setting that the first of them found where it changed it.
struct SharedChange {
    std::mutex lock;
    int living = 0;
    bool changed = false;
    struct sigaction found = {};
};

SharedChange& Change() {
    static SharedChange change;
    return change;
}

bool ReapsChildren(const struct sigaction& action) {
    return action.sa_handler == SIG_IGN || (action.sa_flags & SA_NOCLDWAIT) != 0;
}

// Children that ended while their ends were kept and that nobody waited for; the loop ends at
// the first child still running, or when none is left.
void ReapEnded() {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

}  // namespace

ScopedWaitableChildren::ScopedWaitableChildren() {
    SharedChange& change = Change();
    const std::lock_guard<std::mutex> held(change.lock);
    if (change.living++ > 0) return;
    if (sigaction(SIGCHLD, nullptr, &change.found) != 0 || !ReapsChildren(change.found)) return;
    struct sigaction keeping = change.found;
    if (keeping.sa_handler == SIG_IGN) keeping.sa_handler = SIG_DFL;
    keeping.sa_flags &= ~SA_NOCLDWAIT;
    change.changed = sigaction(SIGCHLD, &keeping, nullptr) == 0;
}

ScopedWaitableChildren::~ScopedWaitableChildren() {
    SharedChange& change = Change();
    const std::lock_guard<std::mutex> held(change.lock);
    if (--change.living > 0 || !change.changed) return;
    sigaction(SIGCHLD, &change.found, nullptr);
    change.changed = false;
    ReapEnded();
}

}  // namespace marvane_host
