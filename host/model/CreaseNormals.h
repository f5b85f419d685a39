#pragma once
// Normals for a triangle mesh read without any, with its creases kept. Each corner's normal
// is the normalised sum of the unit normals of the faces that have a corner at the same
// point and whose normal lies within the crease angle of the corner's own face normal; the
// corner's own face always counts. Points closer than a ten-thousandth of the box diagonal
// count as the same point, as the copies of a vertex at a seam or pole that a file writes
// with the last digits differing. A box keeps its sides flat, a sphere of a few dozen
// segments is smooth.
//
// Corners are found at a point whether the faces share a vertex index or each has a copy of
// its own, so no vertex needs joining first: the engine's weld joins the positions later.
// A degenerate face has the face normal (0, 0, 0): it adds nothing to its neighbours, and
// its own corners get (0, 0, 0).
//
// Cost: linear in the corners, but for the sums over the crease angle at each point: one per
// distinct face normal there and each point near it, each a look-up in a tree of the point's
// distinct face normals (DirectionCapSums.h), so that a cone's tip or millions of faces on
// three vertices take about as long as as many faces spread over the mesh. Where many points
// crowd within the same-point distance of one another (a detailed part in a large scene),
// the points near a point come mostly in groups taken whole (NearbyPoints.h), each with a
// tree of its points' normals: a grid of n points all within that distance takes about
// n log n steps, not one sum for every pair of points, and one that the distance's edge
// crosses about n^1.5, for the points along that edge. The groups' trees hold each crowded
// point's normals once for each level of the crowd's tree, n log n in all.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/HostScene.h"

namespace marvane_host {

// Edges between faces sharper than this stay sharp in the normals made for a model that has
// none: a box keeps its corners, a sphere of a few dozen segments is smooth.
constexpr float kCreaseAngleDegrees = 60.0f;

// Points this close count as one point for the normals, as a share of the diagonal of the
// points' box: a ten-thousandth covers the copies that a file writes of one vertex at a seam
// or a pole with the last digits differing.
constexpr float kSamePointOfDiagonal = 1e-4f;

// The work of a call beyond its passes over the corners: the sums over the crease angle that
// it took, one for each distinct face normal at a point and each point or group of points
// near it, and their steps: those of the trees (DirectionCapSums::AddWithin), and one for
// each face normal that is not a number added. At a cone's tip a sum takes about as many steps
// as the logarithm of its faces, and faces that all lie in one plane take a few steps in all,
// where a sum face by face would take one for every pair of corners. The search for the
// points near each point counts its tests of points and boxes (NearbyPoints::Find).
struct CreaseNormalsWork {
    std::size_t sums = 0;
    std::size_t steps = 0;
    std::size_t nearbyTests = 0;
};

// One normal per corner: entry 3 f + k for corner k of triangle f. Indices must be valid.
std::vector<Float3> CreaseNormals(const std::vector<Float3>& positions,
                                  const std::vector<std::array<int32_t, 3>>& triangles,
                                  float creaseDegrees);
// The same, adding its work to work.
std::vector<Float3> CreaseNormals(const std::vector<Float3>& positions,
                                  const std::vector<std::array<int32_t, 3>>& triangles,
                                  float creaseDegrees, CreaseNormalsWork& work);

}  // namespace marvane_host
