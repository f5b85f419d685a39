#pragma once
// The walks as built for one instruction set: a table of their three entry points. Each build
// is its own source file; QuorTriangleWalks.cpp chooses the table that every walk goes through.
// The tables are constant and may be read from any thread.

#include "engine/quor/src/renderers/defaultraytracer/QuorTriangleWalks.h"

namespace Quor {

struct WalkKernelTable {
    bool (*findNearest)(const RayQueryStruct& structure, RayQueryContext& query,
                        bool cullBackFaces);
    bool (*findAny)(const RayQueryStruct& structure, RayQueryContext& query, bool cullBackFaces);
    int (*findNearestInPacket)(const RayQueryStruct& structure, TrianglePacket& packet,
                               bool cullBackFaces);
};

// SSE2 only: runs on every x86-64 processor.
extern const WalkKernelTable kBaselineWalkKernels;
// AVX2 with FMA: only where ProcessorInfo::runsAvx2WithFma() holds.
extern const WalkKernelTable kAvx2WalkKernels;

}  // namespace Quor
