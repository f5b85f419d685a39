#pragma once
// The walks of one ray through the scene's triangles (the ray query structure's packed tree):
// the nearest hit for ray casting and any hit for occlusion tests. Both first narrow the
// query's far end to the ray's exit from the structure's root bounds and leave it there, hit or
// not; a ray that exits behind its origin skips the tree. Triangles are tested exactly as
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
// With cullBackFaces a triangle seen from its back (the ray running along its normal) is never
// hit. The walks allocate nothing and write only the query; any number of threads may walk one
// structure at once.

namespace Quor {

class RayQueryStruct;
struct RayQueryContext;

// True when a triangle was hit.
bool findNearestTriangleHit(const RayQueryStruct& structure, RayQueryContext& query,
                            bool cullBackFaces);
// True when some triangle lies within the query's range.
bool findAnyTriangleHit(const RayQueryStruct& structure, RayQueryContext& query,
                        bool cullBackFaces);

}  // namespace Quor
