#pragma once
// Box4 is another name of the ray tracer's box, BBox (DataStructs/QuorBBox.h): a minimum and a
// maximum corner of four floats each, empty at minimum 1e16 and maximum −1e16. New code names
// BBox directly.

#include "engine/quor/src/DataStructs/QuorBBox.h"

namespace Quor {

using Box4 = BBox;

}  // namespace Quor
