#pragma once
// The wrappers' contract checks. The names, types and setters shared between the wrappers
// and the optical-flow kit are fixed, so a failed check is a programming error: it writes
// the condition with our file and line to the standard error stream and stops the program.

#define KRONOS_ASSERT(condition)                                                 \
    do {                                                                         \
        if (!(condition)) KronosAssertionFailed(#condition, __FILE__, __LINE__); \
    } while (false)

[[noreturn]] void KronosAssertionFailed(const char* condition, const char* file, int line);
