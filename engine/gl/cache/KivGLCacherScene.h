#pragma once
// The scene a cacher is bound to: its data source, the material and light lists its adapter
// built from the display list, the adapter's creation stamp (the name the shader and light
// cachers log under) and the scene's kind.
//
// Ownership: a plain record owned by value by the cacher; the lists are shared with the
// adapter and held while the scene is bound, the data source is only watched. Threads: host
// thread only. Errors: none; an expired data source means that no scene is bound.

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <string>

#include "engine/rendercore/source/datasources/TulILightDataSourceList.h"
#include "engine/rendercore/source/datasources/TulIMaterialDataSourceList.h"
#include "engine/rendercore/source/datasources/TulISceneDataSource.h"

struct KivGLCacherScene {
    boost::weak_ptr<TulISceneDataSource> fSceneDataSource;
    boost::shared_ptr<TulIMaterialDataSourceList> fSceneMaterials;
    boost::shared_ptr<TulILightDataSourceList> fSceneLights;
    std::string fSceneName;
    // A volume scene gets no material cache.
    bool fSceneIsVolume = false;
};
