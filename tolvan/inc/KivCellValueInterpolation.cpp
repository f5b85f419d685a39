/*
 * Computes the value at a point in stages shared by both public functions. Locate either answers
 * at once from eight unrefined base cells or yields a leaf and an offset; ClassifyDualNode then
 * gathers the eight surrounding cells and a type whose bits mark the refined ones. Type 0 is
 * interpolated directly, and other types go to the chosen scheme, which picks stencils and
 * evaluates them through EvaluateSubBox. In each group of eight, bit 0 of the index is x, bit 1 is
 * y and bit 2 is z.
 */
#include "tolvan/inc/KivCellValueInterpolation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "tolvan/inc/KivInterpolationTables.h"

namespace {

using Values = Tlv::TreeDataPool<float, unsigned int, 8>;
constexpr unsigned int kNone = Tlv::KivGrid3D::kNone;
// The number of breakpoints in each split row; n breakpoints bound n - 1 intervals.
constexpr int kRowLength[4] = {2, 3, 3, 4};

int Bit(unsigned int value, int i) {
    return static_cast<int>((value >> i) & 1u);
}

float Lerp(float a, float b, float t) {
    return a + (b - a) * t;
}

// Along x between cells 2i and 2i + 1, then along y, then along z.
float Trilinear(const float (&v)[8], float u, float vv, float w) {
    const float x00 = Lerp(v[0], v[1], u), x10 = Lerp(v[2], v[3], u);
    const float x01 = Lerp(v[4], v[5], u), x11 = Lerp(v[6], v[7], u);
    return Lerp(Lerp(x00, x10, vv), Lerp(x01, x11, vv), w);
}

// The same node may appear several times in `cells`, as happens at the edge of the box; between
// two equal cells the value is constant along that axis.
float TrilinearOfCells(const Values& values, const unsigned int (&cells)[8], const float (&t)[3]) {
    float v[8];
    for (int k = 0; k < 8; ++k)
        v[k] = values[cells[k]];
    return Trilinear(v, t[0], t[1], t[2]);
}

// The sum over the descriptor's codes of weight × value, cells and children relabelled by
// `perm` when given.
float EvaluateDescriptor(const Tlv::KivGrid3D& grid, const Values& values,
                         const unsigned int (&cells)[8], const uint8_t* perm,
                         const KivStencilDescriptor& d, const float* weights) {
    float sum = 0.0f;
    for (int i = 0; i < d.count; ++i) {
        // Bits 0 to 2 name the cell and bits 3 to 5 its child. With the child flag set and low
        // bits 19, the code means child 2 of cell 3.
        const int code = d.codes[i];
        const int cell = perm != nullptr ? perm[code & 7] : (code & 7);
        unsigned int node = cells[cell];
        if ((code & kStencilChildCode) != 0) {
            const int child = (code >> 3) & 7;
            // One permutation serves both labels, since a symmetry of the cube moves the children
            // inside a cell just as it moves the cells. The descriptor must name children only of
            // refined cells, because nothing is checked here.
            node = grid.Child(node, perm != nullptr ? perm[child] : child);
        }
        sum += weights[i] * values[node];
    }
    return sum;
}

// Finds the sub-box of the dual cell that holds t, evaluates the stencils at its corners and
// interpolates between them.
float EvaluateSubBox(const Tlv::KivGrid3D& grid, const Values& values,
                     const unsigned int (&cells)[8], const uint8_t* perm,
                     const KivStencilSlab& slab, const KivWeightPool& pool, const int (&rows)[3],
                     const float (&ijk)[4][8], const float (&t)[3]) {
    int index[3];
    float local[3];
    for (int a = 0; a < 3; ++a) {
        const float* row = ijk[rows[a]];
        // Only interior breakpoints are tested, so i stays at most the row length minus 2 and the
        // corner at i + 1 exists. A point on a breakpoint belongs to the interval above it.
        int i = 0;
        for (int p = 1; p < kRowLength[rows[a]] - 1; ++p)
            if (t[a] >= row[p]) i = p;
        index[a] = i;
        // Entries from index 4 on hold the scale of each interval, which saves a division.
        local[a] = (t[a] - row[i]) * row[4 + i];
    }
    float corner[8];
    for (int c = 0; c < 8; ++c) {
        // Corner c takes the upper end of the interval on each axis whose bit is set.
        const KivStencilDescriptor* d =
            slab[index[0] + Bit(c, 0)][index[1] + Bit(c, 1)][index[2] + Bit(c, 2)];
        corner[c] = EvaluateDescriptor(grid, values, cells, perm, *d, pool[d->weightSet]);
    }
    return Trilinear(corner, local[0], local[1], local[2]);
}

// Carries one of two outcomes: with `done` set only `value` counts and `leaf` is kNone; otherwise
// `leaf` and `offset` count and `value` is unused.
struct LocatedPoint {
    bool done;  // `value` is the answer: the base cells around the point are leaves
    float value;
    unsigned int leaf;
    float offset[3];
};

// Steps 1 to 4 of both schemes: the trilinear shortcut over unrefined base cells, otherwise the
// leaf that holds the point and the point's offset from the leaf's centre in leaf edges.
LocatedPoint Locate(const Tlv::KivGrid3D& grid, const Values& values, float x, float y, float z) {
    const float p[3] = {x, y, z};
    int i[3], lo[3], hi[3];
    float f[3];
    for (int a = 0; a < 3; ++a) {
        // Border cells widen the index range on both sides: resolution 8 with border 1 gives -1 to
        // 8.
        lo[a] = -grid.Border(a);
        hi[a] = grid.Resolution(a) + grid.Border(a) - 1;
        // Clamped while still a float, because converting a value beyond the range of int is
        // undefined.
        const float fl = std::floor(p[a]);
        i[a] =
            static_cast<int>(std::clamp(fl, static_cast<float>(lo[a]), static_cast<float>(hi[a])));
        f[a] = p[a] - static_cast<float>(i[a]);
    }
    unsigned int base[8];
    bool allLeaves = true;
    for (int k = 0; k < 8; ++k) {
        // At the upper end the index is held at hi, so both cells on that axis are the same one.
        base[k] =
            grid.BaseCell(std::min(i[0] + Bit(k, 0), hi[0]), std::min(i[1] + Bit(k, 1), hi[1]),
                          std::min(i[2] + Bit(k, 2), hi[2]));
        allLeaves = allLeaves && !grid.HasChildren(base[k]);
    }
    if (allLeaves) return LocatedPoint{true, TrilinearOfCells(values, base, f), kNone, {}};

    // Switches from the low cell of the pair to the cell whose centre is nearer: f = 0.7 becomes
    // -0.3 in the next cell, if there is one.
    for (int a = 0; a < 3; ++a)
        if (f[a] > 0.5f && i[a] < hi[a]) {
            f[a] -= 1.0f;
            i[a] += 1;
        }
    unsigned int cell = grid.BaseCell(i[0], i[1], i[2]);
    while (grid.HasChildren(cell)) {
        int k = 0;
        for (int a = 0; a < 3; ++a) {
            const bool high = f[a] >= 0.0f;
            k |= static_cast<int>(high) << a;
            // A child's centre lies a quarter edge from the parent's and its edge is half as long,
            // so the offset becomes 2 × (f ∓ 0.25). For example, 0.4 selects the high child and
            // becomes 0.3.
            f[a] = high ? 2 * f[a] - 0.5f : 2 * f[a] + 0.5f;
        }
        cell = grid.Child(cell, k);
    }
    return LocatedPoint{false, 0.0f, cell, {f[0], f[1], f[2]}};
}

int ClassRow(int slab, int axis) {
    return KivSplitRow(interp_3d_21::symmetryTypes[slab], axis);
}

// Maps the point into the representative of its symmetry class, so that one slab serves all types
// of the class.
float Evaluate21(const Tlv::KivGrid3D& grid, const Values& values, const unsigned int (&cells)[8],
                 int type, const float (&t)[3]) {
    const int cls = interp_3d_21::typeToSymmetryType_1[type];
    // A negative class has no slab; the eight cells are interpolated directly.
    if (cls < 0) return TrilinearOfCells(values, cells, t);
    const int m = interp_3d_21::typeToMapIx[type];
    // The first three entries say which axis feeds each representative axis, and the bits of the
    // fourth say which are mirrored. With axes 1, 0, 2 and mirror bits 1, (0.2, 0.7, 0.4) becomes
    // (0.3, 0.2, 0.4). The nodeMap row must come from the same m, or weights would meet the wrong
    // cells.
    const auto& axes = interp_3d_21::symmetryAxes[m];
    float rep[3];
    for (int b = 0; b < 3; ++b) {
        const float s = t[axes[b]];
        rep[b] = Bit(axes[3], b) ? 1.0f - s : s;
    }
    // Slabs are shifted by one against the classes, and the split rows must use the shifted number
    // too.
    const int slab = cls + 1;
    const int rows[3] = {ClassRow(slab, 0), ClassRow(slab, 1), ClassRow(slab, 2)};
    return EvaluateSubBox(grid, values, cells, interp_3d_21::nodeMap[m].data(),
                          interp_3d_21::_swc[slab], interp_3d_21::_w_pool, rows,
                          interp_3d_21::ijk_to_xyz, rep);
}

// One branch per type with its split rows fixed at compile time.
template <int Type>
float Evaluate255(const Tlv::KivGrid3D& grid, const Values& values, const unsigned int (&cells)[8],
                  const float (&t)[3]) {
    static constexpr int kRows[3] = {KivSplitRow(Type, 0), KivSplitRow(Type, 1),
                                     KivSplitRow(Type, 2)};
    return EvaluateSubBox(grid, values, cells, nullptr, interp_3d_255::_swc[Type],
                          interp_3d_255::_w_pool, kRows, interp_3d_255::ijk_to_xyz, t);
}

using Evaluator = float (*)(const Tlv::KivGrid3D&, const Values&, const unsigned int (&)[8],
                            const float (&)[3]);
// Entry n is the instance for type n, so a type indexes the array directly; eight bits give 256
// types.
template <int... Types>
constexpr std::array<Evaluator, 256> MakeDispatch(std::integer_sequence<int, Types...>) {
    return {&Evaluate255<Types>...};
}
constexpr auto kEvaluate255 = MakeDispatch(std::make_integer_sequence<int, 256>());

template <typename Scheme>
float Interpolate(const Tlv::KivGrid3D* grid, const Values* values, float x, float y, float z,
                  Scheme&& scheme) {
    // A missing grid, missing values or a grid without base cells gives 0.
    if (grid == nullptr || values == nullptr || grid->BaseCellCount() == 0) return 0.0f;
    const LocatedPoint located = Locate(*grid, *values, x, y, z);
    if (located.done) return located.value;
    unsigned int cells[8];
    // A copy, since ClassifyDualNode overwrites the offset with the local coordinates that the
    // interpolation needs.
    float t[3] = {located.offset[0], located.offset[1], located.offset[2]};
    const int type = ClassifyDualNode(grid, located.leaf, cells, t[0], t[1], t[2]);
    if (type == 0) return TrilinearOfCells(*values, cells, t);
    return scheme(*grid, *values, cells, type, t);
}

}  // namespace

