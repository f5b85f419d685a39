#pragma once
// A 3D tree array configured by its KivGrid3DSettings. ApplySettings rebuilds the box of base
// cells from the settings and then lets the deriving grid fill its per-node values through
// InitData.
//
// Created on the heap; the settings (which hold SIMD matrices) live in their own 16-byte
// aligned allocation owned by the grid.

#include <memory>

#include "tolvan/inc/KivGrid3DSettings.h"
#include "tolvan/inc/TreeArray3D.h"

namespace Tlv {

class KivGrid3D : public TreeArray3D<unsigned int, KivGrid3D, KivCell3D> {
  public:
    KivGrid3D() : mSettings(std::make_unique<KivGrid3DSettings>()) {}
    ~KivGrid3D() override = default;

    // Copies a node's per-node values from another grid; nothing to copy here.
    virtual void CopyCellData(unsigned int /*node*/, KivGrid3D* /*source*/,
                              unsigned int /*sourceNode*/) {}
    // Fills the per-node values of a rebuilt box; nothing to fill here.
    virtual bool InitData() { return true; }
    // The maximum depth from the settings, the box from their cell counts and border widths,
    // then InitData. False when the box or InitData fails.
    virtual bool ApplySettings() {
        SetMaxDepth(mSettings->maxTreeDepth);
        const bool built = SetDimensions(mSettings->nx, mSettings->ny, mSettings->nz, mSettings->bx,
                                         mSettings->by, mSettings->bz);
        return InitData() && built;
    }

    KivGrid3DSettings& Settings() { return *mSettings; }
    const KivGrid3DSettings& Settings() const { return *mSettings; }

  private:
    std::unique_ptr<KivGrid3DSettings> mSettings;
};

}  // namespace Tlv
