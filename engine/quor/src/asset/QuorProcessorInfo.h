#pragma once
// Which processor features the ray tracer may use. The feature mask is fixed rather than
// queried: SSE and SSE2 are part of every x86-64 processor, and the baseline kernels need
// nothing newer. The context refuses to start without SSE2. The walks also have a build for
// AVX2 with FMA, chosen by the one real processor query below.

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
    // True when the processor and the operating system run AVX2 and FMA code (the processor's
    // own feature flags, with the wide registers' state saved by the system). Any thread.
    static bool runsAvx2WithFma();
};

struct ProcessorData {
    static constexpr std::size_t kStringLength = 64;
    char mProcessorString[kStringLength] = {};
};

extern ProcessorData GlobalProcessorData;

}  // namespace Quor
