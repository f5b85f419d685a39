// The walks for the baseline of every x86-64 processor.

#include "engine/quor/src/renderers/defaultraytracer/QuorTriangleWalkKernels.h"

#define QUOR_WALK_EIGHT_WIDE 0
#include "engine/quor/src/renderers/defaultraytracer/QuorTriangleWalkKernels.inl"
#undef QUOR_WALK_EIGHT_WIDE

namespace Quor {

constinit const WalkKernelTable kBaselineWalkKernels{FindNearest, FindAny, FindNearestInPacket};

}  // namespace Quor
