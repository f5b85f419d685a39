#pragma once
// A loose octree: data values (in practice element indices), each with a position and an
// extent, stored in the cells of an adaptive 3D grid, and returned as candidates near a query
// point. A cell accepts an element whose box lies inside the cell's box enlarged on every side
// by looseness × its size; a leaf holds up to the cell capacity (5) before it is split, except
// at the depth limit, where it holds any number.
//
// Geometry is in grid coordinates: SetGridSettings folds the settings' base resolution into
// extra depth, so a single root cell with centre (0.5, 0.5, 0.5) and size 1 covers the grid's
// whole cube; a cell of level L has size 1 / 2^L. Queries return candidates (every value of
// every cell that the query can reach); callers filter by exact distance.
//
// Single-threaded use; only the node pool's block allocation takes its mutex.

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "base/math/GmlVector.h"
#include "tolvan/inc/KivGrid3D.h"
#include "tolvan/inc/KivGrid3DSettings.h"
#include "tolvan/inc/KivLooseCellStore.h"

template <typename T, bool kKeepsBounds>
class KivLooseOctree : public Tlv::KivGrid3D {
  public:
    using Vec3 = gml::Vector<3, float, gml::Plain>;
    static constexpr int kDefaultCellCapacity = 5;
    static constexpr float kSqrt3 = 1.7320508f;
    // The cull bound is widened by this share so that a point on a cell's corner (where the
    // float bound and the distance meet exactly) is never culled by rounding.
    static constexpr float kCullMargin = 1e-4f;

    explicit KivLooseOctree(float looseness) : mStore(mNodePool), mLooseness(looseness) {}
    ~KivLooseOctree() override = default;

    // Inserts one element, starting the descent at `cell`, whose centre the caller passes.
    // False when the element could not be stored (the entry store cannot grow) or the cell
    // does not exist.
    bool InsertDataToCellAtGridPos(const T& data, unsigned int cell, const Vec3& cellCentre,
                                   const Vec3& position, const Vec3& extent) {
        if (cell == kNone) return false;
        return mStore.Insert(*this, data, cell, cellCentre, position, extent, mLooseness,
                             mCellCapacity);
    }

    // Inserts points (elements without extent) one after another, each descending not from
    // the root but from the deepest cell of the previous point's path that lies on its own:
    // points that come in spatial order share most of their paths. A point outside the root's
    // cube, or any point of a loose tree, descends from the root. Either way the tree comes
    // out as from InsertDataToCellAtGridPos at the root: the cells skipped are those that the
    // descent from the root passes through, since without looseness a point inside the cube
    // fits every cell on its path. Borrows the tree, which must not be rebuilt while the
    // cursor is in use.
    class PointCursor {
      public:
        explicit PointCursor(KivLooseOctree& tree) : mTree(tree) {}

        // As InsertDataToCellAtGridPos(data, Root(), RootCentre(), position, (0, 0, 0)).
        bool Insert(const T& data, const Vec3& position) {
            const Vec3 noExtent(0.0f, 0.0f, 0.0f);
            const unsigned int root = mTree.Root();
            bool inside = root != kNone && mTree.mLooseness == 0.0f;
            for (int a = 0; a < 3; ++a)
                inside &= position[a] >= 0.0f && position[a] <= 1.0f;  // false for NaN
            if (!inside) {
                mDepth = 0;
                return mTree.InsertDataToCellAtGridPos(data, root, RootCentre(), position,
                                                       noExtent);
            }
            if (mDepth == 0 || mPath[0].cell != root) {
                constexpr float kAll = std::numeric_limits<float>::infinity();
                mPath[0] =
                    Step{root, {0.5f, 0.5f, 0.5f}, {-kAll, -kAll, -kAll}, {kAll, kAll, kAll}};
                mDepth = 1;
            }
            // Up to the deepest cell of the last path that holds the point; the root holds all.
            while (mDepth > 1 && !Holds(mPath[mDepth - 1], position))
                --mDepth;
            // Down the point's own path through the cells that have children, choosing as the
            // insert does; a step's index is its level.
            while (mTree.HasChildren(mPath[mDepth - 1].cell)) {
                const Step& parent = mPath[mDepth - 1];
                const float quarter = 1.0f / static_cast<float>(1u << (mDepth + 1));
                Step& child = mPath[mDepth];
                unsigned int k = 0;
                for (int a = 0; a < 3; ++a) {
                    const bool high = position[a] > parent.centre[a];
                    child.centre[a] = parent.centre[a] + quarter * (high ? 1.0f : -1.0f);
                    child.low[a] = high ? parent.centre[a] : parent.low[a];
                    child.high[a] = high ? parent.high[a] : parent.centre[a];
                    k |= static_cast<unsigned int>(high) << a;
                }
                child.cell = mTree.Child0(parent.cell) + k;
                ++mDepth;
            }
            const Step& start = mPath[mDepth - 1];
            return mTree.InsertDataToCellAtGridPos(
                data, start.cell, Vec3(start.centre[0], start.centre[1], start.centre[2]), position,
                noExtent);
        }