// Each pass gathers the neighbours of one cell and, if one is coarser, starts again from the
// parent. The passes end at a base cell at the latest.
int ClassifyDualNode(const Tlv::KivGrid3D* grid, unsigned int leaf, unsigned int (&cells)[8],
                     float& u, float& v, float& w) {
    float f[3] = {u, v, w};
    int pos[3];
    bool substituted[8];
    for (;;) {
        for (int a = 0; a < 3; ++a)
            pos[a] = f[a] >= 0.0f ? 0 : 1;
        const int self = pos[0] | (pos[1] << 1) | (pos[2] << 2);
        const int level = grid->Level(leaf);
        bool coarser = false;
        for (int k = 0; k < 8; ++k) {
            substituted[k] = false;
            if (k == self) {
                cells[k] = leaf;
                continue;
            }
            // Each component is -1, 0 or 1. For a leaf that is the high cell on x, k = 0 gives -1
            // there and k = 1 gives 0.
            const int offset[3] = {Bit(k, 0) - pos[0], Bit(k, 1) - pos[1], Bit(k, 2) - pos[2]};
            const unsigned int n = grid->FindCellAtOffset(leaf, offset);
            if (n == kNone) {
                cells[k] = leaf;
                substituted[k] = true;
            } else {
                cells[k] = n;
                coarser = coarser || grid->Level(n) < level;
            }
        }
        if (!coarser || grid->IsBaseCell(leaf)) break;
        // The parent's centre lies a quarter of the parent's edge towards the leaf's low corner
        // on each axis where the leaf is a high child.
        for (int a = 0; a < 3; ++a)
            f[a] = (f[a] + (Bit(leaf, a) ? 0.5f : -0.5f)) * 0.5f;
        // Has to follow the offset update, which reads the leaf's place among its siblings from
        // the low three bits of its index. That update undoes one step of the descent in Locate:
        // 0.3 in a high child becomes (0.3 + 0.5) × 0.5 = 0.4.
        leaf = grid->Parent(leaf);
    }
    // Coordinates count from the low cell's centre, so an offset of -0.3 from a high cell becomes
    // 0.7.
    u = pos[0] ? 1.0f + f[0] : f[0];
    v = pos[1] ? 1.0f + f[1] : f[1];
    w = pos[2] ? 1.0f + f[2] : f[2];
    int type = 0;
    // After a move to a parent, the classified cell itself has children, so its own bit is set and
    // the type cannot be 0.
    for (int k = 0; k < 8; ++k)
        if (!substituted[k] && grid->HasChildren(cells[k])) type |= 1 << k;
    return type;
}

float InterpolateCellValues21(const Tlv::KivGrid3D* grid, const Values* values, float x, float y,
                              float z) {
    return Interpolate(
        grid, values, x, y, z,
        [](const Tlv::KivGrid3D& g, const Values& v, const unsigned int(&cells)[8], int type,
           const float(&t)[3]) { return Evaluate21(g, v, cells, type, t); });
}

float InterpolateCellValues255(const Tlv::KivGrid3D* grid, const Values* values, float x, float y,
                               float z) {
    return Interpolate(
        grid, values, x, y, z,
        [](const Tlv::KivGrid3D& g, const Values& v, const unsigned int(&cells)[8], int type,
           const float(&t)[3]) { return kEvaluate255[type](g, v, cells, t); });
}
