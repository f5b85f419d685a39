#pragma once
// The skeleton of one mesh placement: the bones of the mesh record with the placement's
// current bone matrices (column-vector convention, like every gml::Matrix4f).

#include "base/math/GmlMatrix.h"
#include "engine/rendercore/source/datasources/TulIDataSource.h"
#include "scene/source/KivBone.h"

class TulIBoneDataSource : public TulIDataSource {
  public:
    virtual int GetBoneCount() const = 0;
    // Current matrix of bone i.
    virtual gml::Matrix4f GetBoneMatrix(int i) const = 0;
    // The scene's bone record i (its vertex weights), read only.
    virtual const KivBone* GetBone(int i) const = 0;
};
