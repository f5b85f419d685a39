/*
 * Reports a failed check on stderr, then aborts, so control never returns.
 */
#include "kronos/stereokronoslibrary/KronosAssert.h"

#include <cstdio>
#include <cstdlib>

void KronosAssertionFailed(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: assertion failed: %s\n", file, line, condition);
    std::abort();
}
