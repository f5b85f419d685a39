/*
 * Redirects the quorlog pointer to a function that formats each call and appends it to one static
 * string, then restores the pointer on destruction. A plain function pointer carries no object, so
 * captures share that string and a new one empties it.
 */
#pragma once
// Captures what the ray tracer writes through quorlog during one test.

#include <cstdarg>
#include <cstdio>
#include <string>

#include "engine/quor/src/asset/QuorAssert.h"

namespace quor_test {

class LogCapture {
  public:
    LogCapture() : mpPrevious(Quor::quorlog) {
        Text().clear();
        Quor::quorlog = &Append;
    }
    ~LogCapture() { Quor::quorlog = mpPrevious; }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::string& text() const { return Text(); }
    void clear() { Text().clear(); }

  private:
    static std::string& Text() {
        static std::string text;
        return text;
    }

    static void Append(const char* format, ...) {
        va_list args;
        va_start(args, format);
        // One call keeps at most 4095 characters; vsnprintf cuts off the rest.
        char buffer[4096];
        std::vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        Text() += buffer;
    }

    Quor::LogFunction mpPrevious;
};

}  // namespace quor_test
