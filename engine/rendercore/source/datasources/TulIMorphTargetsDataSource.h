#pragma once
// The blend shapes of one mesh placement: the morph targets of the mesh record and the
// placement's weights, one KivMorphWeight per target in target order (room for 50).

#include "engine/rendercore/source/datasources/TulIDataSource.h"
#include "scene/source/KivMorph.h"
#include "scene/source/KivMorphInfo.h"

class TulIMorphTargetsDataSource : public TulIDataSource {
  public:
    virtual int GetMorphTargetCount() const = 0;
    // The placement's weight block, or null.
    virtual const KivMorphInfo* GetMorphTargetWeightPtr() const = 0;
    // The scene's morph-target record i, read only.
    virtual const KivMorph* GetMorphTarget(int i) const = 0;
};