      private:
        // A cell of the path: its centre, and the points that the choices above it send
        // there, low < p ≤ high on every axis (a point on a centre plane goes low).
        struct Step {
            unsigned int cell;
            float centre[3];
            float low[3];
            float high[3];
        };
        static bool Holds(const Step& step, const Vec3& p) {
            bool holds = true;
            for (int a = 0; a < 3; ++a)
                holds &= step.low[a] < p[a] && p[a] <= step.high[a];
            return holds;
        }

        KivLooseOctree& mTree;
        Step mPath[Tlv::TreeFlags::kMaxLevel + 1];
        int mDepth = 0;  // steps held, from the root
    };

    // Appends (without clearing `out`) the values of every cell below `cell` whose enlarged
    // box's circumscribed sphere, widened by `radius`, contains `point`, in list order, cells
    // depth first (a cell before its children, children 0 to 7). The root (level 0) is never
    // culled. False when `cell` itself is culled.
    bool GetAllCellDataAroundGridPoint(unsigned int cell, const Vec3& cellCentre, float cellSize,
                                       float radius, const Vec3& point, std::vector<T>& out) const {
        return CollectCellData<CellReach::CircumscribedSphere>(cell, cellCentre, cellSize, radius,
                                                               point, out);
    }

    // As GetAllCellDataAroundGridPoint, but a cell is kept only when its enlarged box itself
    // comes within `radius` of `point` (widened by kCullMargin and by kBoxMargin for the
    // rounding of grid positions): far fewer cells than the sphere keeps. An element stored
    // below the root lies inside its cell's enlarged box, so every element whose box comes
    // within `radius` of `point` is still among the values; their order is this walk's own.
    bool GetCellDataNearGridPoint(unsigned int cell, const Vec3& cellCentre, float cellSize,
                                  float radius, const Vec3& point, std::vector<T>& out) const {
        return CollectCellData<CellReach::EnlargedBox>(cell, cellCentre, cellSize, radius, point,
                                                       out);
    }

    bool ReallocateMemory() { return mStore.Grow(); }
    // Frees the entry store; the per-node lists are emptied by the rebuild that calls it.
    bool ClearCellData() {
        mStore.ClearEntries();
        return true;
    }
    bool InitData() override { return ClearCellData(); }

    // Takes the settings with the base resolution folded into depth (⌊log2⌋ of the largest
    // component added to the depth limit, resolution 1 × 1 × 1), rebuilds the grid and
    // empties the base cells' lists. False when the rebuild fails.
    virtual bool SetGridSettings(const KivGrid3DSettings& settings) {
        KivGrid3DSettings folded = settings;
        const int largest = std::max({folded.nx, folded.ny, folded.nz});
        if (largest > 1) {
            folded.maxTreeDepth += static_cast<int>(std::floor(std::log2(largest)));
            folded.nx = folded.ny = folded.nz = 1;
            folded.UpdateTransformData();
        }
        Settings() = folded;
        if (!ApplySettings()) return false;
        VisitBaseCells(false, [this](unsigned int base) { mStore.Head(base) = 0; });
        return true;
    }

    // The single root of the folded grid and its geometry.
    unsigned int Root() const { return OriginCell(); }
    static Vec3 RootCentre() { return Vec3(0.5f, 0.5f, 0.5f); }

    float Looseness() const { return mLooseness; }
    int CellCapacity() const { return mCellCapacity; }
    int EntryCount(unsigned int cell) const { return mStore.Count(cell); }
    uint32_t StoreCapacity() const { return mStore.Capacity(); }
    template <typename Visit>
    void ForEachInCell(unsigned int cell, Visit&& visit) const {
        mStore.ForEachInCell(cell, visit);
    }

