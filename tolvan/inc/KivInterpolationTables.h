#pragma once
// The constant tables behind cell-value interpolation on an adaptive 3D grid.
//
// A dual cell is the box spanned by the centres of eight cells of one level around a point;
// cell k lies on the high side in x when bit 0 of k is set, in y for bit 1, in z for bit 2, and
// local coordinates run from 0 (low cells' centres) to 1 (high cells' centres). The
// configuration type is an 8-bit mask: bit k is set when cell k has children. A refined cell's
// children sit a quarter of the dual cell in from its corner, so every axis is cut at 0.25 when
// a refined cell lies on its low side and at 0.75 when one lies on its high side (split rows
// 1, 2 and 3 below; row 0 leaves the axis whole).
//
// At every corner of the resulting sub-boxes a stencil descriptor gives the value as a
// weighted sum of cell values and child values. The weights are non-negative, sum to 1, and
// their weighted mean of the referenced centres is the corner itself, so the scheme
// reproduces every linear field exactly. Trilinear interpolation inside the sub-box finishes
// the job. A corner takes its own refined cell's children when the cell nearest to it is
// refined (the mean of the children on the corner's side), otherwise the multilinear blend of
// the cells around it.
//
// Two sets of tables: "255" tabulates every type (interp_3d_255::_swc[type]); "21" reduces the
// types by the 48 symmetries of the cube to 20 classes (type 0 aside) and tabulates only each
// class's representative, the smallest type of the class (interp_3d_21::_swc[class + 1]).
// Symmetry m relabels representative cell r as actual cell nodeMap[m][r]; the same relabelling
// applies to child numbers.

#include <array>
#include <cstdint>

// Weight-set number, count n, then n node codes. A code's bits 0-2 name one of the eight
// cells; with bit 6 set the value is that cell's child whose number is in bits 3-5.
struct KivStencilDescriptor {
    uint8_t weightSet;
    uint8_t count;
    uint8_t codes[8];
};

inline constexpr uint8_t kStencilChildCode = 0x40;
inline constexpr int kStencilMaxWeightSets = 64;

// The split row of one axis for a configuration type: 1 with a refined cell on the low side
// only, 2 on the high side only, 3 on both, 0 with none.
constexpr int KivSplitRow(int type, int axis) {
    int row = 0;
    for (int k = 0; k < 8; ++k) {
        if (((type >> k) & 1) == 0) continue;
        row |= ((k >> axis) & 1) ? 2 : 1;
    }
    return row;
}

using KivStencilSlab = std::array<std::array<std::array<const KivStencilDescriptor*, 4>, 4>, 4>;
using KivWeightPool = std::array<const float*, kStencilMaxWeightSets>;

namespace interp_3d_21 {

inline constexpr int kSymmetryCount = 48;
inline constexpr int kClassCount = 20;

// Per type, the symmetry that brings it to its class representative.
extern const std::array<int32_t, 256> typeToMapIx;
// Per symmetry, representative cell (or child) number → actual number. Row 0 is the identity,
// row 1 the mirror in x.
extern const std::array<std::array<uint8_t, 8>, kSymmetryCount> nodeMap;
// Per symmetry, how to bring actual local coordinates into the representative's frame:
// representative axis b reads actual axis symmetryAxes[m][b], mirrored (t → 1 − t) when bit b
// of symmetryAxes[m][3] is set.
extern const std::array<std::array<uint8_t, 4>, kSymmetryCount> symmetryAxes;
// Per type, its class (0 to 19); -1 for type 0 (and for 255, which cannot occur around a leaf).
extern const std::array<int32_t, 256> typeToSymmetryType_1;
// The representative type of classes -1 to 19.
extern const std::array<int32_t, kClassCount + 1> symmetryTypes;
// Per split row: four split points, then the reciprocals of the four interval lengths.
extern const float ijk_to_xyz[4][8];
// Set 0 is the marker {-1}; the sets in use follow, then null entries.
extern const KivWeightPool _w_pool;
extern const int kWeightSetCount;
// Slabs 1 to 20 (class + 1) are filled; the others are null.
extern const std::array<KivStencilSlab, 256> _swc;

}  // namespace interp_3d_21

namespace interp_3d_255 {

extern const float ijk_to_xyz[4][8];
extern const KivWeightPool _w_pool;
extern const int kWeightSetCount;
// One slab per type; slab 0 (type 0) is null.
extern const std::array<KivStencilSlab, 256> _swc;

}  // namespace interp_3d_255
