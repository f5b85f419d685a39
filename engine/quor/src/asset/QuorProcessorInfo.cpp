#include "engine/quor/src/asset/QuorProcessorInfo.h"

#include <cstdint>

namespace Quor {

namespace {

constexpr uint32_t kSupportedFeatures = (1u << ProcessorInfo::SSE) | (1u << ProcessorInfo::SSE2);

}  // namespace

constinit ProcessorData GlobalProcessorData;

bool ProcessorInfo::isSupported(int feature) {
    return feature >= 0 && feature < 32 && (kSupportedFeatures >> feature & 1u) != 0;
}

const char* ProcessorInfo::getProcessorString() {
    return GlobalProcessorData.mProcessorString;
}

}  // namespace Quor
