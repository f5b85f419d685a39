// The walks for the baseline of every x86-64 processor.

#include "engine/quor/src/renderers/defaultraytracer/QuorTriangleWalkKernels.h"

#include "engine/quor/src/renderers/defaultraytracer/QuorTriangleWalkKernels.inl"

namespace Quor {

constinit const WalkKernelTable kBaselineWalkKernels{FindNearest, FindAny, FindNearestInPacket};

}  // namespace Quor
