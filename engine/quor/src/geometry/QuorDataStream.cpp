/*
 * Fills in a stream's description without touching the data; three packed 4-byte values, for
 * example, get stride 12.
 */
#include "engine/quor/src/geometry/QuorDataStream.h"

namespace Quor {

void DataStream::set(int16_t components, eDataType type, void* data, int16_t stride) {
    mnComponents = components;
    mnStride = stride == 0 ? static_cast<int16_t>(components * DataTypeSize(type)) : stride;
    mDataType = type;
    mpData = data;
}

}  // namespace Quor