    // The values of the leaf holding `point` and of every cell above it, in that walk's order
    // (a cell before its child), when the box query could reach no other cell: the looseness
    // is 0, so that cells overlap only their own ancestors and descendants, and the point lies
    // inside its leaf with twice the box query's reach (radius and margins) to spare on every
    // side. Every element whose box comes within `radius` of `point` is then among the
    // values. False otherwise, with `out` as it was; the caller then asks
    // GetCellDataNearGridPoint. Descending by comparisons alone, this costs far less than the
    // box query, which weighs all eight children at every level.
    bool GetCellDataOnPathToGridPoint(float radius, const Vec3& point, std::vector<T>& out) const {
        unsigned int cell = Root();
        if (cell == kNone || mLooseness != 0.0f) return false;
        const std::size_t kept = out.size();
        float centre[3] = {0.5f, 0.5f, 0.5f};
        float half = 0.5f;  // of the current cell's size
        for (;;) {
            mStore.ForEachInCell(cell, [&out](const T& value) { out.push_back(value); });
            if (!HasChildren(cell)) break;
            half /= 2;
            // The insert's choice of child, and the child's centre exact as there.
            unsigned int k = 0;
#pragma GCC unroll 3
            for (int a = 0; a < 3; ++a) {
                const int high = point[a] > centre[a] ? 1 : 0;
                centre[a] += half * static_cast<float>(2 * high - 1);
                k |= static_cast<unsigned int>(high) << a;
            }
            cell = Child0(cell) + k;
        }
        const float clearance = half - 2 * (radius * (1.0f + kCullMargin) + kBoxMargin);
        bool inside = true;
        for (int a = 0; a < 3; ++a)
            inside &= std::fabs(point[a] - centre[a]) < clearance;  // false for NaN
        if (!inside) out.resize(kept);
        return inside;
    }

  private:
    enum class CellReach { CircumscribedSphere, EnlargedBox };
    // Absolute widening of the box test in grid units, where the root has size 1: some ulps
    // of a coordinate near 1, for positions transformed into the grid in float.
    static constexpr float kBoxMargin = 1e-6f;

    // A cell waiting to be opened by a query, with its geometry.
    struct Pending {
        unsigned int cell;
        float size;
        float centre[3];
    };

    // Depth first with the surviving children pushed in reverse, so that the values come in
    // the order of a recursive walk. Each level below the start leaves at most seven siblings
    // waiting, plus the eight children of the cell being opened. Plain floats, so that the
    // stack is not initialised on every query. A cell with a single surviving child opens it
    // at once: the round trip through the stack would only stall on reading back what was
    // just written.
    template <CellReach kReach>
    bool CollectCellData(unsigned int cell, const Vec3& cellCentre, float cellSize, float radius,
                         const Vec3& point, std::vector<T>& out) const {
        if (cell == kNone) return false;
        const float boxReach = radius * (1.0f + kCullMargin) + kBoxMargin;
        if (Level(cell) != 0) {
            const float centre[3] = {cellCentre[0], cellCentre[1], cellCentre[2]};
            float distanceSq = 0.0f;
            for (int a = 0; a < 3; ++a)
                distanceSq += AxisOffsetSq<kReach>(point[a], centre[a], cellSize);
            if (distanceSq > ReachSq<kReach>(cellSize, radius, boxReach)) return false;
        }
        Pending pending[Tlv::TreeFlags::kMaxLevel * (kChildren - 1) + kChildren];
        int waiting = 0;
        Pending open{cell, cellSize, {cellCentre[0], cellCentre[1], cellCentre[2]}};
        for (;;) {
            mStore.ForEachInCell(open.cell, [&out](const T& value) { out.push_back(value); });
            if (HasChildren(open.cell) &&
                OpenChildren<kReach>(open, radius, boxReach, point, pending, waiting)) {
                continue;
            }
            if (waiting == 0) break;
            open = pending[--waiting];
        }
        return true;
    }

