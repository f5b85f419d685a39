#pragma once
// The scene's materials in material-id order.

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <vector>

#include "engine/rendercore/source/datasources/TulIDataSource.h"
#include "engine/rendercore/source/datasources/TulIMaterialDataSource.h"

class TulIMaterialDataSourceList : public TulIDataSource {
  public:
    static constexpr int kNoGroundPlaneMaterial = -1;

    // The index of the generated ground plane's material; kNoGroundPlaneMaterial here.
    virtual int GetGroundPlaneMaterialIndex() const;

    void Clear();
    void AddMaterial(const boost::shared_ptr<const TulIMaterialDataSource>& material);
    // Empty when i is negative or not below Size().
    boost::weak_ptr<const TulIMaterialDataSource> GetMaterial(int i) const;
    int Size() const;

    std::vector<boost::shared_ptr<const TulIMaterialDataSource>> mMaterials;
};
