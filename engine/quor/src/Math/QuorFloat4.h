#pragma once
// The ray tracer's four-float vector: the engine's SIMD vector, 16-byte aligned. Points
// carry 1 in the fourth lane, directions 0, colours carry alpha there; dot products and
// lengths run over all four lanes.

#include "base/math/GmlVector.h"

namespace Quor {

using float4 = gml::Vector<4, float, gml::Simd>;

}  // namespace Quor
