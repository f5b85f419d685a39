#pragma once
// Finds the vertices of one mesh that lie at the same place and records, in the mesh's weld
// map, the vertex that stands for each: mesh preparation keys its index unification on that
// map, so corners on coincident vertices can share one unified vertex.
//
// Rules: vertices are visited in index order; a vertex not merged yet takes every higher,
// not yet merged vertex within the tolerance (squared distance in double, at most the
// squared tolerance) as merged into it. The tolerance is an absolute distance in the mesh's
// own coordinates (the mesh transform is not applied), so a scaled copy of a mesh may weld
// differently. Merges do not chain: a vertex near a merged vertex but not near its
// representative stays apart. Every map entry is at most its own index and names a vertex
// that maps to itself. A vertex with a coordinate that is not finite is never merged and
// absorbs nothing.
//
// The welder changes no position, face or count. It writes the weld map only when something
// merged; otherwise the mesh keeps whatever map it had. Single-threaded; one welder per call.

#include <cstdint>

struct KivMesh;

class KivMeshVertexWelder {
  public:
    static constexpr double kDefaultTolerance = 1e-7;

    KivMeshVertexWelder() = default;

    // False only when the weld map (or the welder's own working storage) cannot be
    // allocated; the mesh then keeps the map it had, normally none.
    bool WeldMesh(KivMesh* mesh);

  private:
    KivMesh* mMesh = nullptr;  // the mesh of the last call
    double mTolerance = kDefaultTolerance;
};
