#pragma once
// The process-wide face-id filter: the global face ids to which rendering is restricted.
// An empty set means no filtering. The GPU resource cache rebuilds it from the render
// state's list before it caches the scene's geometry; the mesh data sources test against it.
//
// The filter is keyed by the list's address plus its count, not by its contents: a caller
// that changes the ids in place, keeping the array and the count, must move the list or
// call once with an empty list in between.
//
// Unguarded: rebuilt and read only on the thread that renders.

#include <cstdint>
#include <set>

extern std::set<int> gFaceList;
extern uint64_t gFaceListHash;  // count plus the address of the ids of the last rebuild

// Keeps the filter when count plus the address of ids equals the last key; otherwise
// rebuilds it from the ids that are non-negative as signed ints (empty for count < 1 or
// null ids).
void ReconstructReducedFacesList(int count, const unsigned int* ids);
// The filter is empty or holds faceId.
bool KivFaceIDPassesFilter(int faceId);
