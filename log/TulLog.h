#pragma once
// The render-core log: the one sink in which every engine message ends.
//
// Three modes: off (the start), the standard error stream, or a text file in the user's
// documents folder, opened for appending and closed again for every message so that no
// handle stays open between messages. Messages are printf-style, cut to 1,023 characters,
// and get no line end: callers end their lines themselves.
//
// Threads: any thread may log. Writing a message and changing the mode both hold one
// process-wide reader-writer lock exclusively, so messages never interleave. The lock is
// not re-entrant: nothing that formats a message may log.

#include <cstddef>
#include <string>

enum TulLogMode : int {
    kTulLogOff = 0,
    kTulLogStdErr = 1,
    kTulLogFile = 2,
};

using TulLogCallback = void (*)(const std::string&);

inline constexpr size_t kTulLogMessageBytes = 1024;

// Mode 2 starts a file "<documents folder><name>_<t>.txt", t being the time in seconds as
// an unsigned 32-bit value modulo 10,000,000, and keeps the callback (which is never
// called); mode 1 logs to the standard error stream and ignores the name; mode 0 switches
// the log off, keeping the file name; any other value changes nothing.
void tulSetLogMode(TulLogMode mode, const std::string& name, TulLogCallback callback);

// Writes one message in the current mode; nothing when the log is off or format is null.
void tulLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Accepts a message and discards it: the sink of the render core's step-by-step traces.
void tulLogEmpty(const char* format, ...) __attribute__((format(printf, 1, 2)));