    // The children of `open` that the query reaches: a single one replaces `open` (true), more
    // are pushed from child 7 down to child 0 (false, as when none survives).
    template <CellReach kReach>
    bool OpenChildren(Pending& open, float radius, float boxReach, const Vec3& point,
                      Pending* pending, int& waiting) const {
        const float childSize = open.size / 2;
        const float quarter = open.size / 4;
        const float reachSq = ReachSq<kReach>(childSize, radius, boxReach);
        // Per axis the low and the high child's centre coordinate and the point's squared
        // offset from it; a child's squared distance sums its three axes in order.
        float side[3][2];
        float offsetSq[3][2];
        // The axis loops are unrolled by request: left rolled they cost the welder, which
        // queries once per vertex, a fifth of its query instructions.
#pragma GCC unroll 3
        for (int a = 0; a < 3; ++a) {
            side[a][0] = open.centre[a] + -quarter;
            side[a][1] = open.centre[a] + quarter;
#pragma GCC unroll 2
            for (int high = 0; high < 2; ++high)
                offsetSq[a][high] = AxisOffsetSq<kReach>(point[a], side[a][high], childSize);
        }
        // A sum of squares is at least each of its terms, also in float: a child that one
        // axis alone puts out of reach is culled without its sum.
        unsigned int sides[3];  // per axis bit 0: the low side is near, bit 1: the high side
#pragma GCC unroll 3
        for (int a = 0; a < 3; ++a)
            sides[a] = static_cast<unsigned int>(!(offsetSq[a][0] > reachSq)) |
                       static_cast<unsigned int>(!(offsetSq[a][1] > reachSq)) << 1;
        const unsigned int first = Child0(open.cell);
        // Mostly one side per axis is near, a different one at every level: that child is
        // taken without branching on which it is. One side on every axis is each value, less
        // one, in {0, 1}.
        if (((sides[0] - 1) | (sides[1] - 1) | (sides[2] - 1)) < 2) {
            const unsigned int x = sides[0] >> 1, y = sides[1] >> 1, z = sides[2] >> 1;
            const float distanceSq = offsetSq[0][x] + offsetSq[1][y] + offsetSq[2][z];
            if (distanceSq > reachSq) return false;
            open =
                Pending{first + x + 2 * y + 4 * z, childSize, {side[0][x], side[1][y], side[2][z]}};
            return true;
        }
        // The others are taken from child 7 down to child 0, each written in the next free
        // place and kept by advancing past it unless its sum culls it.
        for (int z = 1; z >= 0; --z) {
            if ((sides[2] >> z & 1) == 0) continue;
            for (int y = 1; y >= 0; --y) {
                if ((sides[1] >> y & 1) == 0) continue;
                for (int x = 1; x >= 0; --x) {
                    if ((sides[0] >> x & 1) == 0) continue;
                    const float distanceSq = offsetSq[0][x] + offsetSq[1][y] + offsetSq[2][z];
                    pending[waiting] = Pending{first + static_cast<unsigned int>(x + 2 * y + 4 * z),
                                               childSize,
                                               {side[0][x], side[1][y], side[2][z]}};
                    waiting += distanceSq > reachSq ? 0 : 1;
                }
            }
        }
        return false;
    }

    // One axis's share of the squared distance that decides a cell: from the cell's centre
    // for the sphere, from the cell's enlarged box (zero inside it) for the box. A NaN
    // coordinate gives NaN, which culls nothing.
    template <CellReach kReach>
    float AxisOffsetSq(float p, float centre, float cellSize) const {
        const float d = p - centre;
        if constexpr (kReach == CellReach::CircumscribedSphere) {
            return d * d;
        } else {
            const float outside = std::fabs(d) - (mLooseness * cellSize + cellSize / 2);
            // Zero inside the box; NaN stays NaN.
            const float gap = outside <= 0.0f ? 0.0f : outside;
            return gap * gap;
        }
    }
    template <CellReach kReach>
    float ReachSq(float cellSize, float radius, float boxReach) const {
        const float reach =
            kReach == CellReach::CircumscribedSphere ? CullReach(cellSize, radius) : boxReach;
        return reach * reach;
    }

    // The radius of the sphere around a cell's enlarged box, widened by the query radius.
    float CullReach(float cellSize, float radius) const {
        return (mLooseness * cellSize + cellSize / 2) * kSqrt3 * (1.0f + kCullMargin) + radius;
    }

    Tlv::LooseCellStore<T, 3, kKeepsBounds> mStore;
    float mLooseness;
    int mCellCapacity = kDefaultCellCapacity;
};
