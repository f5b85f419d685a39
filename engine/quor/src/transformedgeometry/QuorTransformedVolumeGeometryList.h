#pragma once
// The process-wide registry of the world-space geometries that are volumes, and the question a
// camera ray asks of it: in which volumes does my origin lie? (Rays that start at a surface
// track the volumes they enter and leave at their hits instead.) A volume fills the unit cube
// [0, 1]³ of its object space; its placement (TransformedGeometry::getMatrix) maps the cube
// into the world.
//
// The registry is an ordered set of plain pointers, ordered by address, shared by all contexts
// and destroyed at program exit. It holds no references: a geometry leaves it before it is
// destroyed. No geometry kind of the ray tracer registers itself yet; a volume geometry
// registers when it is set up.
//
// Registration and removal happen on the application's thread while scenes are set up; the
// render workers query concurrently and only read. Nothing locks, so the registry must not
// change while a render runs.

#include <set>

#include "engine/quor/src/Math/QuorFloat4.h"

namespace Quor {

class TransformedGeometry;

using TransformedGeometrySet = std::set<TransformedGeometry*>;

class TransformedVolumeGeometryList {
  public:
    // Inserts the geometry; one already present stays once.
    static void addToVolumeList(TransformedGeometry* geometry);
    // Removes the geometry when present.
    static void deleteFromVolumeList(TransformedGeometry* geometry);
    static bool contains(const TransformedGeometry* geometry);

    // Adds to result every registered geometry whose cube contains origin, bounds included.
    // All four lanes of the origin take part in the mapping (ray origins carry w = 1); the
    // geometry's inverse is computed anew from its matrix for each query, so a singular matrix
    // contains nothing. Geometries already in result stay once.
    static void addAllTransformedVolumeGeometriesForThisRay(const float4& origin,
                                                            TransformedGeometrySet& result);

  private:
    static TransformedGeometrySet& registry();
};

}  // namespace Quor
