/*
 * Builds, during compilation, the stencils and weights for interpolating between eight
 * neighbouring cells, some of which are refined. A type is an eight-bit mask whose set bits mark
 * the cells represented by their children. Types are first grouped into classes under the cube's
 * symmetries; BuildTables then computes a stencil for every split corner, once per class and once
 * per type. The last helpers turn these tables into the pointer arrays and symmetry maps published
 * in the two namespaces.
 */
#include "tolvan/inc/KivInterpolationTables.h"

#include <array>
#include <cstdint>

// The tables are generated at compile time from the geometry of the dual cell, so every
// entry follows from the rules stated in the header and the tables are constant-initialised.

namespace {

constexpr int Bit(int value, int i) {
    return (value >> i) & 1;
}

// A symmetry of the cube: representative axis b reads actual axis axis[b], mirrored when bit b
// of mirror is set.
struct Symmetry {
    int axis[3];
    int mirror;
};

// Six axis orders times eight mirror masks give 48 entries, with the identity at index 0. The
// order matters: typeToMapIx stores these indices, and nodeMap and symmetryAxes are laid out by
// them.
constexpr std::array<Symmetry, interp_3d_21::kSymmetryCount> MakeSymmetries() {
    constexpr int kPermutations[6][3] = {{0, 1, 2}, {1, 0, 2}, {0, 2, 1},
                                         {2, 1, 0}, {1, 2, 0}, {2, 0, 1}};
    std::array<Symmetry, interp_3d_21::kSymmetryCount> s{};
    for (int p = 0; p < 6; ++p)
        for (int m = 0; m < 8; ++m)
            s[p * 8 + m] =
                Symmetry{{kPermutations[p][0], kPermutations[p][1], kPermutations[p][2]}, m};
    return s;
}
constexpr auto kSymmetries = MakeSymmetries();

// Takes a cell number from the actual cube to the representative's; ToActual is its exact inverse.
// With axes {1, 2, 0} and mirror 1, actual cell 1 becomes 5, and ToActual turns 5 back into 1.
constexpr int ToRepresentative(const Symmetry& g, int actual) {
    int r = 0;
    for (int b = 0; b < 3; ++b)
        r |= (Bit(actual, g.axis[b]) ^ Bit(g.mirror, b)) << b;
    return r;
}
constexpr int ToActual(const Symmetry& g, int representative) {
    int k = 0;
    for (int b = 0; b < 3; ++b)
        k |= (Bit(representative, b) ^ Bit(g.mirror, b)) << g.axis[b];
    return k;
}
// Moves each set cell of the mask. Under the x mirror, type 6 (cells 1 and 2) becomes cells 0 and
// 3, which is type 9.
constexpr int MapType(const Symmetry& g, int type) {
    int mapped = 0;
    for (int k = 0; k < 8; ++k)
        if (Bit(type, k)) mapped |= 1 << ToRepresentative(g, k);
    return mapped;
}
// The smallest mask reachable by a symmetry names the class, so equivalent types agree on it:
// types 1 and 2 both yield 1.
constexpr int Representative(int type) {
    int best = type;
    for (const Symmetry& g : kSymmetries) {
        const int mapped = MapType(g, type);
        if (mapped < best) best = mapped;
    }
    return best;
}

// The two numberings differ by one: cls counts classes from 0, with -1 for no class, while
// representatives keeps type 0 in entry 0. The representative of class i is therefore
// representatives[i + 1].
struct Classes {
    std::array<int32_t, 256> mapIx{};
    std::array<int32_t, 256> cls{};
    std::array<int32_t, interp_3d_21::kClassCount + 1> representatives{};
};

constexpr Classes Classify() {
    Classes c{};
    int count = 0;
    c.representatives[0] = 0;
    // Ascending order fixes the class numbers. Types 0 and 255 stay out of the list and so end up
    // with class -1.
    for (int type = 1; type < 255; ++type)
        if (Representative(type) == type) c.representatives[1 + count++] = type;
    for (int type = 0; type < 256; ++type) {
        const int rep = Representative(type);
        c.cls[type] = -1;
        for (int i = 0; i < count; ++i)
            if (c.representatives[1 + i] == rep) c.cls[type] = i;
        c.mapIx[type] = 0;
        // Several symmetries may lead to the representative; the first one wins, so a type that is
        // its own representative gets the identity.
        for (int m = 0; m < interp_3d_21::kSymmetryCount; ++m)
            if (MapType(kSymmetries[m], type) == rep) {
                c.mapIx[type] = m;
                break;
            }
    }
    return c;
}
constexpr Classes kClasses = Classify();
static_assert(kClasses.representatives[interp_3d_21::kClassCount] == 127,
              "twenty classes besides type 0, the last one all cells but one");

// Coordinates 0 and 1 are the centres of the two cells on an axis. 0.25 is the centre of the low
// cell's upper child and 0.75 that of the high cell's lower child.
constexpr float kSplitPoints[4][4] = {
    {0.0f, 1.0f}, {0.0f, 0.25f, 1.0f}, {0.0f, 0.75f, 1.0f}, {0.0f, 0.25f, 0.75f, 1.0f}};
constexpr int kRowLength[4] = {2, 3, 3, 4};

// Weight-set keys: 0 to 3 the mean of 1, 2, 4 or 8 values; 4 + kx + 3 ky + 9 kz the
// multilinear blend of the cells around a corner with per-axis kinds k (0 at a cell centre,
// 1 at 0.25, 2 at 0.75), cells in ascending order.
constexpr int kKeyCount = 4 + 27;

struct Stencil {
    int key = 0;
    int count = 0;
    uint8_t codes[8] = {};
};

// Chooses the values that make up one split corner. For type 1 at (0.25, 0, 0) the nearest cell is
// 0 and is refined; x fixes the upper side while y and z stay free, so children 1, 3, 5 and 7 are
// averaged under key 2.
constexpr Stencil CornerStencil(int type, const float (&p)[3]) {
    Stencil s;
    int nearest = 0;
    for (int a = 0; a < 3; ++a)
        if (p[a] > 0.5f) nearest |= 1 << a;
    int freeAxes = 0;
    int fixedBits = 0;
    if (Bit(type, nearest)) {
        // The nearest cell's children on the corner's side of each axis; both children where
        // the corner lies on the cell's centre plane.
        for (int a = 0; a < 3; ++a) {
            const float d = p[a] - static_cast<float>(Bit(nearest, a));
            if (d == 0.0f) {
                freeAxes |= 1 << a;
            } else if (d > 0.0f) {
                fixedBits |= 1 << a;
            }
        }
        for (int child = 0; child < 8; ++child)
            if ((child & ~freeAxes) == fixedBits) {
                s.codes[s.count++] =
                    static_cast<uint8_t>(kStencilChildCode | (child << 3) | nearest);
            }
        s.key = s.count == 1 ? 0 : s.count == 2 ? 1 : s.count == 4 ? 2 : 3;
        return s;
    }
    // The nearest cell is unrefined, so whole cells are blended. At (0.25, 1, 0) with cell 2
    // unrefined, x is free and y fixed to 1, which selects cells 2 and 3 under key 5.
    int kinds[3] = {0, 0, 0};
    for (int a = 0; a < 3; ++a) {
        // Exact float comparison works because the coordinates come straight from kSplitPoints,
        // whose values are all exactly representable.
        if (p[a] == 0.25f || p[a] == 0.75f) {
            kinds[a] = p[a] == 0.25f ? 1 : 2;
            freeAxes |= 1 << a;
        } else if (p[a] == 1.0f) {
            fixedBits |= 1 << a;
        }
    }
    for (int cell = 0; cell < 8; ++cell)
        if ((cell & ~freeAxes) == fixedBits) s.codes[s.count++] = static_cast<uint8_t>(cell);
    s.key = freeAxes == 0 ? 0 : 4 + kinds[0] + 3 * kinds[1] + 9 * kinds[2];
    return s;
}

constexpr std::array<float, 8> WeightsOfKey(int key) {
    std::array<float, 8> w{};
    if (key < 4) {
        const int n = 1 << key;
        for (int i = 0; i < n; ++i)
            w[i] = 1.0f / static_cast<float>(n);
        return w;
    }
    // Undoes the base-3 packing of the key. Key 11 means kinds 1, 2, 0 and yields 0.1875, 0.0625,
    // 0.5625, 0.1875, which sum to 1.
    const int kinds[3] = {(key - 4) % 3, (key - 4) / 3 % 3, (key - 4) / 9};
    int freeAxes = 0;
    for (int a = 0; a < 3; ++a)
        if (kinds[a] != 0) freeAxes |= 1 << a;
    int i = 0;
    for (int cell = 0; cell < 8; ++cell) {
        // Fixed axes are taken as 0 here even if the stencil has them at 1. That leaves the
        // ascending order of the free cells unchanged, so weight i still belongs to code i.
        if ((cell & ~freeAxes) != 0) continue;
        float weight = 1.0f;
        for (int a = 0; a < 3; ++a) {
            if (kinds[a] == 0) continue;
            const float t = kinds[a] == 1 ? 0.25f : 0.75f;
            weight *= Bit(cell, a) ? t : 1.0f - t;
        }
        w[i++] = weight;
    }
    return w;
}

using DescriptorSlab = std::array<std::array<std::array<KivStencilDescriptor, 4>, 4>, 4>;

template <int Slabs>
struct TableSet {
    std::array<DescriptorSlab, Slabs> descriptors{};
    std::array<std::array<int, 3>, Slabs> rows{};
    std::array<bool, Slabs> filled{};
    std::array<std::array<float, 8>, kStencilMaxWeightSets> weights{};
    int weightSetCount = 0;
};

// The number of the set holding these weights, appended when no set holds them yet.
template <int Slabs>
constexpr int WeightSetOf(TableSet<Slabs>& t, const std::array<float, 8>& weights) {
    // Starts at 1 because set 0 is reserved. Different keys can share a set: keys 5 and 7 both
    // hold 0.75, 0.25.
    for (int i = 1; i < t.weightSetCount; ++i) {
        bool same = true;
        for (int j = 0; j < 8; ++j)
            same = same && t.weights[i][j] == weights[j];
        if (same) return i;
    }
    // During constant evaluation a write beyond the array's capacity is a compile error, so too
    // many sets stop the build.
    t.weights[t.weightSetCount] = weights;
    return t.weightSetCount++;
}

// Slab s holds type s, or with the symmetry reduction the representative of class s - 1.
template <int Slabs>
constexpr TableSet<Slabs> BuildTables(bool reduced) {
    TableSet<Slabs> t{};
    // Zero means that the key has no set yet, which is unambiguous only because set 0 is never
    // handed out.
    int setOfKey[kKeyCount] = {};
    t.weights[0][0] = -1.0f;
    t.weightSetCount = 1;
    // Slab 0 stays unfilled, as type 0 has no refined cell.
    for (int slab = 1; slab < Slabs; ++slab) {
        const int type = reduced ? kClasses.representatives[slab] : slab;
        t.filled[slab] = true;
        for (int a = 0; a < 3; ++a)
            t.rows[slab][a] = KivSplitRow(type, a);
        const auto& r = t.rows[slab];
        for (int i = 0; i < kRowLength[r[0]]; ++i)
            for (int j = 0; j < kRowLength[r[1]]; ++j)
                for (int k = 0; k < kRowLength[r[2]]; ++k) {
                    const float p[3] = {kSplitPoints[r[0]][i], kSplitPoints[r[1]][j],
                                        kSplitPoints[r[2]][k]};
                    const Stencil s = CornerStencil(type, p);
                    if (setOfKey[s.key] == 0) setOfKey[s.key] = WeightSetOf(t, WeightsOfKey(s.key));
                    KivStencilDescriptor& d = t.descriptors[slab][i][j][k];
                    // Each of the 31 keys adds at most one set to the reserved one, so the number
                    // fits in a byte.
                    d.weightSet = static_cast<uint8_t>(setOfKey[s.key]);
                    d.count = static_cast<uint8_t>(s.count);
                    for (int c = 0; c < s.count; ++c)
                        d.codes[c] = s.codes[c];
                }
    }
    return t;
}

constexpr auto kTables21 = BuildTables<interp_3d_21::kClassCount + 1>(true);
constexpr auto kTables255 = BuildTables<256>(false);

// Stores addresses inside t, so t must be an object of static storage such as kTables21; pointers
// into a temporary would dangle. Slabs that were not filled and positions past a row's length keep
// their initial null.
template <int Slabs>
constexpr std::array<KivStencilSlab, 256> SlabPointers(const TableSet<Slabs>& t) {
    std::array<KivStencilSlab, 256> out{};
    for (int slab = 0; slab < Slabs; ++slab) {
        if (!t.filled[slab]) continue;
        const auto& r = t.rows[slab];
        for (int i = 0; i < kRowLength[r[0]]; ++i)
            for (int j = 0; j < kRowLength[r[1]]; ++j)
                for (int k = 0; k < kRowLength[r[2]]; ++k)
                    out[slab][i][j][k] = &t.descriptors[slab][i][j][k];
    }
    return out;
}

template <int Slabs>
constexpr KivWeightPool PoolPointers(const TableSet<Slabs>& t) {
    KivWeightPool pool{};
    for (int i = 0; i < t.weightSetCount; ++i)
        pool[i] = t.weights[i].data();
    return pool;
}

// Cell numbers in the reduced stencils refer to the representative type. Row m of this map turns
// them back into the cells of the type whose typeToMapIx is m.
constexpr std::array<std::array<uint8_t, 8>, interp_3d_21::kSymmetryCount> MakeNodeMap() {
    std::array<std::array<uint8_t, 8>, interp_3d_21::kSymmetryCount> map{};
    for (int m = 0; m < interp_3d_21::kSymmetryCount; ++m)
        for (int r = 0; r < 8; ++r)
            map[m][r] = static_cast<uint8_t>(ToActual(kSymmetries[m], r));
    return map;
}

// The same symmetry in a form suited to coordinates: the actual axis behind each representative
// axis, then the mirror mask in the fourth byte.
constexpr std::array<std::array<uint8_t, 4>, interp_3d_21::kSymmetryCount> MakeSymmetryAxes() {
    std::array<std::array<uint8_t, 4>, interp_3d_21::kSymmetryCount> axes{};
    for (int m = 0; m < interp_3d_21::kSymmetryCount; ++m) {
        for (int b = 0; b < 3; ++b)
            axes[m][b] = static_cast<uint8_t>(kSymmetries[m].axis[b]);
        axes[m][3] = static_cast<uint8_t>(kSymmetries[m].mirror);
    }
    return axes;
}

}  // namespace

