#pragma once
// Captures, for one test, what the ray tracer writes to its structured log (every severity, one
// line per message) besides what LogCapture catches on quorlog.

#include <sstream>
#include <string>

#include "engine/quor/src/Core/QuorLog.h"

namespace quor_test {

class GlobalLogCapture {
  public:
    GlobalLogCapture() {
        Quor::GlobalLog()->removeAllPrinters();
        Quor::GlobalLog()->addPrinter(Quor::CreateStreamLogPrinter(&mStream, false, false, ~0u));
    }
    ~GlobalLogCapture() { Quor::GlobalLog()->removeAllPrinters(); }
    GlobalLogCapture(const GlobalLogCapture&) = delete;
    GlobalLogCapture& operator=(const GlobalLogCapture&) = delete;

    std::string text() const { return mStream.str(); }
    void clear() { mStream.str(""); }

  private:
    std::ostringstream mStream;
};

}  // namespace quor_test
