#pragma once
// The walks through the scene's triangles (the ray query structure's packed tree), the only way
// rays reach it: the nearest hit for ray casting, any hit for occlusion tests, and the nearest
// hits of a packet of camera rays. The single-ray walks first narrow the query's far end to the
// ray's exit from the structure's root bounds and leave it there, hit or not; a ray that exits
// behind its origin skips the tree. Triangles are tested exactly as
// primitive/QuorTriangleRayTest.h does, four at a time, so a walk finds what a loop over every
// triangle would find.
//
// Nearest hit: the query's triangle to ignore is skipped; a ray of kind 2 sees only triangles
// with flag bit 0, any other ray skips those with flag bit 3. On a hit the far end becomes the
// hit distance, lanes 1 and 2 of mvBarycentric the weights of corners 1 and 2, and mpHit the
// triangle; of two hits at the same distance in one leaf the later one wins.
//
// Any hit: the triangle to ignore and every triangle with flag bit 3 are skipped, whatever the
// ray's kind; the walk stops at the first hit it meets and records it as the nearest-hit walk
// would.
//
// Packet of camera rays: the tile loop's four lanes, each first clipped to the root bounds by
// the slab test (mvTNear = max(entry, mvTMin), mvTHit = min(exit, mvTMax); a lane with
// mvTNear > mvTHit is not walked), then walked for its nearest hit over [mvTMin, mvTHit] with
// the camera-ray test of primitive/QuorTriangleRayTest.h (edges widened by 0.0002 × det, the
// reciprocal estimate, only flag bit 3, nothing ignored). A coherent packet (each axis's
// direction sign shared by all four lanes) is walked once, each node fetched once for the
// lanes that enter it; any other packet lane after lane. Triangles are tested against the
// lane's own near end, not the entry distance: a triangle lying on a box face would otherwise
// be lost to the rounding of the two distances.
//
// A ray whose origin or direction has a NaN or infinite coordinate misses everything: the
// single-ray walks answer false and leave the query as it was, and such a packet lane is left
// out as one that misses the root bounds (mvTNear = +inf, mvTHit = -inf). The test is made once
// per ray, before the walk.
//
// With cullBackFaces a triangle seen from its back (the ray running along its normal) is never
// hit. The walks allocate nothing and write only their ray record; any number of threads may
// walk one structure at once.
//
// The walks are built twice, for the baseline of every x86-64 processor and for AVX2 with FMA;
// the wide build is chosen at start where the processor runs it. Both give the same answers to
// the bit.

#include <cstdint>

namespace Quor {

class RayQueryStruct;
class Triangle;
struct RayQueryContext;

// The four lanes of a camera-ray packet as the packet walk reads and writes them: rows x, y, z
// of four lanes each.
struct alignas(16) TrianglePacket {
    static constexpr int kLanes = 4;
    float mvOrigin[3][kLanes];
    float mvDirection[3][kLanes];
    float mvInvDirection[3][kLanes];
    float mvTMin[kLanes];  // each lane's own range, after clipping
    float mvTMax[kLanes];
    // Written by the walk.
    float mvTNear[kLanes];  // entry into the root bounds, or the lane's near end beyond it
    float mvTHit[kLanes];   // far end of the search; the hit distance after a hit
    float mvU[kLanes];      // weights of corners 1 and 2 of the hit triangle
    float mvV[kLanes];
    Triangle* mpHits[kLanes];
    int32_t mnHitMask;  // bit l set when lane l hit
};

enum class WalkKernels { Baseline, Avx2 };

// The build that walks use now.
WalkKernels getWalkKernels();
// Makes every later walk use kernels; false, with nothing changed, where the processor cannot
// run them. Walks already under way on other threads finish on the build they began with.
bool setWalkKernels(WalkKernels kernels);

// True when a triangle was hit.
bool findNearestTriangleHit(const RayQueryStruct& structure, RayQueryContext& query,
                            bool cullBackFaces);
// True when some triangle lies within the query's range.
bool findAnyTriangleHit(const RayQueryStruct& structure, RayQueryContext& query,
                        bool cullBackFaces);
// The lanes that hit, as a mask.
int findNearestTriangleHits(const RayQueryStruct& structure, TrianglePacket& packet,
                            bool cullBackFaces);

}  // namespace Quor
