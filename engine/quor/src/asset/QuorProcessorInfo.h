#pragma once
// Which processor features the ray tracer may use. The answer is a fixed mask rather than a
// query: SSE and SSE2 are part of every x86-64 processor, and the kernels need nothing newer.
// The context refuses to start without SSE2.

#include <cstddef>

namespace Quor {

class ProcessorInfo {
  public:
    enum Feature {
        SSE = 0,
        SSE2 = 1,
        SSE4_1 = 2,
    };

    // True for SSE and SSE2, false for every other value.
    static bool isSupported(int feature);
    // The description in GlobalProcessorData; nothing fills it, so it is empty.
    static const char* getProcessorString();
};

struct ProcessorData {
    static constexpr std::size_t kStringLength = 64;
    char mProcessorString[kStringLength] = {};
};

extern ProcessorData GlobalProcessorData;

}  // namespace Quor
