#pragma once
// The scene's lights in insertion order.

#include <boost/shared_ptr.hpp>
#include <vector>

#include "engine/rendercore/source/datasources/TulIDataSource.h"
#include "engine/rendercore/source/datasources/TulILightDataSource.h"

class TulILightDataSourceList : public TulIDataSource {
  public:
    void Clear();
    void AddLight(const boost::shared_ptr<TulILightDataSource>& light);
    // A copy of the list in the same order, sharing the lights.
    std::vector<boost::shared_ptr<const TulILightDataSource>> LightDataSourceList() const;
    void DebugRefCheck() const {}

    std::vector<boost::shared_ptr<TulILightDataSource>> mLights;
};
