#pragma once
// A loose quadtree: data values, each placed by the centre and extent of its box, stored in
// the cells of a 2D grid, and returned as candidates for a query box. Unlike the octree it
// keeps no per-element bounds and no leaf capacity: an element descends as deep as it fits,
// to the settings' depth limit. The geometry-element quadtree wraps it for world-space boxes.
//
// Geometry is in the grid coordinates of the KivGrid2DSettings: the root is base cell (0, 0),
// taken as the square with centre (0.5, 0.5) and size 1 (the resolution is not folded into
// depth); a cell of level L has size 1 / 2^L and accepts an element whose box lies inside the
// cell enlarged on every side by looseness × its size.
//
// Only the node pool's block allocation takes its mutex; the store and queries take no lock.

#include <cmath>
#include <vector>

#include "base/math/GmlVector.h"
#include "tolvan/inc/KivGrid2D.h"
#include "tolvan/inc/KivGrid2DSettings.h"
#include "tolvan/inc/KivLooseCellStore.h"

template <typename T>
class KivLooseQuadtree : public Tlv::KivGrid2D {
  public:
    using Vec2 = gml::Vector<2, float, gml::Plain>;
    static constexpr float kDefaultLooseness = 0.5f;
    // The cull bound is widened by this share so that boxes that touch exactly are kept.
    static constexpr float kCullMargin = 1e-4f;

    KivLooseQuadtree() : mStore(mNodePool) {}
    ~KivLooseQuadtree() override = default;

    // Files the element in the deepest cell below the root whose enlarged square holds its
    // box. False when the element could not be stored or the grid has no root.
    bool InsertDataAtGridPos(const T& data, const Vec2& center, const Vec2& extent) {
        if (Root() == kNone) return false;
        return mStore.Insert(*this, data, Root(), RootCentre(), center, extent, mLooseness, 0);
    }

    // Appends (without clearing `out`) the values of every cell below `cell` whose enlarged
    // square the query box reaches, newest first within a cell, cells depth first. The root
    // (level 0) is never culled. False when `cell` itself is culled.
    bool GetAllCellDataAtGridBBox(unsigned int cell, const Vec2& cellCenter, float cellSize,
                                  const Vec2& boxCenter, const Vec2& boxExtent,
                                  std::vector<T>& out) const {
        if (cell == kNone) return false;
        if (Level(cell) != 0) {
            const float reach = cellSize + 2 * mLooseness * cellSize;
            for (int a = 0; a < 2; ++a) {
                const float bound = (reach + boxExtent[a]) * (1.0f + kCullMargin);
                if (std::fabs(2 * (boxCenter[a] - cellCenter[a])) > bound) return false;
            }
        }
        mStore.ForEachInCell(cell, [&out](const T& value) { out.push_back(value); });
        if (HasChildren(cell)) {
            for (int k = 0; k < kChildren; ++k) {
                Vec2 centre = cellCenter;
                for (int a = 0; a < 2; ++a)
                    centre[a] += ((k >> a) & 1) ? cellSize / 4 : -cellSize / 4;
                GetAllCellDataAtGridBBox(Child(cell, k), centre, cellSize / 2, boxCenter, boxExtent,
                                         out);
            }
        }
        return true;
    }

    bool ReallocateMemory() { return mStore.Grow(); }
    bool ClearCellData() override {
        mStore.ClearEntries();
        return true;
    }

    // Copies the settings into the grid and rebuilds it; then empties the base cells' lists.
    // False when the rebuild fails.
    virtual bool SetGridSettings(const KivGrid2DSettings& settings) {
        mSettings = settings;
        if (!RebuildFromSettings()) return false;
        VisitBaseCells(false, [this](unsigned int base) { mStore.Head(base) = 0; });
        return true;
    }

    unsigned int Root() const { return OriginCell(); }
    static Vec2 RootCentre() { return Vec2(0.5f, 0.5f); }
    float Looseness() const { return mLooseness; }
    int EntryCount(unsigned int cell) const { return mStore.Count(cell); }
    template <typename Visit>
    void ForEachInCell(unsigned int cell, Visit&& visit) const {
        mStore.ForEachInCell(cell, visit);
    }

  private:
    Tlv::LooseCellStore<T, 2, false> mStore;
    float mLooseness = kDefaultLooseness;
};

// Elements given by world-space boxes, placed through the settings' world-to-grid matrix.
class KivLooseGeomElementQuadtree : public KivLooseQuadtree<unsigned int> {
  public:
    // Both corners to grid coordinates (translation included); the element is filed with
    // centre their midpoint and extent their difference per axis (taken as a size, so the
    // corners may come in either order). False when it could not be stored.
    bool InsertBBoxToGrid(unsigned int id, const Vec2& corner0, const Vec2& corner1) {
        float g0[2], g1[2];
        mSettings.WorldToGridPoint({corner0[0], corner0[1]}, g0);
        mSettings.WorldToGridPoint({corner1[0], corner1[1]}, g1);
        const Vec2 center((g0[0] + g1[0]) / 2, (g0[1] + g1[1]) / 2);
        const Vec2 extent(std::fabs(g1[0] - g0[0]), std::fabs(g1[1] - g0[1]));
        return InsertDataAtGridPos(id, center, extent);
    }

    // The candidates for a world-space box given by centre and size, queried from the root.
    bool GetAllElementsAtBBox(const Vec2& center, const Vec2& size,
                              std::vector<unsigned int>& out) {
        float c[2], s[2];
        mSettings.WorldToGridPoint({center[0], center[1]}, c);
        mSettings.WorldToGridVector({size[0], size[1]}, s);
        GetAllCellDataAtGridBBox(Root(), RootCentre(), 1.0f, Vec2(c[0], c[1]),
                                 Vec2(std::fabs(s[0]), std::fabs(s[1])), out);
        return true;
    }
};
