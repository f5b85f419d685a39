#pragma once
// The description of one strided stream of per-vertex or per-face values in the application's
// memory: values per element, bytes from one element to the next, value type and the address
// of element 0. A stream copies and owns nothing; the application keeps the memory alive and
// unchanged from the moment it is set until the last render that reads it has finished.
//
// Also the attribute bits that select the streams of a triangle mesh: bit i of a vertex mask
// selects vertex stream i, bit i of a face mask face stream i.

#include <cstddef>
#include <cstdint>

#include "engine/quor/src/parameters/QuorDataTypes.h"

namespace Quor {

enum eVertexAttribMask : uint32_t {
    eVertexPosition = 1,  // x, y, z
    eVertexNormal = 2,
    eVertexTangent = 4,
    eVertexBinormal = 8,
    eVertexColor0 = 16,
    eVertexColor1 = 32,
    eVertexUV0 = 64,
    eVertexUV1 = 128,
    eVertexUV2 = 256,
    eVertexUV3 = 512,
};

enum eFaceAttribMask : uint32_t {
    eFaceIndices = 1,  // three unsigned 32-bit vertex indices
    eFaceShader = 2,   // one IShader pointer, not counted
    eFaceID = 4,       // one unsigned 32-bit identification value
    eFaceFlags = 8,    // one 32-bit value whose low byte holds the triangle's flag bits
};

inline constexpr int kVertexStreamCount = 10;
inline constexpr int kFaceStreamCount = 4;

// Bytes of one value of the type; 0 for the types without a size and for unknown values.
constexpr int DataTypeSize(eDataType type) {
    switch (static_cast<int>(type)) {
        case 0:
        case 1:
        case 2:
            return 1;
        case 3:
        case 4:
        case 11:
            return 2;
        case 7:
        case 8:
        case 12:
            return 4;
        case 9:
        case 10:
        case 13:
        case 14:
            return 8;
        default:
            return 0;
    }
}

// The stream number of a mask: the position of its highest set bit, 0 for the mask 0.
constexpr int StreamNumberOfMask(uint32_t mask) {
    int number = 0;
    while (mask > 1) {
        mask >>= 1;
        ++number;
    }
    return number;
}

struct DataStream {
    // Stride 0 means packed: components × the size of the type.
    void set(int16_t components, eDataType type, void* data, int16_t stride);
    bool isValid() const { return mpData != nullptr; }

    // Bytes that one element declares: components × the size of the type.
    int elementBytes() const { return mnComponents * DataTypeSize(mDataType); }
    // The address of element i; the stream must be valid.
    const unsigned char* element(int i) const {
        return static_cast<const unsigned char*>(mpData) +
               static_cast<std::ptrdiff_t>(i) * mnStride;
    }

    int16_t mnComponents = 0;
    int16_t mnStride = 0;
    eDataType mDataType = BOOL;
    void* mpData = nullptr;  // null: no stream
};

static_assert(sizeof(DataStream) == 16);

}  // namespace Quor
