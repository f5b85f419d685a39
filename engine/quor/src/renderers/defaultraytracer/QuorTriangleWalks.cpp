/*
 * Sends each triangle walk to one of two builds through a shared pointer to a table of functions.
 * The pointer starts at the AVX2 build where the processor runs it, and setWalkKernels can swap it
 * later. A walk reads it once on entry, so a swap reaches later walks and not those under way.
 */
#include "engine/quor/src/renderers/defaultraytracer/QuorTriangleWalks.h"

#include <atomic>

#include "engine/quor/src/asset/QuorProcessorInfo.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorTriangleWalkKernels.h"

namespace Quor {

namespace {

const WalkKernelTable* FastestKernels() {
    return ProcessorInfo::runsAvx2WithFma() ? &kAvx2WalkKernels : &kBaselineWalkKernels;
}

// Chosen once at start; the tables are constant, so a relaxed load is all a walk needs.
std::atomic<const WalkKernelTable*> gKernels{FastestKernels()};

const WalkKernelTable& Kernels() {
    return *gKernels.load(std::memory_order_relaxed);
}

}  // namespace

// The two tables hold different functions for the same walk, so comparing one entry tells which
// table is in use.
WalkKernels getWalkKernels() {
    return Kernels().findNearest == kAvx2WalkKernels.findNearest ? WalkKernels::Avx2
                                                                 : WalkKernels::Baseline;
}

bool setWalkKernels(WalkKernels kernels) {
    // Tested before the store, since AVX2 code raises an illegal instruction on a processor
    // without it.
    if (kernels == WalkKernels::Avx2 && !ProcessorInfo::runsAvx2WithFma()) return false;
    gKernels.store(kernels == WalkKernels::Avx2 ? &kAvx2WalkKernels : &kBaselineWalkKernels,
                   std::memory_order_relaxed);
    return true;
}

bool findNearestTriangleHit(const RayQueryStruct& structure, RayQueryContext& query,
                            bool cullBackFaces) {
    return Kernels().findNearest(structure, query, cullBackFaces);
}

bool findAnyTriangleHit(const RayQueryStruct& structure, RayQueryContext& query,
                        bool cullBackFaces) {
    return Kernels().findAny(structure, query, cullBackFaces);
}

int findNearestTriangleHits(const RayQueryStruct& structure, TrianglePacket& packet,
                            bool cullBackFaces) {
    return Kernels().findNearestInPacket(structure, packet, cullBackFaces);
}

}  // namespace Quor
