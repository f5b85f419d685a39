#pragma once
// A 2D tree array placed in world space by its settings. RebuildFromSettings rebuilds the base
// grid from the settings' resolution and boundary and then lets the deriving tree reset its
// per-cell data through ClearCellData.
//
// Created on the heap; the settings are held by value.

#include "tolvan/inc/KivGrid2DSettings.h"
#include "tolvan/inc/TreeArray2D.h"

namespace Tlv {

class KivGrid2D : public TreeArray2D<unsigned int, KivGrid2D, KivCell2D> {
  public:
    KivGrid2D() = default;
    ~KivGrid2D() override = default;

    // The deriving tree's data hook; nothing to reset here.
    virtual bool ClearCellData() { return true; }
    // The level limit from the settings' depth limit, the base grid from their resolution and
    // boundary, then ClearCellData. False when the base grid or the data hook fails.
    virtual bool RebuildFromSettings() {
        SetMaxDepth(mSettings.maxDepth);
        const bool built = BuildBaseGrid(mSettings.resolutionX, mSettings.resolutionY,
                                         mSettings.boundaryX, mSettings.boundaryY);
        return ClearCellData() && built;
    }

    KivGrid2DSettings& Settings() { return mSettings; }
    const KivGrid2DSettings& Settings() const { return mSettings; }

  protected:
    KivGrid2DSettings mSettings;
};

}  // namespace Tlv
