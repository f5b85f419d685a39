/*
 * Answers feature questions from a fixed mask, except for the AVX2 and FMA query, which asks the
 * processor.
 */
#include "engine/quor/src/asset/QuorProcessorInfo.h"

#include <cstdint>

namespace Quor {

namespace {

constexpr uint32_t kSupportedFeatures = (1u << ProcessorInfo::SSE) | (1u << ProcessorInfo::SSE2);

}  // namespace

constinit ProcessorData GlobalProcessorData;

bool ProcessorInfo::isSupported(int feature) {
    // The range test comes first because shifting by a negative count or by 32 is undefined. The
    // mask is 3, so SSE4_1 (2) gives false.
    return feature >= 0 && feature < 32 && (kSupportedFeatures >> feature & 1u) != 0;
}

const char* ProcessorInfo::getProcessorString() {
    return GlobalProcessorData.mProcessorString;
}

bool ProcessorInfo::runsAvx2WithFma() {
#if defined(__x86_64__) || defined(__i386__)
    // May run before the runtime's own initialiser of the answers below.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

}  // namespace Quor
