#pragma once
// A whole scene: its mesh placements, its materials and its lights. The scene adapter of
// the scene layer (and the render core's example scene) derive from it and keep the three
// lists up to date; the light cache reads mLights directly. Not copyable.

#include <boost/shared_ptr.hpp>

#include "engine/rendercore/source/datasources/TulIDataSource.h"
#include "engine/rendercore/source/datasources/TulILightDataSourceList.h"
#include "engine/rendercore/source/datasources/TulIMaterialDataSourceList.h"
#include "engine/rendercore/source/datasources/TulITransformedMeshDataSourceList.h"

class TulISceneDataSource : public TulIDataSource {
  public:
    TulISceneDataSource() = default;
    TulISceneDataSource(const TulISceneDataSource&) = delete;
    // Leaves the target unchanged: scenes are never copied.
    TulISceneDataSource& operator=(const TulISceneDataSource&) { return *this; }

    boost::shared_ptr<const TulITransformedMeshDataSourceList> SceneGeometries() const {
        return mGeometries;
    }
    boost::shared_ptr<const TulIMaterialDataSourceList> SceneMaterials() const {
        return mMaterials;
    }

    boost::shared_ptr<TulITransformedMeshDataSourceList> mGeometries;
    boost::shared_ptr<TulIMaterialDataSourceList> mMaterials;
    boost::shared_ptr<TulILightDataSourceList> mLights;
};
