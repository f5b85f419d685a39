/*
 * Points descriptor 2 at the target on construction and back at a saved duplicate on destruction,
 * flushing both times.
 */
#include "host/model/StandardErrorRedirect.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace marvane_host {

namespace {

constexpr int kStandardError = 2;

// What is buffered goes where it was meant to before 2 changes.
void FlushStandardError() {
    std::cerr.flush();
    std::fflush(stderr);
}

}  // namespace

StandardErrorRedirect::StandardErrorRedirect(int target) {
    FlushStandardError();
    // Close-on-exec keeps the saved copy out of programs the process starts.
    mSaved = fcntl(kStandardError, F_DUPFD_CLOEXEC, 0);
    if (mSaved >= 0 && dup2(target, kStandardError) < 0) {
        close(mSaved);
        // Back at -1, the destructor leaves descriptor 2 alone.
        mSaved = -1;
    }
}

StandardErrorRedirect::~StandardErrorRedirect() {
    if (mSaved < 0) return;
    // Text buffered during the redirect must reach the target before 2 changes back.
    FlushStandardError();
    dup2(mSaved, kStandardError);
    close(mSaved);
}

}  // namespace marvane_host
