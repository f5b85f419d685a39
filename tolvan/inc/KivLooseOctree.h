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

    // Appends (without clearing `out`) the values of every cell below `cell` whose enlarged
    // box's circumscribed sphere, widened by `radius`, contains `point`, in list order, cells
    // depth first. The root (level 0) is never culled. False when `cell` itself is culled.
    bool GetAllCellDataAroundGridPoint(unsigned int cell, const Vec3& cellCentre, float cellSize,
                                       float radius, const Vec3& point, std::vector<T>& out) const {
        if (cell == kNone) return false;
        if (Level(cell) != 0) {
            float distanceSq = 0.0f;
            for (int a = 0; a < 3; ++a) {
                const float d = point[a] - cellCentre[a];
                distanceSq += d * d;
            }
            const float reach =
                (mLooseness * cellSize + cellSize / 2) * kSqrt3 * (1.0f + kCullMargin) + radius;
            if (distanceSq > reach * reach) return false;
        }
        mStore.ForEachInCell(cell, [&out](const T& value) { out.push_back(value); });
        if (HasChildren(cell)) {
            const float childSize = cellSize / 2;
            for (int k = 0; k < kChildren; ++k) {
                Vec3 centre = cellCentre;
                for (int a = 0; a < 3; ++a)
                    centre[a] += ((k >> a) & 1) ? cellSize / 4 : -cellSize / 4;
                GetAllCellDataAroundGridPoint(Child(cell, k), centre, childSize, radius, point,
                                              out);
            }
        }
        return true;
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

  private:
    Tlv::LooseCellStore<T, 3, kKeepsBounds> mStore;
    float mLooseness;
    int mCellCapacity = kDefaultCellCapacity;
};
