#pragma once
// The scene's materials as the render core's material data sources. Each data source wraps
// one host material in place (a borrowed pointer; the host owns the record); the GPU
// resource cache and the shaders downcast entries to these classes to reach the material.
//
// Neither the material data sources nor their list report changes through a hash: both keep
// the empty hash, and the scene adapter rebuilds the list on every update instead.

#include <string>

#include "engine/rendercore/source/datasources/TulIMaterialDataSource.h"
#include "engine/rendercore/source/datasources/TulIMaterialDataSourceList.h"

struct KivMaterial;

class KivMaterialDataSourceImplementation : public TulIMaterialDataSource {
  public:
    explicit KivMaterialDataSourceImplementation(const KivMaterial* material)
        : mMaterial(material) {}

    void UpdateHash() override {}
    // The decimal text of the map's host layer id when the material exists, the map of
    // that purpose (0 to 31) is present (non-empty path) and the layer id is 0 or more;
    // otherwise the empty text.
    std::string GetTextureMapKey(int purpose) const override;
    // Always false: the GL side decides transparency through the material transparency
    // indicator.
    bool HasTransparency() const override { return false; }

    const KivMaterial* GetKivMaterial() const { return mMaterial; }

  private:
    const KivMaterial* mMaterial;
};

class KivMaterialListDataSourceImplementation : public TulIMaterialDataSourceList {
  public:
    void UpdateHash() override {}
    int GetGroundPlaneMaterialIndex() const override { return mGroundPlaneMaterialIndex; }
    void SetGroundPlaneMaterialIndex(int index) { mGroundPlaneMaterialIndex = index; }

  private:
    int mGroundPlaneMaterialIndex = kNoGroundPlaneMaterial;
};
