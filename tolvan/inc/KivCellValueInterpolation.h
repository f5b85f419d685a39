#pragma once
// Interpolation of per-cell values (one float per node) stored in an adaptive 3D grid, at any
// point, across cells of different levels. Coordinates are in cell-centre units: grid
// coordinates minus 0.5 on each axis, so the centre of base cell (i, j, k) is the integer point
// (i, j, k).
//
// Where the eight base cells around the point are unrefined the result is their trilinear
// interpolation. Elsewhere the point is located in its leaf and interpolated in the dual cell of
// eight cells around it, with the stencils of KivInterpolationTables where neighbours are
// refined. Every node, refined or not, must hold a value: for a linear field sampled at every
// node's centre, both schemes return the field exactly. The "21" scheme looks the configuration
// up through the cube's symmetries, the "255" scheme dispatches on it directly; both give the
// same values up to rounding.
//
// Read only; no allocation, no lock.

#include "tolvan/inc/KivGrid3D.h"
#include "tolvan/inc/TreeDataPool.h"

float InterpolateCellValues21(const Tlv::KivGrid3D* grid,
                              const Tlv::TreeDataPool<float, unsigned int, 8>* values, float x,
                              float y, float z);
float InterpolateCellValues255(const Tlv::KivGrid3D* grid,
                               const Tlv::TreeDataPool<float, unsigned int, 8>* values, float x,
                               float y, float z);

// The eight cells whose centres surround a point of `leaf`, given on entry in (u, v, w) as the
// offset from the leaf's centre in leaf edges, each in [-0.5, 0.5). On each axis the leaf is
// the low cell when its offset is at least 0 and the high cell otherwise. Returns the
// configuration type (bit k: cell k has children) and leaves in (u, v, w) the local coordinates
// in [0, 1] between the cells' centres.
//
// The cells are of the leaf's level. When one of them would be coarser (the leaf lies on the
// fine side of a change of level), the classification moves up to the leaf's parent, where the
// cells exist at one level, so that coarse values are never taken for finer places. A cell
// outside the box is replaced by the classified cell itself and sets no type bit.
int ClassifyDualNode(const Tlv::KivGrid3D* grid, unsigned int leaf, unsigned int (&cells)[8],
                     float& u, float& v, float& w);
