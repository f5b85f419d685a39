/*
 * Keeps one shared scene per name in a global map: a lookup fills it on demand, and the destroy
 * functions release only the map's own references.
 */
#include "scene/source/KivEngineScenes.h"

#include <boost/make_shared.hpp>

#include "scene/source/KivSceneDataSourceAdapter.h"

std::map<std::string, boost::shared_ptr<TulISceneDataSource>> gEngineScenes;

boost::shared_ptr<TulISceneDataSource> GetEngineScene(const std::string& name) {
    // For an unknown name operator[] inserts a null pointer; holding it by reference lets the next
    // line fill that entry.
    boost::shared_ptr<TulISceneDataSource>& scene = gEngineScenes[name];
    if (scene == nullptr) scene = boost::make_shared<KivSceneDataSourceAdapterImplementation>();
    return scene;
}

void DestroyEngineScene(const std::string& name) {
    const auto found = gEngineScenes.find(name);
    if (found == gEngineScenes.end()) return;
    found->second.reset();
    gEngineScenes.erase(found);
}

void DestroyEngineScenes() {
    for (auto& [name, scene] : gEngineScenes)
        scene.reset();
    gEngineScenes.clear();
}
