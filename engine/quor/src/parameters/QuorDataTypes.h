#pragma once
// The value types and interpretations that describe named parameters, frame-buffer pixels and
// geometry data streams. Parameters use BOOL, CHAR, INT, FLOAT, DOUBLE and TEXTURE; the frame
// buffer takes UNSIGNED_BYTE and FLOAT channels; streams accept their own subsets.

#include <cstdint>

namespace Quor {

enum eDataType : int32_t {
    BOOL = 0,  // one-byte bool
    CHAR = 1,
    UNSIGNED_BYTE = 2,
    SHORT = 3,
    UNSIGNED_SHORT = 4,
    INT = 7,  // signed 32-bit
    UNSIGNED_INT = 8,
    LONG = 9,  // 8 bytes
    UNSIGNED_LONG = 10,
    HALF = 11,  // 2 bytes
    FLOAT = 12,
    DOUBLE = 13,
    TEXTURE = 14,  // one Ref to a Texture2D
};

// How the application should read a parameter's values. Only INTERP_STRING changes behaviour:
// a CHAR parameter with it holds NUL-terminated text.
enum eDataInterp : int32_t {
    INTERP_VALUES = 0,
    INTERP_STRING = 8,
    INTERP_MATRIX44 = 12,  // 16 floats
    INTERP_COLOR = 33,     // red, green, blue, alpha
    INTERP_TEXTURE = 50,
};

}  // namespace Quor