namespace interp_3d_21 {

constexpr std::array<int32_t, 256> typeToMapIx = kClasses.mapIx;
constexpr std::array<std::array<uint8_t, 8>, kSymmetryCount> nodeMap = MakeNodeMap();
constexpr std::array<std::array<uint8_t, 4>, kSymmetryCount> symmetryAxes = MakeSymmetryAxes();
// Add one to get the index into symmetryTypes and _swc: type 3 has class 1, so its representative
// and its stencils are at 2.
constexpr std::array<int32_t, 256> typeToSymmetryType_1 = kClasses.cls;
constexpr std::array<int32_t, kClassCount + 1> symmetryTypes = kClasses.representatives;
// The first four numbers of a row are its split points and the last four the reciprocal interval
// widths, padded with 1. Row 1 splits at 0.25, giving 1 / 0.25 = 4 and 1 / 0.75 = 1.3333334. The
// points have to match kSplitPoints, from which the stencils are built.
constexpr float ijk_to_xyz[4][8] = {{0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
                                    {0.0f, 0.25f, 1.0f, 1.0f, 4.0f, 1.3333334f, 1.0f, 1.0f},
                                    {0.0f, 0.75f, 1.0f, 1.0f, 1.3333334f, 4.0f, 1.0f, 1.0f},
                                    {0.0f, 0.25f, 0.75f, 1.0f, 4.0f, 2.0f, 4.0f, 1.0f}};
constexpr KivWeightPool _w_pool = PoolPointers(kTables21);
constexpr int kWeightSetCount = kTables21.weightSetCount;
constexpr std::array<KivStencilSlab, 256> _swc = SlabPointers(kTables21);

// These checks pin the numbering of symmetries and classes; reordering kPermutations or the class
// search can trip them.
static_assert(nodeMap[1][0] == 1 && nodeMap[1][7] == 6, "row 1 mirrors x");
static_assert(typeToSymmetryType_1[1] == 0 && typeToSymmetryType_1[2] == 0 &&
              typeToSymmetryType_1[3] == 1 && typeToSymmetryType_1[6] == 2 &&
              typeToSymmetryType_1[7] == 3 && typeToSymmetryType_1[15] == 4 &&
              typeToSymmetryType_1[127] == 19 && typeToSymmetryType_1[0] == -1);
static_assert(symmetryTypes[5] == 15 && symmetryTypes[6] == 22 && symmetryTypes[16] == 105 &&
              symmetryTypes[19] == 126);

}  // namespace interp_3d_21

namespace interp_3d_255 {

constexpr float ijk_to_xyz[4][8] = {{0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
                                    {0.0f, 0.25f, 1.0f, 1.0f, 4.0f, 1.3333334f, 1.0f, 1.0f},
                                    {0.0f, 0.75f, 1.0f, 1.0f, 1.3333334f, 4.0f, 1.0f, 1.0f},
                                    {0.0f, 0.25f, 0.75f, 1.0f, 4.0f, 2.0f, 4.0f, 1.0f}};
constexpr KivWeightPool _w_pool = PoolPointers(kTables255);
constexpr int kWeightSetCount = kTables255.weightSetCount;
// Indexed by the type itself, with no symmetry mapping. Type 255 has a slab here, unlike in the
// reduced table, and entry 0 holds null pointers.
constexpr std::array<KivStencilSlab, 256> _swc = SlabPointers(kTables255);

}  // namespace interp_3d_255
