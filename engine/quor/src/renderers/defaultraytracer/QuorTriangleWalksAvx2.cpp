// The walks for processors with AVX2 and FMA. Only the kernels below the target switch are
// built for them: the headers come first, so that the inline functions this file shares with
// the rest of the program stay baseline code whichever copy the linker keeps. The build turns
// floating-point contraction off for this file, so that no product and sum fuse into one
// rounding that the baseline does not make.

#include "engine/quor/src/renderers/defaultraytracer/QuorTriangleWalkKernels.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <limits>

#include "engine/quor/src/primitive/QuorTriangleRayTest.h"
#include "engine/quor/src/rayquerystructs/QuorRayQueryStruct.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#elif defined(__GNUC__)
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#endif

#define QUOR_WALK_EIGHT_WIDE 1
#include "engine/quor/src/renderers/defaultraytracer/QuorTriangleWalkKernels.inl"
#undef QUOR_WALK_EIGHT_WIDE

#if defined(__clang__)
#pragma clang attribute pop
#elif defined(__GNUC__)
#pragma GCC pop_options
#endif

namespace Quor {

constinit const WalkKernelTable kAvx2WalkKernels{FindNearest, FindAny, FindNearestInPacket};

}  // namespace Quor
